import importlib.util
import subprocess
import sys

import ipywidgets
import numpy as np
import pandas as pd
import plotly.graph_objects as go
import pytest

import tabloom
from tabloom.datascope import base, bin_explorer, constants, kind_checks, plots, time_chart, utils

# ---- loading -----------------------------------------------------------------------------

# The decorator stacks of the module, outermost first.
HL, UE, CE, LF, MSN = "high_level_function", "user_exposed_function", "catch_empty_df", "log_function", "maybe_show_notifications"
EPB, EPA = "embeddable_plain_blocking", "embeddable_plain_async"
EOB, EOA = "embeddable_with_outlet_blocking", "embeddable_with_outlet_async"
CLASSES = ["relation_" + a + "_to_" + b for a in ("numeric", "cat2", "cat10", "cat300") for b in ("numeric", "cat2", "cat10", "cat300")]
STACKS = {
    (HL, UE, CE, EOA): ["glimpse", "columns"],
    (HL, UE, CE, EPA): ["patterns", "correlations", "over_time"],
    (HL, UE, CE, EPB): ["predictors"],
    (UE, CE, EPB): ["plot"],
    (LF, UE, CE, EPB): ["bivariate_plot"],
    (LF, MSN, EPB): ["compare"],
    (HL, EPB): ["_column_summary", "overview"],
    (HL, EPA): ["preview"],
    (HL, EOA): ["missing_values"],
    (EPA,): ["_model_score_html_statement"],
    (EPB,): ["column_summary", "df_column_summary", "datetime_column_distribution", "_datetime_bivariate_plot",
             "_relation_has_no_visualization_yet", "cat2_to_cat2_ppplot", "numeric_to_cat_drilldown",
             "cat_to_cat_uniques_table", "relation_numeric_to_datetime", "relation_cat2_to_datetime",
             "relation_cat10_to_datetime", "relation_cat300_to_datetime", "hexbin", "numeric_to_numeric_ppplot",
             "numeric_to_cat10_ppplot", "boxplot", "violin_plot", "numeric_to_cat2_ppplot", "cat2_to_numeric_ppplot",
             "cat300_downsample_cat10_plot", "box_or_violin_plot"]
            + ["_" + n for n in CLASSES]
            + ["relation_" + a + "_to_" + b for a, b in [("id", "any"), ("any", "id"), ("id", "id"), ("constant", "any"),
                                                       ("any", "constant"), ("constant", "id"), ("empty", "any"),
                                                       ("any", "empty"), ("only_nans", "any"), ("any", "only_nans")]],
    (EOB,): ["generic_column_summary_tabbed", "column_small_summary", "column_numeric_distribution",
             "numeric_stats_dense", "column_object_distribution", "column_boolean_distribution",
             "unsupported_dtype_distribution", "_relation_id_to_any", "_relation_any_to_id",
             "_relation_constant_to_any", "_relation_empty_to_any", "_relation_only_nans_to_any", "scatter",
             "stacked_histogram", "compare_numeric_split_by_cat2", "correlation_heatmap", "bivariate_scores_heatmap"]
            + CLASSES + ["relation_datetime_to_" + b for b in ("numeric", "cat2", "cat10", "cat300", "datetime")],
}
UNDECORATED = [
    "lazy_collection", "lazy_accordion", "lazy_tabs", "create_toggle_output", "category_count",
    "series_column_summary", "columns_do_not_exist", "columns_missing_error", "generic_summary",
    "numeric_dist_stats_df", "numeric_pos_neg_stats_df", "percent_of_max", "missing_values_rows",
    "missing_values_count", "semantic_column_class", "is_cat2_for_plot", "is_cat10_for_plot", "is_id_for_plot",
    "is_datetime_for_plot", "get_compare_functions", "change_df_column_order", "open_univariate_summary_callback",
    "grid_widget", "augurix_score_features", "model_score_sentence", "_scores_for_augurix_scores_heatmap_",
    "_coordinates_for_augurix_scores_heatmap_", "create_dt_score_focus_row",
    "column_summary_with_tabs", "GlimpseTable", "ColumnsList", "PredictorsList", "AugurixHeatmap",
]
ORDER = [
    "lazy_collection", "lazy_accordion", "lazy_tabs", "overview", "missing_values_count", "percent_of_max",
    "open_univariate_summary_callback", "GlimpseTable", "glimpse", "preview", "grid_widget", "missing_values",
    "missing_values_rows", "column_numeric_distribution", "columns_missing_error", "column_summary_with_tabs",
    "datetime_column_distribution", "columns", "ColumnsList", "over_time", "relation_numeric_to_cat2",
    "_relation_numeric_to_cat2", "hexbin", "semantic_column_class", "plot", "get_compare_functions", "compare",
    "_datetime_bivariate_plot", "model_score_sentence", "PredictorsList", "predictors",
    "_coordinates_for_augurix_scores_heatmap_", "create_toggle_output", "create_dt_score_focus_row",
    "bivariate_scores_heatmap", "bivariate_plot", "AugurixHeatmap", "patterns", "correlation_heatmap", "correlations",
]


