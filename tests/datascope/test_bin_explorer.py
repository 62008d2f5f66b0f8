import gc
import os
import subprocess
import sys
import threading
import warnings
import weakref

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest

import tabloom._environment as env
from tabloom.datascope import bin_explorer
from tabloom.datascope.bin_explorer import BinExplorer, bin_counts
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import close_widget_tree

KEYS = ["series", "plotting_backend", "rendering_id", "undo_zoom_disabled", "zoom_history", "limit_min", "limit_max",
        "bin_width_value", "bin_width_min", "bin_width_max", "bin_width_step", "number_of_bins", "code_export",
        "rendering"]


@pytest.fixture(autouse=True)
def sync(monkeypatch):
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)


def view_of(values, column="x", **kwargs):
    return BinExplorer(pd.DataFrame({column: values}), column, **kwargs)


@pytest.fixture
def view():
    """A fresh view of a column from 0 to 100."""
    return view_of(np.arange(101))


def derived(v):
    st = v._state
    return (st["limit_min"], st["limit_max"], st["bin_width_value"], st["bin_width_min"], st["bin_width_max"],
            st["bin_width_step"], st["number_of_bins"])


def texts(widget):
    out = [widget.value] if isinstance(getattr(widget, "value", None), str) else []
    for child in getattr(widget, "children", ()):
        out.extend(texts(child))
    return out


# ---- state and arithmetic -------------------------------------------------------------------


def test_construction_state(view):
    st = view._state
    assert list(st) == KEYS
    assert list(st["series"]) == list(range(101))
    assert (st["plotting_backend"], st["rendering_id"], st["rendering"]) == ("plotly", 0, False)
    assert derived(view) == (0, 100, 5.0, 1.0, 10, 1.0, 20)
    assert type(st["bin_width_max"]) is int and type(st["bin_width_value"]) is float
    assert st["zoom_history"] == [[0, 100]] and st["undo_zoom_disabled"] is True
    assert view.df is not None and view.column == "x"


@pytest.mark.parametrize("values, expected", [
    ([0, 7], (0, 7, 0.4, 0.1, 1, 0.1, 18)),
    ([0, 3], (0, 3, 0.15, 0.05, 0.5, 0.05, 20)),
    ([0, 1.2], (0, 1.2, 0.06, 0.01, 0.1, 0.01, 20)),
    ([5, 5, 5], (5, 6, 0.05, 0.01, 0.1, 0.01, 20)),
])
def test_derived_state_of_ranges(values, expected):
    assert derived(view_of(values)) == expected


def test_arithmetic(view):
    assert [view._get_max_bin_width(r) for r in (100, 7, 3, 2, 1.2)] == [10, 1, 0.5, 0.25, 0.1]
    assert view._get_min_bin_width(100) == 1.0
    rr = view.round_relatively
    assert (rr(0.123, 1), rr(0.123, 10), rr(12.3456, 33.3333), rr(0.30000000000000004), rr(5.0), rr(0, 0)) == \
        (0.12, 0.1, 12.0, 0.3, 5.0, 0)
    assert rr(355.0, 1000) == 360.0 and rr(345.0, 1000) == 340.0  # half-even, negative digits
    assert rr(target=0.126, relative=None, precision=1) == 0.1
    for bins, width in ((3, 34.0), (7, 15.0)):
        view._state["number_of_bins"] = bins
        view._calculate_and_set_new_derived_state()
        assert (view._state["bin_width_value"], view._state["number_of_bins"]) == (width, bins)
    assert view._calculate_new_number_of_bins(200) == 1 and view._calculate_new_number_of_bins(3.3) == 31


def test_zoom_stack_push(view):
    st = view._state
    stack = st["zoom_history"]
    view._update_zoom_stack()
    assert stack == [[0, 100]] and st["undo_zoom_disabled"] is True
    st["limit_min"] = 10
    view._update_zoom_stack()
    assert st["zoom_history"] is stack and stack == [[0, 100], [10, 100]] and st["undo_zoom_disabled"] is False


@pytest.mark.parametrize("values, backend", [
    (list(range(100000)) + [np.nan] * 3, "plotly"),
    (list(range(100001)) + [np.nan], "seaborn"),
    ([0, 1000000000], "plotly"),
    ([0, 1000000001], "seaborn"),
])
def test_display_mode_thresholds(values, backend):
    assert view_of(values)._state["plotting_backend"] == backend


