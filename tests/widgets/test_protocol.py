import ipywidgets
import pytest
from ipywidgets.widgets.widget import _registry

import tabloom
from tabloom.widgets.auto_complete import TbmAutocompleteTextV0, TbmAutocompleteTextV1
from tabloom.widgets.caret_frame import CaretFrame
from tabloom.widgets.caret_target import CaretTarget
from tabloom.widgets.clickable import ClickableWidget
from tabloom.widgets.clipboard_trigger import BaseClipboardTrigger, ClipboardTrigger
from tabloom.widgets.glyph_button import BackButton, CloseButton, GlyphButton
from tabloom.widgets.kernel_nudge import KernelNudge
from tabloom.widgets.selectize import Multiselect, Singleselect
from tabloom.widgets.tab import Tab
from tabloom.widgets.text import TextBaseWidget

REGISTERED = [
    (TextBaseWidget, "TbmText"),
    (TbmAutocompleteTextV0, "TbmAutocompleteText"),
    (TbmAutocompleteTextV1, "TbmAutocompleteText"),
    (BaseClipboardTrigger, "TbmClipboardTrigger"),
    (GlyphButton, "GlyphButton"),
    (KernelNudge, "TbmKernelNudge"),
    (ClickableWidget, "TbmClickable"),
    (CaretTarget, "TbmCaretTarget"),
    (CaretFrame, "TbmCaretFrame"),
    (Singleselect, "TbmSingleselect"),
    (Multiselect, "TbmMultiselect"),
    (Tab, "TbmTab"),
]


@pytest.mark.parametrize("cls, name", REGISTERED, ids=lambda x: getattr(x, "__name__", x))
def test_front_end_names_and_registration(cls, name):
    widget = cls()
    assert widget._model_name == name + "Model"
    assert widget._view_name == name + "View"
    assert widget._model_module == widget._view_module == "tabloom"
    assert widget._model_module_version == widget._view_module_version == tabloom.__widgets_version__
    for trait in ("_model_name", "_view_name", "_model_module", "_view_module", "_model_module_version",
                  "_view_module_version"):
        assert cls.class_traits()[trait].metadata.get("sync") is True
    version = tabloom.__widgets_version__
    found = _registry._registry["tabloom"][version][name + "Model"]["tabloom"][version][name + "View"]
    # both autocomplete classes register under the one model and view; the later one is kept
    assert found is (TbmAutocompleteTextV1 if cls is TbmAutocompleteTextV0 else cls)
    widget.close()


def test_the_six_names_are_declared_in_order():
    names = [n for n in TextBaseWidget.__dict__ if n.startswith(("_view_", "_model_"))]
    assert names == ["_view_name", "_model_name", "_view_module", "_model_module", "_view_module_version",
                     "_model_module_version"]


@pytest.mark.parametrize(
    "cls, model",
    [(ClipboardTrigger, "TbmClipboardTriggerModel"), (CloseButton, "GlyphButtonModel"), (BackButton, "GlyphButtonModel")],
)
def test_unregistered_subclasses_report_their_bases_names(cls, model):
    assert cls()._model_name == model
    assert "_model_name" not in cls.__dict__


@pytest.mark.parametrize(
    "cls, css_class",
    [(BaseClipboardTrigger, "tabloom-clipboard-trigger"), (GlyphButton, "tabloom-glyph-button"),
     (ClickableWidget, "tabloom-clickable"), (CaretTarget, "tabloom-carettarget"), (CaretFrame, "tabloom-caretframe")],
)
def test_css_class_of_each_widget(cls, css_class):
    assert css_class in cls()._dom_classes


def test_classes_are_ordinary_python_classes():
    class Mine(ClickableWidget):
        pass

    mine = Mine(children=[ipywidgets.HTML("x")])
    assert isinstance(mine, ipywidgets.Box) and mine._model_name == "TbmClickableModel"
    assert TextBaseWidget.__module__ == "tabloom.widgets.text"
