import ipywidgets
import numpy as np
import pandas as pd
import plotly.graph_objects as go
import pytest

from tabloom.datascope import constants as c
from tabloom.datascope import plots, time_chart, utils


@pytest.fixture
def frame():
    return pd.DataFrame(
        {
            "num": [0.0, 1.0, 2.5, 4.0, 10.0, np.nan, 3.0, 7.0],
            "num2": [5.0, 4.0, np.nan, 1.0, 1.0, 2.0, 3.0, 8.0],
            "cat": ["b", "a", "b", None, "c", "a", "a", "b"],
        }
    )


def test_numeric_to_cat_heatmap_data(frame):
    bins, counts, categories, cat_counts, matrix = utils.compute_numeric_to_cat_heatmap_data(frame, "num", "cat", 4)
    complete = frame.dropna(subset=["num", "cat"])
    expected_counts, expected_edges = np.histogram(complete["num"], bins=4)
    np.testing.assert_allclose(bins, expected_edges)
    assert list(counts) == list(expected_counts)
    assert categories == ["b", "a", "c"]
    assert list(cat_counts) == [3, 2, 1]
    assert matrix.shape == (3, 4)
    np.testing.assert_allclose(matrix.sum(axis=0)[counts > 0], 1.0)
    assert (matrix[:, counts == 0] == 0).all()
    np.testing.assert_allclose(utils.get_lower_bounds_of_bins(bins), expected_edges[:-1])


@pytest.mark.parametrize("frequencies", [True, False])
def test_numeric_to_numeric_heatmap_data(frame, frequencies):
    xb, xc, yb, yc, matrix = utils.compute_numeric_to_numeric_heatmap_data(frame, "num", "num2", [3, 2], frequencies=frequencies)
    complete = frame.dropna(subset=["num", "num2"])
    counts, x_edges, y_edges = np.histogram2d(complete["num"], complete["num2"], bins=[3, 2])
    np.testing.assert_allclose(xb, x_edges)
    np.testing.assert_allclose(yb, y_edges)
    assert list(xc) == list(counts.sum(axis=1)) and list(yc) == list(counts.sum(axis=0))
    expected = counts.T
    if frequencies:
        totals = expected.sum(axis=0)
        expected = np.divide(expected, totals, out=np.zeros_like(expected), where=totals > 0)
    np.testing.assert_allclose(matrix, expected)
    with pytest.raises(ValueError):
        utils.compute_numeric_to_numeric_heatmap_data(frame, "num", "num2", [3])


def test_constant_column_gets_bins_around_its_value():
    df = pd.DataFrame({"x": [2.0, 2.0], "y": ["a", "b"]})
    bins, counts, *_ = utils.compute_numeric_to_cat_heatmap_data(df, "x", "y", 2)
    np.testing.assert_allclose(bins, [1.5, 2.0, 2.5])
    assert list(counts) == [0, 2]
    assert utils._get_bin_settings(df["x"], 2) == {"start": 1.5, "end": 2.5, "size": 0.5}


def test_hover_texts_zeros_and_traces():
    z = np.array([[0.0, 0.5], [1.0, 0.0]])
    texts = utils.heatmap_hovertext(np.array([0.0, 1.0, 2.0]), ["<a>", "b"], z, "x<", "y", "Col. Freq.")
    assert texts[0][1] == "x&lt;: [1, 2)<br>y: &lt;a&gt;<br>Col. Freq.: 0.5"
    assert len(texts) == 2 and len(texts[1]) == 2
    nan = utils.set_zero_to_nan(z)
    assert np.isnan(nan[0, 0]) and nan[0, 1] == 0.5 and z[0, 0] == 0
    bar = utils.create_marginal_density_bar_chart([1, 2], [3, 4], "h", "col", "x3", "y3")
    assert (bar.orientation, bar.xaxis, bar.yaxis, bar.name, bar.opacity) == ("h", "x3", "y3", "col", c.BAR_OPACITY)
    layout = utils.create_numeric_heatmap_layout_with_marginal_densities("a", "b")
    assert layout.xaxis.title.text == "a" and layout.yaxis2.anchor == "x2" and layout.xaxis3.anchor == "y3"
    assert layout.plot_bgcolor == c.PLOTLY_BACKGROUND["plot_bgcolor"]
    heat = go.Heatmap(z=[[1]])
    utils._update_heatmap_figure_data(heat, x=[1], y=[2], z=[[3]], hovertext=[["t"]])
    assert (list(heat.x), list(heat.y), [list(r) for r in heat.z], [list(r) for r in heat.hovertext]) == ([1], [2], [[3]], [["t"]])
    utils._update_count_figure_data(bar, [5], [6])
    assert (bar.x, bar.y) == ((5,), (6,))