# ---- handlers --------------------------------------------------------------------------------


def test_typed_limits(view):
    view.min_value_input.value = 20
    assert derived(view) == (20, 100, 4.0, 1.0, 10, 1.0, 20)
    assert view._state["zoom_history"] == [[0, 100], [20, 100]]
    assert view.undo_zoom_button.disabled is False and view._state["rendering_id"] == 1
    for bad in (100, 150):
        view.min_value_input.value = bad
        assert (view.min_value_input.value, view.max_value_input.value) == (20, 100)
        assert view._state["zoom_history"] == [[0, 100], [20, 100]]


@pytest.mark.parametrize("width, bins", [(3.3, 31), (200, 1), (0, 20), (-1, 20)])
def test_bin_width(view, width, bins):
    view.bin_width_input.value = width
    st = view._state
    assert st["number_of_bins"] == bins
    assert st["bin_width_value"] == (width if width > 0 else 5.0) == view.bin_width_input.value
    assert (st["bin_width_min"], st["bin_width_max"], st["bin_width_step"]) == (1.0, 10, 1.0)
    assert st["zoom_history"] == [[0, 100]] and st["rendering_id"] == 1


def test_slider_reaches_the_bin_width(view):
    view.bin_width_slider.value = 2.0
    assert (view._state["bin_width_value"], view._state["number_of_bins"], view.bin_width_input.value) == (2.0, 50, 2.0)


def test_zoom_undo_reset(view):
    st = view._state
    first = st["zoom_history"][0]
    view._undo_zoom(None)
    assert st["zoom_history"] == [[0, 100]] and derived(view)[:2] == (0, 100)
    view._zoom_histogram(view.fig_widget.layout.xaxis, (12.3456, 45.6789))
    assert derived(view) == (12.0, 46.0, 2.0, 0.5, 5.0, 0.5, 17)
    assert st["zoom_history"][-1] == [12.0, 46.0]
    view.min_value_input.value = 20
    assert len(st["zoom_history"]) == 3
    view.undo_zoom_button.click()
    assert derived(view)[:2] == (12.0, 46.0) and st["undo_zoom_disabled"] is False
    view.undo_zoom_button.click()
    assert derived(view)[:2] == (0, 100) and st["undo_zoom_disabled"] is True and view.undo_zoom_button.disabled
    view._zoom_histogram(None, [10, 20])
    view._zoom_histogram(None, [12, 14])
    view.reset_zoom_button.click()
    assert st["zoom_history"] == [[0, 100]] and st["zoom_history"][0] is first
    assert derived(view)[:2] == (0, 100) and st["undo_zoom_disabled"] is True


def test_reset_with_one_entry_rederives_the_width(view):
    view.bin_width_input.value = 3.3
    view.reset_zoom_button.click()
    assert (view._state["bin_width_value"], view._state["number_of_bins"]) == (4.0, 25)


# ---- the event wrapper -----------------------------------------------------------------------


HANDLERS = [("_change_limits", ({"new": 20},)), ("_change_bin_width", ({"new": 2.0},)),
            ("_zoom_histogram", (None, [10, 20])), ("_undo_zoom", (None,)), ("_reset_zoom", (None,))]


@pytest.mark.parametrize("name, args", HANDLERS)
def test_dropped_while_rendering(view, name, args):
    view._state["rendering"] = True
    before = {k: (list(map(list, v)) if k == "zoom_history" else v) for k, v in view._state.items() if k != "series"}
    assert getattr(view, name)(*args) is None
    after = {k: (list(map(list, v)) if k == "zoom_history" else v) for k, v in view._state.items() if k != "series"}
    assert after == before


@pytest.mark.parametrize("name, args", HANDLERS + [("_change_bin_width", ({"new": 0},))])
def test_call_order(view, name, args):
    calls = []
    view._update_code_export = lambda: calls.append(("code", view._state["rendering_id"]))
    view._update_gui = lambda rid: calls.append(("gui", rid))
    assert getattr(view, name)(*args) is None
    assert calls == [("code", 1), ("gui", 1)]


def test_wrapper_forms():
    assert "only the latest state change is rendered" in bin_explorer.triggers_rendering.__doc__
    wrapped = BinExplorer.__dict__["_undo_zoom"]
    assert wrapped.__name__ == "new_function" and not wrapped.__doc__


