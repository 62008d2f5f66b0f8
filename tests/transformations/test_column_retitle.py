"""Renaming columns: the several-columns dialog, the one-column step and the inline box."""
import pandas as pd
import pytest

from tabloom.helper import DF_NEW, DF_OLD
from tabloom.transformations import column_retitle as cr


def test_classes_and_bases():
    assert cr.ColumnRetitleTransformation.__doc__ == "Rename a single column."
    assert cr.ColumnRetitleQuickAccess.__doc__ == "An inline rename column widget."
    assert cr.RenameEntry.__doc__ == "Manages a (<old_column_name>, <new_column_name>) pair."
    assert cr.RenameSection.__doc__ == "Manages a group of `RenameEntry`s."
    assert cr.RenameMultipleColumnsTransformation.__doc__ == "Rename one or more columns."
    assert cr.RenameEntry.__mro__[1] is cr.SelectorMixin
    assert cr.RenameSection.__mro__[1] is cr.SelectorGroupMixin


def test_several_columns_code_description_and_result(keeper, people, replay):
    step = cr.RenameMultipleColumnsTransformation(frame_keeper=keeper, column="ignored")
    (row,) = step.rename_section.get_selectors()
    assert row.column_dropdown.value == "name" and row.new_name.value == "name"
    step.test_set_rename("name", "first")
    step.rename_section.add_selector_button.click()
    step.test_set_rename("age", "age")
    assert step.get_code() == f"{DF_NEW} = {DF_OLD}.rename(columns={{'name': 'first', 'age': 'age'}})"
    assert step.get_description() == "<b>Rename multiple columns</b>"
    step.new_df_name_input.value = "renamed"
    assert step.get_final_code() == "renamed = df.rename(columns={'name': 'first', 'age': 'age'})"
    assert list(replay(step, people).columns) == ["first", "age", "city"]
    step.execute()
    assert list(keeper.get_current_df().columns) == ["first", "age", "city"]
    assert keeper.get_current_df_name() == "renamed"


def test_the_mapping_counts_distinct_columns(keeper):
    step = cr.RenameMultipleColumnsTransformation(frame_keeper=keeper)
    step.test_set_rename("age", "x")
    step.rename_section.add_selector_button.click()
    step.test_set_rename("age", "y")
    assert step.rename_section.get_rename_dict() == {"age": "y"}
    assert step.get_description() == "<b>Rename column</b>"
    first = step.rename_section.get_selectors()[0]
    assert first.new_name.value == "x"  # the hook changes only the last row


def test_a_row_follows_its_dropdown_and_enter_executes(keeper, press_enter):
    step = cr.RenameMultipleColumnsTransformation(frame_keeper=keeper)
    (row,) = step.rename_section.get_selectors()
    row.new_name.value = "typed"
    row.column_dropdown.value = "city"
    assert row.new_name.value == "city"
    row.new_name.value = "town"
    press_enter(row.new_name)
    assert list(keeper.get_current_df().columns) == ["name", "age", "town"]


def test_rows_are_added_and_deleted(keeper):
    section = cr.RenameMultipleColumnsTransformation(frame_keeper=keeper).rename_section
    section.add_selector_button.click()
    first, second = section.get_selectors()
    assert section.children == (section.selector_group, section.add_selector_button)
    assert second.children[-1] is second.delete_selector_button
    second.delete_selector_button.click()
    assert section.get_selectors() == [first]


def test_single_column_step(keeper, people, replay, press_enter):
    step = cr.ColumnRetitleTransformation(frame_keeper=keeper, column="age")
    assert step.column_dropdown.value == "age" and step.new_name_input.value == "age"
    step.column_dropdown.value = "city"
    assert step.new_name_input.value == "age"  # no callback here
    step = cr.ColumnRetitleTransformation(frame_keeper=keeper, column="age", new_name="years")
    assert step.new_name_input.value == "years"
    assert step.get_code() == f"{DF_OLD} = {DF_OLD}.rename(columns={{'age': 'years'}})"
    assert step.get_description() == "<b>Rename column</b> 'age' to 'years'"
    assert list(replay(step, people).columns) == ["name", "years", "city"]
    press_enter(step.new_name_input)
    assert list(keeper.get_current_df().columns) == ["name", "years", "city"]
    assert keeper.get_records()[-1]["new_df_name"] == "df"
    with pytest.raises(ValueError):
        cr.ColumnRetitleTransformation(keeper)


def test_a_quote_and_a_number_keep_their_literals():
    df = pd.DataFrame({"it's": [1], 0: [2]})
    from tabloom.frame_keeper import FrameKeeper

    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    step = cr.ColumnRetitleTransformation(frame_keeper=keeper, column="it's", new_name="x")
    assert step.get_final_code() == "df = df.rename(columns={\"it's\": 'x'})"
    step = cr.ColumnRetitleTransformation(frame_keeper=keeper, column=0, new_name="id")
    assert step.new_name_input.value == "id"
    assert step.get_final_code() == "df = df.rename(columns={0: 'id'})"


