import functools
import json
import weakref

import ipywidgets
import numpy as np
import pandas as pd
import plotly
import plotly.graph_objects as go
import pytest
from plotly.serializers import _py_to_js

from tabloom.datascope import base, utils
from tabloom.datascope import constants as c
from tabloom.helper import close_widget_tree

REDS = go.Heatmap(colorscale="Reds").colorscale


@pytest.fixture
def frame():
    """Missing values in either column of every pair; `two` has two classes, `cat` three."""
    return pd.DataFrame(
        {
            "num": [0.0, 1.0, 2.5, 4.0, 10.0, np.nan, 3.0, 7.0, 9.0, 5.0],
            "num2": [5.0, 4.0, np.nan, 1.0, 1.0, 2.0, 3.0, 8.0, 6.0, 0.0],
            "cat": ["b", "a", "b", None, "c", "a", "a", "b", "c", "a"],
            "two": ["y", "x", "x", "y", None, "y", "x", "y", "x", "x"],
        }
    )


def body(box):
    """The widget a blocking embeddable shows (it fails on an error notice)."""
    assert isinstance(box, ipywidgets.VBox) and len(box.children) == 1, box.children
    (shown,) = box.children
    assert "tabloom-exploration-error" not in shown._dom_classes, shown.value
    return shown


def error_of(box):
    """The error notice shown in place of a plot."""
    while "tabloom-exploration-error" not in box._dom_classes:
        (box,) = box.children
    return box.value


def domain(axis):
    return tuple(axis.domain)


def values(array):
    return list(np.asarray(array, dtype=float))


def bin_settings(series, n):
    return utils._get_bin_settings(series, n)


def xbins(trace, name="xbins"):
    bins = getattr(trace, name)
    return {"start": bins.start, "end": bins.end, "size": bins.size}


def snapshot(plotly_object):
    """The JSON text of a trace or layout, to tell whether a move changed it."""
    return json.dumps(plotly_object.to_plotly_json(), cls=plotly.utils.PlotlyJSONEncoder, sort_keys=True)


def slider_state(slider):
    """What the plot's slider callback keeps: the state handed to it by functools.partial."""
    (callback,) = slider._trait_notifiers["value"]["change"]
    assert isinstance(callback, functools.partial)
    return callback.args[0]


def slider_form(slider):
    return (type(slider), slider.value, slider.min, slider.max, slider.step, slider.description, slider.orientation,
            slider.readout, slider.readout_format)


# ---- numeric to category heatmap -------------------------------------------------------------


