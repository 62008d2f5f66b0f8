import time

import pytest

from tabloom.widgets import BackButton, BaseButton, BaseClipboardTrigger, Button, ClipboardTrigger, CloseButton, GlyphButton


def click(button):
    button._handle_button_msg(None, {"event": "click"}, None)


def test_button_keywords():
    seen = []
    button = Button(description="Execute", style="primary", icon="refresh", tooltip="t", disabled=True,
                    css_classes=["a", "b"], on_click=seen.append)
    assert (button.description, button.icon, button.tooltip, button.disabled) == ("Execute", "refresh", "t", True)
    assert button.button_style == "primary"
    assert list(button._dom_classes) == ["a", "b", "tabloom-button-primary"]
    click(button)
    assert seen == [button]


@pytest.mark.parametrize("style", ["danger", 3, "Primary"])
def test_button_refuses_unknown_styles(style):
    with pytest.raises(ValueError, match="style"):
        Button(style=style)


def test_secondary_and_no_style():
    assert Button(style="secondary").button_style == ""
    assert "tabloom-button-secondary" in Button(style="secondary")._dom_classes
    assert Button()._dom_classes == ()


def test_base_button_registers_more_callbacks_in_order():
    order = []
    button = BaseButton(on_click=lambda b: order.append(1))
    button.on_click(lambda b: order.append(2))
    click(button)
    assert order == [1, 2]


def test_clipboard_trigger_feedback_restores_the_caption_of_the_click(monkeypatch):
    captions = []
    monkeypatch.setattr(time, "sleep", lambda seconds: captions.append(("sleep", seconds)))
    trigger = ClipboardTrigger()
    assert trigger.description == "Copy code"
    trigger.observe(lambda change: captions.append(change["new"]), names="description")
    trigger.description = "Copy it"
    click(trigger)
    assert captions == ["Copy it", "Copied!", ("sleep", 1), "Copy it"]
    assert trigger.description == "Copy it"


def test_clipboard_callbacks_around_the_feedback(monkeypatch):
    monkeypatch.setattr(time, "sleep", lambda seconds: None)
    seen = []
    trigger = ClipboardTrigger("Copy", on_click=lambda b: seen.append(b.description))
    trigger.on_click(lambda b: seen.append(b.description))
    click(trigger)
    assert seen == ["Copy", "Copy"]


def test_clipboard_positional_arguments():
    with pytest.raises(TypeError):
        BaseClipboardTrigger("x")
    with pytest.raises(TypeError):
        ClipboardTrigger("x", "y")
    base = BaseClipboardTrigger(description="Copy", copy_string="df", style="primary")
    assert (base.description, base.copy_string) == ("Copy", "df")


@pytest.mark.parametrize("cls, size", [(CloseButton, "12"), (BackButton, "20")])
def test_fixed_glyphs(cls, size):
    button = cls(tooltip="x")
    assert button.svg_size == size and button.tooltip == "x" and button.path
    for name in ("svg_size", "view_box", "path"):
        with pytest.raises(TypeError, match=name):
            cls(**{name: "1"})
    with pytest.raises(TypeError):
        cls("positional")


def test_glyph_button_takes_its_traits():
    button = GlyphButton(svg_size="8", view_box="0 0 8 8", path="M0 0")
    assert (button.svg_size, button.view_box, button.path) == ("8", "0 0 8 8", "M0 0")
    assert GlyphButton.class_traits()["svg_size"].help == "Size of the SVG in pixels. e.g. '12'"


def test_description_as_the_positional_argument():
    assert Button("Create", style="primary").description == "Create"
    with pytest.raises(TypeError):
        Button("a", "b")
    with pytest.raises(TypeError):
        Button("a", description="b")
