"""The main window and the column steps: catalogue entries open their dialogs in the side
window; a click on a column name opens the inline rename box while the column summary is
not installed."""
import sys

import pandas as pd
import pytest

import tabloom._environment as environment
from tabloom import zavirozi
from tabloom.transformations import ColumnRetitleQuickAccess

ENTRIES = {
    "Rename columns": "RenameMultipleColumnsTransformation",
    "Add Python Code": "UserSnippet",
    "CodeMapper": "CodeMapper",
    "Drop missing values": "BlankRowRemoval",
    "Copy Column": "ColumnClone",
    "Copy Dataframe": "FrameClone",
    "OneHotEncoder": "IndicatorColumnsStep",
    "Clean column names": "TidyHeaders",
}


@pytest.fixture
def ui(monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    df = pd.DataFrame({"name": ["ann", "bob"], "age": [31, 42]})
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    yield tab_section, tab_section.frame_keeper, tab_section.frame_keeper.zavirozi
    tab_section.close_interface()


@pytest.mark.parametrize("label, cls", ENTRIES.items())
def test_each_entry_opens_its_dialog_in_the_side_window(ui, label, cls):
    tab_section, keeper, main = ui
    (entry,) = [e for e in main.search_options if e["label"] == label]
    assert entry["value"].__name__ == cls and "outlet" not in entry
    main.search.value = [entry["value"]]
    outlet = main.side_window_outlet
    assert outlet.is_visible()
    (view,) = outlet._views
    assert type(view).__name__ == cls and view.outlet is outlet
    (frame,) = outlet.content_outlet.children
    assert view.execute_button in frame.children[0].children


def test_a_click_on_a_column_name_opens_the_rename_box(ui, monkeypatch):
    tab_section, keeper, main = ui
    monkeypatch.delattr(zavirozi, "ColumnSummary", raising=False)
    # the column summary tab is not installed
    monkeypatch.setitem(sys.modules, "tabloom.viz", None)
    main.create_tablo_callback_handler()({"type": "tbm_column_retitle", "field": "age"})
    outlet = main.side_window_outlet
    assert outlet.is_visible() and len(tab_section.tab_windows) == 1
    (host,) = outlet._views
    box = host.quick_access
    assert isinstance(box, ColumnRetitleQuickAccess)
    assert box.column == "age" and box.parent_view is host and box.frame_keeper is keeper
    assert box in outlet.content_outlet.children[0].children
    box.new_name_input.value = "years"
    box.children[1].click()
    assert list(keeper.get_current_df().columns) == ["name", "years"]