def test_numeric_to_cat10_heatmap(views, frame):
    fig, slider = body(views.numeric_to_cat10_ppplot(frame, "num", "cat", frame_keeper=None)).children
    complete = frame[["num", "cat"]].dropna()
    counts, edges = np.histogram(complete["num"], bins=c.DEFAULT_N_BINS)
    heat, top, right = fig.data
    assert [t.type for t in fig.data] == ["heatmap", "bar", "bar"]
    # tiles: bins of the complete rows, categories in row order, column frequencies rounded
    np.testing.assert_allclose(heat.x, edges[:-1])
    assert heat.y == ("b", "a", "c")
    expected = np.array([[((complete["num"] >= lo) & (complete["num"] < hi) | (hi == edges[-1]) & (complete["num"] == hi))
                          [complete["cat"] == k].sum() for lo, hi in zip(edges[:-1], edges[1:])] for k in "bac"])
    totals = expected.sum(axis=0)
    frequencies = np.divide(expected, totals, out=np.zeros(expected.shape), where=totals > 0)
    np.testing.assert_allclose(heat.z, np.round(frequencies, 2))
    z = np.asarray(heat.z)
    assert not np.isnan(z).any() and (z == 0).any()  # zero tiles stay 0
    zero = tuple(np.argwhere(z == 0)[0])
    assert heat.hovertext[zero[0]][zero[1]].endswith("Col. Freq.: 0.0")
    assert heat.hovertext[0][0].startswith("num: [0, 0.5)<br>cat: b<br>")
    assert (heat.xgap, heat.ygap, heat.hoverinfo, heat.colorscale, heat.showscale) == (
        c.HEATMAP_TILE_PADDING, c.HEATMAP_TILE_PADDING, "text", REDS, False)
    # bars: counts per bin above, counts per category to the right; missing rows nowhere
    assert values(top.x) == values(heat.x) and list(top.y) == list(counts) and sum(top.y) == len(complete) == 8
    assert (top.orientation, top.opacity, top.showlegend, top.marker.color, top.name, top.yaxis, top.xaxis) == (
        "v", c.BAR_OPACITY, False, c.MARGINAL_DENSITY_COLOR, "num", "y2", None)
    assert list(right.x) == [3, 3, 2] and right.y == heat.y
    assert (right.orientation, right.opacity, right.showlegend, right.marker.color, right.name, right.xaxis,
            right.yaxis) == ("h", c.BAR_OPACITY, False, c.MARGINAL_DENSITY_COLOR, "cat", "x3", "y3")
    layout = fig.layout
    assert (layout.xaxis.title.text, domain(layout.xaxis), layout.xaxis.showline, layout.xaxis.zeroline) == (
        "num", (0, 0.7), False, False)
    assert (layout.yaxis.type, layout.yaxis.title.text, domain(layout.yaxis), layout.yaxis.showline) == (
        "category", "cat", (0, 0.7), False)
    assert (layout.yaxis2.title.text, domain(layout.yaxis2), layout.yaxis2.anchor) == ("Count", (0.73, 1), "x2")
    assert (layout.xaxis3.title.text, domain(layout.xaxis3), layout.xaxis3.anchor) == ("Count", (0.73, 1), "y3")
    assert (layout.yaxis3.tickvals, domain(layout.yaxis3), layout.yaxis3.anchor, layout.yaxis3.side,
            layout.yaxis3.type) == (("", "", ""), (0, 0.7), "x3", "right", "category")
    assert (layout.bargap, layout.height, layout.plot_bgcolor) == (
        0.01, c.MULTIPLOT_FIGURE_HEIGHT, c.PLOTLY_BACKGROUND["plot_bgcolor"])
    assert "xaxis2" not in layout.to_plotly_json()
    assert slider_form(slider) == (ipywidgets.IntSlider, 10, 2, 100, 1, "Bins", "horizontal", True, "d")

    right_before = (right.x, right.y)
    slider.value = 4
    counts4, edges4 = np.histogram(complete["num"], bins=4)
    np.testing.assert_allclose(heat.x, edges4[:-1])
    assert values(top.x) == values(heat.x) and list(top.y) == list(counts4)
    assert np.asarray(heat.z).shape == (3, 4) and len(heat.hovertext[0]) == 4
    np.testing.assert_allclose(np.asarray(heat.z).sum(axis=0), 1, atol=0.02)
    assert heat.y == ("b", "a", "c") and (right.x, right.y) == right_before


def test_numeric_to_cat_column_frequencies_sum_to_one(frame):
    bins, counts, categories, category_counts, matrix = utils.compute_numeric_to_cat_heatmap_data(
        frame.dropna(subset=["num", "cat"]), "num", "cat", 6)
    np.testing.assert_allclose(matrix.sum(axis=0)[counts > 0], 1)
    assert (matrix[:, counts == 0] == 0).all() and sum(category_counts) == sum(counts) == 8


# ---- box and violin plots ------------------------------------------------------------------


