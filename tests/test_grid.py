"""The main window's data grid: blocks on request, user actions handed to the handler."""
import json
import weakref

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import tabloom
from tabloom.grid import GridWidget, show_grid
from tabloom.helper.error import TabloomError

# A text column's type and the grid's text of its missing value, as pandas prints them: pandas 3
# keeps text in "str" columns with NaN for missing, pandas 2 in object columns holding None.
PANDAS_3 = pd.__version__[0] >= "3"
TEXT_DTYPE = "str" if PANDAS_3 else "object"
TEXT_MISSING = "NaN" if PANDAS_3 else "None"


@pytest.fixture
def grid():
    g = show_grid()
    g.sent = []
    g.send = lambda content, buffers=None: g.sent.append(content)
    g.received = []
    g.set_tablo_callback_handler(g.received.append)
    yield g
    g.close()


@pytest.fixture
def mixed_df():
    return pd.DataFrame(
        {
            "num": [1.5, np.nan, 3.25],
            5: ["x", None, "z"],
            ("t", "u"): pd.to_datetime(["2020-01-01", None, "2021-03-04"]),
            "obj": pd.Series(["a", None, 7], dtype=object),
        }
    )


def fetch(g, row_start=0, row_end=100, col_start=0, col_end=100, request_id=1):
    g._handle_message_from_js(
        g,
        {
            "type": "tbm_fetch",
            "request_id": request_id,
            "row_start": row_start,
            "row_end": row_end,
            "col_start": col_start,
            "col_end": col_end,
        },
    )
    return g.sent[-1]


def column_texts(g, series):
    g.update_df(df=series.to_frame("c"), df_column_indices=[0])
    return [row[0] for row in fetch(g)["rows"]]


def test_widget_protocol_and_show_grid():
    a, b = show_grid(), show_grid()
    assert isinstance(a, GridWidget) and isinstance(a, widgets.DOMWidget) and a is not b
    state = a.get_state()
    assert state["_model_name"] == "TbmGridModel" and state["_view_name"] == "TbmGridView"
    assert state["_model_module"] == state["_view_module"] == "tabloom"
    assert state["_model_module_version"] == state["_view_module_version"] == tabloom.__widgets_version__
    assert "tabloom-grid" in a._dom_classes
    assert widgets.VBox([a, b]).children == (a, b)
    registry = widgets.widget._registry
    v = tabloom.__widgets_version__
    assert registry.get("tabloom", v, "TbmGridModel", "tabloom", v, "TbmGridView") is GridWidget
    a.close()
    b.close()


@pytest.mark.parametrize(
    "series, texts",
    [
        (pd.Series([1.5, np.nan, 3.25]), ["1.50", "NaN", "3.25"]),
        (pd.Series([1.0, 2.0]), ["1.0", "2.0"]),
        (pd.Series([1 / 3]), ["0.333333"]),
        (pd.Series([1.0, 1e20]), ["1.000000e+00", "1.000000e+20"]),
        (pd.Series([1, 22]), ["1", "22"]),
        (pd.Series([1, None], dtype="Int64"), ["1", "<NA>"]),
        (pd.Series([1.5, None], dtype="Float64"), ["1.5", "<NA>"]),
        (pd.Series([True, False]), ["True", "False"]),
        (pd.Series([True, None], dtype="boolean"), ["True", "<NA>"]),
        (pd.Series(["a", None, np.nan, 3, " pad "], dtype=object), ["a", "None", "NaN", "3", " pad "]),
        (pd.Series(["b\nc"], dtype=object), ["b\\nc"]),
        (pd.Series(["a", None], dtype="str"), ["a", TEXT_MISSING]),
        (pd.Series(pd.to_datetime(["2020-01-01", None])), ["2020-01-01", "NaT"]),
        (pd.Series(pd.to_datetime(["2020-01-01 10:30", None])), ["2020-01-01 10:30:00", "NaT"]),
        (
            pd.Series(pd.to_datetime(["2020-01-01 10:30"]).tz_localize("UTC")),
            ["2020-01-01 10:30:00+00:00"],
        ),
        (pd.Series(pd.to_timedelta(["1 day", None])), ["1 days", "NaT"]),
        (pd.Series(pd.Categorical(["p", None, "q"])), ["p", "NaN", "q"]),
        (pd.Series(pd.Categorical([1, 2])), ["1", "2"]),
        (pd.Series([pd.Period("2020-01"), None]), ["2020-01", "NaT"]),
        (pd.Series(pd.arrays.IntervalArray.from_breaks([0, 1, 2])), ["(0, 1]", "(1, 2]"]),
        (pd.Series([{"a": 1}, [1, 2]], dtype=object), ["{'a': 1}", "[1, 2]"]),
        (pd.Series([0.5, "a", -2.0], dtype=object), ["0.5", "a", "-2.0"]),
        (pd.Series([-1.5, 2.0], dtype="Float64"), ["-1.5", "2.0"]),
    ],
)
def test_block_values_read_as_pandas_shows_them(grid, series, texts):
    got = column_texts(grid, series)
    assert got == texts
    assert all(type(t) is str for t in got)


