"""The column summary until its call returns (the histogram still loading in the background),
against describe() + value_counts() of the same column.

Two columns: 1,000,000 floats and a text column with 100,000 distinct values (goal for both:
ratio <= 1.5). Best of three runs each.

    PYTHONPATH=build/dev/stage python bench/bench_column_summary.py
"""
import os
import threading
import time

import numpy as np
import pandas as pd

import tabloom.datascope.__modules__ as views
from tabloom.helper import close_widget_tree

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
# (more than the 100,000 values from which the summary's histogram is a static image)
ROWS, DISTINCT, RUNS = (150_000, 1_000, 1) if QUICK else (1_000_000, 100_000, 3)


def best(fn, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
        if result is not None and hasattr(result, "close"):
            close_widget_tree(result)
    return min(times)


def measure(label, df, column):
    series = df[column]
    plain = best(lambda: (series.describe(), series.value_counts()) and None)
    ours = best(lambda: views.column_summary(df, column))
    print(f"{label}: summary {ours * 1000:.1f} ms, describe + value_counts {plain * 1000:.1f} ms, "
          f"ratio {ours / plain:.2f} (goal <= 1.5)")


def main():
    rng = np.random.default_rng(0)
    numbers = pd.DataFrame({"x": rng.normal(50, 15, ROWS)})
    numbers.loc[::97, "x"] = np.nan
    measure(f"{ROWS:,} floats", numbers, "x")
    words = pd.DataFrame({"t": [f"word{i}" for i in rng.integers(0, DISTINCT, ROWS)]})
    words = pd.concat([words, pd.DataFrame({"t": [f"word{i}" for i in range(DISTINCT)]})], ignore_index=True)
    measure(f"{len(words):,} texts, {words['t'].nunique():,} distinct", words, "t")
    # The histograms of the closed summaries may still be drawn in the background: they end
    # before the process does, since a background job still running while the interpreter
    # shuts down can crash it (a segmentation fault at exit).
    for thread in threading.enumerate():
        if thread.daemon and thread.name.endswith("(_run_job)"):
            thread.join()


if __name__ == "__main__":
    main()