def test_handler_that_raises_leaves_the_view_usable(view, monkeypatch):
    def boom():
        raise RuntimeError("boom")

    view._calculate_and_set_new_derived_state = boom
    with pytest.raises(RuntimeError):
        view._reset_zoom(None)
    assert view._state["rendering_id"] == 1 and view._state["rendering"] is False
    del view._calculate_and_set_new_derived_state
    view.min_value_input.value = 20
    assert view._state["rendering_id"] == 2 and view._state["limit_min"] == 20


def test_update_gui_and_init_gui_clear_the_flag_when_they_raise(view):
    st = view._state
    view._update_figure_widget = lambda rid: (_ for _ in ()).throw(RuntimeError("figure"))
    with pytest.raises(RuntimeError):
        view.min_value_input.value = 30
    assert st["rendering"] is False
    st["rendering"] = True
    view._update_gui(st["rendering_id"])  # changes nothing while rendering
    assert st["rendering"] is True
    st["rendering"] = False
    view._init_fig_widget = lambda: (_ for _ in ()).throw(RuntimeError("init"))
    with pytest.raises(RuntimeError):
        view._init_gui()
    assert st["rendering"] is False


def test_superseded_update_starts_no_render(view):
    started = []
    view._update_figure_widget = started.append
    view._state["rendering_id"] = 5
    view._update_gui(4)
    assert started == [] and view._state["rendering"] is False
    view._update_gui(5)
    assert started == [5]


def test_slider_bound_order(view):
    order = []
    view.bin_width_slider.observe(lambda c: order.append(c["name"]), names=["min", "max"])
    view._zoom_histogram(None, [0, 3])  # bounds shrink: min first
    assert order == ["min", "max"] and (view.bin_width_slider.min, view.bin_width_slider.max) == (0.05, 0.5)
    order.clear()
    view.reset_zoom_button.click()  # new min 1.0 above the max 0.5: max first
    assert order == ["max", "min"] and (view.bin_width_slider.min, view.bin_width_slider.max) == (1.0, 10)
    assert view.bin_width_slider.value == view._state["bin_width_value"]


# ---- figure and image ------------------------------------------------------------------------


def test_plotly_figure(view):
    trace = view.histogram_trace
    assert trace is view.fig_widget.data[0]
    assert (trace.xbins.start, trace.xbins.end, trace.xbins.size) == (-5.0, 105.0, 5.0)
    layout = view.fig_widget.layout
    # no width of its own: the figure takes the width of its box
    assert (layout.yaxis.fixedrange, layout.bargap, layout.width, layout.height) == (True, 0.05, None, 300)
    assert layout.yaxis.title.text == "Count" and layout.xaxis.range is None
    view.min_value_input.value = 20
    assert (trace.xbins.start, trace.xbins.end, trace.xbins.size) == (20, 100, 4.0)
    assert layout.xaxis.range == (20, 100)
    assert texts(view)[0] == "<h4>Histogram</h4>"
    assert [b.description for b in view.top_buttons.children] == ["Copy code", "Undo zoom", "Reset zoom"]


def test_own_range_assignment_is_no_zoom(view):
    st = view._state
    view.min_value_input.value = 12.3456
    view._update_figure_widget(st["rendering_id"])  # as the background update runs: flag clear
    assert st["limit_min"] == 12.3456 and len(st["zoom_history"]) == 2 and st["rendering_id"] == 1
    assert view.fig_widget.layout.xaxis.range == (12.3456, 100)
    view.fig_widget.layout.xaxis.range = [20, 40]  # a user's zoom still is one
    assert st["limit_min"] == 20 and st["rendering_id"] == 2


def test_superseded_plotly_update_writes_nothing(view):
    view.min_value_input.value = 20
    view._state["rendering_id"] = 9
    view._state["limit_min"] = 30
    view.copy_code_button.copy_string = "old"
    view._update_figure_widget(1)
    assert view.histogram_trace.xbins.start == 20 and view.copy_code_button.copy_string == "old"


@pytest.fixture
def big():
    rng = np.random.default_rng(1)
    return pd.DataFrame({"v": np.round(rng.normal(50, 10, 100001), 3)})


