import ipywidgets
import pandas as pd
import pytest

import tabloom._environment as environment
from tabloom import zavirozi
from tabloom.helper import DF_NEW, DF_OLD, Transformation
from tabloom.views.frame_insight import FrameInsight


class HeadStep(Transformation):
    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.head(2)"

    def get_description(self):
        return "Keep the first two rows"

    def render(self):
        self.set_title("Keep rows")
        self.set_content(ipywidgets.HTML("keeps two rows"))


@pytest.fixture
def ui(monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    df = pd.DataFrame({"name": ["ann", "bob", "cid"], "age": [31, 42, 53]})
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    yield tab_section, tab_section.frame_keeper
    tab_section.close_interface()


def glimpse_rows(insight):
    hint, tabs = insight.overview_widget.children
    outlet = tabs.children[0].children[0]
    table = outlet.children[3].content_outlet.children[0]
    return [(row.name, row.unique_count) for row in table.children[1:]]


def test_explore_button_opens_the_overview_of_the_current_frame(ui):
    tab_section, keeper = ui
    keeper.zavirozi.explore_df_button.click()
    insight = tab_section.tab_windows[-1].viewable
    assert isinstance(insight, FrameInsight)
    assert insight.parent_tabs is tab_section and insight.frame_keeper is keeper
    hint, tabs = insight.overview_widget.children
    assert "tbm.plot(df)" in hint.value
    assert [tabs.get_title(i) for i in range(3)] == ["Glimpse", "Predictor patterns", "Correlation Matrix"]
    assert glimpse_rows(insight) == [("name", 3), ("age", 3)]


def test_a_changed_frame_is_explored_anew_when_the_tab_is_selected(ui):
    tab_section, keeper = ui
    keeper.zavirozi.explore_df_button.click()
    window = tab_section.tab_windows[-1]
    insight = window.viewable
    first = insight.overview_widget
    HeadStep(frame_keeper=keeper).execute()
    assert insight.overview_widget is first  # nothing is built while the tab is not selected
    tab_section.activate_tab(window)
    assert insight.overview_widget is not first and first.comm is None
    assert glimpse_rows(insight) == [("name", 2), ("age", 2)]
