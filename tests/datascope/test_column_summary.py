"""The summary of one column: dispatch by data type, the tabs, the small summary, the
statistics and value tables, the unsupported-type notice, the missing-values view and the
over-time view. Views that one view opens in another's place are spies."""
import html
import re

import ipywidgets
import numpy as np
import pandas as pd
import pytest

from tabloom import config
from tabloom.helper import string_to_code

pytestmark = pytest.mark.filterwarnings("error")


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def texts(widget):
    return [w.value for w in walk(widget) if isinstance(getattr(w, "value", None), str)]


def joined(widget):
    return "\n".join(texts(widget))


def tab_strip(widget):
    return next(w for w in walk(widget) if isinstance(w, ipywidgets.Tab))


def titles(tabs):
    return [tabs.get_title(i) for i in range(len(tabs.children))]


def buttons(widget):
    return [w for w in walk(widget) if isinstance(w, ipywidgets.Button)]


class Spy:
    """Stands in for a view: records its calls and returns a labelled widget."""

    def __init__(self, label):
        self.label = label
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return ipywidgets.HTML(f"[{self.label}]")


@pytest.fixture
def spies(views, sync, monkeypatch):
    made = {}
    for name in ("BinExplorer", "preview", "predictors", "plot"):
        made[name] = Spy(name)
        monkeypatch.setattr(views, name, made[name], raising=False)
    return made


@pytest.fixture
def pair_views(views, monkeypatch):
    """The pair view and the pair picker, as the column relations bind them."""
    made = {}
    for name in ("compare", "bivariate_plot"):
        made[name] = Spy(name)
        monkeypatch.setattr(views, name, made[name], raising=False)
    return made


@pytest.fixture
def stylers(views, monkeypatch):
    """The stylers that reach return_styled_df_as_widget, in order."""
    seen = []
    real = views.return_styled_df_as_widget

    def spy(styler):
        seen.append(styler)
        return real(styler)

    monkeypatch.setattr(views, "return_styled_df_as_widget", spy)
    return seen


FRAME = pd.DataFrame(
    {
        "num": [1.5, 2.5, 3.5, np.nan],
        "txt": ["a", "b", "c", "d"],
        "flag": [0, 1, 0, 1],
        "when": pd.date_range("2024-01-01", periods=4),
    }
)


# ---- dispatch -------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "values, chosen",
    [
        (["yes", "no", "yes"], "column_boolean_distribution"),
        ([1.0, 2.0, 1.0, np.nan], "column_boolean_distribution"),
        ([True, False, True], "column_boolean_distribution"),
        (pd.date_range("2024-01-01", periods=3, tz="Europe/Oslo"), "datetime_column_distribution"),
        (pd.to_timedelta([1, 2, 3], unit="h"), "column_numeric_distribution"),
        (["a", "b", "c"], "column_object_distribution"),
        ([1, 2, 3], "column_numeric_distribution"),
        (np.array([1.5, 2.5, 3.5], dtype="float32"), "column_numeric_distribution"),
        (np.array([1, 2, 3], dtype="uint8"), "unsupported_dtype_distribution"),
        ([1j, 2j, 3j], "unsupported_dtype_distribution"),
    ],
)
def test_the_distribution_follows_the_data_type(views, spies, monkeypatch, values, chosen):
    picked = []
    real = views.generic_summary

    def spy(fn, **kwargs):
        picked.append(fn)
        return real(fn, **kwargs)

    monkeypatch.setattr(views, "generic_summary", spy)
    views.column_summary(pd.DataFrame({"x": values}), "x")
    assert picked[0] is getattr(views, chosen)


def test_a_series_without_name_is_summarised_as_column_0(views, spies):
    shown = joined(views.column_summary(pd.Series([1.0, 2.0, 3.0])))
    assert "tbm.plot(df, 0)" in shown and '<h4>"0"</h4>' in shown


