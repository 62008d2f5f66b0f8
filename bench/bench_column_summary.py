"""The column summary until its call returns (the histogram still loading in the background),
against describe() + value_counts() of the same column.

Two columns: 1,000,000 floats and a text column with 100,000 distinct values (goal for both:
ratio <= 1.5). Best of three runs each.

    PYTHONPATH=build/dev/stage python bench/bench_column_summary.py
"""
import time

import numpy as np
import pandas as pd

import tabloom.datascope.__modules__ as views
from tabloom.helper import close_widget_tree


def best(fn, runs=3):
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
    numbers = pd.DataFrame({"x": rng.normal(50, 15, 1_000_000)})
    numbers.loc[::97, "x"] = np.nan
    measure("1,000,000 floats", numbers, "x")
    words = pd.DataFrame({"t": [f"word{i}" for i in rng.integers(0, 100_000, 1_000_000)]})
    words = pd.concat([words, pd.DataFrame({"t": [f"word{i}" for i in range(100_000)]})], ignore_index=True)
    measure(f"{len(words):,} texts, {words['t'].nunique():,} distinct", words, "t")


if __name__ == "__main__":
    main()
