"""Counting the bins of the histogram's static image, against numpy.histogram.

10,000,000 values with limits inside the data: `bin_counts` against
numpy.histogram(values, bins=number_of_bins, range=(start, last edge)), numpy's fastest
(uniform bins) path, on the same data, one run each (goal: ratio <= 1). Prints also the
time from a typed limit to the new image of a view of that column.

    PYTHONPATH=build/dev/stage python bench/bench_bin_explorer.py
"""
import os
import time

import numpy as np
import pandas as pd

from tabloom import _environment
from tabloom.datascope.bin_explorer import BinExplorer, bin_counts
from tabloom.helper import close_widget_tree

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
# (above the 100,000 values from which the view draws the static image)
ROWS = 200_000 if QUICK else 10_000_000


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def main():
    _environment.DEACTIVATE_ASYNC_CALLS = True
    values = np.random.default_rng(0).normal(50, 15, ROWS)
    start, end, width, bins = 20.0, 80.0, 1.5, 40
    last_edge = start + bins * width
    ours, counts = timed(lambda: bin_counts(values, start, end, width, bins))
    theirs, _ = timed(lambda: np.histogram(values, bins=bins, range=(start, last_edge)))
    print(f"bin_counts of {ROWS:,} values, {bins} bins: {ours * 1000:.1f} ms")
    print(f"numpy.histogram (uniform bins):           {theirs * 1000:.1f} ms")
    print(f"ratio bin_counts / numpy.histogram: {ours / theirs:.2f} (goal <= 1)")

    view = BinExplorer(pd.DataFrame({"v": values}), "v")
    typed, _ = timed(lambda: setattr(view.min_value_input, "value", 30.0))
    assert view.fig_widget.outputs and "30.0" in view._state["code_export"]
    print(f"typed limit to new image on {ROWS:,} values: {typed * 1000:.0f} ms")
    close_widget_tree(view)


if __name__ == "__main__":
    main()