def test_long_text_is_cut(grid):
    got = column_texts(grid, pd.Series(["x" * 5000, "short"], dtype=object))
    assert got[0] == "x" * 1000 + "…" and got[1] == "short"


def test_block_answer_carries_range_index_and_request_id(grid, mixed_df):
    grid.update_df(df=mixed_df.set_index(pd.Index(list("pqr"), name="key")), df_column_indices=[0, 1, 2, 3])
    block = fetch(grid, 1, 3, 1, 3, request_id="r-9")
    assert block == {
        "type": "tbm_block",
        "request_id": "r-9",
        "version": grid._data_version,
        "row_start": 1,
        "row_end": 3,
        "col_start": 1,
        "col_end": 3,
        "rows": [[TEXT_MISSING, "NaT"], ["z", "2021-03-04"]],
        "index": ["q", "r"],
    }
    json.dumps(block)  # travels as JSON
    assert grid._index_name == "key"


@pytest.mark.parametrize(
    "request_range, expected",
    [
        ((0, 10**12, 0, 10**12), (0, 3, 0, 4)),
        ((-5, 2, -1, 1), (0, 2, 0, 1)),
        ((2, 1, 3, 2), (2, 2, 3, 3)),  # end before start: empty
        ((7, 9, 0, 4), (3, 3, 0, 4)),  # past the last row
        ((0, 3, 4, 9), (0, 3, 4, 4)),  # past the last column
    ],
)
def test_block_bounds_are_clamped(grid, mixed_df, request_range, expected):
    grid.update_df(df=mixed_df, df_column_indices=[0, 1, 2, 3])
    block = fetch(grid, *request_range)
    r0, r1, c0, c1 = expected
    assert (block["row_start"], block["row_end"], block["col_start"], block["col_end"]) == expected
    assert len(block["rows"]) == r1 - r0 == len(block["index"])
    assert all(len(row) == c1 - c0 for row in block["rows"])


def test_one_block_is_capped_in_size(grid):
    df = pd.DataFrame(np.zeros((3000, 300)))
    grid.update_df(df=df, df_column_indices=list(range(300)))
    block = fetch(grid, 0, 3000, 0, 300)
    assert block["row_end"] == 1000 and block["col_end"] == 200
    assert len(block["rows"]) == 1000 and len(block["rows"][0]) == 200


@pytest.mark.parametrize(
    "df",
    [
        pd.DataFrame(),
        pd.DataFrame({"a": pd.Series([], dtype=float)}),
        pd.DataFrame(index=range(3)),
    ],
    ids=["nothing", "no-rows", "no-columns"],
)
def test_empty_frames(grid, df):
    grid.update_df(df=df, df_column_indices=None)
    block = fetch(grid)
    assert grid._row_count == len(df) and len(grid._columns) == df.shape[1]
    assert block["rows"] == [[] for _ in range(len(df))]
    assert block["index"] == [str(i) for i in range(len(df))]
    assert (block["row_end"], block["col_end"]) == df.shape


def test_fetch_before_any_frame_answers_an_empty_block(grid):
    block = fetch(grid)
    assert (block["rows"], block["index"], block["row_end"], block["col_end"]) == ([], [], 0, 0)


@pytest.mark.parametrize("bad", [None, "3", 1.5, True])
def test_fetch_with_bounds_that_are_no_whole_numbers_is_ignored(grid, mixed_df, bad):
    grid.update_df(df=mixed_df)
    grid._handle_message_from_js(
        grid, {"type": "tbm_fetch", "request_id": 1, "row_start": bad, "row_end": 2, "col_start": 0, "col_end": 2}
    )
    assert grid.sent == []


def test_non_string_labels_and_multiindex(grid):
    columns = pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1)], names=["top", None])
    index = pd.MultiIndex.from_tuples([("x", 1), ("y", 2)], names=["k1", "k2"])
    df = pd.DataFrame([[1, 2, 3], [4, 5, 6]], columns=columns, index=index)
    grid.update_df(df=df, df_column_indices=[2, 0])
    assert grid._columns == [{"label": "b / 1", "dtype": "int64"}, {"label": "a / 1", "dtype": "int64"}]
    assert grid._index_name == "k1 / k2"
    block = fetch(grid)
    assert block["rows"] == [["3", "1"], ["6", "4"]]
    assert block["index"] == ["x / 1", "y / 2"]
    grid._handle_message_from_js(grid, {"type": "tbm_change_dtype", "column_index": 1})
    assert grid.received == [{"type": "tbm_change_dtype", "field": ("b", 1)}]


