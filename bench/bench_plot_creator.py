"""The plot creator: from a setting change to the figure widget, against plotly express direct.

A scatter with colour on 1,000 / 100,000 / 1,000,000 rows x 10 columns, set up as a user does:
the x and y columns picked in the Scatter's required settings, "Color" added and its column
picked, then a marker size setting that each change moves (a new code every time). For each
size, the time from a setting change (the builder joins the code and its renderer's worker
runs it, in synchronous mode) to the finished figure widget, against the same code plus
FigureWidget run directly: the median ratio of 21 pairs (goal: ratio <= 1.1 at each size).
Each timed run starts after a full garbage collection. The figure the plot creator shows lives
until the next change, the direct one is dropped at once; the full collections that the shown
figures bring about every few changes (about 0.1 s each in a process of this size, a cost of
everything the process holds) would otherwise land on the plot creator's side only.
The 1,000,000-row case is sampled, so it should cost at most 1.2 x the 100,000-row case. Then
twenty setting changes made within one second on the 1,000,000-row frame, with the real
background worker: the number of figure runs (goal: at most two).

    PYTHONPATH=build/dev/stage python bench/bench_plot_creator.py

BENCH_QUICK=1 (make bench-quick): 1,000 and 20,000 rows (the latter sampled), three pairs
each; it shows that the benchmark runs to its end, its figures are no measurements.
"""
import gc
import os
import statistics
import threading
import time

import numpy as np
import pandas as pd
import plotly.graph_objs as go

import tabloom.views.figure_settings as fs
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import TabSection, exec_code
from tabloom.views.figure_builder import FigureBuilder

QUICK = os.environ.get("BENCH_QUICK") == "1"
SIZES = [1_000, 20_000] if QUICK else [1_000, 100_000, 1_000_000]
REPEATS = 3 if QUICK else 21


def frame(rows):
    rng = np.random.default_rng(0)
    columns = {f"n{i}": rng.normal(i, 1 + i, rows) for i in range(8)}
    columns["group"] = rng.choice(["a", "b", "c", "d", "e"], rows)
    columns["flag"] = rng.choice([True, False], rows)
    return pd.DataFrame(columns)


class MarkerSize(fs.Configuration):
    """A marker size that each change moves (a new code every time)."""

    name = "bench marker size"

    def init_configuration(self):
        self.size = 5

    def render(self):
        self.set_content()

    def is_valid(self):
        return True

    def get_code(self):
        return fs.Code(figure_adjustments=f"{fs.FIGURE}.update_traces(marker_size={self.size})")


def open_builder(df):
    """The plot creator on df, drawing the scatter of n0 and n1 coloured by group."""
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    section = TabSection(keeper)
    # the builder's figure types take their settings from the offers when it is made
    fs._figure_type_offers["Scatter"]["supported"].insert(0, MarkerSize)
    try:
        builder = FigureBuilder(frame_keeper=keeper, parent_tabs=section)
    finally:
        fs._figure_type_offers["Scatter"]["supported"].remove(MarkerSize)
    builder.render_in(section)
    assert builder.get_figure_type_name() == "Scatter"
    # the settings the figure type requires: nothing is drawn until they are valid
    required = {setting.name: setting for setting in builder.required_configs}
    required["xAxis"].singleselect.value = "n0"
    required["yAxis"].columns.value = ["n1"]
    builder.config_got_selected(fs.Color)
    builder.user_configs[-1].singleselect.value = "group"
    builder.config_got_selected(MarkerSize)
    setting = builder.user_configs[-1]
    code = builder.result_renderer.final_code
    assert builder.result_renderer.result_object is not None, code
    assert "x='n0'" in code and "y='n1'" in code and "color='group'" in code and "marker_size=" in code, code
    return section, builder, setting


def change_and_draw(builder, setting):
    setting.size += 1
    gc.collect()
    start = time.perf_counter()
    builder.request_figure_update()
    elapsed = time.perf_counter() - start
    assert builder.result_renderer.result_object is not None, builder.result_renderer.final_code
    assert f"marker_size={setting.size})" in builder.result_renderer.final_code
    return elapsed


def direct(df, code):
    gc.collect()
    start = time.perf_counter()
    figure = exec_code(code=code, symbols={"df": df}, result_name="fig", manipulate_symbols=False)
    widget = go.FigureWidget(figure)
    elapsed = time.perf_counter() - start
    widget.close()
    return elapsed


def main():
    synchronous = lambda fn, *args: fn(*args)  # noqa: E731
    medians = {}
    for rows in SIZES:
        df = frame(rows)
        fs.execute_asynchronously = synchronous
        section, builder, setting = open_builder(df)
        # Pairs of one change and one direct run, one right after the other and in turns first,
        # meet the same load of the machine: the median of their ratios is the builder's own
        # cost where the times of single runs swing with what else runs.
        ours, theirs, ratios = [], [], []
        for i in range(REPEATS):
            if i % 2:
                ours.append(change_and_draw(builder, setting))
                theirs.append(direct(df, builder.result_renderer.final_code))
            else:
                theirs.append(direct(df, builder.result_renderer.final_code))
                ours.append(change_and_draw(builder, setting))
            ratios.append(ours[-1] / theirs[-1])
        code = builder.result_renderer.final_code
        medians[rows] = statistics.median(ours)
        low, _, high = statistics.quantiles(ratios, n=4)
        sampled = " (sampled)" if ".sample(" in code else ""
        print(f"{rows:>9,} rows{sampled}: setting change to figure {medians[rows] * 1000:7.1f} ms, "
              f"plotly express + FigureWidget {statistics.median(theirs) * 1000:7.1f} ms, "
              f"ratio {statistics.median(ratios):.2f} (quartiles {low:.2f}-{high:.2f}; goal <= 1.1)")
        section.close_interface()
    big, smaller = SIZES[-1], SIZES[-2]
    print(f"{big:,} rows / {smaller:,} rows: {medians[big] / medians[smaller]:.2f} (goal <= 1.2)")

    # twenty changes within one second, with the real background worker
    df = frame(SIZES[-1])
    fs.execute_asynchronously = synchronous
    section, builder, setting = open_builder(df)
    from tabloom.helper import execute_asynchronously

    fs.execute_asynchronously = execute_asynchronously
    runs = []
    done = threading.Event()

    def counting_exec_code(**kwargs):
        runs.append(kwargs["code"])
        try:
            return exec_code(**kwargs)
        finally:
            if f"marker_size={setting.size})" in kwargs["code"]:
                done.set()

    fs.exec_code = counting_exec_code
    start = time.perf_counter()
    for _ in range(20):
        setting.size += 1
        builder.request_figure_update()
    made = time.perf_counter() - start
    assert done.wait(60), "the figure of the last change was not drawn within 60 s"
    time.sleep(0.2)
    print(f"twenty setting changes within {made:.2f} s: {len(runs)} figure runs (goal <= 2)")
    fs.exec_code = exec_code
    section.close_interface()


if __name__ == "__main__":
    main()
