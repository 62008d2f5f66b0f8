import ipywidgets
import pytest

from tabloom.widgets import CaretFrame, CaretTarget, ClickableWidget, KernelNudge, Tab


class Recorder(list):
    def __call__(self, widget):
        self.append(widget)


def test_caret_target_sends_one_empty_message_per_focus(sent_by):
    target = CaretTarget()
    assert target.children == ()
    sent = sent_by(target)
    target.focus()
    target.focus()
    assert sent == [{}, {}]


def test_caret_frame_passes_children_and_keywords_to_box():
    child = ipywidgets.HTML("x")
    frame = CaretFrame([child], layout=ipywidgets.Layout(width="10px"))
    assert frame.children == (child,)
    assert frame.layout.width == "10px"
    assert "tabloom-caretframe" in frame._dom_classes


@pytest.mark.parametrize("content", [{}, {"type": "anything"}, {"x": 1}])
def test_kernel_nudge_fires_for_any_message(content):
    nudge = KernelNudge()
    calls = Recorder()
    nudge.on_trigger(calls)
    nudge._handle_message_from_js(nudge, content)
    assert calls == [nudge]


def test_kernel_nudge_trigger_only_sends(sent_by):
    nudge = KernelNudge([ipywidgets.HTML("x")])
    calls = Recorder()
    nudge.on_trigger(calls)
    sent = sent_by(nudge)
    assert nudge.trigger() is None
    assert sent == [{}] and calls == []
    nudge.on_trigger(calls, remove=True)
    nudge._handle_message_from_js(nudge, {})
    assert calls == []


@pytest.mark.parametrize("content, fired", [({"type": "on_click"}, 1), ({"type": "on_press_enter"}, 0), ({}, 0),
                                            ({"type": None}, 0)])
def test_clickable_fires_only_on_click(content, fired):
    box = ClickableWidget([ipywidgets.HTML("x")])
    calls = Recorder()
    box.on_click(calls)
    box._handle_message_from_js(box, content)
    assert calls == [box] * fired


def test_callback_order_and_removal():
    box = ClickableWidget()
    order = []
    first, second = (lambda w: order.append("first")), (lambda w: order.append("second"))
    box.on_click(first)
    box.on_click(second)
    box.on_click(first)  # registered once only
    box._handle_message_from_js(box, {"type": "on_click"})
    assert order == ["first", "second"]
    box.on_click(first, remove=True)
    box._handle_message_from_js(box, {"type": "on_click"})
    assert order == ["first", "second", "second"]


def test_tab_click_and_close_callbacks():
    tab = Tab(closable=True, title="Main")
    clicks, closes = Recorder(), Recorder()
    tab.on_click(clicks)
    tab.on_close(closes)
    tab._handle_message_from_js(tab, {"type": "on_click"})
    tab._handle_message_from_js(tab, {"type": "on_close"})
    tab._handle_message_from_js(tab, {"type": "other"})
    assert clicks == [tab] and closes == [tab]
    tab.set_title("Other")
    assert tab.title == "Other"
    tab.add_class("tabloom-tab-active")
    tab.remove_class("tabloom-tab-active")
    assert "tabloom-tab-active" not in tab._dom_classes


def test_tab_that_is_not_closable_ignores_close_messages():
    tab = Tab()
    closes = Recorder()
    tab.on_close(closes)
    tab._handle_message_from_js(tab, {"type": "on_close"})
    assert closes == [] and tab.closable is False
