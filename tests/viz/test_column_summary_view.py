"""The column summary tab: opened by a click on a column name in the grid, titled with the
column, redrawn when selected after the frame changed, following a rename from its own box,
and showing the missing-column notice once the column is gone."""
import ipywidgets
import pandas as pd
import pytest

import tabloom._environment as environment
import tabloom.datascope.__modules__ as views
from tabloom import zavirozi
from tabloom.transformations import ColumnRetitleQuickAccess, ColumnRetitleTransformation
from tabloom.viz import ColumnSummary


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def joined(widget):
    return "\n".join(w.value for w in walk(widget) if isinstance(getattr(w, "value", None), str))


@pytest.fixture
def ui(monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    monkeypatch.setattr(views, "BinExplorer", lambda df, column, **kw: ipywidgets.HTML("[histogram]"))
    df = pd.DataFrame({"name": ["ann", "bob", "cy"], "age": [31.0, 42.0, 17.0]})
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    yield tab_section, tab_section.frame_keeper, tab_section.frame_keeper.zavirozi
    tab_section.close_interface()


def open_summary(ui, column):
    tab_section, keeper, main = ui
    main.create_tablo_callback_handler()({"type": "tbm_column_retitle", "field": column})
    window = tab_section.tab_windows[-1]
    return window, window.viewable


def rename_elsewhere(keeper, column, new_name):
    step = ColumnRetitleTransformation(frame_keeper=keeper, column=column, new_name=new_name)
    step.execute()


def test_a_click_on_a_column_name_opens_its_summary_tab(ui):
    tab_section, keeper, main = ui
    window, summary = open_summary(ui, "age")
    assert isinstance(summary, ColumnSummary) and tab_section.active_window is window
    assert summary.frame_keeper is keeper and summary.parent_tabs is tab_section
    assert window.tab.title == "age"
    box = summary.quick_access
    assert isinstance(box, ColumnRetitleQuickAccess) and box.column == "age" and box.parent_view is summary
    shown = joined(window)
    assert "tbm.plot(df, &#x27;age&#x27;)" in shown and '<h4>"age"</h4>' in shown and "[histogram]" in shown
    assert not main.side_window_outlet.is_visible()


def test_a_rename_from_its_box_retitles_it_and_follows_the_column(ui):
    tab_section, keeper, main = ui
    window, summary = open_summary(ui, "age")
    box = summary.quick_access
    box.new_name_input.value = "years"
    box.children[1].click()
    assert list(keeper.get_current_df().columns) == ["name", "years"]
    assert summary.column == "years" and box.column == "years" and window.tab.title == "years"
    assert '<h4>"years"</h4>' in joined(window) and "does not exist" not in joined(window)
    # the undone rename takes the column away from under the tab
    keeper.undo()
    tab_section.activate_tab(tab_section.tab_windows[0])
    tab_section.activate_tab(window)
    assert "The column 'years' does not exist in the dataframe (anymore)." in joined(window)


def test_redrawn_when_selected_after_the_frame_changed(ui):
    tab_section, keeper, main = ui
    window, summary = open_summary(ui, "age")
    first = summary.summary
    tab_section.activate_tab(tab_section.tab_windows[0])
    rename_elsewhere(keeper, "name", "who")
    assert summary.summary is first and summary.column == "age"
    tab_section.activate_tab(window)
    assert summary.summary is not first and first.comm is None
    assert "tbm.plot(df, &#x27;age&#x27;)" in joined(window)


def test_a_vanished_column_shows_the_notice(ui):
    tab_section, keeper, main = ui
    window, summary = open_summary(ui, "age")
    tab_section.activate_tab(tab_section.tab_windows[0])
    rename_elsewhere(keeper, "age", "years")
    tab_section.activate_tab(window)
    shown = joined(window)
    assert "The column 'age' does not exist in the dataframe (anymore)." in shown
    assert summary.column == "age" and '<h4>"age"</h4>' not in shown


def test_views_inside_open_their_tabs_in_the_tab_section(ui, monkeypatch):
    tab_section, keeper, main = ui
    seen = []
    monkeypatch.setattr(views, "predictors", lambda df, target, **kw: seen.append(kw) or ipywidgets.HTML("[p]"),
                        raising=False)
    window, summary = open_summary(ui, "age")
    tabs = next(w for w in walk(window) if isinstance(w, ipywidgets.Tab))
    tabs.selected_index = [tabs.get_title(i) for i in range(len(tabs.children))].index("Predictors")
    (kw,) = seen
    assert kw["frame_keeper"] is keeper and kw["parent_tabs"] is tab_section


def test_built_directly_it_takes_keywords_only():
    with pytest.raises(ValueError):
        ColumnSummary("age")
