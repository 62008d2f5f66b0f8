"""The time charts: a long line reaches the page as the points that draw it, never all rows, with
markers only where they can be seen."""
import numpy as np
import pandas as pd
import pytest

import tabloom._environment as environment
import tabloom.helper as helper
from tabloom.datascope.time_chart import BivariateTimeChart

SPANS = 1000  # the spans of the time axis (about the pixels of a wide chart's plot area)


@pytest.fixture(autouse=True)
def sync(monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)


@pytest.fixture
def chart():
    made = []

    def make(df, x, y):
        view = BivariateTimeChart(df, x, y)
        made.append(view)
        return view.figure

    yield make
    for view in made:
        helper.close_widget_tree(view)


def times_of(values):
    """The times as wall times in their zone, as plotly draws them (what a figure holds may be
    text, stamps or datetimes)."""
    times = pd.DatetimeIndex(pd.to_datetime(values if isinstance(values, pd.Series) else np.asarray(values)))
    return times.tz_localize(None) if times.tz is not None else times


def spans_of(times, first, last):
    width = (last - first).value
    return np.minimum(((times - first).asi8 / width * SPANS).astype(int), SPANS - 1)


def assert_draws_the_same_line(trace, times, values, per_span=2):
    """Each span of the time axis keeps its extremes; the line keeps its first and last point."""
    kept_times, kept_values = times_of(trace.x), np.asarray(trace.y, dtype=float)
    assert len(kept_times) <= per_span * SPANS + 2 and 2 * SPANS < len(times)
    assert kept_times.is_monotonic_increasing
    assert (kept_times[0], kept_times[-1]) == (times[0], times[-1])
    full = pd.DataFrame({"span": spans_of(times, times[0], times[-1]), "v": values})
    kept = pd.DataFrame({"span": spans_of(kept_times, times[0], times[-1]), "v": kept_values})
    assert set(kept["span"]) == set(full["span"])
    for what in ["min", "max"]:
        assert kept.groupby("span")["v"].agg(what).equals(full.groupby("span")["v"].agg(what).astype(float)), what
    # every point sent is a point of the data
    lookup = pd.Series(values, index=times)
    assert np.array_equal(lookup.loc[kept_times].to_numpy(dtype=float), kept_values)


def random_walk(n, seed=0):
    return np.cumsum(np.random.default_rng(seed).normal(size=n))


@pytest.mark.parametrize("times, values", [
    (pd.date_range("2020-01-01", periods=50_000, freq="min"), random_walk(50_000)),
    # a time zone, uneven gaps, outliers
    (pd.DatetimeIndex(np.sort(np.random.default_rng(1).integers(0, 10**15, 20_000)).astype("datetime64[us]"))
     .tz_localize("UTC").tz_convert("Europe/Oslo").unique(),
     None),
    # nullable integers
    (pd.date_range("2021-03-01", periods=30_000, freq="s"), pd.array(np.arange(30_000) % 977, dtype="Int64")),
], ids=["minutes", "time-zone", "nullable-integers"])
def test_a_long_line_sends_the_points_that_draw_it(chart, times, values):
    if values is None:
        values = random_walk(len(times), seed=2)
        values[[17, 5000, 12_345]] = [1e15, -1e15, 3e14]
    df = pd.DataFrame({"t": times, "v": values}).sample(frac=1.0, random_state=0)  # rows out of time order
    line = chart(df, "t", "v").data[0]
    ordered = df.sort_values("t")
    assert_draws_the_same_line(line, times_of(ordered["t"]), ordered["v"].to_numpy(dtype=float))


def test_a_short_line_sends_every_row(chart):
    df = pd.DataFrame({"t": pd.date_range("2020-01-01", periods=2 * SPANS, freq="D"), "v": random_walk(2 * SPANS)})
    line = chart(df, "t", "v").data[0]
    assert len(line.x) == len(df) and np.array_equal(np.asarray(line.y, dtype=float), df["v"].to_numpy())


