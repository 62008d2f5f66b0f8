"""Outlets, the loading-indicator / error-modal wrapper, and the message and layout helpers."""
import html as html_module
import re

import ipywidgets as widgets
import pandas as pd
import pytest

import tabloom._environment as env
import tabloom.helper.utils as utils
from tabloom.helper import (
    FullParentModal,
    SideWindow,
    TabloomError,
    TabWindow,
    VSpace,
    Window,
    WindowToBeOverriden,
    WindowWithLoaderAndErrorModal,
    collapsible_notification,
    notification,
    return_styled_df_as_widget,
    show_loader_and_maybe_error_modal,
)


class TestWindows:
    def test_show_hide_callbacks_and_visibility(self):
        calls = []
        win = Window(on_show=lambda: calls.append("show"), on_hide=lambda: calls.append("hide"))
        win.hide()
        assert not win.is_visible() and "tabloom-hidden" in win._dom_classes
        win.show()
        assert win.is_visible() and "tabloom-hidden" not in win._dom_classes
        assert calls == ["hide", "show"]

    def test_plain_window_without_header(self):
        win = Window(show_header=False, css_classes=["tabloom-window-without-border"])
        assert "tabloom-window-without-border" in win._dom_classes
        assert "tabloom-hidden" in win.header._dom_classes

    def test_view_stack(self):
        win, a, b = Window(), object(), object()
        assert not win.does_display(a)
        win.show_view(a)
        assert win.does_display(a)
        win.push_view(b)
        assert win.does_display(b) and not win.does_display(a)
        win.show_view(a)
        assert win.does_display(a)

    def test_content_and_escaped_title(self):
        win, content = Window(), widgets.HTML("x")
        win.set_content(content)
        win.set_title("Rename <col>")
        assert win.content_outlet.children == (content,) and win.title_outlet.value == "Rename &lt;col&gt;"

    @pytest.mark.parametrize("cls", [SideWindow, FullParentModal, lambda: Window(css_classes=["tabloom-hidden"])])
    def test_a_hidden_window_gets_its_header_with_the_title_when_first_shown(self, cls):
        win = cls()
        win.set_title("Sort <rows>")
        win.set_content(widgets.HTML("content"))
        assert list(win.children) == [win.content_outlet]  # nothing of the header yet
        win.show()
        assert list(win.children) == [win.header, win.content_outlet]
        assert "tabloom-hidden" not in win.header._dom_classes
        assert win.header.children == (win.title_outlet, win.close_button)
        assert win.title_outlet.value == "Sort &lt;rows&gt;"
        win.set_title("Filter")
        assert win.title_outlet.value == "Filter"
        win.close_button.click()
        assert not win.is_visible()

    def test_loader_and_error_modal_take_their_places_when_first_used(self):
        win = Window(show_header=False)
        win.hide_loader()
        win.hide_error_modal()
        assert list(win.children) == [win.content_outlet]
        message = widgets.HTML("failed")
        win.show_error_modal(message)
        win.show_loader()
        # the order of a window's parts does not depend on the order of their first use
        assert list(win.children) == [win.loader_outlet, win.error_modal_outlet, win.content_outlet]
        assert "tabloom-hidden" not in win.loader_outlet._dom_classes
        assert win.error_modal_outlet.children[0] is message
        win.hide_loader()
        win.hide_error_modal()
        assert "tabloom-hidden" in win.loader_outlet._dom_classes
        assert "tabloom-hidden" in win.error_modal_outlet._dom_classes and win.error_modal_outlet.children == ()
        header = win.header  # asked for, it is made hidden, in its place
        assert list(win.children) == [header, win.loader_outlet, win.error_modal_outlet, win.content_outlet]
        assert "tabloom-hidden" in header._dom_classes

    @pytest.mark.parametrize("cls", [SideWindow, FullParentModal])
    def test_panels_start_hidden_and_close_from_the_header(self, cls):
        hidden = []
        win = cls(on_hide=lambda: hidden.append(True)) if cls is SideWindow else cls()
        assert not win.is_visible()
        win.show()
        win.close_button.click()
        assert not win.is_visible()
        if cls is SideWindow:
            assert hidden == [True]

    def test_placeholder(self):
        placeholder = WindowToBeOverriden()
        assert placeholder.does_display(object()) is False and placeholder.is_visible() is False
        assert not isinstance(placeholder, widgets.Widget)

    def test_window_with_loader_is_a_box(self):
        win = WindowWithLoaderAndErrorModal()
        assert isinstance(win, Window) and isinstance(win, widgets.Box)

    def test_tab_window_registers_and_activates(self):
        class Section:
            def __init__(self):
                self.registered, self.activated, self.active_window = [], [], None

            def register_window(self, w):
                self.registered.append(w)

            def activate_tab(self, w):
                self.activated.append(w)
                self.active_window = w

        class Viewable:
            events = []

            def tab_got_selected(self):
                self.events.append("selected")

            def df_did_change(self):
                self.events.append("changed")

        section, viewable, tab, box = Section(), Viewable(), widgets.HBox(), widgets.VBox()
        win = TabWindow(section, viewable, tab, box)
        assert section.registered == [win] and section.activated == []
        assert win.tab is tab and win.outlet is box and box.children == (win,)
        win.show()
        assert section.activated == [win] and win.is_visible()
        win.tab_got_selected()
        win.df_did_change()
        assert Viewable.events == ["selected", "changed"]


class Dialog:
    """A viewable-like object with an outlet, for the wrapper."""

    def __init__(self, message=None):
        self.outlet = Window()
        self.message = message
        self.seen = []

    def get_exception_message(self, exception):
        return self.message

    @show_loader_and_maybe_error_modal
    def run(self, *args, **kwargs):
        self.seen.append((args, kwargs, "tabloom-hidden" not in self.outlet.loader_outlet._dom_classes))
        if kwargs.get("fail"):
            raise kwargs["fail"]
        return "ignored"


