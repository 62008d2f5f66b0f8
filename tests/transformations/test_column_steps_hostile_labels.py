"""Hostile column labels and values through the fill, replace, reshape and resample steps: the
code compiles and names exactly those columns, and descriptions and messages show them escaped."""
import html
import warnings

import numpy as np
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import replace_code_placeholder
from tabloom.transformations.gap_filler import GapFiller
from tabloom.transformations.resample_step import ResampleStep
from tabloom.transformations.spread_step import SpreadStep
from tabloom.transformations.unpivot_step import UnpivotStep
from tabloom.transformations.value_swap_step import ValueSwapStep

HOSTILE = ["it's", 'say "hi"', "back\\slash", "new\nline", "<b>bold</b> & co", 5]


def make(cls, df, **kwargs):
    return cls(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"), **kwargs)


def run(code, df):
    compile(replace_code_placeholder(code, "df", "out"), "<step>", "exec")
    ns = {"pd": pd, "np": np, "df": df.copy(), "out": None}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(replace_code_placeholder(code, "df", "out"), ns)
    return ns["out"] if ns["out"] is not None else ns["df"]


def escaped(label):
    return html.escape(str(label))


@pytest.mark.parametrize("label", HOSTILE)
def test_gap_filler(label):
    frame = pd.DataFrame({label: [1.0, None], "other": [None, 2.0]})
    step = make(GapFiller, frame)
    step.column.value = [label]
    step.type_option.value.value_input.value = "0"
    result = run(step.get_code(), frame)
    assert result[label].tolist() == [1.0, 0.0] and np.isnan(result["other"].iloc[0])


@pytest.mark.parametrize("label", HOSTILE)
@pytest.mark.parametrize("value", ["it's", "<i>x</i>", "a\nb"])
def test_value_swap(label, value):
    frame = pd.DataFrame({label: [value, "keep"], "other": [value, "keep"]})
    step = make(ValueSwapStep, frame)
    step.column_dropdown.value = label
    step.find_value.value_input.value = value
    step.replace_value.value_input.value = "<new>"
    result = run(step.get_code(), frame)
    assert result[label].tolist() == ["<new>", "keep"] and result["other"].tolist() == [value, "keep"]
    description = step.get_description()
    assert f"in '{escaped(label)}'" in description and "&lt;new&gt;" in description
    assert "<i>" not in description and "<b>bold" not in description


@pytest.mark.parametrize("label", HOSTILE)
def test_spread_and_unpivot(label):
    frame = pd.DataFrame({label: ["r1", "r1"], "var\\'": ["a", "b"], "val\"": [1, 2]})
    spread = make(SpreadStep, frame)
    wide = run(spread.get_code(), frame)
    assert wide.to_dict("list") == {label: ["r1"], "a": [1], "b": [2]}
    assert "<b>Pivot dataframe</b>" in spread.get_description()
    spread.variable_dropdown.value = label
    spread.value_dropdown.value = "val\""
    assert f"variable column '{escaped(label)}'" in spread.get_description()
    melt = make(UnpivotStep, frame, column=label)
    long = run(melt.get_code(), frame)
    assert list(long.columns) == [label, "variable", "value"]
    assert melt.get_description().endswith(escaped(label))


@pytest.mark.parametrize("label", HOSTILE)
def test_resample(label):
    frame = pd.DataFrame({label: pd.to_datetime(["2024-01-01", "2024-01-03"]), "v": [1.0, 3.0]})
    step = make(ResampleStep, frame)
    step.calculation_dropdown.value = "interpolate()"
    result = run(step.get_code(), frame)
    assert result[label].dt.day.tolist() == [1, 2, 3] and result["v"].tolist() == [1.0, 2.0, 3.0]
    note = step.get_exception_message(ValueError("cannot reindex on an axis with duplicate labels"))
    assert f"the column <b>{escaped(label)}</b>" in note.value
