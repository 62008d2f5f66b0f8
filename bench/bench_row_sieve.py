"""Opening "Filter rows" on a large text column, against one nunique() of that column.

A text column of 1,000,000 rows with 90,000 distinct values (below the value-list
threshold) gets the multiselect of its distinct values. Prints the time to open the step
and pick the column, as a ratio to one nunique() of the column.

    PYTHONPATH=build/dev/stage python bench/bench_row_sieve.py
"""
import os
import time

import numpy as np
import pandas as pd

from tabloom import _environment
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import close_widget_tree
from tabloom.transformations import row_sieve

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, DISTINCT, REPEAT = (10_000, 1_000, 1) if QUICK else (1_000_000, 90_000, 3)


def best(fn):
    times = []
    for _ in range(REPEAT):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    _environment.DEACTIVATE_ASYNC_CALLS = True
    rng = np.random.default_rng(0)
    values = np.array([f"value {i:06d}" for i in range(DISTINCT)], dtype=object)
    df = pd.DataFrame({"number": np.arange(ROWS), "text": values[rng.integers(0, DISTINCT, ROWS)]})
    distinct = df["text"].nunique()
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")

    def open_and_pick():
        step = row_sieve.RowSieve(frame_keeper=keeper)
        step.test_select_column("text")
        options = step.condition_section.get_selectors()[0].condition.selector_group.options
        assert len(options) == distinct
        close_widget_tree(step.condition_section)

    nunique = best(lambda: df["text"].nunique())
    sieve = best(open_and_pick)
    print(f"rows {ROWS:,}, distinct values {distinct:,}")
    print(f"nunique():                  {nunique * 1000:8.1f} ms")
    print(f"open Filter rows + pick:    {sieve * 1000:8.1f} ms")
    print(f"ratio to one nunique():     {sieve / nunique:8.2f}")


if __name__ == "__main__":
    main()
