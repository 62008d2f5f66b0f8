"""Kernel time and widget models of tbm.show, and the first block's value formatting.

tbm.show builds the interface of a frame: what it costs in the kernel (the best of several
shows, and the first one of the process) and how many widget models (layouts and styles
included) it creates, for 1,000 x 20, 10,000,000 x 20 and 1,000 x 1,000 frames. Then the
grid's first block of values (100 rows, 20 columns) formatted by the grid against the same
rows printed by pandas. Run with the package on PYTHONPATH (build/dev/stage).
"""
import os
import time

import numpy as np
import pandas as pd
import ipywidgets

import tabloom as tbm
from tabloom.grid import show_grid

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
TALL, WIDE, REPEATS = (100_000, 200, 1) if QUICK else (10_000_000, 1_000, 7)
SCREEN_ROWS = 100


def make_frame(n_rows, n_columns):
    rng = np.random.default_rng(0)
    return pd.DataFrame(rng.random((n_rows, n_columns)), columns=[f"c{i}" for i in range(n_columns)])


def model_count():
    return len(ipywidgets.widgets.widget._instances)


def close_all(before):
    for key in list(ipywidgets.widgets.widget._instances):
        if key not in before:
            widget = ipywidgets.widgets.widget._instances.get(key)
            if widget is not None:
                widget.close()


def show_once(df):
    before = set(ipywidgets.widgets.widget._instances)
    start_cpu, start = time.process_time(), time.perf_counter()
    tbm.show(df)
    wall, cpu = time.perf_counter() - start, time.process_time() - start_cpu
    models = model_count() - len(before)
    close_all(before)
    return wall, cpu, models


def measure(name, df):
    globals()[name] = df  # the interface wants a frame held by a variable of the notebook
    first = show_once(df)
    runs = [show_once(df) for _ in range(REPEATS)]
    best = min(r[0] for r in runs)
    best_cpu = min(r[1] for r in runs)
    del globals()[name]
    return first, best, best_cpu, runs[-1][2]


def first_block(df):
    """Best time of the grid answering the first block, and of pandas printing the same rows."""
    grid = show_grid()
    sent = []
    grid.send = lambda content, buffers=None: sent.append(content)
    columns = list(range(min(20, df.shape[1])))
    grid.update_df(df=df, df_column_indices=columns)
    message = {"type": "tbm_fetch", "request_id": 1, "row_start": 0, "row_end": SCREEN_ROWS,
               "col_start": 0, "col_end": len(columns)}
    best_grid = best_pandas = float("inf")
    block = df.iloc[:SCREEN_ROWS, columns]
    for _ in range(15):
        start = time.perf_counter()
        grid._handle_message_from_js(grid, message)
        best_grid = min(best_grid, time.perf_counter() - start)
        start = time.perf_counter()
        block.to_string()
        best_pandas = min(best_pandas, time.perf_counter() - start)
    grid.close()
    return best_grid, best_pandas


def main():
    import tabloom.zavirozi  # noqa: F401 -- the module's load is not part of a show
    frames = [("small", make_frame(1_000, 20))]
    print(f"building the {TALL:,} x 20 frame ...", flush=True)
    frames.append(("tall", make_frame(TALL, 20)))
    frames.append(("wide", make_frame(1_000, WIDE)))
    labels = {name: f"{len(df):,} x {df.shape[1]:,}" for name, df in frames}
    results = {name: measure(name, df) for name, df in frames}
    for name, (first, best, best_cpu, models) in results.items():
        print(f"tbm.show {labels[name]:>16}: best {best * 1000:7.1f} ms (processor {best_cpu * 1000:6.1f} ms), "
              f"first of the process {first[0] * 1000:7.1f} ms, {models} widget models")
    small = results["small"][1]
    print(f"ratio tall / small: {results['tall'][1] / small:.2f}, wide / small: {results['wide'][1] / small:.2f} "
          f"(goal: <= 1.2; small goal: <= 60 ms, <= 80 models)")
    grid_time, pandas_time = first_block(frames[0][1])
    print(f"first block of {SCREEN_ROWS} x 20 values: grid {grid_time * 1000:.2f} ms, "
          f"pandas to_string {pandas_time * 1000:.2f} ms (ratio {grid_time / pandas_time:.2f}, goal <= 1)")


if __name__ == "__main__":
    main()