def test_anything_else_gives_no_summary(views):
    assert views._column_summary([1, 2, 3], "x").children == ()
    assert "IndexError" in joined(views._column_summary())


def test_a_missing_column_shows_only_the_notice(views, spies):
    shown = texts(views.column_summary(FRAME, "gone"))
    assert len(shown) == 1
    assert "<b>Error when trying to show the Column Summary:</b><br>The column 'gone' does not exist" in shown[0]
    assert views.columns_do_not_exist(FRAME, []) is False
    notice = views.columns_missing_error(FRAME, ["num", "x", "y"])
    assert "The column 'x' does not exist" in joined(notice) and "'y'" not in joined(notice)
    with pytest.raises(Exception, match="Could not create the columns_missing_error"):
        views.columns_missing_error(FRAME, ["num"])


def test_the_distinct_values_are_counted_once_per_open(views, spies, monkeypatch):
    counted = []
    real = pd.Series.value_counts

    def counting(self, *args, **kwargs):
        counted.append(self.name)
        return real(self, *args, **kwargs)

    monkeypatch.setattr(pd.Series, "value_counts", counting)
    df = pd.DataFrame({"txt": [f"v{i % 30}" for i in range(100)], "n": range(100)})
    views.column_summary(df, "txt")
    assert counted == ["txt"]


# ---- tabs -----------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "column, target, expected",
    [
        ("num", None, ["Overview", "Categoric overview", "Missing values", "Over time", "Bivariate plots", "Predictors"]),
        ("when", None, ["Overview", "Categoric overview", "Bivariate plots"]),
        ("flag", "txt", ["Overview", "vs Target", "Over time", "Bivariate plots", "Predictors"]),
        ("txt", "txt", ["Overview", "Over time", "Bivariate plots", "Predictors"]),
        ("txt", "", ["Overview", "Over time", "Bivariate plots", "Predictors"]),
    ],
)
def test_the_tabs_by_kind_of_column_and_target(views, spies, pair_views, column, target, expected):
    assert titles(tab_strip(views.column_summary(FRAME, column, target=target))) == expected


def test_without_the_pair_view_its_tabs_are_left_out(views, spies, monkeypatch):
    for name in ("compare", "bivariate_plot"):
        monkeypatch.delattr(views, name, raising=False)
    tabs = tab_strip(views.column_summary(FRAME, "num", target="txt"))
    assert titles(tabs) == ["Overview", "Categoric overview", "Missing values", "Predictors"]


def test_the_tabs_open_their_views_when_selected(views, spies, pair_views):
    df = pd.DataFrame({0: [1, 2, 1, 2], 1: [1.0, 2.0, 3.0, 4.0]})
    summary = views.column_summary(df, 1, target=0)
    assert "tbm.plot(df, 1, target=0)" in joined(summary)
    tabs = tab_strip(summary)
    assert titles(tabs) == ["Overview", "Categoric overview", "vs Target", "Bivariate plots", "Predictors"]
    assert pair_views["compare"].calls == [] and spies["predictors"].calls == []
    tabs.selected_index = 2
    ((args, _),) = pair_views["compare"].calls
    assert args[1:] == (1, 0) and args[0] is df
    tabs.selected_index = 4
    ((args, _),) = spies["predictors"].calls
    assert args[1:] == (1,)
    assert "[predictors]" in joined(tabs.children[4])


def test_the_hint_writes_the_target_as_code(views, spies):
    df = pd.DataFrame({"it's": [1.0, 2.0, 3.0], 'say "hi"': [1, 2, 3]})
    shown = joined(views.column_summary(df, "it's", target='say "hi"'))
    expected = "tbm.plot(df, " + string_to_code("it's") + ", target=" + string_to_code('say "hi"') + ")"
    assert html.escape(expected) in shown


# ---- small summary ----------------------------------------------------------------------------


