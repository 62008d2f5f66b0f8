"""The first chart of a process imports plotly's figure widget with nbformat deferred.

Each case runs in a fresh interpreter: what matters is the state of sys.modules after the first
chart, which any earlier import in the test process would hide.
"""
import os
import subprocess
import sys

import pytest

FIRST_CHART = """
import sys
import pandas as pd
from tabloom.datascope import plots

already = "nbformat" in sys.modules
fig = plots.cat10_to_cat10_ppplot(pd.DataFrame({"a": list("xyxy"), "b": list("ppqq")}), "a", "b")
assert type(fig).__name__ == "FigureWidget"
if not already:
    assert "jsonschema" not in sys.modules, "nbformat ran at the chart's import"
"""

CASES = {
    "nbformat works in full on first use": """
import nbformat
assert "jsonschema" not in sys.modules  # importing it binds the deferred module, nothing runs
notebook = nbformat.v4.new_notebook()
nbformat.validate(notebook)
assert sys.modules["nbformat"] is nbformat and "__getattr__" not in vars(nbformat)
assert not hasattr(nbformat, "no_such_name")
import plotly.io._renderers as renderers
assert renderers.nbformat is nbformat
""",
    "threads reading it at once all wait for the one run": """
import threading
nbformat = sys.modules["nbformat"]
results, errors = [], []
barrier = threading.Barrier(4)
def read():
    barrier.wait()
    try:
        results.append(nbformat.v4.new_notebook().nbformat)
    except Exception as e:
        errors.append(repr(e))
threads = [threading.Thread(target=read) for _ in range(4)]
for t in threads:
    t.start()
for t in threads:
    t.join()
assert errors == [] and results == [4] * 4, (errors, results)
""",
    "a figure shown through the mime renderer": """
import plotly.graph_objects as go
import plotly.io as pio
pio.renderers.default = "plotly_mimetype"
bundle = go.Figure(go.Bar(y=[1, 2]))._repr_mimebundle_()
assert "application/vnd.plotly.v1+json" in bundle
""",
    "the warm-up runs it in the background's place": """
from tabloom.helper import utils
utils._WARM_UP_REST = utils._WARM_UP_NBFORMAT_REST = 0.0
utils._warm_plotting_job()
assert "jsonschema" in sys.modules
assert "__getattr__" not in vars(sys.modules["nbformat"])
""",
    "an nbformat imported before stays as it was": None,
}


@pytest.mark.parametrize("case", list(CASES))
def test_first_chart_defers_nbformat(case):
    if CASES[case] is None:
        code = "import nbformat\nfirst = nbformat\n" + FIRST_CHART + "assert sys.modules['nbformat'] is first\n"
    else:
        code = FIRST_CHART + CASES[case]
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    result = subprocess.run([sys.executable, "-c", code + "print('ok')"], capture_output=True, text=True, env=env,
                            timeout=120)
    assert result.returncode == 0 and result.stdout.strip().endswith("ok"), result.stderr
