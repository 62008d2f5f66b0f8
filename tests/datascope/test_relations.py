"""Column-pair relations: the pair view, the relation functions, their tabs, notices and drill-downs."""

import html
import re

import ipywidgets
import numpy as np
import pandas as pd
import pytest

from tabloom.config import get_option, set_option

SPECIAL = ("id", "constant", "empty", "only_nans")
PLAIN = ("numeric", "cat2", "cat10", "cat300")


def texts(widget):
    """The text values below a widget, depth first."""
    out = []
    if isinstance(getattr(widget, "value", None), str):
        out.append(widget.value)
    for child in getattr(widget, "children", ()):
        out.extend(texts(child))
    return out


def find(widget, cls):
    """The widgets of a class below a widget, depth first."""
    out = [widget] if isinstance(widget, cls) else []
    for child in getattr(widget, "children", ()):
        out.extend(find(child, cls))
    return out


def tabs_of(widget):
    (tab,) = find(widget, ipywidgets.Tab)[:1]
    return tab


def titles(tab):
    return [tab.get_title(i) for i in range(len(tab.children))]


class Spy:
    """A view that records its calls and shows its name."""

    def __init__(self, name):
        self.name, self.calls = name, []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return ipywidgets.HTML(f"<p>{self.name}</p>")


@pytest.fixture
def spy(views, monkeypatch):
    """spy(name) replaces the module's binding of name by a Spy."""

    def make(name):
        s = Spy(name)
        monkeypatch.setattr(views, name, s, raising=False)
        return s

    return make


class FakeGrid(ipywidgets.VBox):
    """The grid of a uniques table: the user's sort is `shown`, the selection is `select`."""

    def __init__(self, df, **kwargs):
        super().__init__()
        self.df = df
        self.shown = df
        self.handlers = []

    def on(self, name, handler):
        assert name == "selection_changed"
        self.handlers.append(handler)

    def get_changed_df(self):
        return self.shown

    def select(self, positions):
        for handler in self.handlers:
            handler({"new": positions, "name": "selection_changed"}, self)


@pytest.fixture
def standins(views, monkeypatch):
    """Stand-ins for the names that other parts of the module provide, where they are not built."""
    from tabloom.helper import notification

    def columns_do_not_exist(df, columns_list):
        try:
            df[columns_list]
        except KeyError:
            return True
        return False

    def columns_missing_error(df, columns_list, context="Error:"):
        for label in columns_list:
            try:
                df[[label]]
            except KeyError:
                return notification(f"<b>{context}</b><br>The column '{label}' does not exist in the dataframe (anymore).",
                                    type="error")
        raise Exception("Could not create the columns_missing_error")

    def change_df_column_order(df, top_columns, **kwargs):
        rest = list(df.columns)
        for c in top_columns:
            rest.remove(c)
        return df[top_columns + rest]

    def generic_summary(distribution, **kwargs):
        return lambda df, column, **kw: ipywidgets.HTML(f"<p>summary of {column} in {len(df)} rows</p>")

    names = {
        "columns_do_not_exist": columns_do_not_exist,
        "columns_missing_error": columns_missing_error,
        "change_df_column_order": change_df_column_order,
        "generic_summary": generic_summary,
        "column_object_distribution": lambda *a, **k: None,
        "_column_summary": Spy("_column_summary"),
        "preview": Spy("preview"),
        "grid_widget": FakeGrid,
        "_model_score_html_statement": Spy("score"),
        "_user_info_when_one_column_is_id": lambda id_col: ipywidgets.HTML(f"<p>ID {id_col}</p>"),
    }
    # the pair plots
    for name in ("hexbin", "numeric_to_numeric_ppplot", "scatter", "stacked_histogram", "numeric_to_cat2_ppplot",
                 "boxplot", "cat300_downsample_cat10_plot"):
        names[name] = Spy(name)
    for name, fn in names.items():
        if not hasattr(views, name):
            monkeypatch.setattr(views, name, fn, raising=False)
    return views


@pytest.fixture
def option(monkeypatch):
    """option(key, value) sets an option for the test."""
    saved = {}

    def set_(key, value):
        saved.setdefault(key, get_option(key))
        set_option(key, value)

    yield set_
    for key, value in saved.items():
        set_option(key, value)


