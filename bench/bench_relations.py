"""The pair view of a numeric and a two-valued column on 1,000,000 rows.

`tbm.plot(df, "value", "flag")` until its first tab is drawn (the score sentence is still
computing in the background), against the same view on 10,000 rows plus both columns'
`value_counts()` on the 1,000,000 rows (goal: ratio <= 1.5). The classes are computed from
all rows, the views from the sample of "plotly.row_limit" rows.

    PYTHONPATH=build/dev/stage python bench/bench_relations.py
"""
import os
import time

import numpy as np
import pandas as pd

import tabloom as tbm
import tabloom.datascope.__modules__ as views
from tabloom.helper import close_widget_tree

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, SMALL, REPEAT = (20_000, 1_000, 1) if QUICK else (1_000_000, 10_000, 3)


def frame(rows):
    rng = np.random.default_rng(0)
    return pd.DataFrame({"value": rng.normal(50, 15, rows), "flag": rng.choice(["yes", "no"], rows),
                         "other": rng.integers(0, 100, rows)})


def timed(fn, repeat=REPEAT):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        elapsed = time.perf_counter() - start
        if not isinstance(result, tuple):
            close_widget_tree(result)
        best = elapsed if best is None else min(best, elapsed)
    return best


def stand_ins():
    """Plain stand-ins for the views this build lacks, so that the pair view itself is timed."""
    import ipywidgets
    import plotly.graph_objects as go

    def columns_do_not_exist(df, columns_list):
        return not set(columns_list) <= set(df.columns)

    def stacked_histogram(df, col_a, col_b, outlet=None, loading=None, **kwargs):
        traces = [go.Histogram(x=df.loc[df[col_b] == v, col_a], name=str(v)) for v in df[col_b].dropna().unique()]
        return go.FigureWidget(traces, layout={"barmode": "stack"})

    names = {
        "columns_do_not_exist": columns_do_not_exist,
        "stacked_histogram": stacked_histogram,
        "_model_score_html_statement": lambda *args, **kwargs: ipywidgets.HTML("score"),
        "_column_summary": lambda *args, **kwargs: ipywidgets.HTML("summary"),
    }
    missing = [name for name in names if not hasattr(views, name)]
    for name in missing:
        setattr(views, name, names[name])
    if missing:
        print("standing in for what this build lacks:", ", ".join(missing))


def main():
    stand_ins()
    big, small = frame(ROWS), frame(SMALL)
    ours = timed(lambda: tbm.plot(big, "value", "flag"))
    view = timed(lambda: tbm.plot(small, "value", "flag"))
    counts = timed(lambda: (big["value"].value_counts(), big["flag"].value_counts()))
    print(f"tbm.plot on {ROWS:,} rows until the first tab:   {ours * 1000:.0f} ms")
    print(f"tbm.plot on {SMALL:,} rows:                       {view * 1000:.0f} ms")
    print(f"value_counts of both columns on {ROWS:,} rows:  {counts * 1000:.0f} ms")
    print(f"ratio: {ours / (view + counts):.2f} (goal <= 1.5)")


if __name__ == "__main__":
    main()
