"""The main window's further entries: each opens, transformations in the side window, the
pivot table as a new tab, the feature request in the side window."""
import pandas as pd
import pytest

import tabloom._environment as environment
from tabloom import zavirozi

STEPS = {
    "Select or drop columns": "SelectColumns",
    "Sort rows": "SortTransformer",
    "Group by and aggregate (with renaming)": "GroupbyWithRename",
    "Join / Merge dataframes": "JoinTransformation",
    "Conditional replace (if else logic)": "SetValuesTransformation",
    "Extract datetime property": "DatetimeAttributesTransformer",
    "Move column(s)": "MoveColumns",
    "Concatenate": "Concat",
    "Drop/Remove duplicates": "DropDuplicatesTransformer",
    "New column formula": "FormulaColumnStep",
}


@pytest.fixture
def ui(monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    df = pd.DataFrame({"name": ["ann", "bob"], "age": [31, 42], "when": pd.to_datetime(["2020-01-01", "2021-02-03"])})
    other = pd.DataFrame({"name": ["ann"], "city": ["Oslo"]})
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df, "other": other}, "df")
    yield tab_section, tab_section.frame_keeper, tab_section.frame_keeper.zavirozi
    tab_section.close_interface()


def entry(main, label):
    (found,) = [e for e in main.search_options if e["label"] == label]
    return found


@pytest.mark.parametrize("label, cls", STEPS.items())
def test_each_step_entry_opens_its_dialog_in_the_side_window(ui, label, cls):
    tab_section, keeper, main = ui
    chosen = entry(main, label)
    assert chosen["value"].__name__ == cls and "outlet" not in chosen
    main.search.value = [chosen["value"]]
    outlet = main.side_window_outlet
    assert outlet.is_visible()
    (view,) = outlet._views
    assert type(view).__name__ == cls
    (frame,) = outlet.content_outlet.children
    assert view.execute_button in frame.children[0].children


def test_pivot_table_opens_as_a_tab_and_request_feature_in_the_side_window(ui):
    tab_section, keeper, main = ui
    pivot = entry(main, "Pivot table")
    assert pivot["outlet"] is tab_section
    main.search.value = [pivot["value"]]
    assert len(tab_section.tab_windows) == 2
    request = entry(main, "Not found what you're looking for?")
    assert request["outlet"] is main.side_window_outlet
    main.search.value = [request["value"]]
    (view,) = main.side_window_outlet._views
    assert type(view).__name__ == "RequestFeature"


def test_a_sort_executed_from_its_entry_changes_the_frame(ui):
    tab_section, keeper, main = ui
    main.search.value = [entry(main, "Sort rows")["value"]]
    (step,) = main.side_window_outlet._views
    step.test_set(columns=["age"], ascending=False)
    step.execute_button.click()
    assert keeper.get_current_df()["name"].tolist() == ["bob", "ann"]