# ---- the lookup ---------------------------------------------------------------------------


@pytest.mark.parametrize("a, b, to, from_", [
    ("numeric", "cat2", "relation_numeric_to_cat2", "relation_cat2_to_numeric"),
    ("cat300", "cat300", "relation_cat300_to_cat300", "relation_cat300_to_cat300"),
    ("datetime", "numeric", "relation_datetime_to_numeric", "relation_numeric_to_datetime"),
    ("constant", "numeric", "relation_constant_to_any", "relation_any_to_constant"),
    ("numeric", "id", "relation_any_to_id", "relation_id_to_any"),
    ("constant", "id", "relation_constant_to_any", "relation_any_to_constant"),
    ("only_nans", "empty", "relation_only_nans_to_any", "relation_any_to_only_nans"),
    ("cat10", "empty", "relation_any_to_empty", "relation_empty_to_any"),
])
def test_lookup_by_name(views, a, b, to, from_):
    assert views.get_compare_functions(a, b) == (getattr(views, to), getattr(views, from_))


def test_lookup_finds_the_current_binding(views, spy):
    s = spy("relation_numeric_to_cat2")
    assert views.get_compare_functions("numeric", "cat2")[0] is s


def test_every_class_pair_resolves(views):
    classes = ("datetime",) + PLAIN + SPECIAL
    names = set()
    for a in classes:
        for b in classes:
            for fn in views.get_compare_functions(a, b):
                names.add(fn.__name__)
    # relation_id_to_id and relation_constant_to_id serve direct calls: the class of x decides
    assert len(names) == 33 and not names & {"relation_id_to_id", "relation_constant_to_id"}


# ---- the 35 relation functions ------------------------------------------------------------

SCORE_PAIRS = [(a, b) for a in ("cat300", "cat10", "cat2", "numeric") for b in ("cat300", "cat10", "cat2", "numeric")]


@pytest.mark.parametrize("a, b", SCORE_PAIRS)
def test_score_and_tabs(views, spy, a, b):
    score, tabs = spy("_model_score_html_statement"), spy(f"_relation_{a}_to_{b}")
    first, second = (a + "_a", b + "_b") if a == b else (a, b)
    df = pd.DataFrame({"p": [1], "q": [2]})
    out = getattr(views, f"relation_{a}_to_{b}")(df, **{first: "p", second: "q"}, extra=1)
    assert texts(out) == ["<p>_model_score_html_statement</p>", "<p>_relation_%s_to_%s</p>" % (a, b)]
    assert score.calls == [((df, "q"), {"feature": "p"})]
    assert tabs.calls == [((df, "p", "q"), {"extra": 1})]


@pytest.mark.parametrize("b", ["datetime", "cat300", "cat10", "cat2", "numeric"])
def test_time_charts(views, spy, b):
    chart = spy("BivariateTimeChart")
    df = pd.DataFrame({"t": [1], "v": [2]})
    out = getattr(views, f"relation_datetime_to_{b}")(df, x="t", y="v", extra=1)
    assert texts(out) == ["<p>BivariateTimeChart</p>"]
    assert chart.calls == [((df, "t", "v"), {"extra": 1})]


FORWARDING = [
    ("relation_cat300_to_datetime", "_relation_has_no_visualization_yet", False),
    ("relation_cat10_to_datetime", "_relation_has_no_visualization_yet", False),
    ("relation_cat2_to_datetime", "_relation_has_no_visualization_yet", False),
    ("relation_numeric_to_datetime", "_relation_has_no_visualization_yet", False),
    ("relation_only_nans_to_any", "_relation_only_nans_to_any", False),
    ("relation_any_to_only_nans", "_relation_only_nans_to_any", True),
    ("relation_empty_to_any", "_relation_empty_to_any", False),
    ("relation_any_to_empty", "_relation_empty_to_any", True),
    ("relation_constant_to_any", "_relation_constant_to_any", False),
    ("relation_any_to_constant", "_relation_constant_to_any", True),
    ("relation_constant_to_id", "_relation_constant_to_any", True),
    ("relation_id_to_any", "_relation_id_to_any", False),
    ("relation_any_to_id", "_relation_id_to_any", True),
    ("relation_id_to_id", "_relation_any_to_id", False),
]