@pytest.mark.parametrize("plot_type", ["box", "violin"])
def test_box_or_violin_plot(views, frame, plot_type):
    fig = body(views.box_or_violin_plot(frame, "cat", "num", plot_type=plot_type, frame_keeper=None))
    assert isinstance(fig, go.FigureWidget)
    complete = frame[["cat", "num"]].dropna()
    order = complete["cat"].value_counts()
    *groups, bar, total = fig.data
    assert [t.name for t in groups] == list(order.index) == ["b", "a", "c"]  # ties: first appearance
    for trace, group in zip(groups, order.index):
        assert trace.type == plot_type and set(trace.x) == {group}
        assert values(trace.y) == values(complete["num"][complete["cat"] == group])
    assert (bar.type, list(bar.x), list(bar.y), bar.yaxis, bar.hoverinfo, bar.showlegend, bar.marker.color,
            bar.opacity) == ("bar", list(order.index), list(order), "y2", "y", False, c.MARGINAL_DENSITY_COLOR,
                             c.BAR_OPACITY)
    assert (total.type, values(total.y), total.xaxis, total.name, total.showlegend, total.marker.color) == (
        plot_type, values(complete["num"]), "x2", "num (total)", False, c.MARGINAL_DENSITY_COLOR)
    for trace in groups + [total]:
        entries = trace.to_plotly_json()
        if plot_type == "box":
            assert entries["boxpoints"] is False and "box" not in entries and "meanline" not in entries
        else:  # a violin shows its box and mean line, and no single points
            assert entries["points"] is False and "boxpoints" not in entries
            assert trace.box.visible and trace.meanline.visible
    layout = fig.layout
    # the groups and the total keep a gap between their labels
    assert (layout.xaxis.title.text, layout.xaxis.type, domain(layout.xaxis)) == ("cat", "category", (0, 0.78))
    assert (layout.yaxis.zeroline, layout.yaxis.title.text, domain(layout.yaxis)) == (True, "num", (0, 0.7))
    assert (layout.xaxis2.title.text, domain(layout.xaxis2)) == ("", (0.85, 1))
    # the total's label stands upright in two lines, so that a narrow figure keeps it apart from the groups' labels
    assert (layout.xaxis2.tickvals, layout.xaxis2.ticktext) == (("num (total)",), ("num<br>(total)",))
    assert (layout.xaxis2.tickangle, layout.xaxis2.ticklabelshift, layout.xaxis2.automargin) == (-90, 6, True)
    assert (layout.yaxis2.title.text, domain(layout.yaxis2)) == ("Count", (0.73, 1))
    assert layout.height is None and layout.plot_bgcolor == c.PLOTLY_BACKGROUND["plot_bgcolor"]


def test_box_plot_forms(views, frame):
    assert body(views.box_or_violin_plot(frame, "cat", "num")).data[0].type == "violin"
    assert body(body(views.boxplot(frame, "cat", "num", parent_tabs=None))).data[0].type == "box"
    assert body(body(views.violin_plot(frame, "cat", "num"))).data[0].type == "violin"
    assert "got multiple values for keyword argument &#x27;plot_type&#x27;" in error_of(
        views.boxplot(frame, "cat", "num", plot_type="violin"))
    # numbers as categories become their text form; no complete row gives empty traces
    numbers = body(views.box_or_violin_plot(pd.DataFrame({"k": [1, 2, 2], "v": [1.0, 2.0, 3.0]}), "k", "v", "box"))
    assert [t.name for t in numbers.data[:2]] == ["2", "1"]
    empty = body(views.box_or_violin_plot(pd.DataFrame({"k": ["a", None], "v": [None, 1.0]}), "k", "v", "box"))
    assert [t.type for t in empty.data] == ["bar", "box"] and len(empty.data[0].x) == len(empty.data[1].y) == 0


def test_high_cardinality_reduction(views, monkeypatch):
    df = pd.DataFrame({"<b>n</b>": list("aaaabbbcc") + [None], "v": range(10)})
    seen = []

    def base_plot(frame, x, y, **kwargs):
        seen.append((list(frame["<b>n</b>"]), x, y, kwargs))
        return ipywidgets.HTML("plot")

    monkeypatch.setattr(views, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 2)
    hint, plot = views.cat300_downsample_cat10_plot(base_plot, df, "<b>n</b>", "v", frame_keeper=None).children
    assert hint.value == (
        '<div class="tabloom-notification tabloom-notification-warning">The column \'&lt;b&gt;n&lt;/b&gt;\' has many '
        "unique values. In order to provide a suitable analysis, we filtered the 2 most common values of "
        "'&lt;b&gt;n&lt;/b&gt;'</div>")
    assert plot.value == "plot" and seen == [(list("aaaabbb"), "<b>n</b>", "v", {"frame_keeper": None})]
    # with no more distinct values than the limit: the plot of the rows with a value, alone
    monkeypatch.setattr(views, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 3)
    (plot,) = views.cat300_downsample_cat10_plot(base_plot, df, "<b>n</b>", "v").children
    assert plot.value == "plot" and seen[-1][0] == list("aaaabbbcc")


# ---- class-share and stacked histograms ----------------------------------------------------


