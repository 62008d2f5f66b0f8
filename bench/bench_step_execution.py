"""Cost of executing a step through the transformation base against running the same pandas
code directly, and the memory that ten recorded steps hold.

Run: PYTHONPATH=build/dev/stage python bench/bench_step_execution.py
"""
import gc
import resource
import statistics
import time
import tracemalloc

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_NEW, DF_OLD, Transformation

ROWS, COLS, REPEAT = 1_000_000, 20, 15


class Step(Transformation):
    def __init__(self, code, **kwargs):
        super().__init__(**kwargs)
        self.code = code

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

        def run_code(step):
            step.result = step.get_result_df()  # the frame stays with the step, as on Execute
            return step

        def close(step):
            step.close_widgets()

        # direct runs before and after the step runs, so that allocator effects of one kind
        # of run do not land on the other; the best of each is compared
        best(direct, fresh_namespace, 3)  # warm-up: first touches of fresh memory
        best(execute, new_step, 3, close)
        direct_best, direct_pages = best(direct, fresh_namespace)
        step_best, step_pages = best(execute, new_step, release=close)
        direct_best = min(direct_best, best(direct, fresh_namespace)[0])
        code_best = best(run_code, new_step, release=close)[0]
        kept_best, kept_pages = best(execute, new_step)
        print(f"{label:22s} direct {direct_best * 1e3:8.1f} ms   step {step_best * 1e3:8.1f} ms   "
              f"ratio {step_best / direct_best:5.2f} (goal <= 1.10)")
        print(f"{'':22s} where the step's time goes: its code {code_best * 1e3:.2f} ms, the rest (names, record, "
              f"frame keeper, usage event, insight) {(step_best - code_best) * 1e3:.2f} ms; "
              f"pages direct {direct_pages:.0f}, step {step_pages:.0f}")
        print(f"{'':22s} steps kept open (every frame stays, as in a long session): {kept_best * 1e3:.1f} ms, "
              f"pages {kept_pages:.0f}: the new frame lands on fresh memory")
        # The same operation alone swings by up to half between rounds as the allocator hands out
        # reused or fresh pages; pairs of one direct run and one step, one right after the other,
        # meet the same state, so the median of their ratios is the step's own cost.
        ratios = []
        for _ in range(2 * REPEAT):
            d = best(direct, fresh_namespace, 1)[0]
            s = best(execute, new_step, 1, close)[0]
            ratios.append(s / d)
        print(f"{'':22s} paired runs: median ratio {statistics.median(ratios):.2f} "
              f"(quartiles {statistics.quantiles(ratios, n=4)[0]:.2f}-{statistics.quantiles(ratios, n=4)[2]:.2f})")

    # the fixed cost of a step (names, record, frame keeper, usage event, insight widget)
    tiny = pd.DataFrame({"a": [1]})
    fixed = []
    for _ in range(50):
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
