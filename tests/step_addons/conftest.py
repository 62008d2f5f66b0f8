"""Fixtures of the built-in plugins' tests: a step's final code run on a copy of a frame."""
import warnings

import numpy as np
import pandas as pd
import pytest


def _run(step, df, name="df"):
    ns = {"pd": pd, "np": np, name: df.copy()}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(compile(step.get_final_code(), "<step>", "exec"), ns)
    return ns[name]


@pytest.fixture
def run():
    """Runs a step's final code on a copy of df, bound to `name`, with warnings as errors;
    returns the frame then bound to that name."""
    return _run
