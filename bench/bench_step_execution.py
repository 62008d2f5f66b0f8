"""Cost of executing a step through the transformation base against running the same pandas
code directly, and the memory that ten recorded steps hold.

Run: PYTHONPATH=build/dev/stage python bench/bench_step_execution.py
"""
import gc
import os
import resource
import statistics
import time
import tracemalloc

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_NEW, DF_OLD, Transformation

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, COLS, REPEAT = (10_000, 20, 2) if QUICK else (1_000_000, 20, 15)
WARM_UP, FIXED_RUNS = (1, 5) if QUICK else (3, 50)


class Step(Transformation):
    last_code_time = 0.0  # seconds the last get_result_df took

    def __init__(self, code, **kwargs):
        super().__init__(**kwargs)
        self.code = code

    def get_result_df(self):
        start = time.perf_counter()
        result = super().get_result_df()
        Step.last_code_time = time.perf_counter() - start
        return result

    def render(self):
        self.set_content()

    def get_code(self):
        return self.code

    def get_description(self):
        return "bench step"


CODES = {
    "new column in place": f"{DF_OLD}['new'] = {DF_OLD}['c0'] * 2 + {DF_OLD}['c1']\n{DF_NEW} = {DF_OLD}",
    "assign": f"{DF_NEW} = {DF_OLD}.assign(new={DF_OLD}['c0'] * 2 + {DF_OLD}['c1'])",
    "filter rows": f"{DF_NEW} = {DF_OLD}.loc[{DF_OLD}['c0'] > 0.5]",
}


def make_frame():
    rng = np.random.default_rng(0)
    return pd.DataFrame(rng.random((ROWS, COLS)), columns=[f"c{i}" for i in range(COLS)])


def faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


def best(fn, setup=lambda: None, repeat=REPEAT, release=lambda result: None):
    """Best time of fn(setup()) and the median count of fresh memory pages a run touched.

    After each run, `release` lets go of what it made, as closing the interface does for a
    step (an open widget stays registered with ipywidgets and keeps its step and frame)."""
    times, touched = [], []
    for _ in range(repeat):
        arg = setup()
        gc.collect()
        before = faults()
        start = time.perf_counter()
        result = fn(arg)
        times.append(time.perf_counter() - start)
        touched.append(faults() - before)
        release(result)
        del arg, result
        gc.collect()
    return min(times), statistics.median(touched)


def main():
    env.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame()
    frame_bytes = df.memory_usage(deep=True).sum()
    print(f"frame: {ROWS:,} x {COLS}, {frame_bytes / 1e6:.0f} MB   (pages: fresh memory pages a run touched)")

    for label, code in CODES.items():
        plain = code.replace(DF_OLD, "df").replace(DF_NEW, "df")

        def fresh_namespace():
            # the in-place code must not change the benchmark's own frame
            return {"df": df.copy(deep=False), "pd": pd, "np": np}

        def direct(ns):
            exec(plain, ns, ns)
            return ns["df"]

        def new_step():
            # building the dialog's widgets is not part of executing the step
            return Step(code, frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))

        def execute(step):
            step.execute()
            return step

        def close(step):
            step.close_widgets()

        best(direct, fresh_namespace, WARM_UP)  # warm-up: first touches of fresh memory
        best(execute, new_step, WARM_UP, close)
        direct_best, direct_pages = best(direct, fresh_namespace)
        step_best, step_pages = best(execute, new_step, release=close)
        direct_best = min(direct_best, best(direct, fresh_namespace)[0])
        kept_best, kept_pages = best(execute, new_step)
        print(f"{label:22s} best of {REPEAT}: direct {direct_best * 1e3:6.1f} ms, step {step_best * 1e3:6.1f} ms, "
              f"ratio {step_best / direct_best:4.2f}; pages direct {direct_pages:.0f}, step {step_pages:.0f}")
        # The same operation alone swings by up to half between rounds as the allocator hands out
        # reused or fresh pages: two best-of figures taken apart can land in different states.
        # Pairs of one direct run and one step, one right after the other, meet the same state,
        # so the median of their ratios is the step's own cost.
        ratios, directs, steps, codes = [], [], [], []
        for _ in range(2 * REPEAT):
            d = best(direct, fresh_namespace, 1)[0]
            s = best(execute, new_step, 1, close)[0]
            ratios.append(s / d)
            directs.append(d)
            steps.append(s)
            codes.append(Step.last_code_time)
        quartiles = statistics.quantiles(ratios, n=4)
        print(f"{'':22s} paired runs: median ratio {statistics.median(ratios):.2f} "
              f"(quartiles {quartiles[0]:.2f}-{quartiles[2]:.2f}; goal <= 1.10)")
        code_ms = statistics.median(codes) * 1e3
        rest_ms = statistics.median(s - c for s, c in zip(steps, codes)) * 1e3
        print(f"{'':22s} where the time goes (medians of the pairs): direct {statistics.median(directs) * 1e3:.2f} ms; "
              f"step {statistics.median(steps) * 1e3:.2f} ms = its code on the isolated copy {code_ms:.2f} ms "
              f"(copy, namespace, compile, run) + recording {rest_ms:.2f} ms "
              f"(name check, record, frame keeper, live code, usage event, insight)")
        print(f"{'':22s} steps kept open (every frame stays, as in a long session): {kept_best * 1e3:.1f} ms, "
              f"pages {kept_pages:.0f}: the new frame lands on fresh memory")

    # the fixed cost of a step (names, record, frame keeper, usage event, insight widget)
    tiny = pd.DataFrame({"a": [1]})
    fixed = []
    for _ in range(FIXED_RUNS):
        step = Step(f"{DF_NEW} = {DF_OLD}", frame_keeper=FrameKeeper(tiny, symbols={"df": tiny}, df_name="df"))
        start = time.perf_counter()
        step.execute()
        fixed.append(time.perf_counter() - start)
    print(f"fixed cost of a step: {min(fixed) * 1e3:.2f} ms (median {statistics.median(fixed) * 1e3:.2f} ms)")

    # memory held by ten recorded steps that each add one column
    gc.collect()
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    for i in range(10):
        Step(f"{DF_OLD}['n{i}'] = {DF_OLD}['c0'] + {i}\n{DF_NEW} = {DF_OLD}", frame_keeper=keeper).execute()
    gc.collect()
    held = tracemalloc.get_traced_memory()[0] - before
    tracemalloc.stop()
    column = df["c0"].memory_usage(index=False)
    print(f"ten steps hold {held / 1e6:.0f} MB = {held / frame_bytes:.2f} x the frame "
          f"(ten new columns are {10 * column / 1e6:.0f} MB; ten copies would be {10 * frame_bytes / 1e6:.0f} MB)")
    assert keeper.get_current_df().shape == (ROWS, COLS + 10) and df.shape == (ROWS, COLS)


if __name__ == "__main__":
    main()