def test_numeric_to_cat2_class_shares(views, frame):
    fig, slider = body(views.numeric_to_cat2_ppplot(frame, "num", "two", extra=1)).children
    complete = frame[["num", "two"]].dropna()
    settings = bin_settings(complete["num"], c.DEFAULT_N_BINS)
    *shares, histogram, bar = fig.data
    assert [t.name for t in shares] == ["x", "y"]
    for trace, cls in zip(shares, ["x", "y"]):
        assert (trace.type, trace.histfunc, trace.orientation, trace.opacity, xbins(trace)) == (
            "histogram", "avg", "v", c.BAR_OPACITY, settings)
        assert values(trace.x) == values(complete["num"]) and list(trace.y) == list((complete["two"] == cls) * 100)
    np.testing.assert_array_equal(np.add(shares[0].y, shares[1].y), 100)  # each bin's classes fill 100 %
    assert (values(histogram.x), xbins(histogram), histogram.yaxis, histogram.name, histogram.hoverinfo,
            histogram.opacity, histogram.showlegend, histogram.marker.color) == (
        values(complete["num"]), settings, "y2", "num", "x", c.BAR_OPACITY, False, c.MARGINAL_DENSITY_COLOR)
    assert (bar.type, bar.y, list(bar.x), bar.orientation, bar.xaxis, bar.yaxis, bar.name, bar.showlegend,
            bar.hoverinfo, bar.marker.color) == ("bar", ("x", "y"), [5, 3], "h", "x3", "y3", "two", False, "none",
                                                 c.MARGINAL_DENSITY_COLOR)
    layout = fig.layout
    assert (layout.yaxis.title.text, domain(layout.yaxis), layout.yaxis.ticksuffix, layout.yaxis.hoverformat) == (
        "two (share in %)", (0, 0.73), "%", ".1f")
    assert (layout.xaxis.title.text, domain(layout.xaxis)) == ("num", (0, 0.7))
    assert (layout.yaxis2.title.text, layout.yaxis2.anchor, domain(layout.yaxis2)) == ("Count", "x2", (0.75, 1))
    assert (layout.xaxis3.title.text, domain(layout.xaxis3), layout.xaxis3.anchor) == ("Count", (0.73, 1), "y3")
    assert (layout.yaxis3.title.text, domain(layout.yaxis3), layout.yaxis3.anchor, layout.yaxis3.side,
            layout.yaxis3.type) == ("two", (0, 0.7), "x3", "right", "category")
    assert (layout.barmode, layout.bargap, layout.legend.orientation, layout.height, layout.margin.t) == (
        "stack", 0.1, "h", c.MULTIPLOT_FIGURE_HEIGHT, 30)
    assert layout.plot_bgcolor == c.PLOTLY_BACKGROUND["plot_bgcolor"] and "xaxis2" not in layout.to_plotly_json()
    assert slider_form(slider) == (ipywidgets.IntSlider, 10, 2, c.MAX_N_BINS, 1, "Bins", "horizontal", True, "d")

    bar_before = snapshot(bar)
    slider.value = 5
    assert [xbins(t) for t in fig.data[:-1]] == [bin_settings(complete["num"], 5)] * 3
    assert snapshot(bar) == bar_before


def test_stacked_histogram(views, frame):
    outlet = views.stacked_histogram(frame, "num", "cat", frame_keeper=None)
    (fig,) = outlet.children
    # texts with a missing value cannot be sorted: first appearance, the missing class empty and
    # named by the value the column holds (NaN in pandas 3's text columns, None in pandas 2's)
    missing = "nan" if pd.__version__[0] >= "3" else "None"
    assert [t.name for t in fig.data] == ["cat b", "cat a", "cat " + missing, "cat c"]
    assert [len(t.x) for t in fig.data] == [3, 4, 0, 2]
    assert np.isnan(fig.data[1].x).sum() == 1  # the bins ignore a missing value, the class keeps it
    settings = bin_settings(frame["num"].dropna(), c.DEFAULT_N_BINS)
    for trace in fig.data:
        assert (trace.type, trace.autobinx, xbins(trace), trace.opacity) == (
            "histogram", False, settings, c.BAR_OPACITY)
    layout = fig.layout
    assert (layout.barmode, layout.xaxis.title.text, layout.yaxis.title.text, layout.yaxis.fixedrange,
            layout.bargap, layout.plot_bgcolor) == ("stack", "num", "Count", True, 0.05,
                                                    c.PLOTLY_BACKGROUND["plot_bgcolor"])
    sortable = views.stacked_histogram(frame.dropna(), "num", "two").children[0]
    assert [t.name for t in sortable.data] == ["two x", "two y"]


