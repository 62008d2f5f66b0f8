import html
import sys
import types

import ipywidgets
import numpy as np
import pandas as pd
import pytest

from tabloom.config import get_option


@pytest.fixture
def rows_made(views, monkeypatch):
    """Every GlimpseRow built, with the keywords it was built with."""
    made = []

    class RecordingRow(views.GlimpseRow):
        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            made.append((self, dict(kwargs)))

    monkeypatch.setattr(views, "GlimpseRow", RecordingRow)
    return made


@pytest.fixture
def opened(monkeypatch):
    """A stand-in tabloom.viz.ColumnSummary: the summaries that clicks open, as keywords."""
    summaries = []

    class ColumnSummary:
        def __init__(self, **kwargs):
            self.kwargs = kwargs
            summaries.append(self)

        def render_in(self, outlet):
            self.outlet = outlet

    monkeypatch.setitem(sys.modules, "tabloom.viz", types.SimpleNamespace(ColumnSummary=ColumnSummary))
    return summaries


def table_of(outlet):
    """The glimpse table or column list inside a glimpse / columns outlet."""
    reducer = outlet.children[-1] if len(outlet.children) == 2 else outlet.children[3]
    return reducer.content_outlet.children[0]


class Keeper:
    """A frame keeper as far as the function hints need one."""

    def get_current_df_name(self):
        return "df"


def mixed_frame(n):
    rng = np.random.RandomState(0)
    values = rng.normal(size=n)
    values[::7] = np.nan
    return pd.DataFrame(
        {
            "id": np.arange(n),
            "x": values,
            "city": pd.Series(rng.choice(["a", "b", None], size=n), dtype=object),
        }
    )


# ---- glimpse -----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "df, line",
    [
        (pd.DataFrame({"a": [1]}), "<h4>1 row and 1 column</h4>"),
        (pd.DataFrame({"a": [1, 2], "b": [3, 4]}), "<h4>2 rows and 2 columns</h4>"),
    ],
)
def test_glimpse_shape_line_counts_in_the_singular_and_plural(views, sync, df, line):
    assert views.glimpse(df).children[1].value == line


def test_glimpse_outlet_holds_hint_shape_spacer_reducer_spacer_notice(views, sync):
    df = pd.DataFrame({c: range(1234) for c in "abcde"})
    outlet = views.glimpse(df, df_variable_name="sales")
    hint, shape, spacer, reducer, spacer_again, notice = outlet.children
    assert "tbm.glimpse(sales)" in hint.value
    assert shape.value == "<h4>1,234 rows and 5 columns</h4>"
    assert spacer is spacer_again
    assert isinstance(reducer, views.ColumnsReducer) and reducer.max_columns == 100
    assert "Click on a row for column details." in notice.value
    table = table_of(outlet)
    assert isinstance(table, views.GlimpseTable)
    assert "tabloom-glimpse-table" in table._dom_classes
    assert isinstance(table.children[0], views.GlimpseHeader)
    assert [r.name for r in table.children[1:-1]] == list("abcde")
    # without a tab section, the summaries that clicks open go below the rows
    assert "tabloom-inline-column-summary" in table.children[-1]._dom_classes


@pytest.mark.parametrize("n, sampled", [(10000, False), (10001, True)])
def test_estimates_on_a_sample_then_exact_figures(views, sync, rows_made, n, sampled):
    df = mixed_frame(n)
    table = table_of(views.glimpse(df))
    assert [kwargs["loading"] for _, kwargs in rows_made] == [sampled] * 3
    assert all(kwargs["sample_size"] == 10000 for _, kwargs in rows_made)
    first = rows_made[0][1]
    if sampled:
        # estimates: positions drawn with replacement on 10,000 rows, seeded
        positions = np.random.RandomState(get_option("global.random_seed")).choice(n, size=10000)
        assert first["unique_count"] == len(set(positions)) < 10000
        assert first["unique_percent"] == pytest.approx(first["unique_count"] / 10000 * 100)
    else:
        assert first["unique_count"] == n
    # the rows end exact, whatever the pass they were made in
    rows = table.children[1:-1]
    assert [r.loading for r in rows] == [False] * 3
    assert rows[0].unique_count == n and rows[0].unique_percent == pytest.approx(100)
    missing = int(df["x"].isna().sum())
    assert (rows[1].missings_count, rows[1].missings_percent) == (missing, pytest.approx(missing / n * 100))
    assert rows[2].unique_count == 3  # a, b and the missing value


