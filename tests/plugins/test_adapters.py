"""The widget adapters: positional order, defaults and pass-through of the keywords to the base."""
import pytest

import tabloom.widgets as tw
from tabloom.plugins import Button, CloseButton, Multiselect, Singleselect, Text
from tabloom.plugins import _adapters


@pytest.fixture
def handed_on(monkeypatch):
    """Records the arguments each base constructor gets (and still builds the widget)."""
    calls = []
    for base in (tw.Button, tw.Multiselect, tw.Singleselect, tw.Text):
        original = base.__init__

        def recording(self, *args, _original=original, **kwargs):
            calls.append((args, list(kwargs.items())))
            _original(self, *args, **kwargs)

        monkeypatch.setattr(base, "__init__", recording)
    return calls


def on_change(widget):
    pass


@pytest.mark.parametrize(
    "adapter, args, kwargs, expected",
    [
        (Text, (), {}, [("description", ""), ("placeholder", None), ("value", ""), ("width", None)]),
        (Text, ("Name",), {}, [("description", "Name"), ("placeholder", None), ("value", ""), ("width", None)]),
        (Text, ("Name", "Jo", "Add name ...", "md"), {"execute": None},
         [("description", "Name"), ("placeholder", "Add name ..."), ("value", "Jo"), ("width", "md"),
          ("execute", None)]),
        (Singleselect, (), {}, [("options", []), ("value", None), ("placeholder", ""), ("width", None)]),
        (Singleselect, (["A", "B"],), {"set_soft_value": True, "focus_after_init": True, "on_change": on_change},
         [("options", ["A", "B"]), ("value", None), ("placeholder", ""), ("width", None),
          ("set_soft_value", True), ("focus_after_init", True), ("on_change", on_change)]),
        (Multiselect, (), {},
         [("options", []), ("value", []), ("placeholder", ""), ("max_items", None), ("width", None)]),
        (Multiselect, (["A", "B"], ["B"], "Pick", 1, "lg"), {},
         [("options", ["A", "B"]), ("value", ["B"]), ("placeholder", "Pick"), ("max_items", 1), ("width", "lg")]),
        (Button, (), {}, [("style", "secondary")]),
        (Button, (), {"style": None}, [("style", None)]),
        (Button, (), {"style": "primary", "description": "Go"}, [("style", "primary"), ("description", "Go")]),
    ],
)
def test_adapters_hand_their_parameters_to_the_base_by_keyword_in_order(handed_on, adapter, args, kwargs, expected):
    widget = adapter(*args, **kwargs)
    assert handed_on == [((), expected)]
    assert isinstance(widget, getattr(tw, adapter.__name__))


def test_default_lists_are_made_once_and_left_unchanged(handed_on):
    Multiselect()
    Multiselect()
    Singleselect()
    first, second, single = [dict(kwargs) for args, kwargs in handed_on]
    assert first["options"] is second["options"] and first["value"] is second["value"]
    assert first["options"] is not first["value"]
    assert first["options"] == [] and first["value"] == [] and single["options"] == []


class TextSubclass(str):
    pass


@pytest.mark.parametrize("style", [1, TextSubclass("primary"), b"primary", ["primary"]])
def test_button_refuses_a_style_that_is_not_exactly_text_before_its_base_runs(handed_on, style):
    with pytest.raises(TypeError, match="style.*str.*" + type(style).__name__):
        Button(style=style)
    assert handed_on == []


def test_a_description_as_first_positional_argument_becomes_the_style_which_the_base_refuses(handed_on):
    with pytest.raises(ValueError, match="not valid"):
        Button("Click me")
    assert handed_on == [((), [("style", "Click me")])]


def test_adapters_are_the_package_widgets_with_nothing_added():
    for name in ("Button", "CloseButton", "Multiselect", "Singleselect", "Text"):
        adapter = getattr(_adapters, name)
        assert adapter.__bases__ == (getattr(tw, name),)
        assert getattr(_adapters, "_" + name) is getattr(tw, name)
    assert "__init__" not in vars(CloseButton)
    button = CloseButton()
    assert button.path == tw.CloseButton().path
    clicked = []
    button.on_click(clicked.append)
    button.click()
    assert clicked == [button]
    with pytest.raises(TypeError):
        CloseButton("x")


def test_values_and_callbacks_are_those_of_the_base_widgets():
    text = Text("Name", "Jo")
    assert text.value == "Jo"
    dropdown = Singleselect([("Label A", "a"), ("Label B", "b")], "b")
    assert dropdown.value == "b" and dropdown.label == "Label B"
    many = Multiselect(["A", "B", "C"], ["C", "A"], max_items=2)
    assert many.value == ["C", "A"] and many.max_items == 2