def test_creation_table(views):
    table = dict(views._CREATION_TABLE)
    names = [name for name, _ in views._CREATION_TABLE]
    assert len(names) == len(set(names))
    expected = {name: stack for stack, group in STACKS.items() for name in group}
    expected.update({name: () for name in UNDECORATED})
    assert table == expected
    positions = [names.index(name) for name in ORDER]
    assert positions == sorted(positions)
    # every name bound by this module's files is a name of the table; the others stay unbound
    for name in ["lazy_collection", "lazy_accordion", "lazy_tabs", "create_toggle_output", "semantic_column_class",
                 "is_cat2_for_plot", "is_cat10_for_plot", "is_id_for_plot", "is_datetime_for_plot"]:
        assert callable(getattr(views, name)), name


def test_decorators_are_looked_up_by_name_and_applied_innermost_first(views, monkeypatch):
    applied = []

    def spy(label):
        def decorator(fn):
            applied.append(label)

            def wrapped(*args, **kwargs):
                return (label, fn(*args, **kwargs))

            return wrapped

        return decorator

    for name in ("log_function", "user_exposed_function", "catch_empty_df", "embeddable_plain_blocking"):
        monkeypatch.setattr(views, name, spy(name))
    result = views._decorate("bivariate_plot", lambda df: "body")
    assert applied == ["embeddable_plain_blocking", "catch_empty_df", "user_exposed_function", "log_function"]
    assert result(1) == ("log_function", ("user_exposed_function", ("catch_empty_df", ("embeddable_plain_blocking", "body"))))
    assert views._decorate("lazy_tabs", len) is len
    with pytest.raises(KeyError):
        views._decorate("no_such_view", len)


def test_imports_and_constants(views):
    assert views.widgets is ipywidgets and views.np is np and views.pd is pd and views.go is go
    assert views.interactive is ipywidgets.interactive
    assert views.is_numeric_dtype is pd.api.types.is_numeric_dtype
    assert views.is_bool_dtype is pd.api.types.is_bool_dtype
    assert views.is_datetime64_any_dtype is pd.api.types.is_datetime64_any_dtype
    for module, names in [
        (base, ["embeddable_plain_blocking", "Embeddable", "AsyncEmbeddable", "RowsSampler", "ColumnsReducer",
                "get_function_hint", "new_lazy_widget_decorator", "lazy_widget_old", "get_loading_widget", "css_spinner"]),
        (constants, ["CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", "PATTERNS_HEATMAP_COLORSCALE", "COLOR_BLUE_LIGHT",
                     "DEFAULT_N_BINS", "PLOTLY_BACKGROUND", "AUGURIX_REPO_LINK"]),
        (plots, ["stacked_bar_chart_sorted_by_x", "cat10_to_cat10_ppplot", "cat10_to_cat2_ppplot",
                 "cat2_to_cat10_ppplot", "mosaic_plot"]),
        (tabloom.helper, ["return_styled_df_as_widget", "DF_OLD", "notification", "VSpace", "string_to_code"]),
        (tabloom.config, ["get_option"]),
        (tabloom.widgets, ["Singleselect", "Button"]),
        (time_chart, ["UnivariateTimeChart", "BivariateTimeChart"]),
        (utils, ["_get_bin_settings", "_user_info_when_one_column_is_id", "link", "value_counts", "create_bin_slider"]),
        (kind_checks, ["is_dtype_timedelta", "is_binary", "is_numeric", "is_object"]),
    ]:
        for name in names:
            assert getattr(views, name) is getattr(module, name), name
    # rows that later work provides are bound exactly when installed
    for source, name in [("augurix", "agx"), ("mosaicry", "mosaicry")]:
        assert hasattr(views, name) == (importlib.util.find_spec(source) is not None)
    assert views.BinExplorer is bin_explorer.BinExplorer
    assert (views.SAMPLE_FOR_SCORES, views.PREDICTIVE_POWER_ERROR_SCORE, views.EXCLUDE_ID_TYPE) == (5000, 0, False)