def test_same_seed_gives_same_estimates(views, sync, rows_made):
    df = mixed_frame(20000)
    views.glimpse(df)
    views.glimpse(df)
    first, second = [k for _, k in rows_made[:3]], [k for _, k in rows_made[3:]]
    assert first == second


@pytest.mark.parametrize(
    "values, dtype, uniques, missings",
    [
        (["a", None, "a", "b"], object, 3, 1),
        (["a", None, "a", "b"], "str", 3, 1),
        (["a", "a", "b", "b"], "str", 2, 0),
        ([1.0, np.nan, 1.0, 2.0], float, 2, 1),
        ([1, 2, 3, 4], "int64", 4, 0),
        ([1, "1", 1.0, None], object, 3, 1),  # as text: "1", "1.0" and the missing value
    ],
)
def test_uniques_and_missings(views, values, dtype, uniques, missings):
    df = pd.DataFrame({"c": pd.Series(values, dtype=dtype)})
    table = views.GlimpseTable.__new__(views.GlimpseTable)
    assert views.GlimpseTable.uniques(table, df, "c") == (uniques, uniques / 4 * 100)
    count, percent = views.GlimpseTable.missings(table, df, "c")
    assert (count, percent) == (missings, missings / 4 * 100)


def test_rows_are_keyed_by_position_and_clicks_pass_the_label(views, sync, opened):
    df = pd.DataFrame({1: np.arange(10001.0), "1": np.zeros(10001), 3: np.ones(10001)})
    tabs, keeper = object(), Keeper()
    table = table_of(views.glimpse(df, parent_tabs=tabs, frame_keeper=keeper))
    rows = table.children[1:]
    assert [r.name for r in rows] == ["1", "1", "3"]
    # the exact pass reached both rows named "1"
    assert [(r.loading, r.unique_count) for r in rows] == [(False, 10001), (False, 1), (False, 1)]
    rows[2]._handle_message_from_js(rows[2], {"type": "on_click"})
    rows[0]._handle_message_from_js(rows[0], {"type": "on_click"})
    assert [s.kwargs for s in opened] == [
        {"column": 3, "frame_keeper": keeper, "parent_tabs": tabs},
        {"column": 1, "frame_keeper": keeper, "parent_tabs": tabs},
    ]
    assert all(s.outlet is tabs for s in opened) and all(s._close_when_dropped for s in opened)


def test_without_tab_section_a_click_shows_the_summary_below_the_list(views, sync, monkeypatch):
    shown = []

    def column_summary(df, column):
        widget = ipywidgets.HTML(f"summary of {column!r}")
        shown.append(widget)
        return widget

    monkeypatch.setattr(views, "column_summary", column_summary, raising=False)
    df = pd.DataFrame({"a": [1, 2], 5: ["x", "y"]})
    table = table_of(views.glimpse(df))
    header, row_a, row_5, below = table.children
    row_5._handle_message_from_js(row_5, {"type": "on_click"})
    assert [w.value for w in below.children] == ["summary of 5"]
    row_a._handle_message_from_js(row_a, {"type": "on_click"})
    assert [w.value for w in below.children] == ["summary of 'a'"]
    assert shown[0].comm is None  # the summary it replaced is closed


def test_an_error_in_a_column_shows_its_notice(views, sync, monkeypatch):
    class Failing(views.GlimpseTable):
        def uniques(self, df, column):
            if column == "b":
                raise ValueError("cannot count")
            return super().uniques(df, column)

    monkeypatch.setattr(views, "GlimpseTable", Failing)
    table = table_of(views.glimpse(pd.DataFrame({"a": [1], "b": [2]})))
    assert "cannot count" in table.children[-1].value


def test_empty_frame_gets_a_notice(views, sync):
    out = views.glimpse(pd.DataFrame({"a": []}))
    assert "The dataframe has no rows." in out.value


# ---- column list -------------------------------------------------------------------------


@pytest.fixture
def contents(views, monkeypatch):
    """Every set_content of the column lists, as (progress value or None, number of buttons)."""
    shown = []

    class RecordingList(views.ColumnsList):
        def set_content(self, *widgets):
            if len(widgets) == 1 and isinstance(widgets[0], list):
                widgets = widgets[0]
            progress = widgets[0] if isinstance(widgets[0], ipywidgets.FloatProgress) else None
            box = widgets[-1] if progress is None else widgets[1]
            buttons = len(box.children) if isinstance(box, ipywidgets.VBox) and box is not self.loading else 0
            shown.append((None if progress is None else round(progress.value, 4), buttons))
            super().set_content(*widgets)

    monkeypatch.setattr(views, "ColumnsList", RecordingList)
    return shown