def test_slider_counts_and_links(monkeypatch):
    slider = utils.create_bin_slider(n_bins=10, n_min_bins=2, n_max_bins=c.MAX_N_BINS, orientation="vertical")
    assert isinstance(slider, ipywidgets.IntSlider)
    assert (slider.value, slider.min, slider.max, slider.step, slider.description, slider.orientation) == (
        10, 2, c.MAX_N_BINS, 1, "Bins", "vertical")
    assert list(utils.value_counts(pd.Series(["a", "b", "b", None])).items()) == [("b", 2), ("a", 1)]
    assert utils.link("", "<score>") == "&lt;score&gt;"
    assert utils.link("https://docs.example/score?a=1&b=2", "the <score>") == (
        '<a href="https://docs.example/score?a=1&amp;b=2" target="_blank" rel="noopener noreferrer">the &lt;score&gt;</a>')
    notice = utils._user_info_when_one_column_is_id("<id>")
    assert "&lt;id&gt;" in notice.value and "<id>" not in notice.value
    assert c.AUGURIX_REPO_LINK == ""
    assert c.CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT >= 3


@pytest.mark.parametrize("plot", [plots.stacked_bar_chart_sorted_by_x, plots.cat10_to_cat10_ppplot,
                                  plots.cat10_to_cat2_ppplot, plots.cat2_to_cat10_ppplot, plots.mosaic_plot])
def test_category_plots(plot, frame):
    df = frame.assign(two=["x", "y", "x", "x", None, "y", "x", "y"])
    fig = plot(df, "cat", "two", frame_keeper=None, parent_tabs=None)
    assert isinstance(fig, go.FigureWidget)
    assert [t.name for t in fig.data] == ["x", "y"]
    by_class = np.array([t.y for t in fig.data])
    complete = df.dropna(subset=["cat", "two"])
    table = pd.crosstab(complete["cat"], complete["two"])  # classes sorted
    if plot is plots.stacked_bar_chart_sorted_by_x:
        assert list(fig.data[0].x) == list(table.index) == ["a", "b"]
        np.testing.assert_allclose(by_class, table.T.values)
    else:
        np.testing.assert_allclose(by_class.sum(axis=0), 100.0)
        np.testing.assert_allclose(by_class, (table.T / table.sum(axis=1)).values * 100)
    assert fig.layout.plot_bgcolor == c.PLOTLY_BACKGROUND["plot_bgcolor"]


def test_unsortable_classes_keep_their_first_order():
    df = pd.DataFrame({"x": [1, "a", 1, "a"], "y": ["p", "q", "q", "q"]})
    fig = plots.stacked_bar_chart_sorted_by_x(df, "x", "y")
    assert list(fig.data[0].x) == ["1", "a"]


def test_time_charts():
    df = pd.DataFrame({"t": pd.date_range("2020-01-01", periods=6, freq="D"), "v": [3, 1, 2, None, 5, 4],
                       "c": list("aabbab")})
    single = time_chart.UnivariateTimeChart(df, "t", frame_keeper=None)
    (fig,) = single.children
    assert isinstance(fig, go.FigureWidget) and fig.data[0].type == "histogram"
    line = time_chart.BivariateTimeChart(df.iloc[::-1], "t", "v").figure
    assert list(line.data[0].y) == [3, 1, 2, 5, 4]
    classes = time_chart.BivariateTimeChart(df, "t", "c").figure
    assert [t.name for t in classes.data] == ["a", "b"]
    broken = time_chart.BivariateTimeChart(df, "t", "missing")
    assert "KeyError" in broken.children[0].value


def test_several_rows_at_one_time_give_one_point_per_time_with_their_spread():
    times = pd.to_datetime(["2024-02-01", "2024-01-01", "2024-01-01", "2024-02-01", "2024-01-01"])
    df = pd.DataFrame({"month": times, "sales": [10.0, 1.0, 5.0, 20.0, 3.0], "product": list("abcde")})
    low, high, mean = time_chart.BivariateTimeChart(df, "month", "sales").figure.data
    assert list(mean.x) == list(low.x) == list(high.x) == list(pd.to_datetime(["2024-01-01", "2024-02-01"]))
    assert list(mean.y) == [3.0, 15.0] and list(mean.customdata) == [3, 2]
    assert (list(low.y), list(high.y), high.fill) == ([1.0, 10.0], [5.0, 20.0], "tonexty")
    assert mean.mode == "lines+markers" and not low.showlegend


def plotly_counts(values, bins):
    """Counts per bin as plotly makes them from a bins setting: bins of `size` from `start`
    until they reach `end`; a value v falls into bin floor((v - start) / size)."""
    n = int(np.ceil((bins["end"] - bins["start"]) / bins["size"] - 1e-9))
    counts = [0] * n
    for v in values:
        b = int(np.floor((v - bins["start"]) / bins["size"] + 1e-9))
        if 0 <= b < n:
            counts[b] += 1
    return counts


@pytest.mark.parametrize("values, n_bins", [
    ([0] * 549 + [1] * 342, 20),           # Survived: each value in a bin of its own
    ([1, 2, 2, 3, 3, 3], 20),              # a few whole numbers
    ([0.0, 0.25, 1.0, 1.0], 4),            # the largest value on the last edge
    (list(range(0, 81)), 20),              # whole numbers on the inner edges
    ([-5.5, 0.1, 3.3, 12.75], 7),
])
def test_every_value_is_counted_by_the_plotly_bins(values, n_bins):
    bins = utils._get_bin_settings(pd.Series(values, dtype="float64"), n_bins)
    counts = plotly_counts(values, bins)
    assert sum(counts) == len(values)
    if values[:2] == [0, 0]:
        assert counts == [549, 342] and bins == {"start": -0.5, "end": 1.5, "size": 1.0}