def test_package_root_resolves_entries_on_first_use(views, monkeypatch):
    code = "import sys, tabloom; print('tabloom.datascope.__modules__' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "False"
    if not hasattr(views, "plot"):
        with pytest.raises(AttributeError, match="plot"):
            tabloom.plot
    monkeypatch.setattr(views, "plot", lambda df: "pair view", raising=False)
    assert tabloom.plot(None) == "pair view"
    with pytest.raises(AttributeError):
        tabloom.no_such_entry


# ---- semantic column classes -------------------------------------------------------------

S = pd.Series
ids = S([f"u{i}" for i in range(12)])


@pytest.mark.parametrize(
    "series, kwargs, expected",
    [
        (S([], dtype=object), {}, "empty"),
        (S([], dtype="datetime64[ns]"), {}, "empty"),
        (S([None, None, None], dtype=float), {}, "only_nans"),
        (S([None, 5, 5], dtype=float), {}, "constant"),
        (S(pd.to_datetime(["2020-01-01", None, "2020-01-01"])), {}, "constant"),
        (S(pd.to_datetime(["2020-01-01", "2021-01-01"], utc=True)), {}, "datetime"),
        (S([True, False, True]), {}, "cat2"),
        (S([True, True]), {}, "constant"),
        (S([0, 1, 0, 1]), {}, "numeric"),
        (S([0, 1, 0, 1]), {"exclude_numeric": True}, "cat2"),
        (S(list("abcab")), {}, "cat10"),
        (S(list("abcde")), {}, "cat10"),
        (ids, {}, "id"),
        (S(list(ids) + [None]), {}, "id"),
        (S(list(ids) + ["u0"]), {}, "cat300"),
        (S(np.arange(50) / 7), {}, "numeric"),
        # numbers, dates and booleans are classed without counting all their values: the same classes
        (S([0.0, -0.0, np.nan]), {}, "constant"),
        (S([np.nan, np.nan, 2.5, 2.5000001]), {}, "numeric"),
        (S(pd.array([None, 7, 7], dtype="Int64")), {}, "constant"),
        (S(pd.array([None, None], dtype="Int64")), {}, "only_nans"),
        (S(pd.array([True, None, False], dtype="boolean")), {}, "cat2"),
        (S(pd.array([None, True], dtype="boolean")), {}, "constant"),
        (S(pd.to_datetime([None, "2020-01-01 00:00:01", "2020-01-01 00:00:00"]).tz_localize("Europe/Oslo")), {}, "datetime"),
        (S(pd.to_datetime([None, None])), {}, "only_nans"),
        (S([3, 3, 3]), {"exclude_numeric": True}, "constant"),
        (S(np.arange(1_000_000) % 3 == 0), {}, "cat2"),
    ],
)
def test_semantic_column_class(views, series, kwargs, expected):
    assert views.semantic_column_class(series, **kwargs) == expected


def test_class_switches_are_read_at_each_call(views, monkeypatch):
    text = S(list("abcd"))
    assert views.semantic_column_class(text) == "cat10"
    monkeypatch.setattr(views, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 3)
    assert views.semantic_column_class(text) == "id"
    assert views.semantic_column_class(S(list("abcda"))) == "cat300"
    monkeypatch.setattr(views, "EXCLUDE_ID_TYPE", True)
    assert views.semantic_column_class(text) == "cat300"
    assert not views.is_id_for_plot(text, 4)
    monkeypatch.setattr(views, "EXCLUDE_ID_TYPE", False)
    assert views.is_id_for_plot(text, 4) and not views.is_id_for_plot(text, 3)
    assert views.is_cat2_for_plot(None, 2) and not views.is_cat2_for_plot(None, 3)
    assert views.is_cat10_for_plot(None, 3) and not views.is_cat10_for_plot(None, 4)
    assert views.is_datetime_for_plot(S(pd.to_datetime(["2020-01-01"]))) and not views.is_datetime_for_plot(text)


