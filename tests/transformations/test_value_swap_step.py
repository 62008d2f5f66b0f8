"""Replacing exact cell values in one column or in all columns."""
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_NEW, DF_OLD
from tabloom.transformations import value_swap_step as vs

D = DF_OLD

HINT = (
    "<b>Cannot do what you want?</b><br>\n"
    + " " * 32 + "<ul>\n"
    + " " * 36 + "<li>If you want to <b>replace substrings</b>, please use 'String manipulations'.</li>\n"
    + " " * 36 + "<li>If you want to <b>change values based on a condition</b>, please use 'Set/Update values'.</li>\n"
    + " " * 32 + "</ul>"
)


@pytest.fixture
def df():
    return pd.DataFrame({"city": ["NY", "LA", "NY"], "n": [1, 2, 1], "other": ["NY", "x", "y"]})


def make(df):
    return vs.ValueSwapStep(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))


def type_values(step, find, replace):
    step.find_value.value_input.value = find
    step.replace_value.value_input.value = replace


def test_starts_with_all_columns_and_the_ten_child_layout(df):
    step = make(df)
    assert step.column is vs.REPLACE_IN_ALL_COLUMNS_STRING and step._replacing_in_all_columns()
    options = step.column_dropdown.options
    assert [o[0] for o in options] == ["[All columns]", "city", "n", "other"]
    assert step.find_value.series is None and step.replace_value.series is None
    assert step.find_value_box.children == (step.find_value,)
    assert step.replace_value_box.children == (step.replace_value,)
    shown = {}
    step.set_title = lambda title: shown.setdefault("title", title)
    step.outlet.set_content = lambda widget: shown.setdefault("content", widget)
    step.render()
    assert shown["title"] == "Replace exact values"
    children = shown["content"].children
    assert len(children) == 10
    assert [children[i].value for i in (0, 2, 4, 6, 8)] == [
        "<h4>In</h4>", "<h4>Find the exact value</h4>", "<h4>And replace with</h4>", "<br>", "<br>"]
    assert (children[1], children[3], children[5], children[7]) == (
        step.column_dropdown, step.find_value_box, step.replace_value_box, step.execute_button)
    assert HINT in children[9].value


def test_one_column_code_description_and_result(run_step, df):
    step = make(df)
    step.column_dropdown.value = "city"
    assert step.find_value.series.name == "city"
    type_values(step, "NY", "New York")
    assert step.get_code() == f"{D}['city'] = {D}['city'].replace('NY', 'New York')"
    assert step.get_description() == "<b>Replace</b> <b>NY</b> with <b>New York</b> in 'city'"
    assert run_step(step)["city"].tolist() == ["New York", "LA", "New York"]
    assert run_step(step)["other"].tolist() == ["NY", "x", "y"]


def test_all_columns_code_description_and_result(run_step, df):
    step = make(df)
    type_values(step, "NY", "New York")
    assert step.get_code() == f"{D} = {D}.replace('NY', 'New York')"
    assert DF_NEW not in step.get_code()
    assert step.get_description() == "<b>Replace</b> <b>NY</b> with <b>New York</b> in all columns"
    result = run_step(step)
    assert result["city"].tolist() == ["New York", "LA", "New York"]
    assert result["other"].tolist() == ["New York", "x", "y"]


def test_a_column_change_keeps_the_value_inputs_and_what_was_typed(df):
    # a text typed while the page still shows the inputs of the column before reaches the
    # same widgets: nothing is replaced, only the way the text is read follows the column
    step = make(df)
    find, replace = step.find_value, step.replace_value
    type_values(step, "1", "10")
    step.column_dropdown.value = "n"
    assert (step.find_value, step.replace_value) == (find, replace)
    assert find.comm is not None and replace.value_input._input.comm is not None
    assert find.series.name == "n"
    assert step.get_code() == f"{D}['n'] = {D}['n'].replace(1, 10)"
    step.column_dropdown.value = "city"
    assert step.find_value_box.children == (find,) and step.replace_value_box.children == (replace,)
    assert step.get_code() == f"{D}['city'] = {D}['city'].replace('1', '10')"
    step.column_dropdown.value = vs.REPLACE_IN_ALL_COLUMNS_STRING
    assert find.series is None and find.value_input.value == "1"


def test_the_values_are_typed_or_missing_never_another_column(df):
    # pandas' replace takes no column as the value to find or to put in its place
    step = make(df)
    for column in (vs.REPLACE_IN_ALL_COLUMNS_STRING, "city"):
        step.column_dropdown.value = column
        for selector in (step.find_value, step.replace_value):
            assert [o[0] for o in selector.kind_dropdown.options] == ["Value", "Missing value"]


@pytest.mark.parametrize("label", ["[All columns]", "TABLO_REPLACE_IN_ALL_COLUMNS"])
def test_columns_named_like_the_all_columns_entry_are_columns(run_step, label):
    frame = pd.DataFrame({label: ["a", "b"], "z": ["a", "a"]})
    step = make(frame)
    assert step._replacing_in_all_columns()
    step.column_dropdown.value = label
    assert not step._replacing_in_all_columns()
    type_values(step, "a", "q")
    assert step.get_code() == f"{D}[{label!r}] = {D}[{label!r}].replace('a', 'q')"
    result = run_step(step)
    assert result[label].tolist() == ["q", "b"] and result["z"].tolist() == ["a", "a"]


def test_a_frame_without_columns_offers_only_all_columns():
    step = make(pd.DataFrame())
    assert [o[0] for o in step.column_dropdown.options] == ["[All columns]"]
    assert step._replacing_in_all_columns()


def test_a_number_label_enters_code_as_a_number_and_the_description_as_text(run_step):
    frame = pd.DataFrame({3: ["a", "b"]})
    step = make(frame)
    step.column_dropdown.value = 3
    type_values(step, "a", "c")
    assert step.get_code() == f"{D}[3] = {D}[3].replace('a', 'c')"
    assert step.get_description().endswith(" in '3'")
    assert run_step(step)[3].tolist() == ["c", "b"]


def test_execute_keeps_the_frame_name(df, sync_calls):
    step = make(df)
    type_values(step, "NY", "New York")
    step.execute()
    assert list(step.frame_keeper.transformations) == [step]
    assert (step.result["old_df_name"], step.result["new_df_name"]) == ("df", "df")
    assert step.frame_keeper.get_current_df()["city"].tolist() == ["New York", "LA", "New York"]
