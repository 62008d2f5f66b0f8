"""Drop columns with missing values: dialog, code and result."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import tabloom._environment as environment
from tabloom.helper import SideWindow, TabloomError, exec_code
from tabloom.plugins import Singleselect, TransformationPlugin
from tabloom.step_addons import SparseColumnPruning
from tabloom.step_addons.sparse_column_pruning import DROP_NA_COLUMNS_OPTIONS
from tabloom.zavirozi import create_dataframe_ui


@pytest.fixture
def df():
    # one column without, one with some and one with only missing values
    return pd.DataFrame({"full": [1, 2, 3], "some": [1.0, np.nan, 3.0], "none": [np.nan, np.nan, np.nan]})


@pytest.fixture
def ui(df, monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    tab_section = create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    yield tab_section
    tab_section.close_interface()


def test_the_plugin_is_registered_with_its_options():
    assert SparseColumnPruning in TransformationPlugin.get_plugins()
    assert SparseColumnPruning.name == "Drop columns with missing values"
    assert SparseColumnPruning.description == "Drop columns that contain at least one missing value or only missing values"
    assert DROP_NA_COLUMNS_OPTIONS == (("only missing values", "all"), ("at least 1 missing value", "any"))


def test_dialog_shows_the_text_the_dropdown_and_the_name_group(df):
    step = SparseColumnPruning(df=df)
    assert isinstance(step.drop_na_option, Singleselect)
    assert step.drop_na_option.value in ("all", "any")
    assert step.drop_na_option.focus_after_init and step.drop_na_option.placeholder == "Choose ..."
    window = SideWindow()
    step.render_in(window)
    assert window.title_outlet.value == "Drop columns with missing values"
    (frame,) = window.content_outlet.children
    html, dropdown, group, spacer, execute = frame.children[0].children
    assert html.value == "Drop all columns that contain" and dropdown is step.drop_na_option
    assert group is step.rename_df_group and execute is step.execute_button


@pytest.mark.parametrize(
    "option, kept, new_name",
    [("all", ["full", "some"], "df"), ("any", ["full"], "df_clean")],
)
def test_code_and_result_of_both_options(ui, df, option, kept, new_name):
    frame_keeper = ui.frame_keeper
    step = SparseColumnPruning(frame_keeper=frame_keeper, parent_tabs=ui)
    frame_keeper.zavirozi.display_transformation(step)
    step.drop_na_option.value = option
    step.new_df_name_input.value = new_name
    assert step.get_final_code() == f"{new_name} = df.dropna(how='{option}', axis=1)"
    step.execute()
    result = frame_keeper.get_current_df()
    assert list(result.columns) == kept and len(result) == 3
    assert frame_keeper.get_current_df_name() == new_name
    assert step.get_description() == "<b>Drop columns with missing values</b>"
    assert list(df.columns) == ["full", "some", "none"]  # the input frame is untouched


@pytest.mark.parametrize("option", ["all", "any"])
def test_a_frame_without_missing_values_keeps_every_column(option):
    clean = pd.DataFrame({"a": [1], "b": ["x"]})
    step = SparseColumnPruning(df=clean)
    step.drop_na_option.value = option
    assert list(exec_code(step.get_final_code(), {"df": clean.copy()}, "df").columns) == ["a", "b"]


def test_any_on_a_frame_where_every_column_misses_a_value_keeps_the_rows_and_no_columns():
    sparse = pd.DataFrame({"a": [1.0, None], "b": [None, "x"]})
    step = SparseColumnPruning(df=sparse)
    step.drop_na_option.value = "any"
    result = exec_code(step.get_final_code(), {"df": sparse.copy()}, "df")
    assert result.shape == (2, 0)


def test_a_value_outside_the_options_never_enters_the_code(df):
    step = SparseColumnPruning(df=df)
    step.drop_na_option.options = [("odd", "all'); import os; ('")]
    step.drop_na_option.value = "all'); import os; ('"
    with pytest.raises(TabloomError):
        step.get_code()
