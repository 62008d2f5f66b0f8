"""The grid's first screen costs the same for 1,000 and 10,000,000 rows.

First screen: update_df with 20 columns, then the first block the browser asks for
(rows 0-100, all 20 columns) answered. Then a jump to the last rows: the block sent holds
only the rows in view. Run with the package on PYTHONPATH (build/dev/stage).
"""
import json
import os
import time

import numpy as np
import pandas as pd

from tabloom.grid import show_grid

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
BIG, REPEATS = (100_000, 2) if QUICK else (10_000_000, 15)
COLUMNS = 20
SCREEN_ROWS = 100
VISIBLE_ROWS = 40


def make_frame(n):
    rng = np.random.default_rng(0)
    columns = {}
    for i in range(COLUMNS):
        kind = i % 5
        if kind == 0:
            columns[f"float_{i}"] = rng.random(n)
        elif kind == 1:
            columns[f"int_{i}"] = np.arange(n)
        elif kind == 2:
            columns[f"date_{i}"] = pd.date_range("2020-01-01", periods=n, freq="s")
        elif kind == 3:
            columns[f"cat_{i}"] = pd.Categorical.from_codes(np.arange(n) % 3, ["a", "b", "c"])
        else:
            columns[f"text_{i}"] = pd.array(np.array(["x", "yy", None], dtype=object)[np.arange(n) % 3], dtype="str")
    return pd.DataFrame(columns)


def fetch_message(row_start, row_end):
    return {"type": "tbm_fetch", "request_id": 1, "row_start": row_start, "row_end": row_end,
            "col_start": 0, "col_end": COLUMNS}


def first_screen(df, repeats=REPEATS):
    """Best time of update_df + the first block, and the grid (for further fetches)."""
    grid = show_grid()
    sent = []
    grid.send = lambda content, buffers=None: sent.append(content)
    best = float("inf")
    for _ in range(repeats):
        sent.clear()
        start = time.perf_counter()
        grid.update_df(df=df, df_column_indices=list(range(COLUMNS)))
        grid._handle_message_from_js(grid, fetch_message(0, SCREEN_ROWS))
        best = min(best, time.perf_counter() - start)
        assert len(sent) == 1 and len(sent[0]["rows"]) == min(SCREEN_ROWS, len(df))
    return best, grid, sent


def main():
    small = make_frame(1_000)
    t_small, grid, _ = first_screen(small)
    grid.close()

    print(f"building the {BIG:,} x 20 frame ...", flush=True)
    big = make_frame(BIG)
    t_big, grid, sent = first_screen(big)
    # measured again after the big frame, so that a busy machine hurts both sides alike
    t_small_again, small_grid, _ = first_screen(small)
    small_grid.close()
    t_small = min(t_small, t_small_again)

    n = len(big)
    sent.clear()
    start = time.perf_counter()
    grid._handle_message_from_js(grid, fetch_message(n - VISIBLE_ROWS, n))
    t_last = time.perf_counter() - start
    block = sent[0]
    cells = sum(len(row) for row in block["rows"])
    grid.close()

    print(f"first screen,      1,000 x 20: {t_small * 1000:8.2f} ms")
    print(f"first screen, {BIG:>10,} x 20: {t_big * 1000:8.2f} ms")
    print(f"ratio big / small: {t_big / t_small:.2f} (goal: <= 2)")
    print(f"jump to the last {VISIBLE_ROWS} rows: {t_last * 1000:.2f} ms, "
          f"{len(block['rows'])} rows x {len(block['rows'][0])} columns = {cells} cells, "
          f"{len(json.dumps(block)):,} bytes sent (frame: {n * COLUMNS:,} cells)")
    assert len(block["rows"]) == VISIBLE_ROWS and block["index"][-1] == f"{n - 1}"


if __name__ == "__main__":
    main()
