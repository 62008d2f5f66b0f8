import gc

import ipywidgets
import numpy as np
import pandas as pd
import pytest

from tabloom.helper import DF_OLD, TabloomError, exec_code, replace_code_placeholder
from tabloom.transformations.column_picker import ColumnPicker
from tabloom.transformations.step_parts import SelectorGroupMixin, SelectorMixin, SingleColumnSelector, ValueSelector
from tabloom.widgets import Text


class Row(SelectorMixin, ipywidgets.HBox):
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.text = Text()
        self.children = [self.text, self.delete_selector_button]


class Section(SelectorGroupMixin, ipywidgets.VBox):
    def __init__(self):
        super().__init__()
        self.transformation = "step"
        self.init_selector_group(add_button_text="add condition")
        self.children = [self.selector_group, self.add_selector_button]

    def create_selector(self, show_delete_button=None, **kwargs):
        return Row(selector_group=self, show_delete_button=show_delete_button, **kwargs)


def test_group_starts_with_one_row_without_delete_button():
    section = Section()
    (row,) = section.get_selectors()
    assert row.selector_group is section and row.selector_group.transformation == "step"
    assert "tabloom-hidden" in row.delete_selector_button._dom_classes
    assert section.add_selector_button.description == "add condition"


def test_add_and_delete_keep_the_order():
    section = Section()
    for _ in range(3):
        section.add_selector_button.click()
    first, a, b, c = section.get_selectors()
    assert section.get_selectors()[-1] is c
    a.delete_selector_button.click()
    assert section.get_selectors() == [first, b, c]
    assert a.comm is None  # closed with its widgets
    assert a.text.comm is None


def test_create_selector_must_be_overridden():
    class Bare(SelectorGroupMixin, ipywidgets.VBox):
        pass

    with pytest.raises(NotImplementedError):
        Bare().init_selector_group(add_button_text="x")


def test_deleted_rows_are_freed(collect):
    section = Section()
    section.add_selector_button.click()
    import weakref

    ref = weakref.ref(section.get_selectors()[1])
    section.get_selectors()[1].delete_selector_button.click()
    collect()
    assert ref() is None


class Step:
    def __init__(self, df):
        self.df = df

    def get_df(self):
        return self.df


@pytest.fixture
def df():
    return pd.DataFrame({"num": [1.0, 2.5, np.nan], "text": ["a", "it's", "c"], 5: [True, False, True],
                         "when": pd.to_datetime(["2024-01-01", "2024-02-01", "2024-03-01"])})


def run(code, df):
    return exec_code(replace_code_placeholder(code, "df", None), {"df": df.copy()}, "result")


@pytest.mark.parametrize(
    "column, typed, code",
    [
        ("num", " 1 ", "1"),
        ("num", "2.5", "2.5"),
        ("text", "it's", '"it\'s"'),
        (5, "false", "False"),
        ("when", "2024-02-01", "pd.Timestamp('2024-02-01')"),
    ],
)
def test_typed_values_fit_the_column(df, column, typed, code):
    selector = ValueSelector(Step(df), series=df[column])
    selector.value_input.value = typed
    assert selector.get_value_code() == code
    result = run(f"result = ({DF_OLD}[{column!r}] == {code}).sum()", df)
    assert result == 1


@pytest.mark.parametrize("column, typed", [("num", "abc"), (5, "yes"), ("when", "not a date"), ("when", "-1")])
def test_values_that_do_not_fit_are_refused(df, column, typed):
    selector = ValueSelector(Step(df), series=df[column])
    selector.value_input.value = typed
    with pytest.raises(TabloomError):
        selector.get_value_code()


def test_column_and_missing_value(df):
    selector = ValueSelector(Step(df), series=df["num"])
    selector.kind_dropdown.value = "column"
    selector.column_dropdown.value = "text"
    assert selector.get_value_code() == f"{DF_OLD}['text']"
    assert selector.get_value_description() == "column <b>text</b>"
    selector.kind_dropdown.value = "missing"
    assert selector.get_value_code() == "np.nan"
    assert run(f"result = {DF_OLD}['num'].fillna({selector.get_value_code()}).isna().sum()", df) == 1


def test_value_selector_without_choices(df):
    selector = ValueSelector(Step(df), show_column=False, show_missing_value=False)
    assert selector.children == (selector.outlet,)
    selector.value_input.value = "<x>"
    assert selector.get_value_description() == "<b>&lt;x&gt;</b>"


def test_single_column_selector_always_holds_a_column():
    changes = []
    selector = SingleColumnSelector(options=["a", "b"], on_change=changes.append, width="sm")
    assert selector.value == "a"
    selector.value = None
    assert selector.value == "a"
    selector.value = "b"
    assert changes == [selector]
    assert SingleColumnSelector(options=["a", "b"], value="b").value == "b"


@pytest.mark.parametrize("all_columns, expected", [(True, ["num", "text", 5, "when"]), (False, [])])
def test_column_picker(df, all_columns, expected):
    picker = ColumnPicker(Step(df), set_all_columns_as_default=all_columns, width="lg")
    assert picker.value == expected
    picker.value = ["text", 5]
    assert picker.get_columns_code() == "['text', 5]"
    assert picker.has_column_names() is True
    code = f"{picker.get_df_code()} = {picker.get_df_code()}.astype(str)\nresult = {DF_OLD}"
    result = run(code, df)
    assert result[5].tolist() == ["True", "False", "True"]
    assert ColumnPicker(transformation=Step(df)).value == []


def test_column_picker_with_two_level_labels():
    df = pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("a", "x"), ("a", "y")]))
    picker = ColumnPicker(Step(df), set_all_columns_as_default=True)
    assert picker.value == [("a", "x"), ("a", "y")]
    assert picker.get_columns_code() == "[('a', 'x'), ('a', 'y')]"