@pytest.mark.parametrize("name, view, swapped", FORWARDING)
def test_forwarding(views, spy, name, view, swapped):
    target = spy(view)
    df = pd.DataFrame({"a": [1], "b": [2]})
    getattr(views, name)(df, x="a", y="b", extra=1)
    assert target.calls == [((df, "b", "a") if swapped else (df, "a", "b"), {"extra": 1})]


def test_forwarding_takes_three_arguments(views):
    with pytest.raises(TypeError):
        views.relation_id_to_any.__wrapped__(pd.DataFrame(), "a", "b", "c")


def test_all_35_are_bound(views):
    names = [n for n in dir(views) if n.startswith("relation_")]
    assert len(names) == 35


# ---- notices ------------------------------------------------------------------------------


@pytest.mark.parametrize("view, column, text", [
    ("_relation_only_nans_to_any", "notes",
     "There are no reasonable visualizations because the column 'notes' only contains missing values."),
    ("_relation_empty_to_any", "notes",
     "There are no reasonable visualizations because the column 'notes' is empty. It contains no values."),
    ("_relation_constant_to_any", "c",
     "There are no reasonable visualizations because the column 'c' only has a single, constant value:<br>7.5<br>"),
    ("_relation_only_nans_to_any", "<b>&",
     "There are no reasonable visualizations because the column '&lt;b&gt;&amp;' only contains missing values."),
])
def test_special_notices(views, view, column, text):
    df = pd.DataFrame({column: [np.nan, 7.5, 7.5], "other": [1, 2, 3]})
    out = getattr(views, view)(df, column, "other")
    assert texts(out) == [text]


def test_constant_value_is_escaped(views):
    df = pd.DataFrame({"c": ["<i>", "<i>"], "d": [1, 2]})
    assert "<br>&lt;i&gt;<br>" in texts(views._relation_constant_to_any(df, "c", "d"))[0]


@pytest.mark.parametrize("contact, ending", [
    ("", "yet."),
    ("team@example.org", "yet. If you need this kind of visualization, please contact us via team@example.org"),
])
def test_no_visualization_notice(views, option, contact, ending):
    option("deployment.contact_email", contact)
    out = views._relation_has_no_visualization_yet(None, "a<", "b")
    (text,) = [re.sub("<[^>]+>", "", t) for t in texts(out) if "So far" in t]
    assert text.startswith("So far, we don't provide a visualization of 'a&lt;' and 'b' yet")
    assert text.endswith(ending)


def test_id_view_orders_the_preview(views, standins, spy):
    preview = spy("preview")
    df = pd.DataFrame({"price": [1.0, 2.0], "x": [1, 2], "order_id": [10, 11]})
    a = views.relation_any_to_id(df, "price", "order_id")
    b = views.relation_id_to_any(df, "order_id", "price")
    assert texts(a) == texts(b)
    for args, _ in preview.calls:
        assert list(args[0].columns) == ["order_id", "price", "x"]
    assert "order_id" in texts(a)[0]


# ---- the relation tabs --------------------------------------------------------------------

N = 10  # CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT

