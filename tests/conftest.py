import gc

import pytest


@pytest.fixture
def collect():
    """Runs the cyclic garbage collector until nothing more is freed."""

    def run():
        while gc.collect():
            pass

    return run


@pytest.fixture
def run_directly(monkeypatch):
    """Steps run in the kernel's thread, not in a worker."""
    from tabloom import _environment

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)


def _descendants(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _descendants(child)


@pytest.fixture
def descendants():
    """The widget and every widget below it, parents first."""
    return _descendants


@pytest.fixture
def html_of():
    """The texts of the HTML widgets in a widget tree, joined with spaces."""
    import ipywidgets

    return lambda widget: " ".join(w.value for w in _descendants(widget) if isinstance(w, ipywidgets.HTML))


# ---- the main window, for the view framework's tests ----------------------------------
#
# The view framework reaches the main window Zavirozi by name at call time. The real class
# is used when it is built; otherwise a small stand-in with its public fields takes its place.

import importlib
import sys
import types

import ipywidgets


@pytest.fixture
def ui_widgets():
    """The widgets of tabloom.widgets that the views use."""
    import tabloom.widgets as tw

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
