"""Long-to-wide (SpreadStep) and wide-to-long (UnpivotStep) reshaping and their pictures."""
import warnings

import numpy as np
import pandas as pd
import pytest

from tabloom._path import TABLOOM_LIBRARY_ROOT_PATH
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_NEW, DF_OLD, TabloomError, replace_code_placeholder
from tabloom.transformations.spread_step import SpreadStep
from tabloom.transformations.unpivot_step import UnpivotStep

D, N = DF_OLD, DF_NEW
PNG = b"\x89PNG\r\n\x1a\n"


@pytest.fixture
def long3():
    return pd.DataFrame({"city": ["B", "B", "P", "P"], "year": [2022, 2023, 2022, 2023], "value": [10, 12, 7, 9]})


@pytest.fixture
def long4():
    return pd.DataFrame({
        "city": ["B", "B", "P", "P"], "date": ["d1", "d1", "d1", "d1"],
        "measure": ["m1", "m2", "m1", "m2"], "amount": [1, 2, 3, 4],
    })


def make(cls, df, **kwargs):
    return cls(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"), **kwargs)


def run(step, new_name="out"):
    ns = {"pd": pd, "np": np, "df": step.get_df().copy()}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(replace_code_placeholder(step.get_code(), "df", new_name), ns)
    return ns[new_name]


def capture(step):
    shown = {}
    step.set_title = lambda title: shown.setdefault("title", title)
    step.set_content = lambda *widgets: shown.setdefault("content", widgets)
    step.outlet.set_content = lambda widget: shown.setdefault("outlet", widget)
    step.render()
    return shown


@pytest.mark.parametrize("name", ["long_to_wide.png", "wide_to_long.png"])
def test_pictures_are_package_data_of_a_readable_size(name):
    data = (TABLOOM_LIBRARY_ROOT_PATH / "assets" / "img" / name).read_bytes()
    assert data.startswith(PNG)
    width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    assert width >= 200 and height >= 100


@pytest.mark.parametrize("cls, name", [(SpreadStep, "long_to_wide.png"), (UnpivotStep, "wide_to_long.png")])
def test_the_picture_bytes_are_in_the_image_widget(long3, cls, name):
    step = make(cls, long3)
    image = step.explanation_image
    assert image.value == (TABLOOM_LIBRARY_ROOT_PATH / "assets" / "img" / name).read_bytes()
    assert image.format == "png" and "tabloom-hint-img" in image._dom_classes


def test_spread_with_three_columns_uses_pivot(long3):
    step = make(SpreadStep, long3)
    assert (step.variable_dropdown.value, step.value_dropdown.value) == ("year", "value")
    assert step.variable_dropdown.focus_after_init and not step.value_dropdown.focus_after_init
    assert step.get_code() == (
        f"{N} = {D}.pivot(index='city', columns='year', values='value').reset_index()\n{N}.columns.name = None")
    assert step.get_description() == (
        "<b>Pivot dataframe</b> from long to wide format using the variable column 'year' and the value column 'value'")
    result = run(step)
    assert list(result.columns) == ["city", 2022, 2023] and result.columns.name is None
    assert result.to_dict("list") == {"city": ["B", "P"], 2022: [10, 7], 2023: [12, 9]}


def test_spread_with_four_columns_uses_set_index(long4):
    step = make(SpreadStep, long4)
    assert step._remaining_columns() == ["city", "date"]
    assert step.get_code() == (
        f"{N} = {D}.set_index(['city', 'date', 'measure'])['amount'].unstack(-1).reset_index()\n"
        f"{N}.columns.name = None")
    result = run(step)
    assert result.to_dict("list") == {"city": ["B", "P"], "date": ["d1", "d1"], "m1": [1, 3], "m2": [2, 4]}


def test_spread_form_layout(long3):
    step = make(SpreadStep, long3)
    shown = capture(step)
    assert shown["title"] == "Pivot long to wide format"
    image, text, variable_caption, variable, value_caption, value, rename = shown["content"]
    assert image is step.explanation_image and text.value == "Pivot the variable and value columns."
    assert variable_caption.value == "Variable column: its values become the new column names"
    assert value_caption.value == "Value column: its values fill the new columns"
    assert (variable, value, rename) == (step.variable_dropdown, step.value_dropdown, step.rename_df_group)


@pytest.mark.parametrize("count", [1, 2])
def test_spread_warning_face_for_fewer_than_three_columns(count):
    frame = pd.DataFrame({f"c{i}": [1] for i in range(count)})
    step = make(SpreadStep, frame)
    assert not hasattr(step, "variable_dropdown")
    shown = capture(step)
    assert "content" not in shown  # no Execute button, no name input
    image, note = shown["outlet"].children
    assert image is step.explanation_image
    assert ("Pivoting is only possible if the dataframe has <b>at least 3 columns</b>. Currently, the dataframe "
            f"has only {count} columns.") in note.value
    assert "tabloom-notification-warning" in note.value


def test_spread_both_dropdowns_on_one_column_is_an_error_and_nothing_is_recorded(long3, sync_calls):
    step = make(SpreadStep, long3)
    step.value_dropdown.value = "year"
    with pytest.raises(TabloomError, match="two different columns"):
        step.execute()
    assert list(step.frame_keeper.transformations) == []


def test_spread_executes_into_a_new_frame_name(long3, sync_calls):
    step = make(SpreadStep, long3)
    step.new_df_name_input.value = "wide"
    step.execute()
    assert step.result["new_df_name"] == "wide" and step.result["old_df_name"] == "df"
    assert list(step.frame_keeper.get_current_df().columns) == ["city", 2022, 2023]


@pytest.mark.parametrize(
    "frame, expected",
    [
        ({"a": [1, 1], "b": ["x", "x"], "c": [1, 2]},
         "2 rows repeat the values of <b>a</b>, <b>b</b> (e.g. a = 1, b = x), and a wide table has room for only one "
         "value of <b>c</b> per combination.<br>Please group the rows by these columns first (with <b>Group by and "
         "aggregate</b>), so that each combination appears once, then pivot"),
        ({"k": ["B", "B", "B", "P"], "d": ["d1", "d1", "d1", "d1"], "<m>": ["m1", "m2", "m2", "m1"], "v": [1, 2, 3, 4]},
         "2 rows repeat the values of <b>k</b>, <b>d</b>, <b>&lt;m&gt;</b> (e.g. k = B, d = d1, &lt;m&gt; = m2), and a "
         "wide table has room for only one value of <b>v</b> per combination.<br>Please group the rows by these "
         "columns first (with <b>Group by and aggregate</b>), so that each combination appears once, then pivot"),
        ({"a": [1, 1, 2], "b": ["x", "y", "x"], "c": [1, 2, 3]}, {"a": [1, 2], "x": [1.0, 3.0], "y": [2.0, 0.0]}),
    ],
)
def test_spread_refuses_rows_that_repeat_their_keys(sync_calls, executed_or_refused, frame, expected):
    result = executed_or_refused(make(SpreadStep, pd.DataFrame(frame)), expected)
    if result is not None:
        assert result.fillna(0).to_dict("list") == expected  # missing cells as 0


@pytest.fixture
def wide():
    return pd.DataFrame({"city": ["B", "P"], "2022": [10, 7], "2023": [12, 9]})


def test_unpivot_without_id_columns(wide):
    step = make(UnpivotStep, wide)
    assert list(step.column_picker.value) == [] and step.column_picker.focus_after_init
    assert step.get_code() == f"{N} = {D}.melt(id_vars=[])"
    assert step.get_description() == "<b>Melt columns</b> based on the id columns "
    result = run(step)
    assert list(result.columns) == ["variable", "value"] and len(result) == 6


def test_unpivot_with_id_columns_and_layout():
    wide = pd.DataFrame({"country": ["A", "B"], "year": [1, 2], "x": [3, 4], "y": [5, 6]})
    step = make(UnpivotStep, wide)
    step.column_picker.value = ["country", "year"]
    assert step.get_code() == f"{N} = {D}.melt(id_vars=['country', 'year'])"
    assert step.get_description() == "<b>Melt columns</b> based on the id columns country, year"
    result = run(step)
    assert result.to_dict("list") == {
        "country": ["A", "B", "A", "B"], "year": [1, 2, 1, 2], "variable": ["x", "x", "y", "y"], "value": [3, 4, 5, 6]}
    shown = capture(step)
    assert shown["title"] == "Unpivot / Melt wide to long format"
    image, text, heading, picker, rename = shown["content"]
    assert image is step.explanation_image and picker is step.column_picker and rename is step.rename_df_group
    assert (text.value, heading.value) == ("Melts all columns except the id column(s).", "<h4>Select id column(s):</h4>")


def test_unpivot_with_a_preset_column(wide):
    step = make(UnpivotStep, wide, column="city")
    assert list(step.column_picker.value) == ["city"]
    assert run(step).columns.tolist() == ["city", "variable", "value"]


def test_melt_back_restores_the_long_frame(long3, sync_calls):
    spread = make(SpreadStep, long3)
    spread.execute()
    keeper = spread.frame_keeper
    melt = UnpivotStep(frame_keeper=keeper, column="city")
    melt.execute()
    # the pivoted frame's column axis has no name, so melt names its column "variable"
    back = keeper.get_current_df().sort_values(["city", "variable"]).reset_index(drop=True)
    assert back.to_dict("list") == {"city": ["B", "B", "P", "P"], "variable": [2022, 2023, 2022, 2023],
                                    "value": [10, 12, 7, 9]}


@pytest.mark.parametrize("columns, ids, code, names", [
    (["value", "b"], ["b"], "df = df.melt(id_vars=['b'], value_name='value_')", ["b", "variable", "value_"]),
    (["variable", "b", "value"], ["variable"], "df = df.melt(id_vars=['variable'], var_name='variable_', "
     "value_name='value_')", ["variable", "variable_", "value_"]),
    (["a", "b"], ["a"], "df = df.melt(id_vars=['a'])", ["a", "variable", "value"]),
])
def test_unpivot_names_its_columns_apart_from_the_frames(run_directly, replay, columns, ids, code, names):
    from tabloom.transformations.unpivot_step import UnpivotStep

    df = pd.DataFrame([[1, 2, 3][: len(columns)]], columns=columns)
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    step = UnpivotStep(frame_keeper=keeper)
    step.column_picker.value = ids
    step.execute()
    assert step.get_final_code() == code
    assert list(keeper.get_current_df().columns) == names
    pd.testing.assert_frame_equal(replay(step, df), keeper.get_current_df())
