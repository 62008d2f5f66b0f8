"""The glimpse and the grid preview on a big frame.

1,000,000 x 20 (ten float columns with missing values, ten text columns):
- the complete table of estimates against the whole glimpse of the first 10,000 rows
  (goal: ratio <= 2);
- the exact figures (from the call to the last exact row) against
  df.isna().sum() + df.nunique() (goal: ratio <= 1.5);
- preview (the grid ready to show) against preview of the first 1,000 rows (goal: ratio <= 2).
Best of a few runs each, the views built in the calling thread.

    PYTHONPATH=build/dev/stage python bench/bench_glimpse.py
"""
import os
import time

import numpy as np
import pandas as pd

from tabloom import _environment
from tabloom.helper import close_widget_tree
import tabloom.datascope.__modules__ as views

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
# (above the glimpse's sample of 10,000 rows, so that the estimates come first)
ROWS = 30_000 if QUICK else 1_000_000
RUNS = 1 if QUICK else 3


def frame(rows):
    rng = np.random.default_rng(0)
    words = np.array([f"word{i}" for i in range(5000)], dtype=object)
    data = {}
    for i in range(10):
        values = rng.normal(size=rows)
        values[rng.random(rows) < 0.05] = np.nan
        data[f"num{i}"] = values
        texts = words[rng.integers(0, 50 * (i + 1), rows)]
        texts[rng.random(rows) < 0.03] = None
        data[f"text{i}"] = pd.Series(texts, dtype="str")
    return pd.DataFrame(data)


class TimedTable(views.GlimpseTable):
    """Notes when the table first holds every row."""

    def set_content(self, *widgets):
        super().set_content(*widgets)
        rows = [w for w in (widgets[0] if len(widgets) == 1 and isinstance(widgets[0], list) else widgets)
                if isinstance(w, views.GlimpseRow)]
        if len(rows) == len(self._columns_expected) and TimedTable.complete_at is None:
            TimedTable.complete_at = time.perf_counter()

    def init_embeddable(self, df, df_column_indices, **kwargs):
        self._columns_expected = list(df_column_indices)
        super().init_embeddable(df, df_column_indices, **kwargs)


def glimpse_times(df):
    """(seconds to the complete table of estimates, seconds to the exact figures)."""
    best_complete = best_exact = float("inf")
    for _ in range(RUNS):
        TimedTable.complete_at = None
        start = time.perf_counter()
        outlet = views.glimpse(df)
        done = time.perf_counter()
        best_complete = min(best_complete, TimedTable.complete_at - start)
        best_exact = min(best_exact, done - start)
        close_widget_tree(outlet)
    return best_complete, best_exact


def best(fn):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
        close_widget_tree(result)
    return min(times)


def main():
    _environment.DEACTIVATE_ASYNC_CALLS = True
    views.GlimpseTable = TimedTable
    df = frame(ROWS)
    small = df.head(10_000).copy()

    complete_big, exact_big = glimpse_times(df)
    _, whole_small = glimpse_times(small)
    start = time.perf_counter()
    df.isna().sum()
    df.nunique()
    baseline = time.perf_counter() - start
    print(f"glimpse of {ROWS:,} x 20: table of estimates {complete_big * 1000:.0f} ms, exact {exact_big * 1000:.0f} ms")
    print(f"glimpse of 10,000 x 20 (exact at once):     {whole_small * 1000:.0f} ms")
    print(f"df.isna().sum() + df.nunique() on {ROWS:,}: {baseline * 1000:.0f} ms")
    print(f"ratio estimates / glimpse of 10,000 rows: {complete_big / whole_small:.2f} (goal <= 2)")
    print(f"ratio exact / (isna().sum() + nunique()): {exact_big / baseline:.2f} (goal <= 1.5)")

    preview_big = best(lambda: views.preview(df))
    preview_small = best(lambda: views.preview(df.head(1000).copy()))
    print(f"preview of {ROWS:,} rows: {preview_big * 1000:.1f} ms, of 1,000 rows: {preview_small * 1000:.1f} ms")
    print(f"ratio preview {ROWS:,} / 1,000 rows: {preview_big / preview_small:.2f} (goal <= 2)")


if __name__ == "__main__":
    main()