def test_static_image(big):
    v = BinExplorer(big, "v")
    st = v._state
    assert st["plotting_backend"] == "seaborn"
    (record,) = v.fig_widget.outputs
    assert set(record) == {"output_type", "data"} and record["output_type"] == "display_data"
    assert list(record["data"]) == ["image/svg+xml"] and record["data"]["image/svg+xml"].lstrip().startswith("<?xml")
    assert v.loader_outlet.children == () and v.copy_code_button.copy_string == st["code_export"]
    assert plt.get_fignums() == []  # never on pyplot's figures
    v.min_value_input.value = 40
    assert v.fig_widget.outputs[0]["data"]["image/svg+xml"] != record["data"]["image/svg+xml"]
    shown = v.fig_widget.outputs
    st["rendering_id"] += 1  # a newer event was counted meanwhile
    v._create_seaborn_svg(st["rendering_id"] - 1)
    assert v.fig_widget.outputs is shown or v.fig_widget.outputs == shown


def test_static_image_never_captures_cell_output(big, monkeypatch):
    # a render runs on a background thread: entering the output's capture context there would
    # take over the output of whichever cell the kernel runs meanwhile
    import ipywidgets

    entered = []
    monkeypatch.setattr(ipywidgets.Output, "__enter__", lambda self: entered.append(self))
    v = BinExplorer(big, "v")
    v.max_value_input.value = 60
    assert entered == [] and len(v.fig_widget.outputs) == 1


def seaborn_image(edges, counts, xlabel):
    """The static image as seaborn draws the counts (the call the code export makes)."""
    import io

    import seaborn as sns
    from matplotlib.figure import Figure

    figure = Figure(figsize=(5.12, 3.84))
    ax = figure.subplots()
    sns.histplot(x=edges[:-1], weights=counts, bins=edges, kde=False, ax=ax)
    ax.set_xlabel(xlabel)
    ax.set_ylabel("Count")
    figure.tight_layout()
    out = io.BytesIO()
    figure.savefig(out, format="svg")
    return out.getvalue().decode()


def without_metadata(svg):
    import re

    return re.sub(r"<metadata>.*?</metadata>", "", svg, flags=re.S)


@pytest.mark.parametrize("values, limits", [
    (np.round(np.random.default_rng(1).normal(50, 10, 100001), 3), None),
    (np.round(np.random.default_rng(1).normal(50, 10, 100001), 3), (45.5, 60)),
    (np.r_[np.random.default_rng(2).normal(0, 1, 1000), 1e15, -3e14], None),  # a range too wide for plotly
    (np.r_[np.random.default_rng(3).integers(0, 5, 200000), 1_000_000_001], (0, 4.7)),
    (1e-9 + np.random.default_rng(4).random(150000) * 1e-10, None),  # narrow bins far from zero
])
def test_static_image_is_the_one_seaborn_draws_of_what_numpy_counts(values, limits):
    import matplotlib

    with matplotlib.rc_context({"svg.hashsalt": "fixed"}):
        v = view_of(values, column="v")
        if limits:
            v.min_value_input.value, v.max_value_input.value = limits
        st = v._state
        assert st["plotting_backend"] == "seaborn"
        n = int(st["number_of_bins"])
        edges = [st["limit_min"] + i * st["bin_width_value"] for i in range(n + 1)]
        finite = values[np.isfinite(values)]
        counts = np.histogram(finite[(finite >= st["limit_min"]) & (finite <= st["limit_max"])], bins=edges)[0]
        shown = v.fig_widget.outputs[0]["data"]["image/svg+xml"]
        assert without_metadata(shown) == without_metadata(seaborn_image(edges, counts, "v"))


