"""Cost of opening a CSV file through the CSV file loader (read code, frame keeper and the new
interface) against plain pd.read_csv of the same file, and the time of one chooser update in a
folder of 100,000 files.

Run: PYTHONPATH=build/dev/stage python bench/bench_file_intake.py
"""
import os
import statistics
import tempfile
import time

import numpy as np
import pandas as pd

import tabloom._environment as env
from tabloom.helper import WindowWithLoaderAndErrorModal
from tabloom.loaders import CSVFileLoader
from tabloom.views import file_intake
from tabloom.views.file_intake import FileChooser

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, COLS, REPEAT, FILES = (10_000, 10, 1, 1_000) if QUICK else (1_000_000, 10, 5, 100_000)


def best(times):
    return min(times), statistics.median(times)


def bench_loading(folder):
    path = os.path.join(folder, "big.csv")
    rng = np.random.default_rng(0)
    frame = pd.DataFrame({f"c{i}": rng.random(ROWS) for i in range(COLS - 2)})
    frame["n"] = rng.integers(0, 1000, ROWS)
    frame["t"] = rng.choice(["alpha", "beta", "gamma"], ROWS)
    frame.to_csv(path, index=False)

    env.DEACTIVATE_ASYNC_CALLS = True
    file_intake._DEFAULT_PATH = folder
    plain, loader_times = [], []
    for _ in range(REPEAT):
        start = time.perf_counter()
        pd.read_csv(path)
        plain.append(time.perf_counter() - start)

        outlet = WindowWithLoaderAndErrorModal()
        loader = CSVFileLoader(symbols={}, parent_outlet=outlet)
        loader.render_in(outlet)
        chooser = loader.loader_box.file_chooser
        chooser._folder_item_selector.value = "big.csv"
        (options,) = loader.loader_box.options_section.children
        start = time.perf_counter()
        options.open_csv_button.click()
        loader_times.append(time.perf_counter() - start)
        assert len(loader.symbols["df"]) == ROWS
        outlet.children[0].close_interface()
    p, l = best(plain)[0], best(loader_times)[0]
    print(f"read {ROWS:,} rows x {COLS} columns: pd.read_csv {p:.3f} s, through the loader {l:.3f} s, "
          f"ratio {l / p:.3f} (goal <= 1.1)")


def bench_chooser(folder):
    big = os.path.join(folder, "many")
    os.mkdir(big)
    for i in range(FILES):
        name = os.path.join(big, f"f{i:06d}.csv" if i % 2 else f"f{i:06d}.txt")
        open(name, "w").close()
    chooser = FileChooser(None, big, ["csv"])
    times = []
    for i in range(REPEAT):
        start = time.perf_counter()
        chooser._folder_item_selector.value = f"f{2 * i + 1:06d}.csv"
        times.append(time.perf_counter() - start)
    low, median = best(times)
    print(f"one chooser update in a folder of {FILES:,} files ({FILES // 2:,} listed): best {low:.3f} s, "
          f"median {median:.3f} s")


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        bench_loading(folder)
        bench_chooser(folder)