def test_the_small_summary_row_colours_and_toggle(views, spies, stylers):
    df = pd.DataFrame({"x": [1.0, np.nan, 1.0]})
    small = views.column_small_summary(df, "x")
    (styler,) = stylers
    assert list(styler.data.columns) == ["Pandas dtype", "Valid", "Uniques", "Missing values"]
    assert list(styler.data.index) == ["x"]
    assert styler.data.iloc[0].tolist() == [np.dtype("float64"), 2, 1, 1]
    table = styler.to_html()
    # the green bar covers 67 % (100 - 33) of the red missing-values cell
    assert f"{views.TABLE_BAR_GREEN} 67.0%" in table and f"background-color: {views.TABLE_BAR_RED}" in table
    assert [b.description for b in buttons(small)] == ["show missing values"]
    buttons(small)[0].click()
    assert "<b>1</b> missing values - 33.33% of all rows are missing" in joined(small)

    stylers.clear()
    small = views.column_small_summary(pd.DataFrame({"x": [1, 2, 3]}), "x")
    assert f"background-color: {views.TABLE_BAR_GREEN}" in stylers[0].to_html() and buttons(small) == []


@pytest.mark.parametrize(
    "values, uniques",
    [
        # unused categories are no values the column holds
        (pd.Categorical(["a", "b", "c", "a", None], categories=["a", "b", "c", "d", "e"]), 3),
        (pd.Categorical(["a", "a"], categories=["a", "b"]), 1),
        (pd.array([True, None, False, True], dtype="boolean"), 2),
        (["x", "y", None, "x"], 2),
    ],
)
def test_uniques_are_the_distinct_values_the_column_holds(views, spies, stylers, values, uniques):
    df = pd.DataFrame({"x": values})
    views.column_small_summary(df, "x")
    assert stylers[0].data["Uniques"].iloc[0] == uniques == df["x"].nunique()
    assert views.category_count(df["x"]) == uniques


def test_a_duration_column_gets_a_numbers_statistics_as_durations(views, spies, monkeypatch):
    df = pd.DataFrame({"wait": pd.to_timedelta([0, 60, 90, 3600, None], unit="s")})
    picked = []
    real = views.generic_summary
    monkeypatch.setattr(views, "generic_summary", lambda fn, **kwargs: picked.append(fn) or real(fn, **kwargs))
    views.column_summary(df, "wait")
    assert picked == [views.column_numeric_distribution]
    block = views.column_numeric_distribution(df, "wait")
    summary = "".join(output["data"]["text/html"] for w in walk(block) for output in getattr(w, "outputs", ()))
    wait = df["wait"]
    for value in (wait.min(), wait.quantile(0.25), wait.median(), wait.quantile(0.75), wait.max(), wait.mean(),
                  wait.std()):
        assert f">{value}<" in summary
    assert "Top 10 values" not in summary and "All value counts" not in summary
    # positive, zero and negative durations
    for label, count in (("Positive values", 3), ("Zero values", 1), ("Negative values", 0)):
        assert re.search(rf">{label}</b></td>\s*<td[^>]*>(<span[^>]*>)?{count}<", summary), label


@pytest.mark.parametrize(
    "values, notice",
    [
        ([], "The column is empty - there are no values<br><br>"),
        ([np.nan, np.nan], "There are only missing values<br><br>"),
        ([5, 5, 5], "The column only contains a single, constant value:<br><code>5</code><br><br>"),
        (["<i>x</i>"] * 2, "constant value:<br><code>&lt;i&gt;x&lt;/i&gt;</code>"),
    ],
)
def test_the_notices_in_place_of_the_distribution(views, spies, values, notice):
    summary = views.column_summary(pd.DataFrame({"x": pd.Series(values, dtype=object if values else float)}), "x")
    assert notice in joined(summary)
    assert spies["BinExplorer"].calls == []


# ---- tables -----------------------------------------------------------------------------------


