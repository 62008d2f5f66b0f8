"""Predictive power views: score records and sentences, the predictor list, the score heatmaps, the
correlation matrix."""
import sys
import types

import ipywidgets
import numpy as np
import pandas as pd
import pytest

import tabloom


class RecordingScores:
    """A stand-in for the score library: records every call, answers from a table of scores."""

    def __init__(self, scores=None, invalid=()):
        self.calls = []
        self.scores = scores or {}
        self.invalid = set(invalid)

    def score(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        x, y = kwargs["x"], kwargs["y"]
        valid = (x, y) not in self.invalid
        value = self.scores.get((x, y), 1.0 if x == y else 0.5) if valid else kwargs.get("invalid_score", 0)
        case = "predict_itself" if x == y else "regression" if valid else "unknown_error"
        return {"x": x, "y": y, "augurix": value, "case": case,
                "is_valid_score": valid, "metric": "mean absolute error", "baseline_score": 0.25, "model_score": 0.1}


@pytest.fixture
def agx(views, monkeypatch):
    stand_in = RecordingScores()
    monkeypatch.setattr(views, "agx", stand_in)
    return stand_in


class RecordingProgress(ipywidgets.FloatProgress):
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.written = []
        self.observe(lambda change: self.written.append(change["new"]), names="value")


@pytest.fixture
def progress_bars(views, monkeypatch):
    """Progress bars made by the views record every value written."""
    made = []

    class Widgets:
        def __getattr__(self, name):
            return getattr(ipywidgets, name)

        def FloatProgress(self, **kwargs):
            bar = RecordingProgress(**kwargs)
            made.append(bar)
            return bar

    monkeypatch.setattr(views, "widgets", Widgets())
    return made


@pytest.fixture
def pair_views(views, monkeypatch):
    """A stand-in for the pair view: records its calls."""
    calls = []

    def plot(df, x=None, y=None, **kwargs):
        calls.append((df, x, y, kwargs))
        return ipywidgets.HTML(f"pair {x} {y}")

    monkeypatch.setattr(views, "plot", plot, raising=False)
    return calls


@pytest.fixture
def frame():
    return pd.DataFrame({"A": [1, 2, 3, 4], "B": [2, 4, 6, 8], "C": list("xyxy")})


# ---- score records and sentences ---------------------------------------------------------------------------


def test_score_features_calls_sorts_and_reports_progress(views, agx, frame, monkeypatch):
    monkeypatch.setattr(views, "get_option", lambda key: {"global.random_seed": 42}[key])
    agx.scores = {("A", "B"): 0.3, ("C", "B"): 0.3}
    bar = RecordingProgress(min=0.0, max=1.0)
    records = views.augurix_score_features(frame, "B", progress=bar, ignored=1)
    assert [args for args, _ in agx.calls] == [(frame,)] * 3
    assert [list(kwargs.items()) for _, kwargs in agx.calls] == [
        [("x", x), ("y", "B"), ("invalid_score", 0), ("random_seed", 42), ("catch_errors", True)] for x in "ABC"]
    # equal scores keep the column order
    assert records == [{"score": 1.0, "feature": "B"}, {"score": 0.3, "feature": "A"}, {"score": 0.3, "feature": "C"}]
    assert list(records[0]) == ["score", "feature"]
    assert bar.written == [pytest.approx(1 / 3), pytest.approx(2 / 3)]  # 0 first: no change
    assert views.augurix_score_features(frame[["A"]], "A") == [{"score": 1.0, "feature": "A"}]


def test_a_pair_without_a_valid_score_holds_no_number_and_comes_last(views, agx, frame):
    agx.invalid = {("A", "B")}
    agx.scores = {("C", "B"): 0.0}
    records = views.augurix_score_features(frame, "B")
    assert records == [{"score": 1.0, "feature": "B"}, {"score": 0.0, "feature": "C"}, {"score": None, "feature": "A"}]


LINK = '<a href="https://example.org/pps" target="_blank" rel="noopener noreferrer">AGX</a>'
SENTENCES = [
    ({"case": "regression", "x": "Age", "y": "Survived", "augurix": 0.4581, "model_score": 0.1,
      "metric": "mean absolute error", "baseline_score": 0.25},
     f"Age predicts Survived with 0.458 {LINK} (0.100 mean absolute error with 0.250 baseline) "),
    ({"case": "classification", "x": 3, "y": "<b>y</b>", "augurix": 1, "model_score": 0.9, "metric": "weighted F1",
      "baseline_score": 0.5},
     f"3 predicts &lt;b&gt;y&lt;/b&gt; with 1.000 {LINK} (0.900 weighted F1 with 0.500 baseline) "),
    ({"case": "predict_itself"}, ""),
    ({"case": "feature_is_id", "x": "id", "y": "v"}, "id cannot predict v because id is an ID column"),
    ({"case": "target_is_id", "x": "v", "y": "id"}, "v cannot predict id because id is an ID column"),
    ({"case": "target_is_constant", "y": "k"}, "k can always be predicted perfectly because it only has a single value"),
    ({"case": "something <new>", "x": "a", "y": "b", "augurix": 0.25},
     f"a predicts b with 0.250 {LINK} (something &lt;new&gt;) "),
]


@pytest.mark.parametrize("score, sentence", SENTENCES)
def test_model_score_sentence(views, monkeypatch, score, sentence):
    monkeypatch.setattr(views, "AUGURIX_REPO_LINK", "https://example.org/pps")
    assert views.model_score_sentence(score) == sentence


def test_model_score_sentence_without_a_page_address_names_the_score(views, monkeypatch):
    monkeypatch.setattr(views, "AUGURIX_REPO_LINK", "")
    assert views.model_score_sentence({"case": "x", "x": "a", "y": "b", "augurix": 0}) == "a predicts b with 0.000 AGX (x) "


def test_html_statement(views, agx, frame, sync):
    agx.scores = {("A", "B"): 0.5}
    box = views._model_score_html_statement(frame, "B", feature="A")
    assert box.children[0].value.startswith("A predicts B with 0.500")
    assert list(agx.calls[-1][1]) == ["x", "y", "random_seed", "catch_errors"]
    agx.invalid = {("<i>C</i>", "B")}
    box = views._model_score_html_statement(frame, "B", feature="<i>C</i>")
    assert box.children[0].value == "<p>We could not compute a score for '&lt;i&gt;C&lt;/i&gt;' predicting 'B'</p>"
    box = views._model_score_html_statement(frame, "B", feature="B")
    assert box.children[0].value == ""


def test_html_statement_with_the_real_library(views, sync):
    df = pd.DataFrame({"x": [1, 2] * 10, "y": [1.0, 7.0] * 10})
    text = views._model_score_html_statement(df, "y", feature="x").children[0].value
    assert text.startswith("x predicts y with 1.000") and "mean absolute error" in text


# ---- the predictor list -----------------------------------------------------------------------------------


def predictor_list(views, df, target, chosen, **kwargs):
    return views.PredictorsList(df, target, df_column_indices=[target] + chosen, **kwargs)


def test_predictor_list(views, agx, progress_bars, sync):
    df = pd.DataFrame({"Survived": [0, 1], "Age": [1, 2], "Fare": [3, 4], "<b>Name</b>": ["a", "b"], "Sex": ["m", "f"]})
    agx.scores = {("Age", "Survived"): 0.4567, ("Fare", "Survived"): 0.9, ("Sex", "Survived"): 0.4567}
    agx.invalid = {("<b>Name</b>", "Survived")}
    view = predictor_list(views, df, "Survived", ["Age", "<b>Name</b>", "Fare", "Sex"], df_variable_name="titanic")
    assert [kwargs["x"] for _, kwargs in agx.calls] == ["Age", "<b>Name</b>", "Fare", "Sex"]
    assert all(kwargs.get("df") is df and list(kwargs)[0] == "df" for _, kwargs in agx.calls)
    assert progress_bars[0].written == [pytest.approx(i / 5) for i in (1, 2, 3, 4)]
    hint, header, *rows, message, details = view.children
    assert "tbm.predictors(titanic, target=&#x27;Survived&#x27;)" in hint.value
    assert header.value == "<h3>'Survived' is predicted with 1 feature</h3><p>Score metric: <b>Predictive Power Score</b></p>"
    # best first; equal scores in the order chosen
    assert [row.children[0].value for row in rows] == ["0.900 using 'Fare'", "0.457 using 'Age'", "0.457 using 'Sex'"]
    assert all(row.children[1].description == "show details" for row in rows)
    assert message.value == ("It was not possible to calculate a score for the following columns: "
                             "<b>&lt;b&gt;Name&lt;/b&gt;</b>")
    assert details.children == ()


def test_predictor_list_without_any_score(views, agx, sync):
    df = pd.DataFrame({"t": [1, 2], "a": [1, 2], "b": [3, 4]})
    agx.invalid = {("a", "t"), ("b", "t")}
    hint, header, message, details = predictor_list(views, df, "t", ["a", "b"]).children
    assert header.value == "It was not possible to calculate predictors."
    assert message.value.endswith("<b>a</b>, <b>b</b>")


def test_a_column_with_an_infinity_is_scored_on_its_finite_values(views, sync):
    df = pd.DataFrame({"y": [1.0, 7.0] * 10, "x": [1.0, 2.0] * 9 + [np.inf, 2.0]})
    hint, header, row, details = predictor_list(views, df, "y", ["x"]).children
    assert row.children[0].value == "1.000 using 'x'"


@pytest.mark.parametrize("when", [pd.date_range("2024-01-01", periods=4, tz="Europe/Oslo"),
                                  pd.to_timedelta([1, 2, 3, 4], unit="h")])
def test_a_target_of_dates_or_durations_is_refused_in_one_sentence(views, agx, sync, when):
    df = pd.DataFrame({"ids": list("abcd"), "when": when, "n": [1, 2, 3, 4]})
    (notice,) = tabloom.predictors(df, "when").children
    assert f"The column 'when' is of data type <b>{when.dtype}</b>, and a column of dates, times or durations " \
           "cannot be the target of the Predictive Power Score" in notice.value
    assert agx.calls == [] and "using" not in notice.value


def test_a_frame_of_one_column_has_no_other_column_to_predict_it_with(views, agx, sync):
    (notice,) = tabloom.predictors(pd.DataFrame({"t": range(5)}), "t").children
    assert "The dataframe has no column other than 't' to predict it with" in notice.value
    assert "Please choose" not in notice.value and agx.calls == []


def test_predictors_offers_the_other_columns_and_scores_on_the_whole_frame(views, agx, sync):
    df = pd.DataFrame({"t": range(30), "a": range(30), "b": range(30)})
    box = tabloom.predictors(df, "t")
    reducer = box.children[0]
    assert list(reducer.df.columns) == ["a", "b"] and len(reducer.df) == 10
    view = reducer.content_outlet.children[0]
    assert isinstance(view, views.PredictorsList)
    assert all(kwargs["df"] is df for _, kwargs in agx.calls)
    assert "not a column" not in str(view.children)
    missing = tabloom.predictors(df, "nope")
    assert "tabloom-exploration-error" in missing.children[0]._dom_classes


def test_show_details_without_a_tab_section_shows_the_pair_view_below_the_list(views, agx, pair_views, sync):
    df = pd.DataFrame({"t": [0, 1], 3: [1, 2]})
    view = predictor_list(views, df, "t", [3])
    row, details = view.children[2], view.children[-1]
    row.children[1].click()
    assert [(x, y) for _, x, y, _ in pair_views] == [(3, "t")]
    assert details.children[0].value == "pair 3 t"


def test_show_details_with_a_tab_section_opens_a_tab_per_click(views, monkeypatch):
    opened = []

    class RelateColumns:
        def __init__(self, **kwargs):
            self.kwargs = kwargs

        def render_in(self, tabs):
            opened.append((self.kwargs, tabs))

    monkeypatch.setitem(sys.modules, "tabloom.viz", types.SimpleNamespace(RelateColumns=RelateColumns))
    keeper, tabs = object(), object()
    row = views.create_dt_score_focus_row(None, "Age", 0.5, "Survived", keeper, tabs)
    row.children[1].click()
    row.children[1].click()
    assert opened == [({"x": "Age", "y": "Survived", "frame_keeper": keeper, "parent_tabs": tabs}, tabs)] * 2


def test_show_details_failing_shows_a_notice(views, monkeypatch):
    def plot(*args, **kwargs):
        raise RuntimeError("no pair view")

    monkeypatch.setattr(views, "plot", plot, raising=False)
    details = ipywidgets.VBox()
    row = views.create_dt_score_focus_row(None, "a", 0.5, "b", details_outlet=details)
    row.children[1].click()
    assert "no pair view" in details.children[0].value
    alone = views.create_dt_score_focus_row(None, "a", 0.5, "b")
    alone.children[1].click()
    assert "no pair view" in alone.children[2].children[0].value


# ---- the score heatmaps --------------------------------------------------------------------------------


def test_heatmap_scores_only_the_chosen_columns(views, agx, progress_bars):
    df = pd.DataFrame({c: [1, 2] for c in "ABCDE"})
    agx.scores = {("C", "A"): 0.7}
    bar = RecordingProgress(min=0.0, max=1.0)
    scores = views._scores_for_augurix_scores_heatmap_(df, df_column_indices=["A", "B", "C"], progress=bar)
    pairs = [(kwargs["x"], kwargs["y"]) for _, kwargs in agx.calls]
    assert sorted(pairs) == sorted((x, y) for x in "ABC" for y in "ABC")
    assert bar.written == [pytest.approx(1 / 3), pytest.approx(2 / 3)]
    assert [row["target"] for row in scores] == ["A", "B", "C"]
    assert [[r["feature"] for r in row["scores"]] for row in scores] == [list("ABC")] * 3
    x, y, z = views._coordinates_for_augurix_scores_heatmap_(df, scores, df_column_indices=["A", "B", "C"])
    assert (x, y) == (["A", "B", "C"], ["C", "B", "A"])
    assert z[2] == [1.0, 0.5, 0.7]  # row A, column C: the score of C for the target A
    assert [z[i][2 - i] for i in range(3)] == [1.0] * 3


def test_one_chosen_column(views, agx):
    scores = views._scores_for_augurix_scores_heatmap_(pd.DataFrame({"A": [1]}), df_column_indices=["A"])
    assert views._coordinates_for_augurix_scores_heatmap_(None, scores, df_column_indices=["A"]) == (["A"], ["A"], [[1.0]])


def test_bivariate_scores_heatmap_figure(views, monkeypatch):
    outlet = views.bivariate_scores_heatmap(["a", "b"], ["b", "a"], [[0.1, None], [1.0, 0.2]])
    figure = outlet.children[0]
    trace = figure.data[0]
    assert trace.colorscale == views.go.Heatmap(colorscale=views.PATTERNS_HEATMAP_COLORSCALE).colorscale
    assert (trace.zmin, trace.zmax, trace.reversescale) == (None, None, False)
    assert [list(row) for row in trace.z] == [[0.1, None], [1.0, 0.2]]
    layout = figure.layout
    assert (layout.xaxis.title.text, layout.xaxis.type, layout.yaxis.type, layout.yaxis.autorange) == (
        "features", "category", "category", None)
    assert (layout.height, layout.autosize, layout.margin.t, layout.plot_bgcolor) == (300, True, 30, "#FFFFFF")
    # the default colour scale was taken when the module loaded
    monkeypatch.setattr(views, "PATTERNS_HEATMAP_COLORSCALE", "Reds")
    assert views.bivariate_scores_heatmap(["a"], ["a"], [[1]]).children[0].data[0].colorscale == trace.colorscale


def test_a_heatmap_of_many_columns_keeps_every_label_and_a_readable_row_height(views):
    labels = [f"column_{i}" for i in range(32)]
    figure = views.bivariate_scores_heatmap(labels, labels, [[0.5] * 32] * 32).children[0]
    layout = figure.layout
    rows_height = layout.height - layout.margin.t - layout.margin.b
    assert rows_height / 32 >= 20
    # every label written, none left out as crowded
    assert (layout.xaxis.dtick, layout.yaxis.dtick) == (1, 1)
    assert layout.xaxis.automargin and layout.yaxis.automargin


def click(figure, x, y):
    trace = figure.data[0]
    points = types.SimpleNamespace(xs=[x], ys=[y], point_inds=[0], trace_index=0)
    for callback in trace._click_callbacks:
        callback(trace, points, None)


def test_a_click_shows_the_pair_view_of_the_labels_as_the_frame_has_them(views, pair_views):
    df = pd.DataFrame({3: [1, 2], "Age": [1, 2]})
    compare = ipywidgets.VBox()
    figure = views.bivariate_scores_heatmap([3, "Age"], ["Age", 3], [[1, 2], [3, 4]], df=df, compare_outlet=compare,
                                            frame_keeper="keeper").children[0]
    click(figure, "3", "Age")
    assert pair_views[-1][1:] == (3, "Age", {"frame_keeper": "keeper"}) and pair_views[-1][0] is df
    assert compare.children[0].value == "pair 3 Age"
    other = views.bivariate_scores_heatmap(["Age"], ["Age"], [[1]], df=df, compare_outlet=compare).children[0]
    click(other, "Age", "Age")
    assert compare.children[0].value == "pair Age Age"


def test_a_failing_pair_view_shows_a_notice_not_a_loader(views, monkeypatch):
    def plot(*args, **kwargs):
        raise ValueError("broken <pair>")

    monkeypatch.setattr(views, "plot", plot, raising=False)
    compare = ipywidgets.VBox()
    figure = views.bivariate_scores_heatmap(["a"], ["a"], [[1]], compare_outlet=compare).children[0]
    click(figure, "a", "a")
    assert "broken &lt;pair&gt;" in compare.children[0].value


def test_patterns(views, agx, progress_bars, sync):
    df = pd.DataFrame({"A": [1, 2], "B": [3, 4], "<b>C</b>": [5, 6]})
    agx.invalid = {("A", "B")}
    box = tabloom.patterns(df, 1)
    hint, reducer = box.children
    assert "tbm.patterns(" in hint.value
    # with all columns offered at once there is nothing to apply: the heatmap is computed
    heatmap = reducer.content_outlet.children[0]
    assert isinstance(heatmap, views.AugurixHeatmap)
    title, figure_box, compare = heatmap.children
    assert title.value.startswith("Each cell shows the <b>Predictive Power Score</b>")
    assert "Click on a heatmap cell" in compare.children[0].value
    assert progress_bars[0].written == [pytest.approx(1 / 3), pytest.approx(2 / 3)]
    trace = figure_box.children[0].data[0]
    assert trace.x == ("A", "B", "<b>C</b>") and trace.y == ("<b>C</b>", "B", "A")
    assert trace.z[1][0] is None  # the score of A for B could not be computed: an empty cell
    assert len(agx.calls) == 9


def test_patterns_with_the_real_library(views, sync):
    df = pd.DataFrame({"x": [1, 2] * 10, "y": [1.0, 7.0] * 10, "z": list("ab") * 10})
    reducer = tabloom.patterns(df).children[1]
    z = reducer.content_outlet.children[0].children[1].children[0].data[0].z
    assert [list(row) for row in z] == [[1.0, 1.0, 1.0]] * 3


# ---- the correlation matrix ---------------------------------------------------------------------------


def corr_trace(views, df, chosen, **kwargs):
    outlet = views.correlation_heatmap(df, df_column_indices=chosen, compare_outlet=ipywidgets.VBox(), **kwargs)
    title, figure_box = outlet.children
    assert title.value.startswith("Pearson correlation")
    return figure_box.children[0]


def test_correlation_matrix_drops_columns_without_coefficients(views):
    df = pd.DataFrame({"a": [1.0, 2, 3, 4], "k": [5.0] * 4, "b": [2.0, 4, 6, 9], "one": [np.nan, np.nan, 1, np.nan],
                       "c": [4.0, 3, 2, 1]})
    figure = corr_trace(views, df, ["c", "k", "a", "one", "b"])
    trace = figure.data[0]
    assert trace.x == ("c", "a", "b") and trace.y == ("c", "a", "b")
    assert trace.z[0][1] == pytest.approx(-1.0)
    assert (trace.zmin, trace.zmax) == (-1, 1)
    assert figure.layout.yaxis.autorange == "reversed" and figure.layout.xaxis.title.text == ""


NO_CORRELATIONS = ("There are no correlations to show: a Pearson correlation needs at least two different values in "
                   "a column, and no chosen numeric column has them (the data has {}).")


@pytest.mark.parametrize(
    "df, chosen, rows",
    [
        (pd.DataFrame({"a": [1], "b": [2.0]}), ["a", "b"], "1 row"),
        # a constant column and one with a single value leave no coefficient either
        (pd.DataFrame({"k": [5.0] * 4, "one": [np.nan, np.nan, 1, np.nan]}), ["k", "one"], "4 rows"),
    ],
)
def test_correlation_matrix_without_coefficients_says_why(views, df, chosen, rows):
    outlet = views.correlation_heatmap(df, df_column_indices=chosen, compare_outlet=ipywidgets.VBox())
    title, notice = outlet.children
    assert title.value == "Pearson correlation"
    assert NO_CORRELATIONS.format(rows) in notice.value


@pytest.mark.parametrize("rows, sampled", [(5000, False), (5001, True)])
def test_correlation_sample(views, monkeypatch, rows, sampled):
    rng = np.random.default_rng(0)
    df = pd.DataFrame({"a": rng.normal(size=rows), "b": rng.normal(size=rows)})
    expected = (df.sample(5000, random_state=0) if sampled else df).corr().loc["a", "b"]
    first = corr_trace(views, df, ["a", "b"]).data[0].z[0][1]
    assert first == pytest.approx(expected, abs=1e-15)
    assert corr_trace(views, df, ["a", "b"]).data[0].z[0][1] == first
    if sampled:
        assert first != pytest.approx(df.corr().loc["a", "b"], abs=1e-15)
    title = views.correlation_heatmap(df, df_column_indices=["a", "b"], compare_outlet=ipywidgets.VBox()).children[0]
    # the title says when the coefficients are those of a sample, and of how many rows
    assert (title.value == "Pearson correlation") is not sampled
    if sampled:
        assert f"(of a random sample of 5,000 of the dataframe's {rows:,} rows)" in title.value


def test_correlations(views, pair_views, sync):
    rng = np.random.default_rng(0)
    df = pd.DataFrame({"a": rng.normal(size=6000), "t": ["x"] * 6000, 3: rng.normal(size=6000)})
    hint, reducer, compare = tabloom.correlations(df, 1).children
    assert "tbm.correlations(" in hint.value
    assert list(reducer.df.columns) == ["a", 3]
    assert "Click on a heatmap cell" in compare.children[0].value
    figure = reducer.content_outlet.children[0].children[1].children[0]
    assert figure.data[0].x == ("a", "3")
    click(figure, "3", "a")
    shown_df, x, y, _ = pair_views[-1]
    assert (x, y, len(shown_df), list(shown_df.columns)) == (3, "a", 6000, ["a", 3])
    assert compare.children[0].value == "pair 3 a"


@pytest.mark.parametrize("order", [[("a", "b"), "x", 7], ["x", 7, ("a", "b")]], ids=["tuple first", "tuple last"])
def test_patterns_name_labels_of_any_kind_in_their_text_and_a_click_finds_the_label(views, agx, pair_views, sync,
                                                                                   order):
    df = pd.DataFrame({label: [1, 2, 3] for label in order})
    heatmap = tabloom.patterns(df).children[1].content_outlet.children[0]
    figure = heatmap.children[1].children[0]
    trace = figure.data[0]
    texts = [str(label) for label in order]
    # one text per label: a tuple is no pair of axis levels, a number no position
    assert list(trace.x) == texts and list(trace.y) == texts[::-1]
    assert (figure.layout.xaxis.type, figure.layout.yaxis.type) == ("category", "category")
    assert figure.layout.height >= 300 and len(trace.z) == 3 and all(len(row) == 3 for row in trace.z)
    click(figure, "('a', 'b')", "7")
    _, x, y, _ = pair_views[-1]
    assert (x, y) == (("a", "b"), 7)


def test_patterns_over_many_columns_waits_for_the_selection(views, agx, sync):
    df = pd.DataFrame({f"c{i}": [1, 2] for i in range(101)})
    reducer = tabloom.patterns(df).children[1]
    assert agx.calls == [] and reducer.content_outlet.children == ()
    reducer.selection.value = ("c3", "c7")
    reducer._on_update_click(None)
    assert isinstance(reducer.content_outlet.children[0], views.AugurixHeatmap)
    assert len(agx.calls) == 4