# ---- lazy containers and toggle ----------------------------------------------------------


def pages(make, n, **kw):
    return [{"title": f"title {i}", "content": make(i, **kw), "ignored": True} for i in range(n)]


def test_lazy_tabs_load_each_page_once(views, counting):
    tabs = views.lazy_tabs(pages(counting, 3))
    assert isinstance(tabs, ipywidgets.Tab)
    assert counting.calls == [0] and tabs.selected_index == 0
    assert tabs.titles == ("title 0", "title 1", "title 2")
    tabs.selected_index = 2
    tabs.selected_index = 0
    tabs.selected_index = 2
    assert counting.calls == [0, 2]
    assert tabs.children[2].children[0].value == "page 2"


def test_lazy_tabs_without_first_content_and_accordion(views, counting):
    tabs = views.lazy_tabs(pages(counting, 1), render_first_content=False, frame_keeper=None)
    assert counting.calls == [] and tabs.selected_index is None and tabs.titles == ("title 0",)
    tabs.selected_index = 0
    assert counting.calls == [0]
    accordion = views.lazy_accordion(pages(counting, 2), parent_tabs=None)
    assert isinstance(accordion, ipywidgets.Accordion) and accordion.selected_index is None
    accordion.selected_index = 1
    accordion.selected_index = None
    assert counting.calls == [0, 1]


def test_failing_page_shows_notice_and_loads_again(views, counting):
    tabs = views.lazy_tabs([{"title": "a", "content": counting(0)}, {"title": "b", "content": counting(1, fail=True)}])
    tabs.selected_index = 1  # no exception reaches the widget callback
    notice = tabs.children[1].children[0].value
    assert "RuntimeError" in notice and "load 1 failed" in notice
    tabs.selected_index = 0
    tabs.selected_index = 1
    assert counting.calls == [0, 1, 1]


def test_lazy_tabs_reach_lazy_collection_by_name(views, monkeypatch, counting):
    seen = []
    monkeypatch.setattr(views, "lazy_collection", lambda cls, contents, first: seen.append((cls, first)) or "spied")
    assert views.lazy_tabs(pages(counting, 1)) == "spied"
    assert views.lazy_accordion(pages(counting, 1)) == "spied"
    assert seen == [(ipywidgets.Tab, True), (ipywidgets.Accordion, False)]


def test_toggle_output(views, counting):
    button, outlet = views.create_toggle_output("missing values", counting(0), extra=1)
    assert isinstance(button, tabloom.widgets.Button) and isinstance(outlet, ipywidgets.HBox)
    assert (button.description, button.icon, button.layout.width) == ("show missing values", "search", "200px")
    assert counting.calls == [] and outlet.children == ()
    button.click()
    assert button.description == "hide missing values" and counting.calls == [0] and len(outlet.children) == 1
    placeholder = outlet.children[0]
    button.click()
    assert button.description == "show missing values" and outlet.children == ()
    button.click()
    assert outlet.children == (placeholder,) and counting.calls == [0]
    assert views.create_toggle_output(3, counting(1))[0].description == "show 3"
    with pytest.raises(ValueError, match="unpack"):
        views.create_toggle_output("x", (1, 2, 3))


def test_failing_toggle_keeps_inactive_text_and_retries(views, counting):
    button, outlet = views.create_toggle_output("values", counting(0, fail=True))
    button.click()
    assert button.description == "show values" and "load 0 failed" in outlet.children[0].children[0].value
    button.click()
    assert counting.calls == [0, 0]


def test_closed_containers_are_freed(views, counting, collect):
    import weakref

    from tabloom.helper import close_widget_tree

    tabs = views.lazy_tabs(pages(counting, 2))
    button, outlet = views.create_toggle_output("values", counting(5))
    button.click()
    refs = [weakref.ref(w) for w in (tabs, button, outlet)]
    for widget in (tabs, button, outlet):
        close_widget_tree(widget)
    del tabs, button, outlet, widget
    collect()
    assert [r() for r in refs] == [None, None, None]
