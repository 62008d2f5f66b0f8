"""Executing sort, drop duplicates, select columns and a merge with a 10,000-row frame on a
1,000,000 x 20 frame, against running the same pandas code directly.

Prints, for each, the best time from Execute to the recorded step, the best time of the same
code run directly, and their ratio (goal: at most 1.1).

Run: PYTHONPATH=build/dev/stage python bench/bench_further_steps.py
"""
import gc
import os
import time

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import replace_code_placeholder
from tabloom.transformations import DropDuplicatesTransformer, JoinTransformation, SelectColumns, SortTransformer

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS = 10_000 if QUICK else 1_000_000
COLUMNS = 20
REPEAT = 1 if QUICK else 7


def frames():
    rng = np.random.default_rng(0)
    data = {f"c{i}": rng.integers(0, 10_000, ROWS) for i in range(COLUMNS - 4)}
    data.update({f"f{i}": rng.random(ROWS) for i in range(3)})
    data["key"] = rng.integers(0, 10_000, ROWS)
    df = pd.DataFrame(data)
    other = pd.DataFrame({"key": np.arange(10_000), "label": [f"k{i}" for i in range(10_000)],
                          "weight": rng.random(10_000)})
    return df, other


CASES = [
    ("sort", SortTransformer, dict(columns=["c0", "f0"], ascending=False)),
    ("drop dup", DropDuplicatesTransformer, dict(columns=["c0", "c1"], keep="first")),
    ("select", SelectColumns, dict(columns=[f"c{i}" for i in range(8)])),
    ("merge", JoinTransformation, dict(other="other", how="left", left_on=["key"], right_on=["key"])),
]


def timed(fn, arg=None):
    gc.collect()
    start = time.perf_counter()
    fn(arg)
    return time.perf_counter() - start


def measure(name, cls, inputs, df, other):
    keeper = FrameKeeper(df, symbols={"df": df, "other": other}, df_name="df")
    steps = []
    held = []

    def release():
        # each timed run starts with no earlier result alive
        if steps:
            keeper.undo()
        steps.clear()
        held.clear()

    def new_step():
        release()
        step = cls(frame_keeper=keeper)
        step.test_set(**inputs)
        return step

    def execute(step):
        step.execute()
        steps[:] = [step]

    probe = cls(frame_keeper=keeper)
    probe.test_set(**inputs)
    code = replace_code_placeholder(probe.get_code(), "df", "out")

    def direct(_):
        ns = {"pd": pd, "np": np, "df": df, "other": other}
        exec(code, ns)
        held[:] = [ns["out"]]

    # the two alternate, so that a busy machine slows both alike
    step_times, direct_times = [], []
    for _ in range(REPEAT):
        step_times.append(timed(execute, new_step()))
        release()
        direct_times.append(timed(direct))
    step_time, direct_time = min(step_times), min(direct_times)
    release()
    print(f"{name:9s} execute {step_time * 1000:8.1f} ms   direct {direct_time * 1000:8.1f} ms   "
          f"ratio {step_time / direct_time:5.2f}")


def main():
    env.DEACTIVATE_ASYNC_CALLS = True
    df, other = frames()
    print(f"{ROWS:,} rows x {COLUMNS} columns, best of {REPEAT}")
    for name, cls, inputs in CASES:
        measure(name, cls, inputs, df, other)


if __name__ == "__main__":
    main()
