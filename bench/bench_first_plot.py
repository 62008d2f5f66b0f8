"""The first exploration view of a fresh kernel, and `import tabloom`.

Each figure comes from a fresh Python process: the time of `import tabloom` (alone; after
IPython and pandas, as in a notebook's kernel; after pandas and ipywidgets), and of the first `tbm.plot(df, "Age")` on the
titanic sample: until the call returns (the view shows its loader) and until its background
work has built the chart. Then the same first plot after an interface was shown and its grid
reported the first draw (the plotting imports warm meanwhile, while the user reads the grid).
Last, the first plot in a notebook's shell: one cell imports tabloom and reads the sample, the
next cell plots, right after it (cells run one after another) or after a pause in which the user
writes that cell (the plotting imports warm once the first cell has ended).
Run with the package on PYTHONPATH (build/dev/stage).
"""
import os
import subprocess
import sys

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
REPEATS = 1 if QUICK else 3
READ_PAUSE = 0.5 if QUICK else 2  # seconds the user takes to write the plotting cell

IMPORT_ALONE = """
import time
start = time.perf_counter()
import tabloom
print(time.perf_counter() - start)
"""

IMPORT_AFTER_PANDAS = """
import time
import pandas, ipywidgets
start = time.perf_counter()
import tabloom
print(time.perf_counter() - start)
"""

# A notebook's kernel: IPython is loaded before any cell runs, and the cell imports pandas first.
IMPORT_IN_A_KERNEL = """
import time
import IPython, pandas
start = time.perf_counter()
import tabloom
print(time.perf_counter() - start)
"""

# Times the first plot: until the call returns, and until its background work built the chart.
TIME_THE_PLOT = """
from ipywidgets.widgets.widget import _instances


def has_chart():
    return any(type(w).__name__ == "FigureWidget" for w in list(_instances.values()))


start = time.perf_counter()
PLOT
returned = time.perf_counter() - start
while not has_chart() and time.perf_counter() - start < 60:
    time.sleep(0.005)
ready = time.perf_counter() - start
import threading
for thread in threading.enumerate():
    if thread.daemon and thread.name.startswith("Thread-"):
        thread.join()  # the view's other background work ends before the process does
print(returned, ready)
"""

FIRST_PLOT = """
import sys, time
import pandas as pd
import tabloom as tbm
df = pd.read_csv(tbm.titanic_csv)
WARM = {warm}
if WARM:
    ui = tbm.show(df)
    main = ui.children[1].frame_keeper.zavirozi
    main._tablo_callback_handler({{"type": "tbm_grid_rendered"}})
    import threading
    for thread in threading.enumerate():
        if thread.daemon and thread.name.startswith("Thread-"):
            thread.join()  # the user reads the grid meanwhile
""" + TIME_THE_PLOT.replace("PLOT", 'view = tbm.plot(df, "Age")')

IN_A_SHELL = """
import time
from IPython.core.interactiveshell import InteractiveShell
shell = InteractiveShell.instance()
shell.run_cell("import pandas as pd\\nimport tabloom as tbm\\ndf = pd.read_csv(tbm.titanic_csv)")
time.sleep({pause})  # the user writes the next cell
""" + TIME_THE_PLOT.replace("PLOT", "shell.run_cell(\"view = tbm.plot(df, 'Age')\")")


def run(code):
    env = dict(os.environ)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, check=True)
    return [float(x) for x in out.stdout.split()]


def best(code, repeats=REPEATS):
    runs = [run(code) for _ in range(repeats)]
    return [min(r[i] for r in runs) for i in range(len(runs[0]))]


def main():
    (alone,) = best(IMPORT_ALONE)
    (after_pandas,) = best(IMPORT_AFTER_PANDAS)
    (in_a_kernel,) = best(IMPORT_IN_A_KERNEL)
    print(f"import tabloom: {alone:.3f} s alone, {in_a_kernel:.3f} s after IPython and pandas (as in a kernel), "
          f"{after_pandas:.3f} s after pandas and ipywidgets (goal < 0.3 s)")
    returned, ready = best(FIRST_PLOT.format(warm=False))
    print(f"first tbm.plot in a fresh kernel: returns in {returned:.3f} s, chart built after {ready:.3f} s "
          f"(goal <= 1.0 s)")
    returned, ready = best(FIRST_PLOT.format(warm=True))
    print(f"first tbm.plot after an interface was drawn: returns in {returned:.3f} s, chart built after "
          f"{ready:.3f} s")
    for pause, when in ((0, "right after the import cell"), (READ_PAUSE, f"{READ_PAUSE} s after the import cell ended")):
        returned, ready = best(IN_A_SHELL.format(pause=pause))
        print(f"first tbm.plot in a notebook shell, {when}: returns in {returned:.3f} s, chart built after "
              f"{ready:.3f} s (goal <= 1.0 s)")


if __name__ == "__main__":
    main()
