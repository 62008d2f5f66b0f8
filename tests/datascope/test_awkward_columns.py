"""Every view that draws a column, on a small frame of durations, dates with a time zone and
nullable numbers and truth values: each page of each view (its tabs opened one by one) shows a
figure that can be written out, or words; never a raw error or a stack trace."""
import warnings

import ipywidgets
import numpy as np
import pandas as pd
import plotly.io as pio
import pytest
from plotly.basedatatypes import BaseFigure

import tabloom as tbm


@pytest.fixture
def frame():
    n = 40
    rng = np.random.default_rng(0)
    return pd.DataFrame({
        "wait": pd.to_timedelta(rng.integers(1, 15, n) * 25000, unit="s"),  # 14 durations: many categories
        "y": rng.normal(size=n),
        "when": pd.date_range("2024-01-01", periods=n, freq="h", tz="Europe/Oslo"),
        "count": pd.array(list(range(n - 2)) + [None, None], dtype="Int64"),
        "flag": pd.array([True, False, None, True] * (n // 4), dtype="boolean"),
        "group": ["a", "b", "c", "d"] * (n // 4),
    })


def opened(widget, depth=3):
    """The widget and every widget below it, the pages of its tab strips and accordions opened
    first, down to `depth` strips (a page may hold views that hold further strips)."""
    yield widget
    if isinstance(widget, (ipywidgets.Tab, ipywidgets.Accordion)):
        if depth == 0:
            return
        depth -= 1
        for index in range(len(widget.children)):
            widget.selected_index = index
    for child in getattr(widget, "children", ()):
        yield from opened(child, depth)


def faults(widget):
    found = []
    for w in opened(widget):
        if isinstance(w, BaseFigure):
            try:
                pio.to_json(w)
            except (TypeError, ValueError) as error:
                found.append(f"figure cannot be written: {error}")
        texts = [getattr(w, "value", None)] + [o.get("text", "") for o in getattr(w, "outputs", ())]
        found += [t for t in texts if isinstance(t, str) and ("Traceback" in t or "Error:" in t)]
        if "tabloom-exploration-error" in getattr(w, "_dom_classes", ()):
            found.append(f"error view: {w}")
    return found


AWKWARD = ["wait", "when", "count", "flag"]
CALLS = (
    [("columns", (column,)) for column in AWKWARD]
    + [(view, pair) for view in ("plot", "bivariate_plot") for column in AWKWARD for other in ("y", "group")
       for pair in ((column, other), (other, column))]
    + [("over_time", ("when",)), ("over_time", ("wait",)), ("patterns", ()), ("correlations", ()), ("glimpse", ()),
       ("predictors", ("y",)), ("predictors", ("wait",))]
)


@pytest.mark.parametrize("view, columns", CALLS)
def test_views_of_awkward_columns_draw_or_say_why(sync, frame, view, columns):
    if view == "columns":
        shown = tbm.columns(frame[list(columns)])
    else:
        shown = getattr(tbm, view)(frame, *columns)
    widgets = shown if isinstance(shown, tuple) else (shown,)
    for widget in widgets:
        assert faults(widget) == []


@pytest.fixture
def huge():
    """Columns of numbers whose squares and sums overflow (one with an infinity too) beside an
    ordinary column, a category and dates."""
    n = 30
    rng = np.random.default_rng(1)
    outliers = rng.normal(size=n)
    outliers[[3, 11]] = 1e300
    outliers[7] = -1e300
    spikes = outliers.copy()
    spikes[20] = np.inf
    return pd.DataFrame({
        "outliers": outliers,
        "spikes": spikes,
        "y": rng.normal(size=n),
        "group": ["a", "b", "c"] * (n // 3),
        "when": pd.date_range("2024-01-01", periods=n, freq="D"),
    })


HUGE_CALLS = (
    [("columns", ("outliers",)), ("columns", ("spikes",))]
    + [(view, pair) for view in ("plot", "bivariate_plot") for other in ("y", "group", "when")
       for pair in (("outliers", other), (other, "outliers"))]
    + [("over_time", ("when",)), ("patterns", ()), ("correlations", ()), ("glimpse", ()),
       ("predictors", ("outliers",)), ("predictors", ("y",))]
)


@pytest.mark.parametrize("view, columns", HUGE_CALLS)
def test_views_of_huge_numbers_warn_of_nothing(sync, huge, view, columns):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if view == "columns":
            shown = tbm.columns(huge[list(columns)])
        else:
            shown = getattr(tbm, view)(huge, *columns)
        widgets = shown if isinstance(shown, tuple) else (shown,)
        found = [fault for widget in widgets for fault in faults(widget)]
    assert found == []
    assert [f"{w.category.__name__}: {w.message} ({w.filename}:{w.lineno})" for w in caught] == []


@pytest.fixture
def extreme():
    """Columns whose range (max - min) is past the largest float: values near +-1.7e308 among
    ordinary ones, one of only the two extremes, and one whose single finite value stands among
    infinities; beside an ordinary column, a category and dates."""
    n = 30
    rng = np.random.default_rng(2)
    widest = rng.normal(size=n)
    widest[[4, 9]] = [-1.7e308, 1.7e308]
    lone = np.full(n, np.inf)
    lone[1::2] = -np.inf
    lone[5] = 2.5
    return pd.DataFrame({
        "widest": widest,
        "ends": [1e308, -1e308] * (n // 2),
        "lone": lone,
        "y": rng.normal(size=n),
        "group": ["a", "b", "c"] * (n // 3),
        "when": pd.date_range("2024-01-01", periods=n, freq="D"),
    })


EXTREME = ["widest", "ends", "lone"]
EXTREME_CALLS = (
    [(view, (column,)) for view in ("columns", "plot") for column in EXTREME]
    + [(view, pair) for view in ("plot", "bivariate_plot") for column in EXTREME for other in ("y", "group", "when")
       for pair in ((column, other), (other, column))]
    + [("bivariate_plot", ("widest", "ends")), ("over_time", ("when",)), ("patterns", ()), ("correlations", ()),
       ("glimpse", ()), ("predictors", ("widest",)), ("predictors", ("lone",)), ("predictors", ("y",))]
)


@pytest.mark.parametrize("view, columns", EXTREME_CALLS)
def test_views_of_ranges_past_the_largest_float_draw_or_say_why(sync, extreme, view, columns):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if view == "columns":
            shown = tbm.columns(extreme[list(columns)])
        else:
            shown = getattr(tbm, view)(extreme, *columns)
        widgets = shown if isinstance(shown, tuple) else (shown,)
        found = [fault for widget in widgets for fault in faults(widget)]
    assert found == []
    assert [f"{w.category.__name__}: {w.message} ({w.filename}:{w.lineno})" for w in caught] == []
