import numpy as np
import pytest

from tabloom.widgets import GlimpseHeader, GlimpseRow


def test_row_takes_numpy_figures_and_replaces_them_at_once():
    row = GlimpseRow(name="price", dtype="float64", unique_count=np.int64(7), unique_percent=np.float64(70.0),
                     missings_count=np.int64(1), missings_percent=10.0, sample_size=10000, loading=True)
    assert (row.unique_count, row.missings_count, row.loading) == (7, 1, True)
    assert row._view_name == "TbmGlimpseRowView" and "tabloom-glimpse-row" in row._dom_classes
    row.set_unique_and_missings(unique_count=np.int64(9), unique_percent=90.0, missings_count=0,
                                missings_percent=0.0)
    assert (row.unique_count, row.unique_percent, row.missings_count, row.missings_percent) == (9, 90.0, 0, 0.0)
    with pytest.raises(TypeError):
        row.set_unique_and_missings(9, 90.0, 0, 0.0)


def test_row_click_runs_the_callbacks_with_the_row():
    row = GlimpseRow(name="a")
    clicks = []
    row.on_click(clicks.append)
    row._handle_message_from_js(row, {"type": "on_click"})
    row._handle_message_from_js(row, {"type": "other"})
    assert clicks == [row]


def test_header_names_its_view():
    header = GlimpseHeader()
    assert header._view_name == "TbmGlimpseHeaderView" and header._view_module == "tabloom"
