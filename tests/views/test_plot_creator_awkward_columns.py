"""The plot creator on columns that plotly does not take as they are: durations (drawn as a number
of a unit that the label names), dates with a time zone and nullable numbers; and the settings
that leave a figure without a single mark, which the creator names in words."""
import json

import numpy as np
import pandas as pd
import plotly.graph_objects as go
import pytest

import tabloom.views.figure_settings as fs
from tabloom.views.figure_builder import FigureBuilder

FIGURE_TYPES = list(fs._figure_type_offers)


def awkward_frame():
    n = 12
    return pd.DataFrame({
        "wait": pd.to_timedelta(np.arange(n) * 5400 + 600, unit="s"),  # 10 minutes to 16.7 hours
        "when": pd.date_range("2024-03-30", periods=n, freq="6h", tz="Europe/Oslo"),
        "count": pd.array([1, 2, None, 4, 5, 6, 7, None, 9, 10, 11, 12], dtype="Int64"),
        "flag": pd.array([True, False, None] * 4, dtype="boolean"),
        "group": ["a", "b", "c"] * 4,
        "price": np.linspace(1.0, 2.1, n),
        "text": ["x", "y", "z"] * 4,
        "below": -np.arange(1.0, n + 1),
    })


@pytest.fixture
def frame():
    return awkward_frame()


@pytest.fixture
def open_builder(monkeypatch, frame):
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: fn(*args))

    def open_(figure_type, fill):
        builder = FigureBuilder(df=frame, symbols={"df": frame})
        builder.render()
        builder.figure_type_select.value = figure_type
        for config in builder.required_configs:
            fill(config)
        builder.force_figure_update()
        return builder

    return open_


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


# the required settings of every type: durations in the numeric roles, or the dates with a time zone,
# nullable numbers and truth values
DURATIONS = filler({
    "XAxis": "wait", "XAxisWithMaybeSortColumn": "wait", "YAxisWithSingleColumn": "wait",
    "YAxisWithMultipleColumns": ["wait"], "ZAxis": "wait", "PiechartSectorLabel": "wait",
    "TreemapHierarchy": ["group", "wait"], "Candlestick": ("when", "wait", "wait", "wait", "wait"),
})
NULLABLE = filler({
    "XAxis": "when", "XAxisWithMaybeSortColumn": "when", "YAxisWithSingleColumn": "count",
    "YAxisWithMultipleColumns": ["count", "price"], "ZAxis": "flag", "PiechartSectorLabel": "flag",
    "TreemapHierarchy": ["group", "text"], "Candlestick": ("when", "count", "price", "count", "price"),
})


@pytest.mark.parametrize("fill", [DURATIONS, NULLABLE], ids=["durations", "time zone and nullable"])
@pytest.mark.parametrize("figure_type", FIGURE_TYPES)
def test_every_figure_type_draws_awkward_columns_and_its_copied_code_redraws_it(open_builder, frame, shown_figure,
                                                                                copied_code, figure_type, fill):
    builder = open_builder(figure_type, fill)
    shown = shown_figure(builder)
    namespace = {"df": frame.copy()}
    exec(copied_code(builder), namespace)
    copied = namespace[builder.result_renderer.result_name]
    # the figure a notebook gets from the code can be written out, and it is the one shown
    assert json.loads(go.FigureWidget(copied).to_json()) == json.loads(shown.to_json())
    if fill is DURATIONS:
        assert "'wait': lambda d: d['wait'].dt.total_seconds() / 3600" in builder.get_code()


def test_durations_are_hours_that_the_label_names_and_a_label_the_user_gave_wins(open_builder, frame, shown_figure):
    builder = open_builder("Scatter", filler({"XAxis": "wait", "YAxisWithMultipleColumns": ["price"]}))
    figure = shown_figure(builder)
    assert figure.layout.xaxis.title.text == "wait (hours)"
    assert list(figure.data[0].x) == pytest.approx(list(frame["wait"].dt.total_seconds() / 3600))
    builder.config_got_selected(fs.FigureColumnLabels)
    entries = builder.user_configs[-1].labels
    if not entries.get_selectors():
        entries.add_selector_button.click()
    row = entries.get_selectors()[0]
    row.key_item.value, row.value_item.value = "price", "Price"
    builder.force_figure_update()
    code = builder.get_code()
    assert "labels={'price': 'Price', 'wait': 'wait (hours)'}" in code and code.count("labels=") == 1
    row.key_item.value, row.value_item.value = "wait", "Waiting time"
    builder.force_figure_update()
    assert shown_figure(builder).layout.xaxis.title.text == "Waiting time"