@pytest.mark.parametrize(
    "n, expected",
    [
        (9, [(0.0, 0), (None, 9)]),
        (10, [(0.0, 0), (0.9, 10), (None, 10)]),
        (25, [(0.0, 0), (0.36, 10), (0.76, 20), (None, 25)]),
    ],
)
def test_column_list_shows_buttons_in_batches_of_ten(views, sync, contents, n, expected):
    df = pd.DataFrame({f"c{i}": [i] for i in range(n)})
    views.columns(df, parent_tabs=object())
    assert contents == expected


def test_column_buttons_captions_and_clicks(views, sync, opened):
    df = pd.DataFrame({"<b>a</b>": [1], 7: [2]})
    tabs = object()
    outlet = views.columns(df, parent_tabs=tabs)
    hint, reducer = outlet.children
    assert "tbm.columns(df)" in hint.value
    buttons = table_of(outlet).children[0].children
    assert [b.description for b in buttons] == ["show '<b>a</b>'", "show '7'"]
    assert all(b.icon == "external-link" and b.layout.width == "200px" for b in buttons)
    buttons[1].click()
    assert opened[0].kwargs["column"] == 7


@pytest.mark.parametrize("target, hint", [("a", "tbm.columns(df, target='a')"), (None, "tbm.columns(df)"),
                                          ("", "tbm.columns(df)"), (0, "tbm.columns(df)")])
def test_column_list_target_shapes_the_hint(views, sync, target, hint):
    outlet = views.columns(pd.DataFrame({"a": [1]}), target=target)
    assert hint in html.unescape(outlet.children[0].value)


def test_unknown_target_raises_the_tabloom_error(views, sync):
    df = pd.DataFrame({"a": [1], "<b>": [2]})
    outlet = views.columns(df, target="zz")
    notice = outlet.children[-1].value
    assert "TabloomError" in notice
    expected = f"Target column zz is not included in the dataframe columns {df.columns}"
    assert "&lt;b&gt;" in notice and "<b>'" not in notice
    assert "Target column zz is not included in the dataframe columns Index(" in notice


# ---- grid preview and overview ------------------------------------------------------------


@pytest.mark.parametrize("rows, show_rows, visible", [(3, None, 5), (1000, None, 12), (0, None, 2), (1000, 4, 6), (2, 4, 6)])
def test_grid_options(views, rows, show_rows, visible):
    grid = views.grid_widget(pd.DataFrame({"a": range(rows)}), show_rows=show_rows)
    assert list(grid.grid_options.items()) == [
        ("forceFitColumns", False),
        ("editable", False),
        ("enableColumnReorder", True),
        ("minVisibleRows", visible),
        ("maxVisibleRows", visible),
    ]
    assert grid.show_toolbar is False


def test_preview_shows_the_whole_frame_and_never_changes_it(views, sync):
    df = pd.DataFrame({"a": range(50), "b": list("xy") * 25})
    box = views.preview(df)
    (grid,) = box.children
    assert grid._row_count == 50 and grid.grid_options["maxVisibleRows"] == 12
    changed = grid.get_changed_df()
    changed.iloc[0, 0] = -1
    assert df.iloc[0, 0] == 0
    pd.testing.assert_frame_equal(grid.get_changed_df(), df)


@pytest.fixture
def spies(views, monkeypatch):
    """patterns and correlations stand-ins that record their calls."""
    calls = []
    for name in ("patterns", "correlations"):
        def view(*args, _name=name, **kwargs):
            calls.append((_name, args, kwargs))
            return ipywidgets.HTML(_name)

        monkeypatch.setattr(views, name, view, raising=False)
    return calls


@pytest.mark.parametrize("extra", [{}, {"with_preview": True, "target": "a"}])
def test_overview_builds_only_the_first_tab(views, sync, spies, extra):
    df = pd.DataFrame({"a": [1, 2], "b": [3, 4]})
    box = views.overview(df, df_variable_name="sales", **extra)
    hint, tabs = box.children
    assert "tbm.plot(sales)" in hint.value
    assert [tabs.get_title(i) for i in range(3)] == ["Glimpse", "Predictor patterns", "Correlation Matrix"]
    glimpse_page = tabs.children[0].children[0]
    assert "tbm.glimpse(sales)" in glimpse_page.children[0].value
    assert spies == []
    tabs.selected_index = 2
    tabs.selected_index = 1
    tabs.selected_index = 2
    target = extra.get("target")
    assert [(name, args[1:]) for name, args, _ in spies] == [("correlations", (target,)), ("patterns", ())]
    assert all(args[0] is df and kwargs == {"df_variable_name": "sales"} for _, args, kwargs in spies)
