"""Binning code stays instant: the preview of fixed-width bins costs the same whatever the
width asks for (a refused tiny width is not slower than a sensible one), and the generated
pd.cut runs in about the time of a hand-written pd.cut. Run with the package on PYTHONPATH
(build/dev/stage).
"""
import os
import time

import numpy as np
import pandas as pd

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import TabloomError
from tabloom.transformations import bucketize as bz

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
N = 10_000 if QUICK else 1_000_000
REPEAT = 2 if QUICK else 50


def best(fn, repeat=REPEAT):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    df = pd.DataFrame({"x": np.random.default_rng(0).random(N) * 1000})
    step = bz.Bucketize(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    step.binning_type.value = bz.FIXED_INTERVAL_BINS
    mode = step.bin_provider

    def code_for(width):
        mode.bin_width.value = width

        def run():
            try:
                step.get_final_code()
            except TabloomError:
                pass

        return run

    sensible = best(code_for("100"))
    tiny = best(code_for("1e-9"))
    print(f"preview, width 100 (10 bins):          {sensible * 1e3:8.3f} ms")
    print(f"preview, width 1e-9 (refused):          {tiny * 1e3:8.3f} ms   ratio {tiny / sensible:5.2f}")

    mode.bin_width.value = "100"
    code = step.get_final_code()
    edges = list(range(0, 1000, 100)) + [float(df["x"].max())]

    def generated():
        ns = {"pd": pd, "np": np, "df": df.copy()}
        exec(code, ns)

    def by_hand():
        out = df.copy()
        out["x"] = pd.cut(out["x"], bins=edges, include_lowest=True)

    ours, theirs = best(generated, min(5, REPEAT)), best(by_hand, min(5, REPEAT))
    print(f"pd.cut generated / hand-written, {N:,} rows: {ours * 1e3:8.1f} / {theirs * 1e3:8.1f} ms   ratio {ours / theirs:5.2f}")


if __name__ == "__main__":
    main()
