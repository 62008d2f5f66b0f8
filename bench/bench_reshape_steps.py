"""Executing the reshape and resample steps on 1,000,000 rows against running the same pandas
code directly, and the memory that the executed step holds.

  pivot     SpreadStep: 1,000 ids x 1,000 variables into a 1,000 x 1,000 frame
  melt      UnpivotStep: one id column and 10 value columns into 10,000,000 rows
  resample  ResampleStep: a datetime column in seconds to hours with the mean

Prints, for each, the best Execute time, the best time of the same code run directly, their
ratio (goal: at most 1.1) and the memory the step holds after Execute (its result frame).

Run: PYTHONPATH=build/dev/stage python bench/bench_reshape_steps.py
"""
import gc
import math
import os
import time

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import replace_code_placeholder
from tabloom.transformations import ResampleStep, SpreadStep, UnpivotStep

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS = 10_000 if QUICK else 1_000_000
REPEAT = 1 if QUICK else 5
SIDE = math.isqrt(ROWS)  # the pivot's ids and variables


def frames():
    rng = np.random.default_rng(0)
    ids = np.repeat(np.arange(SIDE), SIDE)
    variables = np.tile(np.arange(SIDE), SIDE)
    long = pd.DataFrame({"id": ids, "variable": [f"v{v}" for v in variables], "value": rng.random(ROWS)})
    wide = pd.DataFrame({"id": np.arange(ROWS), **{f"c{i}": rng.random(ROWS) for i in range(10)}})
    seconds = pd.DataFrame({"when": pd.date_range("2024-01-01", periods=ROWS, freq="s"), "v": rng.random(ROWS)})
    return long, wide, seconds


def configure_pivot(step):
    step.variable_dropdown.value = "variable"
    step.value_dropdown.value = "value"


def configure_melt(step):
    step.column_picker.value = ["id"]


def configure_resample(step):
    step.frequency_type.value = "h"
    step.calculation_dropdown.value = "mean()"


def best(fn, setup=lambda: None):
    times = []
    for _ in range(REPEAT):
        arg = setup()
        gc.collect()
        start = time.perf_counter()
        fn(arg)
        times.append(time.perf_counter() - start)
    return min(times)


def measure(name, cls, df, configure):
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    code = None
    steps = []

    def new_step():
        if steps:
            keeper.undo()
        step = cls(frame_keeper=keeper)
        configure(step)
        return step

    def execute(step):
        step.execute()
        steps[:] = [step]

    def direct(_):
        ns = {"pd": pd, "np": np, "df": df}
        exec(replace_code_placeholder(code, "df", "out"), ns)
        return ns["out"]

    probe = cls(frame_keeper=keeper)
    configure(probe)
    code = probe.get_code()
    step_time = best(execute, new_step)
    direct_time = best(direct)
    last = steps[-1]
    held = last.result["result_df"].memory_usage(deep=True, index=True).sum()
    steps.clear()
    print(f"{name:9s} execute {step_time * 1000:8.1f} ms   direct {direct_time * 1000:8.1f} ms   "
          f"ratio {step_time / direct_time:5.2f}   step holds {held / 1e6:9.3f} MB "
          f"(input {df.memory_usage(deep=True, index=True).sum() / 1e6:.1f} MB)")


def main():
    env.DEACTIVATE_ASYNC_CALLS = True
    long, wide, seconds = frames()
    print(f"rows {ROWS:,}, best of {REPEAT}")
    measure("pivot", SpreadStep, long, configure_pivot)
    measure("melt", UnpivotStep, wide, configure_melt)
    measure("resample", ResampleStep, seconds, configure_resample)


if __name__ == "__main__":
    main()
