"""Group by and aggregate: time from Execute to the recorded step against running the step's
own pandas code directly, for one key of 10,000 groups on 1,000,000 rows and four aggregations,
in the named form and the flattened dictionary form, as a new table and as new columns.

Run: PYTHONPATH=build/dev/stage python bench/bench_groupby.py
"""
import gc
import os
import statistics
import time

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.transformations import GroupbyWithMultiselect

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, GROUPS, REPEAT = (10_000, 100, 1) if QUICK else (1_000_000, 10_000, 7)
WARM_UP = 1 if QUICK else 2

SHAPES = {
    # four rows of one column with one function each: named aggregations
    "named": [(["sum"], ["a"]), (["mean"], ["b"]), (["max"], ["c"]), (["count"], ["d"])],
    # two rows of one column with two functions each: an unpacked dictionary, flattened labels
    "dictionary": [(["sum", "mean"], ["a"]), (["max", "count"], ["b"])],
}


def make_frame():
    rng = np.random.default_rng(0)
    return pd.DataFrame(
        {
            "key": rng.integers(0, GROUPS, ROWS),
            "a": rng.random(ROWS),
            "b": rng.random(ROWS),
            "c": rng.integers(0, 1000, ROWS),
            "d": rng.random(ROWS),
        }
    )


def make_step(df, calculations, merge):
    step = GroupbyWithMultiselect(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    step.test_select_groupby_columns(["key"])
    for i, (functions, columns) in enumerate(calculations):
        if i:
            step.aggregation_section.add_selector_button.click()
        step.test_select_aggregation_functions(functions)
        step.test_select_columns_to_aggregate(columns)
    step.test_select_merge_result(merge)
    return step


def best(fn, setup, repeat=REPEAT):
    times = []
    for _ in range(repeat):
        arg = setup()
        gc.collect()
        start = time.perf_counter()
        fn(arg)
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times)


def main():
    env.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame()
    print(f"frame: {ROWS:,} rows, {df['key'].nunique():,} groups")
    for shape, calculations in SHAPES.items():
        for merge, form in [(False, "New Table"), (True, "New Columns")]:
            code = make_step(df, calculations, merge).get_final_code()

            def fresh_namespace():
                return {"df": df, "pd": pd, "np": np}

            def direct(ns):
                exec(code, ns, ns)

            def execute(step):
                step.execute()
                assert step.result is not None

            best(direct, fresh_namespace, WARM_UP)  # warm-up
            best(execute, lambda: make_step(df, calculations, merge), WARM_UP)
            direct_best = best(direct, fresh_namespace)[0]
            step_best = best(execute, lambda: make_step(df, calculations, merge))[0]
            direct_best = min(direct_best, best(direct, fresh_namespace)[0])
            print(f"{shape:10s} {form:11s} direct {direct_best * 1e3:8.1f} ms   step {step_best * 1e3:8.1f} ms   "
                  f"ratio {step_best / direct_best:5.2f} (goal <= 1.10)")


if __name__ == "__main__":
    main()
