"""Executing the reshape and resample steps on 1,000,000 rows against running the same pandas
code directly, and the memory that the executed step holds.

  pivot     SpreadStep: 1,000 ids x 1,000 variables into a 1,000 x 1,000 frame
  melt      UnpivotStep: one id column and 10 value columns into 10,000,000 rows
  resample  ResampleStep: a datetime column in seconds to hours with the mean

Both sides do the same pandas work on the same frame: the step runs on the frame keeper's
frame, the direct code on that very frame object (one consolidated block per type, no other
frame sharing its blocks). The runs are taken in pairs, one step and one direct run right
after each other in alternating order, so that both meet the same load of the machine and the
same state of the allocator. Each run lets go of what it made after its clock stopped (the
step is closed with its widgets and frame keeper, the direct result dropped), and the garbage
collector runs before the next one: every run starts from the same heap and frees nothing of
an earlier run inside its time.

Prints, for each, the best Execute time and the best time of the same code run directly, their
ratio, the median and quartiles of the pairs' ratios (goal: both ratios at most 1.1 for pivot
and melt, at most 1.2 for resample, whose Execute also reads the span of the dates to refuse a
result that would not fit into memory) and the memory the step holds after Execute (its result
frame).

Run: PYTHONPATH=build/dev/stage python bench/bench_reshape_steps.py
"""
import gc
import math
import os
import statistics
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
WARM_UP = 1
# pairs of runs: at least PAIRS, more for a short operation, up to about BUDGET seconds of direct runs
PAIRS, MAX_PAIRS, BUDGET = (2, 2, 0.0) if QUICK else (11, 41, 4.0)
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


def layout(df):
    """The frame's blocks and whether another frame shares them: the state pandas' work depends on."""
    blocks = df._mgr.blocks
    shared = any(block.refs.has_reference() for block in blocks)
    return f"{len(blocks)} blocks, {'shared' if shared else 'not shared'}"


class Side:
    """One side of the comparison: prepare() readies a run outside the clock, run() is timed,
    release() lets go of what the run made, outside the clock."""

    def __init__(self, prepare, run, release):
        self.prepare, self.run, self.release = prepare, run, release
        self.times = []

    def once(self):
        arg = self.prepare()
        gc.collect()
        start = time.perf_counter()
        made = self.run(arg)
        elapsed = time.perf_counter() - start
        self.release(made)
        del arg, made
        gc.collect()
        self.times.append(elapsed)
        return elapsed


def measure(name, cls, df, configure, goal):
    def new_keeper():
        return FrameKeeper(df, symbols={"df": df}, df_name="df")

    probe = cls(frame_keeper=new_keeper())
    configure(probe)
    code = replace_code_placeholder(probe.get_code(), "df", "out")
    probe.close_widgets()
    del probe

    def new_step():
        # building the dialog is not part of executing the step
        step = cls(frame_keeper=new_keeper())
        configure(step)
        return step

    def execute(step):
        step.execute()
        return step

    def close(step):
        # the step goes with its keeper, its widgets and its frames, as the direct result goes
        step.close_widgets()

    def namespace():
        return {"pd": pd, "np": np, "df": df}

    def direct(ns):
        exec(code, ns)
        return ns.pop("out")

    step_side = Side(new_step, execute, close)
    direct_side = Side(namespace, direct, lambda result: None)
    state_before = layout(df)
    for _ in range(WARM_UP):
        step_side.once()
        direct_side.once()
    step_side.times.clear()
    direct_side.times.clear()
    ratios = []
    pairs = PAIRS
    i = 0
    while i < pairs:
        first, second = (step_side, direct_side) if i % 2 == 0 else (direct_side, step_side)
        first.once()
        second.once()
        ratios.append(step_side.times[-1] / direct_side.times[-1])
        if i == 0 and BUDGET:
            pairs = max(PAIRS, min(MAX_PAIRS, int(BUDGET / direct_side.times[-1])))
        i += 1
    assert layout(df) == state_before, (state_before, layout(df))
    step = new_step()
    step.execute()
    result = step.result["result_df"]
    assert result.equals(direct(namespace()))
    held = result.memory_usage(deep=True, index=True).sum()
    close(step)
    del result, step
    step_best, direct_best = min(step_side.times), min(direct_side.times)
    q = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else [ratios[0]] * 3
    print(f"{name:9s} execute {step_best * 1000:8.1f} ms   direct {direct_best * 1000:8.1f} ms   "
          f"ratio {step_best / direct_best:5.2f}   pairs: median ratio {statistics.median(ratios):5.2f} "
          f"(quartiles {q[0]:.2f}-{q[2]:.2f}, {len(ratios)} pairs; goal {goal:.2f})   step holds {held / 1e6:9.3f} MB "
          f"(input {df.memory_usage(deep=True, index=True).sum() / 1e6:.1f} MB, {state_before})")


def main():
    env.DEACTIVATE_ASYNC_CALLS = True
    long, wide, seconds = frames()
    print(f"rows {ROWS:,}; goal: both ratios at most the goal given on each line")
    measure("pivot", SpreadStep, long, configure_pivot, 1.10)
    measure("melt", UnpivotStep, wide, configure_melt, 1.10)
    measure("resample", ResampleStep, seconds, configure_resample, 1.20)


if __name__ == "__main__":
    main()
