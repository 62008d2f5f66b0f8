"""Fixtures of the column steps' tests: a small frame on a frame keeper, steps run in the
kernel's thread, replay of a step's final code and a stand-in main window."""
import types
import warnings

import numpy as np
import pandas as pd
import pytest


@pytest.fixture
def run_directly(monkeypatch):
    from tabloom import _environment

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)


@pytest.fixture
def sync_calls(run_directly):
    """Steps run in the kernel's thread (the name the step tests use)."""


@pytest.fixture
def people():
    return pd.DataFrame(
        {
            "name": ["ann", "bob", None, "dan"],
            "age": [31.0, None, 17.0, 45.0],
            "city": ["Oslo", "Rome", "Oslo", None],
        }
    )


@pytest.fixture
def keeper(people, run_directly):
    from tabloom.frame_keeper import FrameKeeper

    return FrameKeeper(people, symbols={"df": people}, df_name="df")


def _replay(step, df, name="df"):
    ns = {"pd": pd, "np": np, name: df.copy()}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(compile(step.get_final_code(), "<replay>", "exec"), ns)
    return ns[step._get_new_df_name()]


@pytest.fixture
def replay():
    """Runs a step's final code on a copy of a frame, with warnings as errors, as an exported
    notebook would; returns the frame then bound to the step's new name."""
    return _replay


@pytest.fixture
def main_window(keeper):
    """A stand-in main window with the outlets the steps reach."""
    from tabloom.helper import FullParentModal, SideWindow

    window = types.SimpleNamespace(
        full_parent_modal_outlet=FullParentModal(), side_window_outlet=SideWindow(), parent_tabs=None
    )
    keeper.register_zavirozi(window)
    return window


def _press_enter(widget):
    field = getattr(widget, "_input", widget)
    handler = getattr(field, "_handle_message_from_js", None) or field.handle_message_from_js
    handler(field, {"type": "on_press_enter"})


@pytest.fixture
def press_enter():
    return _press_enter
