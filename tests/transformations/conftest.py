"""Fixtures of the column steps' tests: a small frame on a frame keeper, steps run in the
kernel's thread (run_directly of the tests' conftest), replay of a step's final code or of
its code, and a stand-in main window."""
import types
import warnings

import numpy as np
import pandas as pd
import pytest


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


def _run_code(code, df):
    from tabloom.helper import replace_code_placeholder

    ns = {"pd": pd, "np": np, "df": df.copy()}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(replace_code_placeholder(code, "df", "df"), ns)
    return ns["df"]


@pytest.fixture
def run_code():
    """Runs a step's code (placeholders for the frame `df`) on a copy of a frame, with warnings
    as errors; returns the frame then bound to `df`."""
    return _run_code


def _executed_or_refused(step, expected):
    from tabloom.helper import TabloomError

    if isinstance(expected, str):
        with pytest.raises(TabloomError) as info:
            step.execute()
        assert info.value.message == expected
        assert list(step.frame_keeper.transformations) == []
        return None
    step.execute()
    return step.frame_keeper.get_current_df()


@pytest.fixture
def executed_or_refused():
    """Executes a step: an `expected` text is the notice it must refuse with, recording nothing
    (gives None); else gives the frame the step made."""
    return _executed_or_refused


@pytest.fixture
def run_step():
    """Runs a step's code the same way on a copy of the step's own frame."""
    return lambda step: _run_code(step.get_code(), step.get_df())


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