BUILDERS = {
    "numeric_to_numeric": [("Density plot", "hexbin"), ("Predictive Power Plot", "numeric_to_numeric_ppplot"),
                           ("Scatter", "scatter")],
    "numeric_to_cat2": [("Stacked Histogram", "stacked_histogram"), ("Predictive Power Plot", "numeric_to_cat2_ppplot")],
    "numeric_to_cat10": [("Stacked Histogram", "stacked_histogram")],
    "numeric_to_cat300": [("Drilldown", "numeric_to_cat_drilldown")],
    "cat2_to_numeric": [("Box Plot", "boxplot")],
    "cat2_to_cat2": [("Mosaic", "mosaic_plot")],
    "cat2_to_cat10": [("Predictive Power Plot", "cat2_to_cat10_ppplot")],
    "cat2_to_cat300": [("Drilldown", "cat_to_cat_uniques_table")],
    "cat10_to_numeric": [("Boxplot", "boxplot")],
    "cat10_to_cat2": [("Stacked Bar Chart", "stacked_bar_chart_sorted_by_x"),
                      ("Predictive Power Plot", "cat10_to_cat2_ppplot")],
    "cat10_to_cat10": [("Stacked Bar Chart", "stacked_bar_chart_sorted_by_x"),
                       ("Predictive Power Plot", "cat10_to_cat10_ppplot")],
    "cat10_to_cat300": [("Drilldown", "cat_to_cat_uniques_table")],
    "cat300_to_numeric": [(f"Top{N}", "reduce boxplot")],
    "cat300_to_cat2": [("Stacked Bar Chart", "reduce stacked_bar_chart_sorted_by_x"),
                       (f"Top {N} PP Plot", "reduce cat10_to_cat2_ppplot")],
    "cat300_to_cat10": [(f"Top{N}", "reduce cat10_to_cat10_ppplot")],
    "cat300_to_cat300": [("Drilldown", "reduce cat_to_cat_uniques_table")],
}


@pytest.mark.parametrize("pair", BUILDERS)
def test_relation_tabs(views, spy, pair):
    expected = BUILDERS[pair]
    contents = {name.split()[-1]: spy(name.split()[-1]) for _, name in expected}
    reducer = spy("cat300_downsample_cat10_plot")
    df = pd.DataFrame({"p": [1, 2], "q": [3, 4]})
    tab = tabs_of(getattr(views, "_relation_" + pair)(df, "p", "q", extra=1))
    assert titles(tab) == [title for title, _ in expected]

    def calls():
        if reducer.calls:
            return [(args[0].name,) + args[1:] + (kw,) for args, kw in reducer.calls]
        return [(s.name,) + args + (kw,) for s in contents.values() for args, kw in s.calls]

    first = expected[0][1].split()[-1]
    assert calls() == [(first, df, "p", "q", {"extra": 1})]
    for index in range(1, len(expected)):
        tab.selected_index = index
        tab.selected_index = 0
        tab.selected_index = index
    assert len(calls()) == len(expected)
    assert all(call[-1] == {"extra": 1} for call in calls())


def test_cat300_pair_takes_its_own_keywords(views, spy):
    spy("cat300_downsample_cat10_plot")
    views._relation_cat300_to_cat300(pd.DataFrame({"a": [1]}), cat300_a="a", cat300_b="a")
    with pytest.raises(TypeError):
        views._relation_cat300_to_cat300.__wrapped__(pd.DataFrame({"a": [1]}), x="a", y="a")


# ---- the pair view ------------------------------------------------------------------------


@pytest.fixture
def relations(spy):
    """Spies on every relation function, by name."""
    names = ["relation_" + a + "_to_" + b for a in PLAIN + ("datetime",) for b in PLAIN + ("datetime",)]
    names += ["relation_" + a + "_to_any" for a in SPECIAL] + ["relation_any_to_" + a for a in SPECIAL]
    names += ["relation_id_to_id", "relation_constant_to_id"]
    return {name: spy(name) for name in names if not name.startswith("relation_any_to_any")}


FRAME = pd.DataFrame({
    "num": [1.5, 2.5, 3.5, 4.5],
    "two": ["a", "b", "a", "b"],
    "nans": [np.nan] * 4,
    "const": [3, 3, 3, 3],
    "ident": ["w", "x", "y", "z"],
    "when": pd.to_datetime(["2020-01-01", "2020-01-02", "2020-01-03", "2020-01-04"]),
    "when2": pd.to_datetime(["2021-01-01", "2021-01-02", "2021-01-03", "2021-01-04"]),
})


def loaded(tab):
    """Loads every tab of the strip and returns (title, text) pairs."""
    for i in range(len(tab.children)):
        tab.selected_index = i
    return [(tab.get_title(i), texts(tab.children[i])) for i in range(len(tab.children))]


