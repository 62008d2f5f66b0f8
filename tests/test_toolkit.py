"""Classes built in C++ on Python bases behave like classes written in Python."""
import textwrap
import weakref

import ipywidgets as widgets
import pytest

from tabloom._toolkit_check import MixedBox, Probe, ProbeMixin, dedent, dedent_strip, raise_tabloom_error
from tabloom.helper.error import TabloomError


def test_widget_class_has_synced_traits_and_registers():
    probe = Probe(value="x")
    assert isinstance(probe, widgets.DOMWidget)
    assert {"value", "count", "_model_name", "_view_module"} <= set(probe.keys)
    assert probe.get_state()["value"] == "x"
    assert Probe.__module__ == "tabloom._toolkit_check"
    assert Probe.__qualname__ == "Probe"
    assert Probe.__doc__ == "A widget built in C++."
    assert Probe.KIND == "probe"
    registry = widgets.widget._registry
    version = probe._model_module_version
    assert registry.get("tabloom", version, "TbmProbeModel", "tabloom", probe._view_module_version, "TbmProbeView") is Probe
    probe.close()


def test_methods_properties_classmethods_staticmethods():
    probe = Probe.make(value="a")
    assert isinstance(probe, Probe)
    assert Probe.add(2) == 3 and Probe.add(a=2, b=5) == 7
    probe.label = "b"
    assert probe.value == "b" and probe.label == "b"
    probe._handle_message(probe, {"type": "ping"})
    assert probe.count == 1 and probe.doubled == 2
    with pytest.raises(AttributeError):
        probe.doubled = 3
    probe.close()


def test_message_handling_fires_callbacks_and_ignores_unknown_types():
    probe = Probe()
    seen = []
    probe.on_ping(seen.append)
    for content in ({"type": "ping"}, {"type": "other"}, {}):
        probe._handle_message(probe, content)
    assert seen == [probe]
    probe.on_ping(seen.append, remove=True)
    probe._handle_message(probe, {"type": "ping"})
    assert seen == [probe] and probe.count == 2
    probe.close()


def test_python_subclass_overrides_operation_called_from_cpp():
    class Named(Probe):
        def get_label(self):
            return "named"

    with pytest.raises(NotImplementedError, match="TO BE OVERRIDEN"):
        Probe().describe()
    named = Named(value="v")
    assert named.describe() == "label: named"
    assert named.value == "v"
    named.close()


def test_cooperative_super_through_mixin_and_box():
    child = widgets.HTML("x")
    box = MixedBox(children=[child], mixin_value=3)
    assert isinstance(box, ProbeMixin) and isinstance(box, widgets.VBox)
    assert box.mixin_value == 3
    assert box.children == (child,)
    assert "tabloom-mixed" in box._dom_classes

    class Deeper(MixedBox):
        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.deeper = True

    deeper = Deeper(mixin_value="m")
    assert deeper.mixin_value == "m" and deeper.deeper
    for w in (box, child, deeper):
        w.close()


def test_widget_with_callback_to_itself_is_freed(collect):
    probe = Probe()
    probe.on_ping(probe.describe)  # a bound method: owner -> dispatcher -> owner
    probe.observe(probe._handle_message, names="value")
    ref = weakref.ref(probe)
    probe.close()
    del probe
    collect()
    assert ref() is None


def test_tabloom_error_carries_exact_message():
    with pytest.raises(TabloomError) as info:
        raise_tabloom_error("The textfield is empty.<br>Please insert a value")
    assert info.value.message == "The textfield is empty.<br>Please insert a value"
    assert str(info.value) == info.value.message
    assert isinstance(info.value, Exception)
    assert TabloomError("x").message == "x"


@pytest.mark.parametrize(
    "text",
    [
        "",
        "x = 1",
        "    a\n    b",
        "    a\n      b\n    c\n",
        "  a\n    b",
        "\ta\n\tb",
        "\ta\n    b",  # tab and blanks share no margin
        "  \ta\n  b",  # the shared part is the two blanks
        "    a\n\n    b",
        "    a\n   \t \n    b",  # a line of blanks becomes empty and does not count
        "  \n  \n",
        "    a\n  ",
        "    a\r\n    b\r\n",
        "\n\n    a\n",
        "    'ü'\n    \u00a0x",  # only blanks and tabs are indentation
        "a\n    b",
    ],
)
def test_dedent_is_textwraps(text):
    assert dedent(text) == textwrap.dedent(text)
    assert dedent_strip(text) == textwrap.dedent(text).strip()
