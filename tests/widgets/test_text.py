import ipywidgets
import pytest

from tabloom.widgets import Text, TextBaseWidget

BASE_CLASSES = ["jupyter-widgets", "widget-inline-hbox", "widget-text"]


def enter(text):
    text._input._handle_message_from_js(text._input, {"type": "on_press_enter"})


def test_plain_text():
    text = Text()
    assert text.children == (text._input,)
    assert (text.value, text._input.placeholder) == ("", "")
    assert list(text._input._dom_classes) == BASE_CLASSES + ["tabloom-input"]
    assert text.description is None


@pytest.mark.parametrize(
    "kwargs, placeholder, label",
    [
        ({"description": "Name"}, "Name", "Name"),
        ({"description": "Name", "placeholder": ""}, "", "Name"),
        ({"description": ""}, "", ""),
        ({"placeholder": "Type"}, "Type", None),
    ],
)
def test_placeholder_rules(kwargs, placeholder, label):
    text = Text(**kwargs)
    assert text._input.placeholder == placeholder
    if label is None:
        assert len(text.children) == 1
    else:
        assert isinstance(text.children[0], ipywidgets.HTML)
        assert text.children[0].value == label and text.description == label
        assert list(text.children[0]._dom_classes) == ["tabloom-text-label"]


def test_width_and_css_classes_in_order():
    text = Text(width="lg", css_classes=["one", "two"])
    assert list(text._input._dom_classes) == BASE_CLASSES + ["tabloom-input", "tabloom-width-lg", "one", "two"]


def test_value_and_description_properties():
    text = Text("Label", value="x", focus_after_init=True)
    assert text._input.focus_after_init is True and text._input._did_focus_after_init is False
    text.value = "y"
    assert text._input.value == "y"
    text.description = "New"
    assert text.children[0].value == "New"


def test_change_callbacks():
    calls = []
    text = Text(value="x", on_change=calls.append)
    assert calls == []
    text.value = "y"
    text.value = "y"
    assert calls == [text]
    text._input.value = "z"  # as the front end does
    assert calls == [text, text]


def test_submit_order_and_execute_target():
    order = []

    class Target:
        def execute(self):
            order.append("execute")

    text = Text(on_submit=lambda w: order.append(("submit", w)), execute=Target())
    text.on_submit(lambda w: order.append("later"))
    enter(text)
    assert order == [("submit", text._input), "execute", "later"]


def test_execute_object_without_execute_is_not_wired():
    text = Text(execute=object())
    assert len(text._input._submission_callbacks.callbacks) == 0


@pytest.mark.parametrize("content", [{"type": "on_click"}, {}, {"type": 1}])
def test_other_messages_change_nothing(content):
    calls = []
    base = TextBaseWidget(value="v")
    base.on_submit(calls.append)
    base._handle_message_from_js(base, content)
    assert calls == [] and base.value == "v"


def test_same_callback_once_and_removal():
    calls = []
    text = Text()
    text.on_submit(calls.append)
    text.on_submit(calls.append)
    enter(text)
    text.on_submit(calls.append, remove=True)
    enter(text)
    assert calls == [text._input]