def test_the_statistics_and_sign_tables(views):
    df = pd.DataFrame({"x": [-2, 0, 0, 3, np.nan]})
    stats = views.numeric_dist_stats_df(df, "x", target="ignored")
    assert list(stats.data.columns) == ["", "Statistics"]
    assert stats.data[""].tolist() == ["Min", "Q1", "Median", "Q3", "Max", "Mean", "StdDev"]
    values = dict(zip(stats.data[""], stats.data["Statistics"]))
    assert [values[k] for k in ("Min", "Q1", "Median", "Q3", "Max", "Mean")] == [-2, -0.5, 0, 0.75, 3, 0.25]
    signs = views.numeric_pos_neg_stats_df(df, "x")
    assert list(signs.data.columns) == ["", "Value counts"]
    assert signs.data["Value counts"].tolist() == [1, 2, 1]
    assert "<b>Min</b>" in stats.to_html()
    single = views.numeric_dist_stats_df(pd.DataFrame({"x": [4.0]}), "x")
    assert np.isnan(single.data["Statistics"].iloc[6]) and single.to_html()


def shown_values(styler):
    """The texts of the value column as the styled table shows them, top to bottom."""
    return re.findall(r'class="data row\d+ col1" >(?:<span[^>]*>)?([^<]*)(?:</span>)?</td>', styler.to_html())


@pytest.mark.parametrize(
    "values, shown",
    [
        # whole statistics read as describe() prints them, not as "20.000000"
        ([20, 30, 40], ["20.0", "25.0", "30.0", "35.0", "40.0", "30.0", "10.0"]),
        # one value has no standard deviation
        ([4.0], ["4.0", "4.0", "4.0", "4.0", "4.0", "4.0", "NaN"]),
        # one statistic that needs six decimals gives them to all, as describe() does
        ([1, 2], ["1.000000", "1.250000", "1.500000", "1.750000", "2.000000", "1.500000", "0.707107"]),
    ],
)
def test_the_statistics_are_shown_as_describe_prints_them(views, values, shown):
    stats = views.numeric_dist_stats_df(pd.DataFrame({"x": values}), "x")
    assert shown_values(stats) == shown
    # the bars are drawn from the numbers, which stay numbers
    assert stats.data["Statistics"].dtype == "float64"


@pytest.mark.parametrize(
    "values, shown",
    [
        # a quantile beside an infinity is that infinity; one of a number and its neighbour the number
        ([1.0, 2.0, np.inf, np.nan], ["1.0", "1.5", "2.0", "inf", "inf", "inf", "NaN"]),
        # both infinities: no mean
        ([-np.inf, 1.0, 3.0, np.inf], ["-inf", "-inf", "2.0", "inf", "inf", "NaN", "NaN"]),
    ],
)
def test_infinite_values_are_shown_as_they_are_without_warnings(views, sync, values, shown):
    df = pd.DataFrame({"x": values})
    assert shown_values(views.numeric_dist_stats_df(df, "x")) == shown
    # the whole summary (small summary, tables, bars, histogram) says nothing into the output
    summary = views.column_summary(df, "x")
    assert re.search(r"\d+ infinite values? (is|are) not shown", joined(summary))


def test_the_sign_counts_are_whole_numbers(views):
    signs = views.numeric_pos_neg_stats_df(pd.DataFrame({"x": [-1.5, 0.0, 2.5, 3.0]}), "x")
    assert shown_values(signs) == ["2", "1", "1"]


def test_the_numeric_distribution_puts_the_histogram_beside_the_tables(views, spies):
    block = views.column_numeric_distribution(pd.DataFrame({"x": [1.0, 2.0, 3.0]}), "x", frame_keeper=None)
    (box,) = block.children
    histogram, tables = box.children
    assert histogram.value == "[BinExplorer]" and len(tables.children) == 2
    assert spies["BinExplorer"].calls[0][1] == {"frame_keeper": None}