class TestLoaderAndErrorModal:
    def test_passes_arguments_and_shows_the_loader_while_running(self):
        d = Dialog()
        assert d.run(1, key=2) is None
        assert d.seen == [((1,), {"key": 2}, True)]
        assert "tabloom-hidden" in d.outlet.loader_outlet._dom_classes
        assert d.outlet.error_modal_outlet.children == ()

    @pytest.mark.parametrize(
        "exc,expected",
        [
            (TabloomError("Column <b>a</b> is missing"), "Column <b>a</b> is missing"),
            # an exception that no family knows: its own text, escaped, without its class
            (KeyError("<col>"), "no &#x27;&lt;col&gt;&#x27; was found"),
        ],
    )
    def test_errors_are_shown_not_raised(self, exc, expected, monkeypatch):
        logged = []
        monkeypatch.setattr(utils, "log_error", lambda *a, **k: logged.append(a))
        d = Dialog()
        d.run(fail=exc)
        notice, close = d.outlet.error_modal_outlet.children
        assert expected in notice.value and "tabloom-hidden" not in d.outlet.error_modal_outlet._dom_classes
        assert "tabloom-hidden" in d.outlet.loader_outlet._dom_classes and len(logged) == 1
        close.click()
        assert d.outlet.error_modal_outlet.children == ()

    def test_custom_message(self):
        custom = widgets.HTML("custom")
        d = Dialog(message=custom)
        d.run(fail=ValueError("x"))
        assert d.outlet.error_modal_outlet.children[0] is custom

    def test_raw_exceptions_show_the_traceback(self, monkeypatch):
        monkeypatch.setattr(env, "SHOW_RAW_EXCEPTIONS", True)
        d = Dialog()
        d.run(fail=ValueError("x"))
        assert "Traceback" in d.outlet.error_modal_outlet.children[0].value

    def test_rendering_a_new_view_clears_the_modal(self):
        d = Dialog()
        d.run(fail=ValueError("x"))
        d.outlet.show_view(d)
        assert d.outlet.error_modal_outlet.children == ()


class TestMessagesAndLayout:
    @pytest.mark.parametrize("type_", ["info", "warning", "error", "success"])
    def test_notification(self, type_):
        w = notification("Hello <b>you</b>", type=type_)
        assert isinstance(w, widgets.Widget) and "Hello <b>you</b>" in w.value
        assert f"tabloom-notification-{type_}" in w.value

    def test_notification_default(self):
        assert "tabloom-notification-info" in notification("x").value

    def test_collapsible(self):
        w = collapsible_notification("Explanation", "<p>body</p>")
        assert "<summary>Explanation</summary><p>body</p>" in w.value

    def test_vspace(self):
        assert VSpace("lg").layout.height == "16px"
        with pytest.raises(ValueError):
            VSpace("huge")

    def test_styled_df_escapes_labels_and_values(self):
        df = pd.DataFrame({"<col>": ["<script>"], "n": [1.25]})
        html = return_styled_df_as_widget(df.style.bar(subset=["n"])).value
        assert "&lt;col&gt;" in html and "&lt;script&gt;" in html and "<script>" not in html

    def test_styled_df_keeps_the_callers_format(self):
        df = pd.DataFrame({"n": [1.23456]})
        assert "1.2346" in return_styled_df_as_widget(df.style.format("{:.4f}")).value


def sheet_styles(html):
    """{element id: its declarations} as pandas' style sheet before the table gives them."""
    css = re.search(r"<style type=\"text/css\">(.*?)</style>", html, re.S).group(1)
    styles = {}
    for selectors, body in re.findall(r"([^{}]+)\{([^{}]*)\}", css):
        declarations = [d.strip() for d in body.split(";") if d.strip()]
        for selector in selectors.split(","):
            styles.setdefault(selector.strip().lstrip("#"), []).extend(declarations)
    return styles


def inline_styles(html):
    return {
        id_: [d.strip() for d in html_module.unescape(style).split(";") if d.strip()]
        for id_, style in re.findall(r' id="([^"]+)" style="([^"]*)"', html)
    }


STYLERS = {
    "bars, properties and a highlight": lambda df: df.style.hide(axis="index")
    .bar(subset=["n"], color="#90caf9", align="mid")
    .set_properties(**{"background-color": "white"})
    .apply(lambda col: ["background-color: yellow" if v == "b" else "" for v in col], subset=["s"]),
    "no styles": lambda df: df.style,
    "styled headers": lambda df: df.style.map_index(lambda v: "color: red", axis=1),
    "a value with quotes": lambda df: df.style.set_properties(**{"font-family": '"Fira Code", monospace'}),
}


class TestStyledTableStyles:
    """A styled table brings no style sheet: each cell carries pandas' declarations itself."""

    @pytest.fixture
    def df(self):
        return pd.DataFrame({"n": [1.5, -2.0, 3.0], "s": ["a", "b", "<c>"]})

    @pytest.mark.parametrize("make", STYLERS.values(), ids=STYLERS.keys())
    def test_the_cells_keep_their_declarations(self, df, make):
        styler = make(df)
        html = return_styled_df_as_widget(styler).value
        assert "<style" not in html and "<table" in html
        expected = {k: v for k, v in sheet_styles(styler.to_html()).items() if v}
        assert inline_styles(html) == expected

    def test_table_styles_keep_their_sheet(self, df):
        styler = df.style.set_table_styles([{"selector": "th", "props": [("color", "red")]}]).bar(subset=["n"])
        html = return_styled_df_as_widget(styler).value
        assert "<style" in html and "th {" in html and "linear-gradient" in html
