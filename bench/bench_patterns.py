"""The predictive power heatmap of a wide frame: 65 columns of 1,797 rows (the shape of
scikit-learn's digits frame, which is used when scikit-learn is installed), 4,225 scores.

Measured: the scores computed at once (`_scores_for_augurix_scores_heatmap_`, the models of the
pairs side by side on the cores), the same scores one pair after another (the path of a score
library without `score_matrix`), and the heatmap view as a kernel shows it, its scores computed in
the background, until its figure is there. Each with the time per score. Goal: the heatmap drawn
within 5 s on 2 cores (taskset -c 0,1 to try that).

    PYTHONPATH=build/dev/stage python bench/bench_patterns.py
"""
import os
import time
import types

import numpy as np
import pandas as pd

# BENCH_QUICK=1 (make bench-quick): a narrow frame, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
COLUMNS = 12 if QUICK else 65
GOAL = 5.0


def frame():
    try:
        from sklearn.datasets import load_digits

        df = load_digits(as_frame=True).frame
    except ImportError:
        rng = np.random.default_rng(0)
        target = rng.integers(0, 10, 1797)
        pixels = {f"pixel_{i // 8}_{i % 8}": np.clip(target * (i % 5) // 3 + rng.integers(0, 8, 1797), 0, 16)
                  for i in range(64)}
        df = pd.DataFrame({**pixels, "target": target})
    return df.iloc[:, -COLUMNS:]


def per_score(seconds, count):
    return f"{seconds:.2f} s, {seconds / count * 1000:.2f} ms a score"


def main():
    import augurix
    import tabloom.datascope.__modules__ as views
    from tabloom import _environment

    df = frame()
    chosen = list(df.columns)
    count = len(chosen) ** 2
    print(f"{count} scores of {len(chosen)} columns x {len(df):,} rows; {os.cpu_count()} cores here "
          f"({len(os.sched_getaffinity(0))} usable), load average {os.getloadavg()[0]:.1f}")
    views._scores_for_augurix_scores_heatmap_(df.head(50), df_column_indices=chosen[:3])  # warm up

    start, cpu = time.perf_counter(), time.process_time()
    at_once = views._scores_for_augurix_scores_heatmap_(df, df_column_indices=chosen)
    seconds = time.perf_counter() - start
    print(f"at once:        {per_score(seconds, count)} (processor time {time.process_time() - cpu:.2f} s)")

    one_by_one = types.SimpleNamespace(score=augurix.score)
    real = views.agx
    views.agx = one_by_one
    try:
        start, cpu = time.perf_counter(), time.process_time()
        paired = views._scores_for_augurix_scores_heatmap_(df, df_column_indices=chosen)
        seconds = time.perf_counter() - start
    finally:
        views.agx = real
    print(f"one by one:     {per_score(seconds, count)} (processor time {time.process_time() - cpu:.2f} s)")
    differing = sum(a["score"] != b["score"] for ra, rb in zip(at_once, paired) for a, b in zip(ra["scores"], rb["scores"]))
    print(f"scores that differ between the two: {differing} (goal 0)")

    # the view as a kernel makes it: its scores in a background thread
    _environment.DEACTIVATE_ASYNC_CALLS = False
    start = time.perf_counter()
    view = views.AugurixHeatmap(df, df_column_indices=chosen)

    def has_figure(widget):
        return hasattr(widget, "layout") and hasattr(widget, "data") or any(
            has_figure(child) for child in getattr(widget, "children", ()))

    while not has_figure(view):
        time.sleep(0.02)
    seconds = time.perf_counter() - start
    print(f"heatmap view (background): {per_score(seconds, count)}; goal <= {GOAL:.0f} s on 2 cores, "
          f"ratio to goal {seconds / GOAL:.2f}")


if __name__ == "__main__":
    main()
