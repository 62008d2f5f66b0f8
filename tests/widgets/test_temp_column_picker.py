import numpy as np
import pandas as pd
import pytest

import tabloom.widgets

if not hasattr(tabloom.widgets, "Multiselect"):
    pytest.skip("tabloom.widgets.Multiselect is not part of this build", allow_module_level=True)

from tabloom.widgets import TempColumnPicker  # noqa: E402


def frame(n_columns):
    return pd.DataFrame([list(range(n_columns))], columns=[f"c{i}" for i in range(n_columns)])


def picker(df, **kwargs):
    return TempColumnPicker(df=df, width="sm", multi_select_width="xl", **kwargs)


@pytest.mark.parametrize(
    "n_columns, first_and_last, shown",
    [
        (3, False, [0, 1, 2]),
        (3, True, [0, 1, 2]),  # too narrow to leave anything out
        (100, True, list(range(100))),
        (101, False, list(range(101))),
        (101, True, list(range(50)) + list(range(51, 101))),
        (0, True, []),
    ],
)
def test_default_choice(n_columns, first_and_last, shown):
    p = picker(frame(n_columns), show_all_columns=not first_and_last, show_first_and_last=first_and_last)
    assert p.value == shown
    assert list(p.multiselect.value) == shown
    assert p.get_selection() is None  # the default is stored as "no selection"


def test_options_name_every_column_with_its_dtype():
    df = pd.DataFrame({"name": ["a"], 3: [1.5]})
    p = picker(df)
    assert [(o["label"], o["value"]) for o in p.multiselect.options] == [("name", 0), ("3", 1)]
    assert p.multiselect.options[1]["description"] == "float64"
    assert "tabloom-width-sm" in p.toggle._dom_classes


def test_a_selection_of_labels_follows_its_columns_into_a_changed_frame():
    df = pd.DataFrame({"a": [1], "b": [2], "c": [3]})
    p = picker(df)
    p.multiselect.value = [2, 0]
    assert p.value == [0, 2]
    assert p.get_selection() == ["a", "c"]
    assert p.toggle.description == "2 of 3 columns"
    # a later step added a column in front and dropped "a"
    later = pd.DataFrame({"new": [0], "b": [2], "c": [3]})
    assert picker(later, selection=p.get_selection()).value == [2]


@pytest.mark.parametrize("selection", [[], ["gone"], None])
def test_a_selection_that_names_no_column_falls_back_to_the_default(selection):
    p = picker(frame(4), selection=selection)
    assert p.value == [0, 1, 2, 3]


def test_labels_that_do_not_compare_equal_to_themselves_and_duplicates():
    df = pd.DataFrame([[1, 2, 3, 4]], columns=["x", np.nan, "x", 5])
    p = picker(df, selection=[np.nan, "x"])
    assert p.value == [0, 1, 2]
    assert picker(df, selection=p.get_selection()).value == [0, 1, 2]


def test_the_toggle_shows_and_hides_the_multiselect():
    p = picker(frame(3))
    assert "tabloom-hidden" in p.multiselect._dom_classes
    p.toggle.value = True
    assert "tabloom-hidden" not in p.multiselect._dom_classes
    p.toggle.value = False
    assert "tabloom-hidden" in p.multiselect._dom_classes


def test_close_closes_the_inner_widgets():
    p = picker(frame(3))
    inner = [p.toggle, p.multiselect]
    p.close()
    assert all(w.comm is None for w in inner)


def test_df_must_be_a_data_frame():
    with pytest.raises(TypeError, match="DataFrame"):
        TempColumnPicker(df=[1, 2])