def notes_of(builder):
    return " ".join(getattr(w, "value", "") for note in builder.frame_note_outlet.children
                    for w in [note, *getattr(note, "children", ())])


def log_x(builder, add_setting):
    add_setting(builder, "XAxisLogScale")


def log_x_by_type(builder, add_setting):
    add_setting(builder, "XAxisType").choice.value = "log"


def log_y(builder, add_setting):
    add_setting(builder, "YAxisLogScale")


# settings that cannot give a single mark: what the result says beside the figure
EMPTY = [
    ("Candlestick", {"Candlestick": ("when", "text", "price", "group", "text")}, None,
     "The column <b>text</b> holds no numbers, so the candlestick's <b>Open</b> can draw no candle"),
    ("Candlestick", {"Candlestick": ("when", "price", "price", "price", "group")}, None,
     "<b>group</b> holds no numbers, so the candlestick's <b>Close</b>"),
    ("Scatter", {"XAxis": "below", "YAxisWithMultipleColumns": ["price"]}, log_x,
     "The column <b>below</b> has no value above 0, so the logarithmic x axis (<b>xAxis: log scale</b>) shows "
     "none of it"),
    ("Scatter", {"XAxis": "below", "YAxisWithMultipleColumns": ["price"]}, log_x_by_type,
     "logarithmic x axis (<b>xAxis: type</b>)"),
    ("Line", {"XAxisWithMaybeSortColumn": "price", "YAxisWithMultipleColumns": ["below"]}, log_y,
     "The column <b>below</b> has no value above 0, so the logarithmic y axis"),
]

DRAWS = [
    ("Scatter", {"XAxis": "price", "YAxisWithMultipleColumns": ["below"]}, log_x),
    ("Candlestick", {"Candlestick": ("when", "price", "price", "price", "price")}, None),
    ("Scatter", {"XAxis": "count", "YAxisWithMultipleColumns": ["price"]}, None),
]


@pytest.mark.parametrize("figure_type, required, setting, words", EMPTY)
def test_settings_that_leave_the_figure_empty_are_named_beside_it(open_builder, add_setting, figure_type, required,
                                                                   setting, words):
    builder = open_builder(figure_type, filler(required))
    if setting is not None:
        setting(builder, add_setting)
        builder.force_figure_update()
    assert words in notes_of(builder)


@pytest.mark.parametrize("figure_type, required, setting", DRAWS)
def test_settings_that_give_marks_add_no_words(open_builder, add_setting, shown_figure, figure_type, required,
                                               setting):
    builder = open_builder(figure_type, filler(required))
    if setting is not None:
        setting(builder, add_setting)
        builder.force_figure_update()
    assert notes_of(builder) == ""
    shown_figure(builder)


@pytest.mark.parametrize("figure_type", ["Treemap", "Sunburst"])
def test_a_hierarchy_with_gaps_is_refused_in_words_not_in_a_traceback(open_builder, figure_type):
    builder = open_builder(figure_type, filler({"TreemapHierarchy": ["group", "count"]}))
    (shown,) = builder.result_renderer.result_outlet.children
    assert builder.result_renderer.result_object is None
    assert (f"The column <b>count</b> of the hierarchy (<b>Treemap: hierarchy</b>) has missing values, and plotly "
            f"draws no {figure_type.lower()} whose path has a gap") in shown.value


def test_columns_that_never_share_a_row_are_named(monkeypatch):
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: fn(*args))
    df = pd.DataFrame({"a": [1.0, None, 3.0, None], "b": [None, 2.0, None, 4.0]})
    builder = FigureBuilder(df=df, symbols={"df": df})
    builder.render()
    filler({"XAxis": "a", "YAxisWithMultipleColumns": ["b"]})(builder.required_configs[0])
    filler({"XAxis": "a", "YAxisWithMultipleColumns": ["b"]})(builder.required_configs[1])
    builder.force_figure_update()
    assert "The columns <b>a</b> (x) and <b>b</b> (y) never hold a value in the same row" in notes_of(builder)
