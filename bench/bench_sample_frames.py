"""get_1mio_rows_titanic_df() against the same frame made in plain pandas.

The reference: one read_csv of the titanic file, pd.concat of a list holding that frame 1211
times, reset_index(drop=True). Prints the time of the function as a ratio to the reference's
(goal: at most 1.2) and its peak of traced memory as a ratio to the result's size (goal: at
most 2).

    PYTHONPATH=build/dev/stage python bench/bench_sample_frames.py
"""
import gc
import os
import time
import tracemalloc

import pandas as pd

from tabloom.datasets import get_1mio_rows_titanic_df, titanic_csv

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
# (the function makes its 1,000,000 rows in either mode)
REPEAT = 1 if QUICK else 5


def reference():
    df = pd.read_csv(titanic_csv)
    return pd.concat([df] * 1211).reset_index(drop=True)


def best(fn):
    times = []
    for _ in range(REPEAT):
        gc.collect()
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def peak(fn):
    gc.collect()
    tracemalloc.start()
    result = fn()
    _, top = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    return result, top


def main():
    ours, theirs = best(get_1mio_rows_titanic_df), best(reference)
    result, top = peak(get_1mio_rows_titanic_df)
    # the buffers of the result; the text cells share their string objects with the small frame,
    # so the deep size (which counts every cell's string) would overstate what the frame holds
    size = result.memory_usage(deep=False).sum()
    print(f"rows: {len(result):,}")
    print(f"time: {ours:.3f}s against {theirs:.3f}s, ratio {ours / theirs:.2f} (goal <= 1.2)")
    print(f"peak memory: {top / 2**20:.0f} MiB for a result of {size / 2**20:.0f} MiB, "
          f"ratio {top / size:.2f} (goal <= 2)")


if __name__ == "__main__":
    main()
