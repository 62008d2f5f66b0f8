"""The plot creator on frames with missing values of every kind (pandas' NA in nullable and object
columns, NaT, a column without values) and with labels that are no texts (integers, tuples): every
figure type either draws the very figure its copied code draws, or says in words why it draws none."""
import json

import numpy as np
import pandas as pd
import plotly.graph_objects as go
import pytest

import tabloom.views.figure_settings as fs
from tabloom.views.figure_builder import FigureBuilder

FIGURE_TYPES = list(fs._figure_type_offers)
PAIR = ("a", "b")


def gappy_frame():
    n = 12
    return pd.DataFrame({
        "when": pd.date_range("2024-03-30", periods=n, freq="6h", tz="Europe/Oslo"),
        "count": pd.array([1, 2, None, 4, 5, 6, 7, None, 9, 10, 11, 12], dtype="Int64"),
        "flag": pd.array([True, False, None] * 4, dtype="boolean"),
        "mixed": [1, "x", None, 2.5, pd.NA, pd.Timestamp("2024-01-01")] * 2,
        "stamp": [pd.Timestamp("2024-01-01"), pd.NaT] * 6,
        "nothing": [None] * n,
        "group": ["a", "b", "c"] * 4,
        "price": np.linspace(1.0, 2.1, n),
        "text": ["x", "y", "z"] * 4,
        PAIR: np.arange(n, dtype=float),
        5: np.arange(n) % 4,
    })


def filler(values):
    def fill(config):
        name = type(config).__name__
        if name == "CandlestickProperties":
            for attribute, column in zip(("date_column", "open_column", "high_column", "low_column", "close_column"),
                                         values["Candlestick"]):
                getattr(config, attribute).value = column
        elif hasattr(config, "singleselect"):
            config.singleselect.value = values[name]
        else:
            config.columns.value = values[name]
    return fill


def required(number, truth):
    return {
        "XAxis": "when", "XAxisWithMaybeSortColumn": "when", "YAxisWithSingleColumn": number,
        "YAxisWithMultipleColumns": [number, "price"], "ZAxis": truth, "PiechartSectorLabel": truth,
        "TreemapHierarchy": ["group", truth], "Candlestick": ("when", number, "price", number, "price"),
    }


# the columns of the required settings, and the hover columns where the type takes them
CASES = {
    "nullable, hover on objects with NA": (required("count", "flag"), ["mixed", "flag", "stamp", "nothing"]),
    "integer label": (required(5, "group"), [5]),
    "tuple label": (required(PAIR, PAIR), [PAIR]),
}


@pytest.fixture
def frame():
    return gappy_frame()


@pytest.fixture
def open_builder(monkeypatch, frame):
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: fn(*args))

    def open_(figure_type, values, hover):
        builder = FigureBuilder(df=frame, symbols={"df": frame})
        builder.render()
        builder.figure_type_select.value = figure_type
        for config in builder.required_configs:
            filler(values)(config)
        builder.config_got_selected(fs.HoverInfoColumns)
        builder.user_configs[-1].columns.value = hover
        builder.force_figure_update()
        return builder

    return open_


def chosen_columns(builder):
    figure_type = builder._figure_type
    return [column for config in [*builder.required_configs, *builder.user_configs]
            if hasattr(config, "get_columns") and figure_type.supports_config(config) and config.is_valid()
            for column in config.get_columns()]


@pytest.mark.parametrize("case", list(CASES))
@pytest.mark.parametrize("figure_type", FIGURE_TYPES)
def test_every_figure_type_draws_its_copied_codes_figure_or_says_why_not(open_builder, frame, copied_code, figure_type,
                                                                         case):
    values, hover = CASES[case]
    builder = open_builder(figure_type, values, hover)
    renderer = builder.result_renderer
    shown = renderer.result_object
    if shown is None:
        (words,) = renderer.result_outlet.children
        # a notice in words, never the traceback view (an output of the stack)
        assert not hasattr(words, "outputs"), getattr(words, "outputs", None)
        if PAIR in chosen_columns(builder):
            assert "The column <b>(&#x27;a&#x27;, &#x27;b&#x27;)</b> is labelled with a tuple" in words.value
        return
    assert PAIR not in chosen_columns(builder)
    namespace = {"df": frame.copy()}
    exec(copied_code(builder), namespace)
    copied = namespace[renderer.result_name]
    assert json.loads(go.FigureWidget(copied).to_json()) == json.loads(shown.to_json())


@pytest.mark.parametrize("setting", ["XAxis", "YAxisWithMultipleColumns", "HoverInfoColumns"])
def test_labels_of_any_kind_are_offered_as_the_labels_they_are(open_builder, setting):
    builder = open_builder("Scatter", required("count", "flag"), [])
    config = next(c for c in [*builder.required_configs, *builder.user_configs] if type(c).__name__ == setting)
    select = config.singleselect if hasattr(config, "singleselect") else config.columns
    labels = dict(zip(select._labels, select._option_values))
    assert labels["('a', 'b')"] == PAIR and labels["5"] == 5 and labels["when"] == "when"
    assert "a" not in labels