@pytest.mark.parametrize("x, y, expected", [
    ("num", "two", [("A predicts B", "relation_numeric_to_cat2"), ("B predicts A", "relation_cat2_to_numeric"),
                    ("num", "_column_summary"), ("two", "_column_summary")]),
    ("num", "nans", [("A predicts B", "relation_any_to_only_nans"), ("B predicts A", "relation_only_nans_to_any")]),
    ("const", "num", [("A predicts B", "relation_constant_to_any"), ("B predicts A", "relation_any_to_constant")]),
    ("const", "ident", [("A predicts B", "relation_constant_to_any"), ("B predicts A", "relation_any_to_constant")]),
    ("num", "when", [("Over time", "relation_datetime_to_numeric"), ("when", "_column_summary"),
                     ("num", "_column_summary")]),
    ("when", "when2", [("A predicts B", "relation_datetime_to_datetime"),
                       ("B predicts A", "relation_datetime_to_datetime"), ("when", "_column_summary"),
                       ("when2", "_column_summary")]),
])
def test_pair_view_tabs(views, standins, relations, spy, x, y, expected):
    spy("_column_summary")
    out = views.compare(FRAME, x, y, extra=1)
    got = loaded(tabs_of(out))
    assert [(t, s[0].strip("<p>/")) for t, s in got][:len(expected)] == expected
    assert any("tbm.plot(df, %r, %r)" % (x, y) in html.unescape(t) for t in texts(out))


def test_pair_view_argument_order(views, standins, relations, spy):
    summary = spy("_column_summary")
    loaded(tabs_of(views.compare(FRAME, "num", "two", extra=1)))
    assert [c[0][1:] for c in relations["relation_numeric_to_cat2"].calls] == [("num", "two")]
    assert [c[0][1:] for c in relations["relation_cat2_to_numeric"].calls] == [("two", "num")]
    assert relations["relation_numeric_to_cat2"].calls[0][1] == {"extra": 1}
    assert [c[0][1:] for c in summary.calls] == [("num",), ("two",)]
    assert all(kw == {"extra": 1} for _, kw in summary.calls)


def test_missing_column(views, standins, relations):
    out = views.compare(FRAME, "num", "gone")
    (text,) = [html.unescape(t) for t in texts(out)]
    assert "Error when trying to show the Bivariate Plot:" in text and "'gone'" in text


def test_same_column_is_its_summary(views, standins, spy):
    summary = spy("_column_summary")
    out = views.compare(FRAME, "num", "num")
    assert texts(out) == ["<p>_column_summary</p>"] and summary.calls[0][0][1] == "num"


def test_directional(views, standins, relations):
    out = views.compare(FRAME, "num", "two", directional=True)
    assert not find(out, ipywidgets.Tab)
    assert "<p>relation_numeric_to_cat2</p>" in texts(out)


def test_row_limit_samples_the_views_not_the_classes(views, standins, relations, option):
    option("plotly.row_limit", 50)
    df = pd.DataFrame({"num": np.arange(1000) / 7, "cls": [i % 12 for i in range(1000)]})
    df["cls"] = df["cls"].astype(str)
    # the sample may hold fewer classes, the whole frame has 12: cat300 all the same
    out = views.compare(df, "num", "cls")
    (call,) = relations["relation_numeric_to_cat300"].calls
    assert len(call[0][0]) == 50
    assert any("random sample" in t for t in texts(out))


@pytest.mark.parametrize("args, called, with_", [
    ((0, 1), "compare", (0, 1)),
    ((0, None), "_column_summary", (0,)),
    ((None, 1), "_column_summary", (1,)),
    (("", "b"), "_column_summary", ("b",)),
    ((None, None), "overview", ()),
])
def test_plot_dispatch(views, spy, args, called, with_):
    target = spy(called)
    df = pd.DataFrame([[1, 2], [3, 4]]) if isinstance(args[0], int) or isinstance(args[1], int) else \
        pd.DataFrame({"a": [1, 2], "b": [3, 4]})
    views.plot(df, *args)
    assert target.calls[0][0][1:] == with_


def test_package_entries():
    import tabloom as tbm
    import tabloom.datascope.__modules__ as views

    assert tbm.plot is views.plot and tbm.bivariate_plot is views.bivariate_plot


# ---- the picker ---------------------------------------------------------------------------

ABC = pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6]})