class ParentView:
    def __init__(self):
        from tabloom.helper import SideWindow

        self.outlet = SideWindow()


def test_quick_access_renames_only_changed_text_and_follows_the_new_name(keeper, press_enter):
    box = cr.ColumnRetitleQuickAccess(keeper, "age", ParentView())
    field, button = box.children
    assert field is box.new_name_input and field.value == "age" and button.description == "Rename"
    press_enter(field)
    button.click()
    assert keeper.get_records() == []
    field.value = "age "
    button.click()
    assert list(keeper.get_current_df().columns) == ["name", "age ", "city"]
    (record,) = keeper.get_records()
    assert record["type"] == "ColumnRetitleTransformation"
    button.click()  # the text now names the column: nothing more
    assert len(keeper.get_records()) == 1
    field.value = "years"
    press_enter(field)
    assert list(keeper.get_current_df().columns) == ["name", "years", "city"]
    assert keeper.get_records()[-1]["code"] == f"{DF_OLD} = {DF_OLD}.rename(columns={{'age ': 'years'}})"


def test_quick_access_keeps_its_column_when_the_rename_fails(keeper, monkeypatch):
    box = cr.ColumnRetitleQuickAccess(keeper, "age", ParentView())
    from tabloom import _environment

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)  # errors go to the modal
    monkeypatch.setattr(keeper, "update_transformation", lambda step: 1 / 0, raising=False)
    box.new_name_input.value = "years"
    box._rename(None)
    assert box.column == "age"
    said = box.parent_view.outlet.error_modal_outlet.children[0].value
    assert "could not run" in said and "division by zero" in said and "ZeroDivisionError" not in said


TAKEN = "A column named <b>{}</b> exists already.<br>Please choose another name"


@pytest.mark.parametrize(
    "step, columns, renames, expected",
    [
        ("dialog", ["age", "race"], [(0, "race")], TAKEN.format("race")),
        ("dialog", ["a", "<b>"], [(0, "<b>")], TAKEN.format("&lt;b&gt;")),
        ("dialog", ["a", "b"], [(0, "b"), (1, "a")], [("b", 1), ("a", 2)]),
        # one column in two rows: neither name is dropped without a word
        ("dialog", ["a", "b"], [(0, "b"), (0, "c")],
         "Column <b>a</b> is chosen in two rows, to be named <b>b</b> and <b>c</b>.<br>Please remove one of the two "
         "rows, or choose another column in one of them"),
        ("dialog", ["a", "b"], [(0, "c"), (0, "c")], [("c", 1), ("b", 2)]),
        ("dialog", ["a", "b", "c"], [(0, "z"), (1, "z")],
         "Two columns would both be named <b>z</b>.<br>Please choose another name for one of them"),
        ("dialog", ["a", "target", "target"], [(2, "goal")], [("a", 1), ("target", 2), ("goal", 3)]),
        ("dialog", ["a", "target", "target"], [(0, "target")], TAKEN.format("target")),
        ("dialog", ["a", "target", "target"], [(0, "b")], [("b", 1), ("target", 2), ("target", 3)]),
        ("box", ["age", "race"], [("age", "race")], TAKEN.format("race")),
        ("box", ["a", "target", "target"], [("target", "goal")],
         "The dataframe has 2 columns named <b>target</b>, and renaming by that name would rename all of them."
         "<br>Please use the <b>Rename columns</b> step, where each column is chosen by its place"),
    ],
)
def test_a_rename_never_makes_or_hides_two_columns_of_one_name(run_directly, replay, step, columns, renames, expected):
    from tabloom.frame_keeper import FrameKeeper
    from tabloom.helper import TabloomError

    df = pd.DataFrame([list(range(1, len(columns) + 1))], columns=columns)
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    if step == "box":
        ((column, new_name),) = renames
        step = cr.ColumnRetitleTransformation(frame_keeper=keeper, column=column, new_name=new_name)
    else:
        step = cr.RenameMultipleColumnsTransformation(frame_keeper=keeper)
        for i, (place, new_name) in enumerate(renames):
            if i:
                step.rename_section.add_selector_button.click()
            row = step.rename_section.get_selectors()[-1]
            row.column_dropdown._index = place  # the n-th entry of the dropdown, as a click chooses it
            row.new_name.value = new_name
    if isinstance(expected, str):
        with pytest.raises(TabloomError) as info:
            step.execute()
        assert info.value.message == expected
        assert keeper.get_records() == []
    else:
        result = replay(step, df)
        assert list(zip(result.columns, result.iloc[0])) == expected
        step.execute()
        assert list(keeper.get_current_df().columns) == [label for label, _ in expected]
