"""The plot creator: from a setting change to the figure widget, against plotly express direct.

A scatter with colour on 1,000 / 100,000 / 1,000,000 rows x 10 columns. For each size, the
time from a setting change (the builder joins the code and its renderer's worker runs it, in
synchronous mode) to the finished figure widget, against the same code plus FigureWidget run
directly (goal: ratio <= 1.1 at each size); the 1,000,000-row case is sampled, so it should
cost at most 1.2 x the 100,000-row case. Then twenty setting changes made within one second
on the 1,000,000-row frame, with the real background worker: the number of figure runs
(goal: at most two).

    PYTHONPATH=build/dev/stage python bench/bench_plot_creator.py
"""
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

SIZES = [1_000, 100_000, 1_000_000]
REPEATS = 11


def frame(rows):
    rng = np.random.default_rng(0)
    columns = {f"n{i}": rng.normal(i, 1 + i, rows) for i in range(8)}
    columns["group"] = rng.choice(["a", "b", "c", "d", "e"], rows)
    columns["flag"] = rng.choice([True, False], rows)
    return pd.DataFrame(columns)


class ScatterWithColour(fs.Configuration):
    """x, y and colour, with a marker size that each change moves (a new code every time)."""

    name = "bench scatter"

    def init_configuration(self):
        self.size = 5

    def render(self):
        self.set_content()

    def is_valid(self):
        return True

    def get_code(self):
        return fs.Code(kwargs=["x='n0'", "y='n1'", "color='group'"],
                       figure_adjustments=f"{fs.FIGURE}.update_traces(marker_size={self.size})")


def open_builder(df):
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    section = TabSection(keeper)
    fs._figure_type_offers["Scatter"]["supported"].insert(0, ScatterWithColour)
    builder = FigureBuilder(frame_keeper=keeper, parent_tabs=section)
    builder.render_in(section)
    builder.config_got_selected(ScatterWithColour)
    fs._figure_type_offers["Scatter"]["supported"].remove(ScatterWithColour)
    return section, builder, builder.user_configs[0]


def change_and_draw(builder, setting):
    setting.size += 1
    start = time.perf_counter()
    builder.request_figure_update()
    elapsed = time.perf_counter() - start
    assert builder.result_renderer.result_object is not None
    return elapsed


def direct(df, code):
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
        # interleaved, so that both sides run with the same warm caches and garbage
        ours, theirs = [], []
        for _ in range(REPEATS):
            ours.append(change_and_draw(builder, setting))
            theirs.append(direct(df, builder.result_renderer.final_code))
        ours, theirs = statistics.median(ours), statistics.median(theirs)
        code = builder.result_renderer.final_code
        medians[rows] = ours
        sampled = " (sampled)" if ".sample(" in code else ""
        print(f"{rows:>9,} rows{sampled}: setting change to figure {ours * 1000:7.1f} ms, "
              f"plotly express + FigureWidget {theirs * 1000:7.1f} ms, ratio {ours / theirs:.2f} (goal <= 1.1)")
        section.close_interface()
    print(f"1,000,000 rows / 100,000 rows: {medians[1_000_000] / medians[100_000]:.2f} (goal <= 1.2)")

    # twenty changes within one second, with the real background worker
    df = frame(1_000_000)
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
    done.wait(60)
    time.sleep(0.2)
    print(f"twenty setting changes within {made:.2f} s: {len(runs)} figure runs (goal <= 2)")
    fs.exec_code = exec_code
    section.close_interface()


if __name__ == "__main__":
    main()