def noisy_line_with_a_spike_and_a_sparse_end(n=50_000):
    """Minutes of noise with one spike, then ten points a day apart."""
    dense = pd.date_range("2020-01-01", periods=n, freq="min")
    sparse = pd.date_range(dense[-1] + pd.Timedelta(days=1), periods=10, freq="D")
    values = np.random.default_rng(6).normal(50, 10, n + 10)
    values[n // 2] = 500.0
    return pd.DataFrame({"t": dense.append(sparse), "v": values})


@pytest.mark.parametrize("df, markers", [
    # a few points far apart: each marker stands alone
    (pd.DataFrame({"t": pd.date_range("2020-01-01", periods=10, freq="D"), "v": np.arange(10.0) % 3}), "all"),
    # points a few pixels apart: their markers are beads on the line
    (pd.DataFrame({"t": pd.date_range("2020-01-01", periods=300, freq="D"), "v": random_walk(300)}), "all"),
    # a dense straight line: every marker lies in the line's ink
    (pd.DataFrame({"t": pd.date_range("2020-01-01", periods=50_000, freq="min"), "v": np.arange(50_000.0)}), "none"),
    (noisy_line_with_a_spike_and_a_sparse_end(), "some"),
], ids=["few-points", "points-apart", "dense-straight-line", "noise-spike-sparse-end"])
def test_markers_are_drawn_only_where_they_can_be_seen(chart, df, markers):
    traces = chart(df, "t", "v").data
    line = traces[0]
    if markers == "all":
        assert len(traces) == 1 and line.mode == "lines+markers" and len(line.x) == len(df)
        return
    if markers == "none":
        assert len(traces) == 1 and line.mode == "lines"
        return
    line, dots = traces
    assert (line.mode, dots.mode) == ("lines", "markers")
    # the dots are points of the line, in its colour, without a legend entry or a hover label
    assert dots.marker.color == line.line.color and dots.marker.size == 4
    assert dots.showlegend is False and dots.hoverinfo == "skip" and dots.legendgroup == line.legendgroup
    sent = pd.Series(np.asarray(line.y, dtype=float), index=times_of(line.x))
    dot_times = times_of(dots.x)
    assert np.array_equal(sent.loc[dot_times].to_numpy(), np.asarray(dots.y, dtype=float))
    # the spike's tip and the points that stand alone at the end have a dot; the noise has few
    assert times_of(df["t"].iloc[[(len(df) - 10) // 2]])[0] in dot_times
    assert set(times_of(df["t"].iloc[-9:])) <= set(dot_times)
    assert len(dot_times) < len(sent) / 4


def test_many_rows_per_time_keep_their_band_and_mean(chart):
    times = pd.date_range("2020-01-01", periods=20_000, freq="h")
    rng = np.random.default_rng(3)
    df = pd.DataFrame({"t": np.repeat(times, 3), "v": rng.normal(size=60_000)})
    low, high, mean, *dots = chart(df, "t", "v").data
    stats = df.groupby("t")["v"].agg(["min", "max", "mean", "count"])
    assert list(low.x) == list(high.x) == list(mean.x)
    assert all(trace.mode == "markers" and trace.legendgroup == mean.legendgroup for trace in dots)
    kept = times_of(mean.x)
    assert len(kept) <= 6 * SPANS + 2
    # the band and the line at the kept times are those of all rows at those times
    assert np.array_equal(np.asarray(low.y, dtype=float), stats["min"].loc[kept].to_numpy())
    assert np.array_equal(np.asarray(high.y, dtype=float), stats["max"].loc[kept].to_numpy())
    assert np.array_equal(np.asarray(mean.customdata), stats["count"].loc[kept].to_numpy())
    for trace, what in [(low, "min"), (high, "max"), (mean, "mean")]:
        assert_draws_the_same_line(trace, stats.index, stats[what].to_numpy(), per_span=6)


def wall_ms(values):
    return times_of(values).as_unit("us").asi8 / 1000


def test_the_rows_of_values_over_time_reach_the_page_as_counted_bins(chart):
    rng = np.random.default_rng(4)
    n = 50_000
    df = pd.DataFrame({
        "t": pd.date_range("2021-03-20", periods=n, freq="min", tz="Europe/Oslo"),  # a clock change inside
        "kind": pd.Categorical(rng.choice(["red", "green", "blue", "black", None], n, p=[0.4, 0.3, 0.2, 0.05, 0.05])),
    }).sample(frac=1.0, random_state=0)
    traces = chart(df, "t", "kind").data
    assert [trace.name for trace in traces] == ["red", "green", "blue", "black"]
    bins = {(trace.xbins.start, trace.xbins.end, trace.xbins.size) for trace in traces}
    assert len(bins) == 1  # one set of bins for the stack
    start, end, size = bins.pop()
    start_ms, end_ms = wall_ms([start])[0], wall_ms([end])[0]
    n_bins = round((end_ms - start_ms) / size)
    assert size in [h * 3_600_000 for h in (1, 2, 3, 6, 12)] + [d * 86_400_000 for d in (1, 2, 3, 7, 14)]
    for trace in traces:
        assert trace.histfunc == "sum" and len(trace.x) <= 2 * n_bins
        rows = df[df["kind"] == trace.name]
        row_ms = wall_ms(rows["t"])
        assert start_ms <= row_ms.min() and row_ms.max() < end_ms
        full = pd.DataFrame({"bin": np.floor((row_ms - start_ms) / size), "ms": row_ms})
        sent = pd.DataFrame({"bin": np.floor((wall_ms(trace.x) - start_ms) / size), "ms": wall_ms(trace.x),
                             "count": np.asarray(trace.y)})
        # the counts of the rows in each bin, at the earliest and the latest row of each bin
        assert sent.groupby("bin")["count"].sum().equals(full.groupby("bin").size())
        assert sent.groupby("bin")["ms"].agg(["min", "max"]).equals(full.groupby("bin")["ms"].agg(["min", "max"]))
        assert len(sent) == len(sent.drop_duplicates(["bin", "ms"]))


@pytest.mark.parametrize("times", [
    pd.date_range("2020-01-01", periods=4 * SPANS, freq="h"),  # few rows
    pd.date_range("2000-01-01", periods=9_000, freq="D"),  # bins of months or years: laid on the calendar
], ids=["few-rows", "years"])
def test_values_over_time_send_every_row_where_the_page_bins_them(chart, times):
    df = pd.DataFrame({"t": times, "kind": np.random.default_rng(5).choice(["a", "b", "c"], len(times))})
    traces = chart(df, "t", "kind").data
    assert sum(len(trace.x) for trace in traces) == len(df)
    assert all(trace.histfunc is None and trace.y is None for trace in traces)