@pytest.mark.parametrize("distinct, header, toggle", [(10, "All value counts of column", False),
                                                      (11, "Top 10 values of column", True)])
def test_the_categorical_table_10_against_11_values(views, spies, stylers, distinct, header, toggle):
    df = pd.DataFrame({"x": [f"v{i:02}" for i in range(distinct)] + ["v00"]})
    block = views.column_object_distribution(df, "x")
    data = stylers[0].data
    assert list(data.columns) == [header, "Count", "%", "Cum. count", "Cum. %"] and len(data) == 10
    assert (data["Cum. %"].iloc[-1] == pytest.approx(100.0)) != toggle
    assert [b.description for b in buttons(block)] == (["show all value counts"] if toggle else [])
    if toggle:
        buttons(block)[0].click()
        ((args, _),) = spies["preview"].calls
        assert len(args[0]) == 11 and args[0]["Cum. %"].iloc[-1] == pytest.approx(100.0)


def test_the_value_tables_take_shares_of_the_non_missing_values(views, stylers):
    df = pd.DataFrame({"x": ["a"] * 6 + ["<b>b</b>"] * 2 + [None] * 2, "flag": [True] * 6 + [False] * 2 + [None] * 2})
    shown = joined(views.column_object_distribution(df, "x"))
    assert stylers[0].data["%"].tolist() == [75.0, 25.0]
    assert "&lt;b&gt;b&lt;/b&gt;" in shown and "<b>b</b>" not in shown and "75.0" in shown
    views.column_boolean_distribution(df, "flag")
    data = stylers[1].data
    assert list(data.columns) == ["'flag' value", "Count", "%"]
    # the boolean table writes its shares as every value table does: one decimal
    assert data["%"].tolist() == [75.0, 25.0]
    assert ">75.0<" in stylers[1].to_html() and "75.000000" not in stylers[1].to_html()


def test_a_direct_call_on_a_column_without_values(views):
    block = views.column_object_distribution(pd.DataFrame({"x": [None, None]}), "x")
    assert joined(block) == "There are only missing values<br><br>"


@pytest.mark.parametrize("address", ["help@example.org", ""])
def test_the_unsupported_type_notice(views, address, monkeypatch):
    monkeypatch.setattr(views, "get_option", lambda key: address if key == "deployment.contact_email" else config.get_option(key))
    notice = joined(views.unsupported_dtype_distribution(pd.DataFrame({"<x>": np.array([1, 2, 3], dtype="uint8")}), "<x>"))
    assert "Column <b>&lt;x&gt;</b> is of data type <b>uint8</b>." in notice
    if address:
        assert notice.count("uint8") == 5 and "send us an email" in notice
        assert 'href="mailto:help@example.org?subject=Support%20of%20uint8&amp;body=Please%20add%20support' in notice
    else:
        assert "mailto" not in notice and "send us an email" not in notice and notice.count("uint8") == 2


def test_the_datetime_distribution_samples_large_frames(views, monkeypatch):
    charted = []
    monkeypatch.setattr(views, "UnivariateTimeChart", lambda frame, column, **kw: charted.append((len(frame), column, kw)) or ipywidgets.HTML("chart"))
    monkeypatch.setattr(views, "get_option", lambda key: 5)
    df = pd.DataFrame({"t": pd.date_range("2024-01-01", periods=8)})
    views.datetime_column_distribution(df, "t", target=None)
    assert charted == [(5, "t", {"target": None})]


# ---- missing values -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "missing, rows, line",
    [(1, 8, "<b>1</b> missing values - 12.50% of all rows are missing"),
     (4, 4, "<b>4</b> missing values - 100.00% of all rows are missing"),
     (1, 1000, "<b>1</b> missing values - 0.10% of all rows are missing")],
)
def test_the_missing_value_lines(views, spies, missing, rows, line):
    df = pd.DataFrame({"other": range(rows), "x": [np.nan] * missing + [1.0] * (rows - missing)})
    view = views.missing_values_rows(df, "x")
    assert line in joined(view)
    ((args, _),) = spies["preview"].calls
    assert list(args[0].columns) == ["x", "other"] and len(args[0]) == missing