def test_update_df_shows_the_chosen_column_positions(grid, mixed_df):
    grid.update_df(df=mixed_df, df_column_indices=[3, 1])
    assert grid._row_count == 3
    assert grid._columns == [{"label": "obj", "dtype": "object"}, {"label": "5", "dtype": TEXT_DTYPE}]
    assert fetch(grid)["rows"] == [["a", "x"], ["None", TEXT_MISSING], ["7", "z"]]
    grid.update_df(df=mixed_df, df_column_indices=np.array([0]))
    assert [c["label"] for c in grid._columns] == ["num"]
    grid.update_df(df=mixed_df)
    assert [c["label"] for c in grid._columns] == ["num", "5", "t / u", "obj"]


def test_update_df_and_refresh_bump_their_counters(grid, mixed_df):
    grid.update_df(df=mixed_df)
    first = grid._data_version
    grid.update_df(df=mixed_df.head(1))
    assert grid._data_version == first + 1 and fetch(grid)["version"] == first + 1
    assert grid._row_count == 1
    counter = grid._refresh_counter
    grid.refresh_grid()
    assert grid._refresh_counter == counter + 1


@pytest.mark.parametrize("positions", [[4], [-1], ["a"], [True], [0.0]])
def test_update_df_rejects_positions_outside_the_frame(grid, mixed_df, positions):
    with pytest.raises(TabloomError, match="does not exist: the frame has 4 columns"):
        grid.update_df(df=mixed_df, df_column_indices=positions)


def test_update_df_rejects_a_series(grid, mixed_df):
    with pytest.raises(TabloomError, match="not a Series"):
        grid.update_df(df=mixed_df["num"], df_column_indices=[0])


@pytest.mark.parametrize(
    "message, expected",
    [
        ({"type": "tbm_grid_rendered"}, {"type": "tbm_grid_rendered"}),
        (
            {"type": "tbm_initial_user_code", "initial_user_code": "df = df"},
            {"type": "tbm_initial_user_code", "initial_user_code": "df = df"},
        ),
        ({"type": "tbm_column_retitle", "column_index": 1}, {"type": "tbm_column_retitle", "field": ("t", "u")}),
        ({"type": "tbm_change_dtype", "column_index": 2}, {"type": "tbm_change_dtype", "field": 5}),
        # the label comes from the frame, never from the browser
        ({"type": "tbm_change_dtype", "column_index": "3", "field": "evil"}, {"type": "tbm_change_dtype", "field": "num"}),
        (
            {"type": "tbm_cell_text_selection", "column_index": 2, "selected_text": "x"},
            {"type": "tbm_cell_text_selection", "column_index": 2, "selected_text": "x"},
        ),
        (
            {"type": "tbm_cell_text_selection", "column_index": "1", "selected_text": "20"},
            {"type": "tbm_cell_text_selection", "column_index": 3, "selected_text": "20"},
        ),
    ],
)
def test_user_actions_reach_the_handler_with_the_frame_column(grid, mixed_df, message, expected):
    # shown columns: ("t", "u"), 5, "num" = frame positions 2, 1, 0
    grid.update_df(df=mixed_df, df_column_indices=[2, 1, 0])
    grid._handle_message_from_js(grid, message)
    assert grid.received == [expected]
    assert grid.sent == []


@pytest.mark.parametrize("column_index", [0, -1, 4, "0", "4", "x", "", 1.0, True, None, "missing"])
@pytest.mark.parametrize("kind", ["tbm_column_retitle", "tbm_change_dtype", "tbm_cell_text_selection"])
def test_invalid_column_indices_are_ignored(grid, mixed_df, kind, column_index):
    grid.update_df(df=mixed_df, df_column_indices=[2, 1, 0])
    message = {"type": kind, "selected_text": "x"}
    if column_index != "missing":
        message["column_index"] = column_index
    grid._handle_message_from_js(grid, message)
    assert grid.received == []


@pytest.mark.parametrize(
    "message",
    [
        {"type": "something_else"},
        {},
        {"type": 5},
        {"type": "tbm_initial_user_code"},
        {"type": "tbm_cell_text_selection", "column_index": 1},
        "not a dict",
    ],
)
def test_unknown_or_incomplete_messages_do_nothing(grid, mixed_df, message):
    grid.update_df(df=mixed_df)
    grid._handle_message_from_js(grid, message)
    assert grid.received == [] and grid.sent == []