def test_overlaid_histograms(views, frame):
    labelled = frame.dropna(subset=["two"]).rename(columns={"num": "<b>n</b>", "two": "<i>c</i>"})
    title, subtitle, fig = views.compare_numeric_split_by_cat2(labelled, "<b>n</b>", "<i>c</i>", extra=1).children
    assert title.value == ("Answers the question: How do the &lt;b&gt;n&lt;/b&gt; distributions compare if you "
                           "split them by the &lt;i&gt;c&lt;/i&gt; class?")
    assert subtitle.value == ("For example: for a given &lt;b&gt;n&lt;/b&gt; bin, which is the most frequent "
                              "&lt;i&gt;c&lt;/i&gt; class?")
    assert [t.name for t in fig.data] == ["<i>c</i> x", "<i>c</i> y"]
    assert [len(t.x) for t in fig.data] == [5, 4]
    for trace in fig.data:
        assert trace.opacity == c.BAR_OPACITY and "xbins" not in trace.to_plotly_json()
    assert (fig.layout.barmode, fig.layout.hovermode) == ("overlay", "closest")


@pytest.mark.parametrize("plot, pair", [("numeric_to_cat2_ppplot", ("v", "k")), ("cat2_to_numeric_ppplot", ("k", "v")),
                                        ("compare_numeric_split_by_cat2", ("v", "k"))])
def test_unsortable_classes_keep_their_first_order(views, plot, pair):
    df = pd.DataFrame({"k": pd.Series(["a", 1, "a", 1], dtype=object), "v": [1.0, 2.0, 3.0, 4.0]})
    widget = getattr(views, plot)(df, *pair)
    if plot == "compare_numeric_split_by_cat2":
        fig = widget.children[2]
    else:
        fig = [w for w in body(widget).children if isinstance(w, go.FigureWidget)][0]
    assert [t.name for t in fig.data[:2]] == (["k a", "k 1"] if plot.startswith("compare") else ["a", "1"])


# ---- back-to-back histograms ----------------------------------------------------------------


@pytest.mark.parametrize("same_y_axis", [False, True])
def test_back_to_back_histograms(views, frame, same_y_axis):
    slider, fig = body(views.cat2_to_numeric_ppplot(frame, "two", "num", same_y_axis=same_y_axis, extra=1)).children
    complete = frame[["two", "num"]].dropna()
    settings = bin_settings(complete["num"], c.DEFAULT_N_BINS)
    left, right, bar = fig.data
    for trace, cls in [(left, "x"), (right, "y")]:
        assert (trace.type, trace.name, xbins(trace, "ybins"), trace.autobiny, trace.orientation, trace.hoverinfo,
                trace.opacity) == ("histogram", cls, settings, False, "h", "none", c.BAR_OPACITY)
        assert values(trace.y) == values(complete["num"][complete["two"] == cls])
    assert (left.xaxis, right.xaxis) == (None, "x2")
    assert (bar.x, list(bar.y), bar.yaxis, bar.xaxis, bar.hoverinfo, bar.marker.color, bar.name, bar.opacity) == (
        ("x", "y"), [5, 3], "y2", "x3", "y", c.MARGINAL_DENSITY_COLOR, "", c.BAR_OPACITY)
    layout = fig.layout
    assert (layout.xaxis.title.text, domain(layout.xaxis), layout.xaxis.autorange) == (
        "x", (0, 0.5), "reversed" if same_y_axis else None)
    assert (layout.yaxis.title.text, domain(layout.yaxis)) == ("num", (0, 0.7))
    assert (layout.xaxis2.title.text, domain(layout.xaxis2)) == ("y", (0.5, 1))
    assert (layout.yaxis2.title.text, domain(layout.yaxis2), layout.yaxis2.anchor) == ("Count", (0.73, 1), "x3")
    assert (layout.xaxis3.title.text, layout.xaxis3.side, domain(layout.xaxis3), layout.xaxis3.anchor,
            layout.xaxis3.tickvals) == ("two", "top", (0, 1), "y2", ("", ""))
    assert (layout.bargap, layout.showlegend, layout.height, layout.plot_bgcolor) == (
        0.1, False, c.MULTIPLOT_FIGURE_HEIGHT, c.PLOTLY_BACKGROUND["plot_bgcolor"])
    assert slider_form(slider) == (ipywidgets.IntSlider, 10, 2, 100, 1, "Bins", "vertical", True, "d")

    bar_before = snapshot(bar)
    slider.value = 6
    assert xbins(left, "ybins") == xbins(right, "ybins") == bin_settings(complete["num"], 6)
    assert snapshot(bar) == bar_before