def test_no_missing_values_and_the_count(views, spies):
    df = pd.DataFrame({"<x>": [1, 2, 3, None, None]})
    assert texts(views.missing_values_rows(df.dropna(), "<x>")) == ["&lt;x&gt; has no missing values!"]
    assert views.missing_values_rows(df.iloc[:0], "<x>").children[0].value.endswith("has no missing values!")
    assert views.missing_values_count(df, "<x>") == 2
    outlet = views.missing_values(df, "<x>")
    (view,) = outlet.children
    assert "<b>2</b> missing values - 40.00%" in joined(view)


def test_change_df_column_order(views):
    df = pd.DataFrame({"a": [1], "b": [2], "c": [3]})
    assert list(views.change_df_column_order(df, ["c", "b"]).columns) == ["c", "b", "a"]
    assert list(df.columns) == ["a", "b", "c"]


# ---- over time ------------------------------------------------------------------------------


def test_over_time_with_none_one_and_two_datetime_columns(views, spies):
    df = pd.DataFrame({"y": [1.0, 2.0], "t1": pd.date_range("2024-01-01", periods=2)})
    one = views.over_time(df, "y", frame_keeper=None)
    assert "[plot]" in joined(one)
    assert spies["plot"].calls == [((df, "t1", "y"), {"border": False, "frame_keeper": None})]

    df["t2"] = pd.date_range("2025-01-01", periods=2, tz="UTC")
    two = views.over_time(df, "y")
    hint, box = two.children
    assert "tbm.over_time(df, " + html.escape(string_to_code("y")) + ")" in hint.value
    assert [b.description for b in buttons(box)] == ["show t1", "show t2"]
    buttons(box)[1].click()
    assert spies["plot"].calls[-1][0][1:] == ("t2", "y")

    hint, notice = views.over_time(df[["y"]], "y").children
    assert "tbm.over_time(" in hint.value
    assert ("There is no datetime column in the dataframe, so <b>y</b> cannot be shown over time." in notice.value
            and "notification-info" in notice.value)
    failed = joined(views.over_time(df, "nope"))
    assert "Column nope is not included in the dataframe columns Index(" in failed


def test_over_time_called_from_the_notebook_names_its_variable(views, spies, monkeypatch):
    df = pd.DataFrame({"month": ["2024-01", "2024-02"], "sales": [1.0, 2.0]})
    shell = type("Shell", (), {"user_ns": {"sales_df": df}})()
    monkeypatch.setattr("IPython.get_ipython", lambda: shell)
    hint, _notice = views.over_time(df, "month").children
    assert "tbm.over_time(sales_df, " in hint.value


# ---- hostile labels -------------------------------------------------------------------------


@pytest.mark.parametrize("label", ["it's \"q\"", "<script>x</script>", 0, ("a", "b")])
def test_hostile_labels(views, spies, label):
    df = pd.DataFrame({"v": [1.0, 2.0, np.nan, 4.0], "w": ["a", "b", "c", "d"]})
    df.columns = pd.Index([label, "w"], tupleize_cols=False)
    summary = views.column_summary(df, label, target="w")
    shown = joined(summary)
    assert "Error" not in shown
    assert html.escape("tbm.plot(df, " + string_to_code(label) + ", target='w')") in shown
    assert "<h4>&quot;" + html.escape(str(label), quote=True) + "&quot;</h4>" in shown.replace('<h4>"', "<h4>&quot;").replace('"</h4>', "&quot;</h4>")
    assert "<script>" not in shown
    tabs = tab_strip(summary)
    tabs.selected_index = titles(tabs).index("Missing values")
    assert spies["preview"].calls and list(spies["preview"].calls[0][0][0].columns)[0] == label