@pytest.mark.parametrize("kwargs, start, hint", [
    ({}, ("a", "b"), "tbm.bivariate_plot(df)"),
    ({"col_b": "a"}, ("b", "a"), "tbm.bivariate_plot(df)"),
    ({"col_a": "c"}, ("c", "a"), "tbm.bivariate_plot(df, 'c')"),
    ({"col_a": "it's"}, None, "tbm.bivariate_plot(df, \"it's\")"),
    ({"col_a": "b", "col_b": "c"}, ("b", "c"), "tbm.bivariate_plot(df, 'b', 'c')"),
])
def test_picker_defaults_and_hint(views, spy, kwargs, start, hint):
    compare = spy("compare")
    out = views.bivariate_plot(ABC.rename(columns={"a": "it's"}) if "it's" in kwargs.values() else ABC, **kwargs)
    assert any(hint in html.unescape(t) for t in texts(out))
    if start:
        assert compare.calls[0][0][1:] == start


def test_picker_change_replaces_the_view(views, spy):
    compare = spy("compare")
    out = views.bivariate_plot(ABC, extra=1)
    (outlet,) = [w for w in out.children if isinstance(w, ipywidgets.VBox) and not isinstance(w, ipywidgets.HBox)][-1:]
    before = outlet.children[0]
    import tabloom.widgets as tw

    pickers = find(out, tw.Singleselect)
    pickers[1].value = "c"
    assert compare.calls[-1] == ((ABC, "a", "c"), {"extra": 1})
    assert len(outlet.children) == 1 and outlet.children[0] is not before
    assert texts(outlet) == ["<p>compare</p>"]


def test_picker_same_column_shows_the_summary(views, standins, spy):
    summary = spy("_column_summary")
    out = views.bivariate_plot(ABC, col_a="b", col_b="b")
    assert summary.calls[0][0][1] == "b" and "<p>_column_summary</p>" in texts(out)


def test_picker_needs_two_columns(views):
    out = views.bivariate_plot(pd.DataFrame({"a": [1]}))
    assert any("tbm.bivariate_plot needs a frame with at least two columns." in t for t in texts(out))


# ---- drill-downs --------------------------------------------------------------------------


@pytest.fixture
def grids(views, standins, monkeypatch):
    made = []

    def grid(df, **kwargs):
        made.append(FakeGrid(df))
        return made[-1]

    monkeypatch.setattr(views, "grid_widget", grid)
    return made


def test_uniques_table(views, grids):
    df = pd.DataFrame({"g": ["b", "a", "b", None], "v": [1, 1, 2, 5]})
    out = views.cat_to_cat_uniques_table(df, "g", "v")
    table = grids[0].df
    assert list(table.columns) == ["g", "Unique values of v", "Subset row count"]
    # the row without a group value is a group of its own: the row counts add up to the frame's
    assert table.values.tolist()[:2] == [["a", 1, 1], ["b", 2, 2]]
    assert pd.isna(table["g"].iloc[2]) and table.values.tolist()[2][1:] == [1, 1]
    assert list(table.index) == [0, 1, 2]
    assert re.sub("<[^>]+>", "", texts(out)[-1]) == "Click on a row in the interactive table to see the distribution of v in the selected subset."


def test_selecting_the_missing_group_shows_its_rows(views, grids, spy):
    preview = spy("preview")
    df = pd.DataFrame({"g": ["b", None, "b"], "v": [1, 7, 2]})
    out = views.cat_to_cat_uniques_table(df, "g", "v")
    grids[0].select([1])
    tab = tabs_of(out)
    tab.selected_index = 1
    (subset,) = [args[0] for args, _ in preview.calls]
    assert subset["v"].tolist() == [7]