def test_back_to_back_class_counts(views):
    three = pd.DataFrame({"k": ["c", "a", "b", "a", None], "v": [1.0, 2.0, 3.0, np.nan, 5.0]})
    _, fig = body(views.cat2_to_numeric_ppplot(three, "k", "v")).children
    assert [t.name for t in fig.data[:2]] == ["a", "b"] and fig.data[2].x == ("a", "b", "c")
    one = pd.DataFrame({"<k>": ["a", "b", None], "v": [1.0, np.nan, 2.0]})
    notice = body(views.cat2_to_numeric_ppplot(one, "<k>", "v"))
    assert "This plot needs at least two classes of '&lt;k&gt;' with values." in notice.value


# ---- numeric to numeric heatmaps -------------------------------------------------------------

HEATMAPS = [("hexbin", "Count", False), ("numeric_to_numeric_ppplot", "Col. Freq.", True)]


def heatmap_parts(box):
    output = body(box)
    slider_with_plot, x_slider = output.children
    y_slider, fig = slider_with_plot.children
    return x_slider, y_slider, fig


def tiles_of(heatmap):
    return np.asarray(heatmap.z, dtype=float)


def expected_tiles(complete, nx, ny, frequencies):
    counts, x_edges, y_edges = np.histogram2d(complete["num"], complete["num2"], bins=[nx, ny])
    tiles = counts.T
    if frequencies:
        totals = tiles.sum(axis=0)
        tiles = np.round(np.divide(tiles, totals, out=np.zeros(tiles.shape), where=totals > 0), 2)
    return counts, x_edges, y_edges, tiles


