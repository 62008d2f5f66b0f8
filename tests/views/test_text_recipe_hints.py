"""The hints for a text selected in a grid cell open the split and find-and-replace recipes
pre-filled."""
import pandas as pd
import pytest

from tabloom.helper import SideWindow
from tabloom.step_addons.text_recipes import FindAndReplaceText, SplitString
from tabloom.views import TextRecipeHints

pytestmark = pytest.mark.usefixtures("run_directly")


@pytest.fixture
def ui():
    from tabloom.zavirozi import create_dataframe_ui

    df = pd.DataFrame({"city": ["Oslo-Nord", "Rome-<i>"], "n": [1, 2]})
    tab_section = create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    yield tab_section
    tab_section.close_interface()


def open_hints(ui, text):
    main = ui.frame_keeper.zavirozi
    main._tablo_callback_handler({"type": "tbm_cell_text_selection", "column_index": 1, "selected_text": text})
    view = main.side_window_outlet.views[-1] if hasattr(main.side_window_outlet, "views") else None
    return main, view


def test_the_three_arguments_come_by_position_and_the_base_gets_keywords():
    window = SideWindow()
    hints = TextRecipeHints(window, "city", "-<b>", frame_keeper=None)
    assert (hints.side_window, hints.column, hints.selected_text) == (window, "city", "-<b>")
    hints.render_in(window)
    assert window.title_outlet.value == "Text recipes"
    html = window.content_outlet.children[0].children[0]
    assert "<b>-&lt;b&gt;</b>" in html.value and "<b>city</b>" in html.value
    assert [b.description for b in (hints.split_button, hints.replace_button)] == [
        "Split text column",
        "Find and replace text in column",
    ]


@pytest.mark.parametrize(
    "button, cls, field",
    [("split_button", SplitString, "pattern_input"), ("replace_button", FindAndReplaceText, "find_input")],
)
def test_a_click_opens_the_recipe_pre_filled(ui, button, cls, field):
    keeper = ui.frame_keeper
    window = SideWindow()
    hints = TextRecipeHints(window, "city", "-", frame_keeper=keeper)
    hints.render_in(window)
    getattr(hints, button).click()
    recipe = window.content_outlet.children[0]
    (opened,) = [v for v in _views(window) if isinstance(v, cls)]
    assert opened.column_input.value == "city" and getattr(opened, field).value == "-"
    assert window.title_outlet.value in ("Split string", "Find and replace text")
    assert recipe is not None


def _views(window):
    for name in ("views", "_views", "view_stack"):
        if hasattr(window, name):
            return list(getattr(window, name))
    return [window.view] if hasattr(window, "view") else []


def test_the_grid_selection_opens_the_hints(ui):
    main = ui.frame_keeper.zavirozi
    main._tablo_callback_handler({"type": "tbm_cell_text_selection", "column_index": 1, "selected_text": "-"})
    assert main.side_window_outlet.title_outlet.value == "Text recipes"