def test_selection_after_the_grids_sort(views, grids, spy):
    preview = spy("preview")
    df = pd.DataFrame({"g": ["b", "a", "b"], "v": [1, 1, 2], "w": [0, 0, 0]})
    out = views.cat_to_cat_uniques_table(df, "g", "v")
    grid = grids[0]
    grid.shown = grid.df.sort_values("Subset row count", ascending=False)
    grid.select([0])
    assert "<h3>Selected subset:</h3><br>df[df['g'].isin(['b'])]" in [html.unescape(t) for t in texts(out)]
    tab = tabs_of(out)
    assert titles(tab) == ["Subset v", "Raw data view"]
    tab.selected_index = 1
    (subset,) = [args[0] for args, _ in preview.calls]
    assert subset["g"].tolist() == ["b", "b"] and list(subset.columns) == ["g", "v", "w"]
    # an empty selection leaves the subset on view
    before = list(out.children[1].children)
    grid.select([])
    assert list(out.children[1].children) == before


@pytest.mark.parametrize("values, code", [
    ([1, 2], "df[df['g'].isin([1, 2])]"),
    (["it's", "x"], "df[df['g'].isin([\"it's\", 'x'])]"),
])
def test_filter_text_is_code(views, grids, values, code):
    df = pd.DataFrame({"g": values, "v": [1, 2]})
    out = views.cat_to_cat_uniques_table(df, "g", "v")
    grids[0].select([0, 1])
    (header,) = [t for t in texts(out) if "Selected subset" in t]
    assert html.unescape(header) == "<h3>Selected subset:</h3><br>" + code
    assert eval(code, {"df": df}).equals(df)


def test_binned_drilldown(views, grids):
    df = pd.DataFrame({"x": [0, 1, 2, 9], "y": ["a", "b", "c", "d"]})
    original = df.copy()
    form, outlet = views.numeric_to_cat_drilldown.__wrapped__(df, "x", "y")
    (slider,) = form.kwargs_widgets
    assert (slider.value, slider.min, slider.max, slider.continuous_update) == (10, 2, 100, False)
    table = grids[-1].df
    assert len(table) == 10 and list(table.columns)[0] == "binned x"
    assert table["Subset row count"].tolist() == [1, 1, 1, 0, 0, 0, 0, 0, 0, 1]
    assert table["Unique values of y"].tolist()[3] == 0
    drawn = len(grids)
    slider.value = 4
    assert len(grids) == drawn + 1 and len(grids[-1].df) == 4
    pd.testing.assert_frame_equal(df, original)
    grids[-1].select([0])
    (header,) = [t for t in texts(outlet) if "Selected subset" in t]
    assert header == "<h3>Selected subset:</h3>"


def test_cat2_to_cat2_ppplot(views, spy):
    pp = spy("cat10_to_cat10_ppplot")
    df = pd.DataFrame({"a": [1], "b": [2]})
    views.cat2_to_cat2_ppplot(df, "a", "b", extra=1)
    assert pp.calls == [((df, "a", "b"), {"extra": 1})]


# ---- the whole road with what the module holds --------------------------------------------


def test_plot_numeric_and_two_values(views, standins, sync):
    df = pd.DataFrame({"Age": [22.0, 38.0, 26.0, 35.0, 54.0, 2.0], "Sex": ["m", "f", "f", "f", "m", "m"]})
    out = views.plot(df, "Age", "Sex")
    tab = tabs_of(out)
    assert titles(tab) == ["A predicts B", "B predicts A", "Age", "Sex"]
    for i in range(4):
        tab.selected_index = i
    assert not [w for w in find(out, ipywidgets.Widget) if "tabloom-exploration-error" in getattr(w, "_dom_classes", ())]


# ---- the tab view -------------------------------------------------------------------------


def test_relate_columns(views, spy, monkeypatch):
    from tabloom.frame_keeper import FrameKeeper
    from tabloom.viz import RelateColumns

    plot = spy("plot")
    df = pd.DataFrame({"a": [1, 2], "b": [3, 4]})
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    section = object()
    view = RelateColumns(x="a", y="b", frame_keeper=keeper, parent_tabs=section)

    class Outlet:
        def set_title(self, title):
            self.title = title

        def set_content(self, *widgets):
            self.content = widgets

    view.outlet = Outlet()
    view.render()
    assert view.outlet.title == "a and b"
    assert plot.calls == [((df, "a", "b"), {"frame_keeper": keeper, "parent_tabs": section})]
    view.df_did_change()
    view.tab_got_selected()
    assert len(plot.calls) == 2
    view.tab_got_selected()
    assert len(plot.calls) == 2
