"""Executing the one-hot and integer-code steps through the transformation base against
running the same pandas code directly, and the memory that the executed step holds.

On 1,000,000 rows: indicator columns of one column with 1,000 distinct values, and integer
codes of two text columns. Goal: Execute time / direct time <= 1.1.

Run: PYTHONPATH=build/dev/stage python bench/bench_column_steps.py
"""
import gc
import os
import time
import tracemalloc

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.transformations import CodeMapper, IndicatorColumnsStep

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, REPEAT = (10_000, 1) if QUICK else (1_000_000, 5)


def make_frame():
    rng = np.random.default_rng(0)
    cities = np.array([f"city {i}" for i in range(1_000)], dtype=object)
    sizes = np.array(["small", "medium", "large", "huge"], dtype=object)
    return pd.DataFrame(
        {
            "city": cities[rng.integers(0, 1_000, ROWS)],
            "size": sizes[rng.integers(0, 4, ROWS)],
            "shop": np.array([f"shop {i}" for i in range(50)], dtype=object)[rng.integers(0, 50, ROWS)],
            "amount": rng.random(ROWS),
        }
    )


def one_hot(keeper):
    step = IndicatorColumnsStep(frame_keeper=keeper)
    step.column_picker.value = ["city"]
    return step


def codes(keeper):
    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = ["size", "shop"]
    return step


def discard(step):
    """Closes the step's widgets (ipywidgets keeps open widgets, and through them the step and
    its frames) so that the next run starts from the same free memory as the direct one."""
    step.frame_keeper.close()
    step.close_widgets()
    del step
    gc.collect()


def timed(fn, arg):
    gc.collect()
    start = time.perf_counter()
    fn(arg)
    return time.perf_counter() - start


def best_of_both(direct, fresh_namespace, execute, new_step):
    """The best times of the direct run and of Execute, taken in turns so that a busy
    machine slows both alike."""
    t_direct, t_step = [], []
    for _ in range(REPEAT):
        t_direct.append(timed(direct, fresh_namespace()))
        step = new_step()
        t_step.append(timed(execute, step))
        discard(step)
    return min(t_direct), min(t_step)


def main():
    env.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame()
    print(f"frame: {ROWS:,} rows, {df.memory_usage(deep=True).sum() / 1e6:.0f} MB")
    for label, build in (("one-hot of 1,000 values", one_hot), ("integer codes of two text columns", codes)):
        keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
        code = build(keeper).get_final_code()

        def direct(ns):
            exec(code, ns, ns)

        def fresh_namespace():
            return {"df": df.copy(deep=False), "pd": pd, "np": np}

        def new_step():
            return build(FrameKeeper(df, symbols={"df": df}, df_name="df"))

        t_direct, t_step = best_of_both(direct, fresh_namespace, lambda step: step.execute(), new_step)

        step = new_step()
        gc.collect()
        tracemalloc.start()
        before = tracemalloc.get_traced_memory()[0]
        step.execute()
        gc.collect()
        held = tracemalloc.get_traced_memory()[0] - before
        tracemalloc.stop()
        result = step.frame_keeper.get_current_df()
        print(
            f"{label}: direct {t_direct:.3f} s, Execute {t_step:.3f} s, ratio {t_step / t_direct:.2f} (goal <= 1.1); "
            f"the step holds {held / 1e6:.0f} MB (result frame {result.memory_usage(deep=True).sum() / 1e6:.0f} MB)"
        )
        del result
        discard(step)


if __name__ == "__main__":
    main()