def test_static_image_imports_neither_seaborn_nor_scipy():
    # seaborn brings scipy's statistics, most of a second before a fresh kernel's first image
    code = (
        "import sys, numpy as np, pandas as pd\n"
        "import tabloom._environment as env\n"
        "env.DEACTIVATE_ASYNC_CALLS = True\n"
        "from tabloom.datascope.bin_explorer import BinExplorer\n"
        "v = BinExplorer(pd.DataFrame({'v': np.arange(200000.0)}), 'v')\n"
        "assert v.fig_widget.outputs[0]['data']['image/svg+xml'].lstrip().startswith('<?xml')\n"
        "print(sorted(m for m in ('seaborn', 'scipy.stats', 'scipy') if m in sys.modules))\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "[]"


# ---- bin counts ---------------------------------------------------------------------------------


@pytest.mark.parametrize("values, start, end, width, n", [
    ([0.0, 1, 2, 3, 3, 4], 0, 3, 1.0, 3),            # values on edges, the last edge closed
    ([0.0, 0.1, 0.2, 0.30000000000000004, 0.3], 0, 0.3, 0.1, 3),
    ([np.nan, np.inf, -np.inf, 1.5, 2.5], 1, 3, 0.5, 4),
    ([5.0, 6, 7, 9.99, 10], 5, 9.5, 2.0, 3),         # end cuts inside the last bin
    ([1.0, 2, 3], 0, 10, 0.7, 15),
    ([], 0, 1, 0.1, 10),
    (np.arange(1000, dtype=np.int64), 100, 900, 33.3, 25),
])
def test_bin_counts_match_numpy(values, start, end, width, n):
    values = np.asarray(values, dtype=float)
    edges = [start + i * width for i in range(n + 1)]
    inside = values[(values >= start) & (values <= end)]
    assert list(bin_counts(values, start, end, width, n)) == list(np.histogram(inside, bins=edges)[0])


def test_bin_counts_large_and_errors():
    rng = np.random.default_rng(2)
    values = np.round(rng.normal(0, 3, 5_000_000), 2)
    values[::1000] = np.nan
    edges = [-4.5 + i * 0.25 for i in range(41)]
    inside = values[(values >= -4.5) & (values <= 5.0)]
    assert list(bin_counts(values, -4.5, 5.0, 0.25, 40)) == list(np.histogram(inside, bins=edges)[0])
    assert list(bin_counts(pd.Series([1, 2, 2]), 1, 2, 0.5, 2)) == [1, 2]
    for bad in [dict(width=0), dict(width=-1), dict(number_of_bins=0)]:
        kwargs = dict(values=np.ones(3), start=0, end=1, width=0.5, number_of_bins=2) | bad
        with pytest.raises(ValueError):
            bin_counts(**kwargs)


# ---- code export --------------------------------------------------------------------------------


def run(code, df):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        ns = {"df": df}
        exec(code, ns)
    plt.close("all")
    return ns


def test_plotly_code(view):
    assert view._state["code_export"] == (
        'import plotly.graph_objs as go\n'
        'go.Figure(\n'
        '    data=[go.Histogram(x=df["x"], xbins={"start": 0, "end": 100, "size": 5.0})],\n'
        '    layout=go.Layout(title="Histogram of x", yaxis={"title": "Count"}, bargap=0.05),\n'
        '    )')
    assert view.copy_code_button.copy_string == view._state["code_export"]  # before any event
    view.min_value_input.value = 2.5
    assert 'xbins={"start": 2.5, "end": 100.0, "size": 5.0}' in view._state["code_export"]
    run(view._state["code_export"], view.df)


def test_seaborn_code_with_and_without_filter():
    df = pd.DataFrame({"v": np.linspace(0, 100, 100002)})
    v = BinExplorer(df, "v")
    assert v._state["code_export"] == (
        'import seaborn as sns\n'
        'sns.histplot(df["v"],\n'
        '             bins=[0.0 + i*5.0 for i in range(21)], kde=False)')
    v.min_value_input.value = 20
    assert v._state["code_export"] == (
        'import seaborn as sns\n'
        'sns.histplot(df.loc[(df["v"] >= 20.0) & (df["v"] <= 100.0)]["v"],\n'
        '             bins=[20.0 + i*4.0 for i in range(21)], kde=False)')
    run(v._state["code_export"], df)


@pytest.mark.parametrize("values, module", [(np.arange(10), "plotly.graph_objs"), (np.arange(100001), "seaborn")])
def test_import_line_follows_the_notebook(values, module):
    import importlib

    df = pd.DataFrame({"x": values})
    keeper = FrameKeeper(df, symbols={"frame": df, "m": importlib.import_module(module)}, df_name="frame")
    code = BinExplorer(df, "x", frame_keeper=keeper)._state["code_export"]
    assert not code.startswith("import") and 'frame["x"]' in code
    keeper = FrameKeeper(df, symbols={"frame": df}, df_name="frame")
    assert BinExplorer(df, "x", frame_keeper=keeper)._state["code_export"].startswith("import ")


@pytest.mark.parametrize("label, literal", [
    ('a "b"\\c\nd\re\tf', '"a \\"b\\"\\\\c\\nd\\re\\tf"'),
    (3, "3"),
    ("it's", '"it\'s"'),
])
def test_column_literal(label, literal):
    df = pd.DataFrame({label: [1.0, 2.0, 4.0]})
    v = BinExplorer(df, label)
    code = v._state["code_export"]
    assert f"df[{literal}]" in code and eval(literal) == label
    title = code.split("title=")[1].split(", yaxis")[0]
    assert eval(title) == f"Histogram of {label}" and title.startswith('"')
    run(code, df)


# ---- columns the arithmetic cannot show --------------------------------------------------------


def test_no_finite_values():
    for values in ([np.nan, np.nan], [np.inf, -np.inf, np.nan]):
        v = view_of(values)
        assert texts(v) and "There are no finite values to plot." in texts(v)[0]
        assert not hasattr(v, "_state")


def test_infinite_values_are_left_out():
    v = view_of([1.0, 2.0, np.inf, -np.inf, np.nan, 3.0])
    assert list(v._state["series"]) == [1.0, 2.0, 3.0]
    assert (v._state["limit_min"], v._state["limit_max"]) == (1.0, 3.0)
    shown = texts(v)
    assert any("2 infinite values are not shown." in t for t in shown)
    assert shown.index("<h4>Histogram</h4>") < [i for i, t in enumerate(shown) if "infinite" in t][0]
    run(v._state["code_export"], v.df)
    assert any("1 infinite value is not shown." in t for t in texts(view_of([1.0, 2.0, np.inf])))


@pytest.mark.parametrize("values, limits", [
    ([-2.4267815923660034, 3.1, 12.64], (-2.43, 12.64)),
    ([0.123456789, 0.987654321], (0.1234, 0.9877)),
    ([1234567.891, 9876543.21], (1234000.0, 9877000.0)),
    ([0, 100], (0, 100)),
])
def test_the_limits_start_with_the_decimals_the_range_needs_and_every_value_inside(values, limits):
    v = view_of(values)
    assert (v._state["limit_min"], v._state["limit_max"]) == limits
    assert (v.min_value_input.value, v.max_value_input.value) == limits
    assert v._state["limit_min"] <= min(values) and v._state["limit_max"] >= max(values)


@pytest.mark.parametrize("typed", [20, 1e300, float("nan")])
def test_a_refused_min_goes_back_to_the_limit_as_the_box_showed_it(typed):
    v = view_of([-2.4267815923660034, 3.1, 12.64])
    v.min_value_input.value = typed
    assert v.min_value_input.value == -2.43 and v._state["limit_min"] == -2.43


def test_width_of_too_many_bins_is_refused(view):
    view.bin_width_input.value = 1e-9
    assert view._state["bin_width_value"] == 5.0 and view.bin_width_input.value == 5.0
    view.bin_width_input.value = 0.1  # 1000 bins are fine
    assert view._state["number_of_bins"] == 1000


# ---- ranges past the largest float ----------------------------------------------------------------


def bar_heights_spy(monkeypatch):
    """The heights of the bars the static image draws."""
    import matplotlib.axes

    seen = {}
    real = matplotlib.axes.Axes.bar

    def spy(self, x, height, *args, **kwargs):
        seen["heights"] = list(np.asarray(height))
        return real(self, x, height, *args, **kwargs)

    monkeypatch.setattr(matplotlib.axes.Axes, "bar", spy)
    return seen


def halved_counts(values, st):
    """numpy's counts over the view's bins, taken on halved values and edges (halving is exact)."""
    values = np.asarray(values, dtype=float)
    n = int(st["number_of_bins"])
    start, width = st["limit_min"] / 2, st["bin_width_value"] / 2
    inside = values[(values >= st["limit_min"]) & (values <= st["limit_max"])] / 2
    return list(np.histogram(inside, bins=[start + i * width for i in range(n + 1)])[0])


@pytest.mark.parametrize("values", [
    [-1.7e308, 1.7e308],
    [1e308, -1e308, 0.5, 2.0],
    [-1.7e308, -3.0, 0.25, 7.5, 1.7e308, np.inf, np.nan],
    [-np.finfo(float).max, 1.0, np.finfo(float).max],
])
def test_a_range_past_the_largest_float_is_drawn_with_short_numbers(monkeypatch, values):
    seen = bar_heights_spy(monkeypatch)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        v = view_of(values)
    st = v._state
    assert st["plotting_backend"] == "seaborn"
    finite = [x for x in values if np.isfinite(x)]
    assert st["limit_min"] <= min(finite) and st["limit_max"] >= max(finite)
    widths = (st["bin_width_value"], st["bin_width_min"], st["bin_width_max"], st["bin_width_step"])
    assert all(np.isfinite(w) and w > 0 for w in widths) and st["bin_width_min"] <= widths[0] <= st["bin_width_max"]
    assert 1 <= st["number_of_bins"] <= 1000
    shown = (v.min_value_input.value, v.max_value_input.value, v.bin_width_input.value)
    assert all(len(repr(x)) <= 9 for x in shown[2:]), shown
    assert all(len(repr(x)) <= 9 or abs(x) == np.finfo(float).max for x in shown[:2]), shown
    assert v.fig_widget.outputs and not [t for t in texts(v) if "Error" in t]
    # the image draws the counts numpy gives, in units its ticks multiply back
    drawn = [int(h) for h in seen["heights"]]
    assert drawn == halved_counts(values, st)
    monkeypatch.undo()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        ns = {"df": v.df}
        exec(st["code_export"], ns)
        ax = ns["ax"]
        ax.figure.canvas.draw()
        heights = [int(p.get_height()) for p in ax.patches]
        ticks = [float(t.get_text()) for t in ax.get_xticklabels() if lo_hi_inside(t, ax)]
    plt.close("all")
    assert heights == drawn
    assert ticks and all(np.isfinite(x) for x in ticks) and max(map(abs, ticks)) > 1e307


def lo_hi_inside(tick, ax):
    low, high = ax.get_xlim()
    return low <= tick.get_position()[0] <= high


def test_typed_bin_widths_and_limits_past_the_floats_are_refused(view):
    view.bin_width_input.value = 1e-307  # no count of bins reaches 100 in such steps
    assert view._state["bin_width_value"] == 5.0 and view.bin_width_input.value == 5.0
    view.min_value_input.value = -1e308
    view.max_value_input.value = 1e308  # the figure in the browser draws no axis longer than a float
    assert (view._state["limit_min"], view._state["limit_max"]) == (-1e308, 100)
    assert view.max_value_input.value == 100
    wide = view_of([-1.7e308, 1.7e308])
    wide.bin_width_input.value = 1e308
    assert (wide._state["bin_width_value"], wide._state["number_of_bins"]) == (1e308, 4)
    wide.bin_width_input.value = 1e-300
    assert wide._state["bin_width_value"] == 1e308


def test_without_frame_keeper_uses_df():
    v = view_of([1, 2, 3], frame_keeper=None)
    assert v._state["code_export"].startswith("import plotly.graph_objs as go\n") and 'df["x"]' in v._state["code_export"]


def test_closed_view_frees_its_frame():
    df = pd.DataFrame({"x": np.arange(50.0)})
    ref = weakref.ref(df)
    v = BinExplorer(df, "x")
    v._zoom_histogram(None, [5, 20])
    close_widget_tree(v)
    del v, df
    gc.collect()
    assert ref() is None


def test_background_renders(monkeypatch, big):
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    earlier = set(threading.enumerate())
    v = BinExplorer(big, "v")
    deadline = threading.Event()
    for _ in range(200):
        if hasattr(v, "_state") and v._state["rendering"] is False and v.fig_widget.outputs:
            break
        deadline.wait(0.05)
    assert v.fig_widget.outputs and v._state["rendering_id"] == 0
    v.min_value_input.value = 40
    v.max_value_input.value = 60
    for _ in range(200):
        if "<= 60.0" in v.copy_code_button.copy_string and v.loader_outlet.children == ():
            break
        deadline.wait(0.05)
    assert v.copy_code_button.copy_string == v._state["code_export"] and "<= 60.0" in v._state["code_export"]
    # superseded renders end at their next checkpoint (threads of other tests, such as a
    # warm-up waiting for the next cell, are not the view's)
    renders = [t for t in threading.enumerate() if t not in earlier and t.daemon]
    for thread in renders:
        thread.join(30)
    assert not any(thread.is_alive() for thread in renders)
