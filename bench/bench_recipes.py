"""Upper case of a text column through the recipe's Execute against the raw pandas line, and a
pick in the bulk type change's column choice against one isna().any() per column.

    PYTHONPATH=build/dev/stage python bench/bench_recipes.py

Goals: Execute at most 1.1x the raw line; a pick copies no column (its time is of the order
of one missing-value test per chosen column).
"""
import gc
import os
import time

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import close_widget_tree
from tabloom.step_addons import MassRetype, ToUppercase

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, REPEAT = (10_000, 1) if QUICK else (1_000_000, 5)


def best(fn, repeat=REPEAT):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def upper_case():
    words = np.array(["alpha", "beta gamma", "delta", "it's", "x"], dtype=object)
    df = pd.DataFrame({"text": pd.Series(words[np.arange(ROWS) % len(words)]).astype("str")})

    def raw():
        frame = df.copy()
        frame["text_upper"] = frame["text"].str.upper()

    def execute():
        keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
        step = ToUppercase(frame_keeper=keeper)
        step.columns_input.value = ["text"]
        step.execute()
        assert "text_upper" in keeper.get_current_df().columns
        close_widget_tree(step)

    def line_alone():
        df["text"].str.upper()

    theirs = best(raw)
    ours = best(execute)
    alone = best(line_alone)
    print(f"upper case of {ROWS:,} texts: Execute {ours * 1000:.0f} ms, raw pandas line (on a copy) {theirs * 1000:.0f} ms")
    print(f"ratio Execute / raw: {ours / theirs:.2f} (goal <= 1.1); "
          f"against the method call alone (no copy, no assignment, {alone * 1000:.0f} ms): {ours / alone:.2f}")


def bulk_pick():
    columns = [f"f{i}" for i in range(50)]
    df = pd.DataFrame(np.random.default_rng(0).random((ROWS, 50)), columns=columns)
    step = MassRetype(df=df)

    def pick():
        step.test_set_column_names(columns)
        step.test_set_column_names([])

    def isna_each():
        for c in columns:
            df[c].isna().any()

    # the empty choice falls back to one column: a pick of 50 and back costs 51 tests
    ours = best(pick)
    theirs = best(isna_each)
    print(f"pick of 50 float columns x {ROWS:,} rows (and back): {ours * 1000:.0f} ms; "
          f"one isna().any() per column: {theirs * 1000:.0f} ms; ratio {ours / theirs:.2f}")
    close_widget_tree(step)


def main():
    env.DEACTIVATE_ASYNC_CALLS = True
    upper_case()
    bulk_pick()


if __name__ == "__main__":
    main()