@pytest.mark.parametrize("plot, label, frequencies", HEATMAPS)
def test_numeric_heatmaps(views, frame, plot, label, frequencies):
    x_slider, y_slider, fig = heatmap_parts(getattr(views, plot)(frame, "num", "num2", kind="hex"))
    complete = frame[["num", "num2"]].dropna()
    n = c.DEFAULT_N_BINS
    counts, x_edges, y_edges, tiles = expected_tiles(complete, n, n, frequencies)
    heat, top, right = fig.data
    np.testing.assert_allclose(heat.x, x_edges[:-1])
    np.testing.assert_allclose(heat.y, y_edges[:-1])
    np.testing.assert_allclose(tiles_of(heat), np.where(tiles == 0, np.nan, tiles))  # zero tiles drawn empty
    # the figure's messages are valid JSON: a missing tile travels as null
    json.dumps(_py_to_js(fig._widget_data, None), allow_nan=False, default=lambda buffer: None)
    zero = tuple(np.argwhere(tiles == 0)[0])
    assert heat.hovertext[zero[0]][zero[1]].endswith(label + (": 0.0" if frequencies else ": 0"))
    full = tuple(np.argwhere(tiles > 0)[0])
    assert heat.hovertext[full[0]][full[1]].endswith(f"{label}: {tiles[full]:g}" if not frequencies
                                                     else f"{label}: {tiles[full]}")
    assert (heat.xgap, heat.ygap, heat.hoverinfo, heat.colorscale, heat.showscale) == (
        c.HEATMAP_TILE_PADDING, c.HEATMAP_TILE_PADDING, "text", REDS, False)
    assert (values(top.x), list(top.y), top.orientation, top.xaxis, top.yaxis, top.name) == (
        values(heat.x), list(counts.sum(axis=1)), "v", "x2", "y2", "num")
    assert (list(right.x), values(right.y), right.orientation, right.xaxis, right.yaxis, right.name) == (
        list(counts.sum(axis=0)), values(heat.y), "h", "x3", "y3", "num2")
    assert sum(top.y) == sum(right.x) == len(complete) == 8
    helper_layout = utils.create_numeric_heatmap_layout_with_marginal_densities("num", "num2").to_plotly_json()
    assert {k: v for k, v in fig.layout.to_plotly_json().items() if k != "template"} == helper_layout
    for slider, orientation in [(x_slider, "horizontal"), (y_slider, "vertical")]:
        assert (type(slider), slider.value, slider.min, slider.max, slider.orientation) == (
            ipywidgets.IntSlider, n, c.MIN_N_BINS, c.MAX_N_BINS, orientation)

    # a move of x re-bins x, keeps y's bin count and leaves the right bars alone; and back
    right_before = snapshot(right)
    x_slider.value = 3
    counts, x_edges, y_edges, tiles = expected_tiles(complete, 3, n, frequencies)
    np.testing.assert_allclose(heat.x, x_edges[:-1])
    assert len(heat.y) == n and np.asarray(heat.z).shape == (n, 3) and len(heat.hovertext[0]) == 3
    np.testing.assert_allclose(tiles_of(heat), np.where(tiles == 0, np.nan, tiles))
    assert list(top.y) == list(counts.sum(axis=1)) and snapshot(right) == right_before
    top_before = snapshot(top)
    y_slider.value = 4
    counts, x_edges, y_edges, tiles = expected_tiles(complete, 3, 4, frequencies)
    np.testing.assert_allclose(heat.y, y_edges[:-1])
    np.testing.assert_allclose(tiles_of(heat), np.where(tiles == 0, np.nan, tiles))
    assert (list(right.x), values(right.y)) == (list(counts.sum(axis=0)), values(y_edges[:-1]))
    assert snapshot(top) == top_before


@pytest.mark.parametrize("plot, label, frequencies", HEATMAPS)
def test_numeric_heatmap_calls(views, frame, monkeypatch, plot, label, frequencies):
    """The helpers are looked up at each call; one slider move is one batch update."""
    calls, batched = [], []
    compute = utils.compute_numeric_to_numeric_heatmap_data

    def spy_compute(*args, **kwargs):
        calls.append((args[1:], kwargs))
        assert len(args[0]) == 8  # the complete rows only
        return compute(*args, **kwargs)

    def spy_update(trace, **kwargs):
        batched.append(trace.figure._in_batch_mode)
        utils._update_heatmap_figure_data(trace, **kwargs)

    monkeypatch.setattr(views, "compute_numeric_to_numeric_heatmap_data", spy_compute)
    monkeypatch.setattr(views, "_update_heatmap_figure_data", spy_update)
    monkeypatch.setattr(views, "DEFAULT_N_BINS", 5)
    x_slider, y_slider, fig = heatmap_parts(getattr(views, plot)(frame, "num", "num2"))
    assert len(fig.data[0].x) == 5 and x_slider.value == y_slider.value == 5
    x_slider.value = 7
    y_slider.value = 2
    keywords = {"frequencies": False} if not frequencies else {}
    assert calls == [(("num", "num2", [5, 5]), keywords), (("num", "num2", [7, 5]), keywords),
                     (("num", "num2", [7, 2]), keywords)]
    assert batched == [True, True]


def test_count_heatmap_data_are_integers(frame):
    *_, matrix = utils.compute_numeric_to_numeric_heatmap_data(frame, "num", "num2", [3, 2], frequencies=False)
    assert matrix.dtype.kind == "i" and matrix.shape == (2, 3)


# ---- scatter ---------------------------------------------------------------------------------

NOTICE = ("Plotting scatter plots with more than 10,000 rows is not recommended because it takes a long time, it "
          "might freeze your browser and the plot is hardly interpretable due to overplotting. Therefore, we "
          "randomly sampled 10,000 rows.")


