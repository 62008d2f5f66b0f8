"""A move of hexbin's x slider, against numpy.histogram2d, and the time to build each pair plot.

1,000,000 complete rows of two numeric columns: the move of the x bin slider of `hexbin` (the
re-binning of both columns and the figure update, no browser) against numpy.histogram2d of
the same two columns with the same bin counts, one run each (goal: ratio <= 1). Prints also
the time to build each pair plot on 1,000,000 rows.

    PYTHONPATH=build/dev/stage python bench/bench_pair_plots.py
"""
import os
import time

import numpy as np
import pandas as pd

import tabloom.datascope.__modules__ as views
from tabloom.helper import close_widget_tree

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
# (more than the 10,000 rows of plotly.row_limit, from which the plots draw a sample)
ROWS = 20_000 if QUICK else 1_000_000


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def sliders(plot):
    """(x slider, y slider, figure) of a numeric heatmap's widget tree."""
    output = plot.children[0]
    (y_slider, figure), x_slider = output.children[0].children, output.children[1]
    return x_slider, y_slider, figure


def main():
    rng = np.random.default_rng(0)
    df = pd.DataFrame({
        "a": rng.normal(50, 15, ROWS),
        "b": rng.gamma(2.0, 3.0, ROWS),
        "cat2": rng.choice(["no", "yes"], ROWS),
        "cat10": rng.choice([f"k{i}" for i in range(8)], ROWS),
    })

    plot = views.hexbin(df, "a", "b")
    x_slider, y_slider, figure = sliders(plot)
    new_x_bins = x_slider.value + 17
    ours, _ = timed(lambda: setattr(x_slider, "value", new_x_bins))
    assert len(figure.data[1].x) == new_x_bins and len(figure.data[0].x) == new_x_bins
    theirs, _ = timed(lambda: np.histogram2d(df["a"], df["b"], bins=[new_x_bins, y_slider.value]))
    print(f"hexbin x slider move on {ROWS:,} rows ({new_x_bins} x {y_slider.value} bins): {ours * 1000:.1f} ms")
    print(f"numpy.histogram2d of the same columns and bins:              {theirs * 1000:.1f} ms")
    print(f"ratio slider move / numpy.histogram2d: {ours / theirs:.2f} (goal <= 1)")
    close_widget_tree(plot)

    builds = [
        ("hexbin", lambda: views.hexbin(df, "a", "b")),
        ("numeric_to_numeric_ppplot", lambda: views.numeric_to_numeric_ppplot(df, "a", "b")),
        ("numeric_to_cat10_ppplot", lambda: views.numeric_to_cat10_ppplot(df, "a", "cat10")),
        ("numeric_to_cat2_ppplot", lambda: views.numeric_to_cat2_ppplot(df, "a", "cat2")),
        ("cat2_to_numeric_ppplot", lambda: views.cat2_to_numeric_ppplot(df, "cat2", "a")),
        ("boxplot", lambda: views.boxplot(df, "cat10", "a")),
        ("violin_plot", lambda: views.violin_plot(df, "cat10", "a")),
        ("cat300_downsample_cat10_plot", lambda: views.cat300_downsample_cat10_plot(views.boxplot, df, "cat10", "a")),
        ("stacked_histogram", lambda: views.stacked_histogram(df, "a", "cat10")),
        ("compare_numeric_split_by_cat2", lambda: views.compare_numeric_split_by_cat2(df, "a", "cat2")),
        ("scatter", lambda: views.scatter(df, "a", "b")),
    ]
    print(f"time to build each plot on {ROWS:,} rows:")
    for name, build in builds:
        seconds, widget = timed(build)
        print(f"  {name:<30} {seconds * 1000:8.0f} ms")
        close_widget_tree(widget)


if __name__ == "__main__":
    main()