def test_column_messages_before_any_frame_and_without_handler_are_dropped(mixed_df):
    g = show_grid()
    g._handle_message_from_js(g, {"type": "tbm_change_dtype", "column_index": 1})
    g.update_df(df=mixed_df)
    g._handle_message_from_js(g, {"type": "tbm_grid_rendered"})  # no handler: nothing happens
    received = []
    g.set_tablo_callback_handler(received.append)
    g.set_tablo_callback_handler(None)
    g._handle_message_from_js(g, {"type": "tbm_grid_rendered"})
    assert received == []
    with pytest.raises(TypeError):
        g.set_tablo_callback_handler("not callable")
    g.close()


def test_the_whole_frame_is_never_sent(grid):
    n = 200_000
    df = pd.DataFrame({"a": np.arange(n), "b": np.arange(n) * 0.5, "c": pd.Series(["v"] * n, dtype=object)})
    grid.update_df(df=df, df_column_indices=[0, 1, 2])
    state = grid.get_state()
    first = state.pop("_first_block")  # the first screen's block travels with the state
    assert len(first["rows"]) == 64 and len(json.dumps(first)) < 3000
    assert len(json.dumps(state, default=str)) < 2000
    fetch(grid, n - 40, n, 0, 3)
    assert len(grid.sent) == 1
    block = grid.sent[0]
    assert len(block["rows"]) == 40 and block["index"][-1] == str(n - 1)
    assert block["rows"][-1] == [str(n - 1), f"{(n - 1) * 0.5:.1f}", "v"]
    assert len(json.dumps(block)) < 3000


def test_close_lets_go_of_frame_and_handler(collect):
    class Owner:
        def on_message(self, message):
            pass

    df = pd.DataFrame({"a": [1, 2]})
    owner = Owner()
    frame_ref, owner_ref = weakref.ref(df), weakref.ref(owner)
    g = show_grid()
    g.set_tablo_callback_handler(owner.on_message)
    g.update_df(df=df, df_column_indices=[0])
    del df, owner
    g.close()
    collect()
    assert frame_ref() is None and owner_ref() is None


# ---- the first block travels with the state -----------------------------------------------


def test_first_block_is_the_fetch_answer_of_the_first_raster_cell(grid):
    df = pd.DataFrame({f"c{i}": np.arange(100) * i for i in range(40)}, index=pd.RangeIndex(100, name="k"))
    assert grid._first_block == {} and grid.get_state()["_first_block"] == {}
    grid.update_df(df=df, df_column_indices=list(range(39, -1, -1)))
    first = grid.get_state()["_first_block"]
    json.dumps(first)
    # the block the view would fetch first: 64 rows of the 32 first shown columns
    assert first == {**fetch(grid, 0, 64, 0, 32), "request_id": None}
    assert (first["row_end"], first["col_end"], first["version"]) == (64, 32, grid._data_version)
    assert first["rows"][1][:2] == ["39", "38"] and first["index"][:2] == ["0", "1"]

    grid.update_df(df=df.head(3), df_column_indices=[2])
    first = grid._first_block
    assert (first["row_end"], first["col_end"], first["version"]) == (3, 1, grid._data_version)
    assert first["rows"] == [["0"], ["2"], ["4"]]


@pytest.mark.parametrize("n", [0, 1_000, 2_000_000])
def test_first_block_stays_one_screen_whatever_the_frame(grid, n):
    df = pd.DataFrame({"a": np.arange(n, dtype=float), "b": np.arange(n)})
    grid.update_df(df=df)
    first = grid._first_block
    assert first["row_end"] == min(n, 64) and len(first["rows"]) == len(first["index"]) == min(n, 64)
    assert len(json.dumps(first)) < 4_000


def test_a_first_block_that_cannot_be_formatted_is_left_to_the_fetch(grid):
    class Odd:
        def __repr__(self):
            raise ValueError("no text for this value")

        __str__ = __repr__

    df = pd.DataFrame({"v": pd.Series([Odd(), Odd()], dtype=object)})
    grid.update_df(df=df)  # the step goes on; the view fetches the block and meets the error there
    assert grid._first_block == {} and grid._row_count == 2


def test_index_widest_is_the_widest_label_of_the_whole_frame(grid):
    # sized once from the whole frame, not from the rows fetched so far
    n = 200_000
    grid.update_df(df=pd.DataFrame({"a": np.zeros(n)}))
    assert len(grid._index_widest) == len(str(n - 1))
    labels = ["a"] * 500 + ["the longest label in the middle"] + ["b"] * 500
    grid.update_df(df=pd.DataFrame({"a": np.zeros(len(labels))}, index=labels))
    assert grid._index_widest == "the longest label in the middle"
    grid.update_df(df=pd.DataFrame({"a": [1.0, 2.0]}, index=[-1234567, 5]))
    assert grid._index_widest == "-1234567"