@pytest.mark.parametrize("rows, sampled", [(10_000, False), (10_001, True)])
def test_scatter(views, rows, sampled):
    df = pd.DataFrame({"a": np.arange(rows, dtype=float), "b": np.arange(rows) % 7, "other": 1})
    outlet = views.scatter(df, "a", "b", frame_keeper=None)
    (sampler,) = outlet.children
    assert isinstance(sampler, base.RowsSampler)
    if sampled:
        notice, fig = sampler.children
        assert NOTICE in notice.value
    else:
        (fig,) = sampler.children
    (trace,) = fig.data
    assert (trace.type, trace.mode, len(trace.x), len(trace.y)) == ("scatter", "markers", 10_000, 10_000)
    assert (sorted(trace.x) == list(range(rows))) is not sampled
    layout = fig.layout
    assert (layout.hovermode, layout.xaxis.title.text, layout.yaxis.title.text, layout.autosize, layout.width,
            layout.height) == ("closest", "a", "b", False, 500, 300)
    assert (layout.margin.l, layout.margin.r, layout.margin.b, layout.margin.t) == (50, 20, 40, 20)
    assert layout.plot_bgcolor == c.PLOTLY_BACKGROUND["plot_bgcolor"]


# ---- shared behaviour --------------------------------------------------------------------------

PLOTS = [
    ("numeric_to_cat10_ppplot", ("num", "cat")),
    ("box_or_violin_plot", ("cat", "num")),
    ("numeric_to_cat2_ppplot", ("num", "two")),
    ("stacked_histogram", ("num", "cat")),
    ("compare_numeric_split_by_cat2", ("num", "two")),
    ("cat2_to_numeric_ppplot", ("two", "num")),
    ("hexbin", ("num", "num2")),
    ("numeric_to_numeric_ppplot", ("num", "num2")),
    ("scatter", ("num", "num2")),
]


def figures_in(widget):
    if isinstance(widget, go.FigureWidget):
        return [widget]
    return [f for child in getattr(widget, "children", ()) for f in figures_in(child)]


@pytest.mark.parametrize("plot, pair", PLOTS)
def test_background_keys_are_never_set_twice(views, frame, monkeypatch, plot, pair):
    (fig,) = figures_in(getattr(views, plot)(frame, *pair))
    own = {k for k in fig.layout.to_plotly_json() if k not in c.PLOTLY_BACKGROUND and k != "template"}
    assert not own & set(c.PLOTLY_BACKGROUND)
    if plot not in ("hexbin", "numeric_to_numeric_ppplot"):  # their layout is the helper's
        monkeypatch.setattr(views, "PLOTLY_BACKGROUND", {**c.PLOTLY_BACKGROUND, "font": {"size": 17}})
        (fig,) = figures_in(getattr(views, plot)(frame, *pair))
        assert fig.layout.font.size == 17
        monkeypatch.setattr(views, "PLOTLY_BACKGROUND", {sorted(own)[0]: None})
        shown = [w.value for w in iter_widgets(getattr(views, plot)(frame, *pair)) if isinstance(w, ipywidgets.HTML)]
        assert any("TypeError" in v and "multiple values for keyword argument" in v for v in shown)


@pytest.mark.parametrize("plot, pair", PLOTS)
def test_missing_column_is_an_error_notice(views, frame, plot, pair):
    assert "KeyError" in error_of(getattr(views, plot)(frame, pair[0], "nope"))


@pytest.mark.parametrize("plot, pair", [p for p in PLOTS if p[0] in {"numeric_to_cat10_ppplot", "numeric_to_cat2_ppplot",
                                                                     "cat2_to_numeric_ppplot", "hexbin",
                                                                     "numeric_to_numeric_ppplot"}])
def test_closed_plot_frees_its_sliders_and_columns(views, frame, collect, plot, pair):
    widget = getattr(views, plot)(frame, *pair)
    sliders = [w for w in iter_widgets(widget) if isinstance(w, ipywidgets.IntSlider)]
    kept = [v for s in sliders for v in slider_state(s).values() if isinstance(v, (pd.DataFrame, pd.Series))]
    assert kept and all(len(v) < len(frame) for v in kept)  # a copy of the complete rows
    for s in sliders:
        s.value = 3
    refs = [weakref.ref(o) for o in sliders + kept]
    close_widget_tree(widget)
    del widget, sliders, kept, s
    collect()
    assert [r() for r in refs] == [None] * len(refs)


def iter_widgets(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from iter_widgets(child)
