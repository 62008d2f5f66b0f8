import gc

import pytest


@pytest.fixture
def collect():
    """Runs the cyclic garbage collector until nothing more is freed."""

    def run():
        while gc.collect():
            pass

    return run


# ---- the interface's widgets and main window, for the view framework's tests -------------
#
# The view framework reaches Text, Button, Tab, BrowserCheck and CaretFrame of
# tabloom.widgets and the main window Zavirozi by name at call time. The real classes are
# used when they are built; otherwise small stand-ins with the same keywords take their place.

import importlib
import sys
import types

import ipywidgets
import traitlets


def _stand_in_widgets():
    class Text(ipywidgets.VBox):
        value = traitlets.Unicode("").tag(sync=True)

        def __init__(self, value="", description="", width=None, on_change=None, execute=None, **kwargs):
            super().__init__()
            self._change = ipywidgets.CallbackDispatcher()
            self.value = value
            self.description = description
            self.width = width
            self._execute = execute
            if on_change is not None:
                self._change.register_callback(on_change)
            self.observe(self._on_value, names="value")

        def _on_value(self, change):
            self._change(self)

        def on_change(self, callback, remove=False):
            self._change.register_callback(callback, remove=remove)

        def _handle_message_from_js(self, widget, content, buffers=None):
            if content.get("type") == "on_press_enter" and self._execute is not None:
                self._execute.execute()

    class Button(ipywidgets.Button):
        def __init__(self, description="", style="", icon="", on_click=None, **kwargs):
            super().__init__(description=description, icon=icon, **kwargs)
            self.style_name = style
            if on_click is not None:
                self.on_click(on_click)

    class Tab(ipywidgets.HBox):
        def __init__(self, closable=True, **kwargs):
            super().__init__()
            self.closable = closable
            self.title = ""
            self._click = ipywidgets.CallbackDispatcher()
            self._close = ipywidgets.CallbackDispatcher()

        def on_click(self, callback, remove=False):
            self._click.register_callback(callback, remove=remove)

        def on_close(self, callback, remove=False):
            self._close.register_callback(callback, remove=remove)

        def _handle_message_from_js(self, widget, content, buffers=None):
            if content.get("type") == "on_click":
                self._click(self)
            elif content.get("type") == "on_close" and self.closable:
                self._close(self)

    class BrowserCheck(ipywidgets.HTML):
        pass

    class CaretFrame(ipywidgets.VBox):
        pass

    return {"Text": Text, "Button": Button, "Tab": Tab, "BrowserCheck": BrowserCheck}, CaretFrame


@pytest.fixture
def ui_widgets(monkeypatch):
    """The widgets of tabloom.widgets that the views use (stand-ins where not built yet)."""
    import tabloom.widgets as tw

    stand_ins, caret_frame = _stand_in_widgets()
    for name, cls in stand_ins.items():
        if not hasattr(tw, name):
            monkeypatch.setattr(tw, name, cls, raising=False)
    try:
        importlib.import_module("tabloom.widgets.caret_frame")
    except ImportError:
        module = types.ModuleType("tabloom.widgets.caret_frame")
        module.CaretFrame = caret_frame
        monkeypatch.setitem(sys.modules, "tabloom.widgets.caret_frame", module)
    return tw


@pytest.fixture
def main_window(monkeypatch, ui_widgets):
    """The main window class Zavirozi (a stand-in with its public fields where not built yet)."""
    try:
        return importlib.import_module("tabloom.zavirozi").Zavirozi
    except ImportError:
        pass
    from tabloom.helper import FullParentModal, SideWindow, TabViewable

    class Zavirozi(TabViewable):
        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.frame_keeper.register_zavirozi(self)
            self.side_window_outlet = SideWindow()
            self.full_parent_modal_outlet = FullParentModal()
            self.renders = 0

        def render(self):
            self.renders += 1
            self.set_title("Data")
            self.set_content(ipywidgets.HTML(str(self.frame_keeper.get_current_df().shape)),
                             self.side_window_outlet, self.full_parent_modal_outlet)

        def df_did_change(self):
            self.render()

        def display_transformation(self, transformation):
            transformation.render_in(self.side_window_outlet)

    module = types.ModuleType("tabloom.zavirozi")
    module.Zavirozi = Zavirozi
    monkeypatch.setitem(sys.modules, "tabloom.zavirozi", module)
    return Zavirozi
