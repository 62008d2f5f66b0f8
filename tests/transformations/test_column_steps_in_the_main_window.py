"""The catalogue entries of the fill, replace, reshape and resample steps open their dialogs in
the main window's side window."""
import pandas as pd
import pytest

from tabloom import zavirozi
from tabloom.transformations import GapFiller, ResampleStep, SpreadStep, UnpivotStep, ValueSwapStep


@pytest.fixture
def main():
    df = pd.DataFrame({"day": pd.date_range("2024-01-01", periods=3), "k": ["a", "b", "a"], "v": [1.0, None, 3.0]})
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    yield tab_section.frame_keeper.zavirozi
    tab_section.close_interface() if hasattr(tab_section, "close_interface") else tab_section.close()


@pytest.mark.parametrize(
    "label, cls, title",
    [
        ("Find and replace missing values", GapFiller, "Replace missing values"),
        ("Find and replace (global)", ValueSwapStep, "Replace exact values"),
        ("Pivot/Spread", SpreadStep, "Pivot long to wide format"),
        ("Unpivot/Melt", UnpivotStep, "Unpivot / Melt wide to long format"),
        ("Change datetime frequency", ResampleStep, "Change datetime frequency"),
    ],
)
def test_each_entry_opens_its_dialog_in_the_side_window(descendants, main, label, cls, title):
    (entry,) = [e for e in main.search_options if e["label"] == label]
    assert entry["value"] is cls and "outlet" not in entry
    assert not main.side_window_outlet.is_visible()
    main.search.value = [cls]
    side = main.side_window_outlet
    assert side.is_visible()
    texts = " ".join(str(getattr(w, "value", "")) for w in descendants(side))
    assert title in texts
    buttons = [w for w in descendants(side) if getattr(w, "description", None) == "Execute"]
    assert buttons, "the dialog offers its Execute button"
