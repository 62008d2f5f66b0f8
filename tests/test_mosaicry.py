import pandas as pd
import pytest

import mosaicry
from tabloom.grid import GridWidget
from tabloom.helper import TabloomError


@pytest.fixture
def df():
    return pd.DataFrame({"a": range(30), "b": [f"t{i}" for i in range(30)], "c": [0.5] * 30})


def message(grid, content):
    grid._handle_message_from_js(grid, content)


def test_show_grid_merges_options_over_the_defaults(df):
    grid = mosaicry.show_grid(df, show_toolbar=False, grid_options={"minVisibleRows": 4, "maxVisibleRows": 4,
                                                                    "enableColumnReorder": True})
    assert isinstance(grid, GridWidget) and grid._view_name == "MosaicryGridView"
    assert grid.grid_options == {"forceFitColumns": False, "editable": False, "enableColumnReorder": True,
                                 "minVisibleRows": 4, "maxVisibleRows": 4}
    assert grid._row_count == 30 and [c["label"] for c in grid._columns] == ["a", "b", "c"]


def test_show_grid_rejects_what_is_no_frame():
    with pytest.raises(TabloomError):
        mosaicry.show_grid([1, 2])
    with pytest.raises(TypeError):
        mosaicry.show_grid(pd.DataFrame(), grid_options=[1])


def test_rows_reach_the_browser_block_by_block(df):
    grid = mosaicry.show_grid(df)
    sent = []
    grid.send = lambda content, buffers=None: sent.append(content)
    message(grid, {"type": "tbm_fetch", "request_id": 1, "row_start": 28, "row_end": 99, "col_start": 0, "col_end": 2})
    (block,) = sent
    assert (block["row_start"], block["row_end"]) == (28, 30)
    assert block["rows"] == [["28", "t28"], ["29", "t29"]]


def test_selection_changed_handlers_get_the_event_and_the_grid(df):
    grid = mosaicry.show_grid(df)
    events = []
    grid.on("selection_changed", lambda event, widget: events.append((event, widget)))
    message(grid, {"type": "mosaicry_selection", "ranges": [[5, 3], [10, 10], [28, 40]]})
    message(grid, {"type": "mosaicry_selection", "ranges": [[3, 5], [10, 10], [28, 29]]})  # no change
    message(grid, {"type": "mosaicry_selection", "ranges": "nonsense"})
    message(grid, {"type": "mosaicry_selection", "ranges": []})
    assert [e["new"] for e, _ in events] == [[3, 4, 5, 10, 28, 29], []]
    assert events[1][0]["old"] == [3, 4, 5, 10, 28, 29]
    assert all(w is grid and e["name"] == "selection_changed" for e, w in events)
    with pytest.raises(ValueError, match="selection_changed"):
        grid.on("cell_edited", print)


def test_a_new_frame_clears_the_selection(df):
    grid = mosaicry.show_grid(df)
    events = []
    grid.on("selection_changed", lambda event, widget: events.append(event["new"]))
    message(grid, {"type": "mosaicry_selection", "ranges": [[0, 1]]})
    grid.update_df(df.head(3))
    assert events == [[0, 1], []] and grid.get_selected_rows() == []


@pytest.mark.parametrize("reorder, order", [(True, ["b", "c", "a"]), (False, ["a", "b", "c"])])
def test_columns_move_only_when_the_options_allow(df, reorder, order):
    grid = mosaicry.show_grid(df, grid_options={"enableColumnReorder": reorder})
    message(grid, {"type": "mosaicry_selection", "ranges": [[2, 2]]})
    message(grid, {"type": "mosaicry_move_column", "from": 0, "to": 2})
    message(grid, {"type": "mosaicry_move_column", "from": 0, "to": 9})  # out of range: dropped
    assert [c["label"] for c in grid._columns] == order
    assert list(grid.get_changed_df().columns) == order
    assert grid.get_selected_rows() == [2]


def test_changed_frame_is_the_grids_own(df):
    grid = mosaicry.show_grid(df, grid_options={"editable": True})
    changed = grid.get_changed_df()
    changed.loc[0, "a"] = 99
    assert df.loc[0, "a"] == 0
    pd.testing.assert_frame_equal(grid.get_changed_df(), df)


def test_closed_grid_lets_go_of_its_frame(df, collect):
    import weakref

    grid = mosaicry.show_grid(df)
    grid.on("selection_changed", grid.get_selected_rows)
    ref = weakref.ref(grid)
    grid.close()
    del grid
    collect()
    assert ref() is None
