"""Integer codes of categorical columns."""
import numpy as np
import pandas as pd
import pytest

from tabloom.helper import DF_OLD, TabloomError
from tabloom.transformations.code_mapper import CodeMapper


@pytest.fixture
def colours(run_directly):
    from tabloom.frame_keeper import FrameKeeper

    df = pd.DataFrame({"city": ["b", "a", "b", None, "c", "b", "a"], "size": ["s", "m", "s", "l", None, "m", "m"]})
    return FrameKeeper(df, symbols={"df": df}, df_name="df"), df


def test_widgets_and_render(colours):
    keeper, df = colours
    step = CodeMapper(frame_keeper=keeper)
    assert CodeMapper.__doc__ == "Turn a categoric column into numeric integer codes (factorize)."
    assert step.columns.value == [] and step.get_code() == ""
    assert step.na_sentinel.value == "-1" and step.new_column_suffix.value == "_label"
    assert step.sort_label_codes.value is True and "tabloom-checkbox" in step.sort_label_codes._dom_classes
    assert step.sort_label_codes.description == "Sort label codes (most common value = 0)"
    assert step.get_description() == "CodeMapper"


def test_ticked_the_most_common_value_gets_0(colours, replay):
    keeper, df = colours
    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = ["city", "size"]
    assert step.get_final_code() == (
        "df['city_label'] = pd.Categorical(df['city'], categories=df['city'].value_counts().index).codes.astype('int64')\n"
        "df['size_label'] = pd.Categorical(df['size'], categories=df['size'].value_counts().index).codes.astype('int64')"
    )
    result = replay(step, df)
    assert result["city_label"].tolist() == [0, 1, 0, -1, 2, 0, 1]
    assert result["size_label"].tolist() == [1, 0, 1, 2, -1, 0, 0]
    step.execute()
    pd.testing.assert_frame_equal(keeper.get_current_df(), result)


@pytest.mark.parametrize(
    "values, categories, codes",
    [
        # USA is the most common value but the last category
        (["DE", "USA", "USA", "FR", "USA", "DE", None], ["DE", "FR", "USA"], [1, 0, 0, 2, 0, 1, -1]),
        # a category without rows gets no code
        (["b", "a", "a"], ["c", "a", "b"], [1, 0, 0]),
        ([3, 1, 1, 2, 1, 2], [3, 2, 1], [2, 0, 0, 1, 0, 1]),
    ],
)
def test_ticked_the_most_common_category_gets_0(run_directly, replay, values, categories, codes):
    from tabloom.frame_keeper import FrameKeeper

    df = pd.DataFrame({"c": pd.Categorical(values, categories=categories)})
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = ["c"]
    assert replay(step, df)["c_label"].tolist() == codes
    step.execute()
    assert keeper.get_current_df()["c_label"].tolist() == codes


def test_cleared_codes_follow_first_appearance_and_missing_gets_the_typed_number(colours, replay):
    keeper, df = colours
    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = ["city"]
    step.sort_label_codes.value = False
    step.na_sentinel.value = " 1_0 "
    step.new_column_suffix.value = ""
    assert step.get_code() == f"{DF_OLD}['city'] = np.where({DF_OLD}['city'].isna(), 10, {DF_OLD}['city'].factorize(sort=False)[0])"
    result = replay(step, df)
    assert result["city"].tolist() == [0, 1, 0, 10, 2, 0, 1] and result["city"].dtype == np.int64


def test_a_number_label_indexes_by_the_number(run_directly, replay):
    from tabloom.frame_keeper import FrameKeeper

    df = pd.DataFrame({3: ["x", "y", "x"]})
    step = CodeMapper(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    step.columns.value = [3]
    assert step.get_final_code().startswith("df['3_label'] = pd.Categorical(df[3], ")
    assert replay(step, df)["3_label"].tolist() == [0, 1, 0]


@pytest.mark.parametrize("typed", ["abc", "1.5", "", "<b>"])
def test_a_missing_value_code_that_is_no_integer_is_refused(colours, typed):
    keeper, df = colours
    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = ["city"]
    step.na_sentinel.value = typed
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    shown = typed.replace("<", "&lt;").replace(">", "&gt;")
    assert excinfo.value.message == (
        "The code for the missing values needs to be an integer (e.g. 0, 1, -1, etc).<br>\n"
        f"            It seems like the current value ({shown}) is not an integer.<br>\n"
        "            Please adjust the value"
    )
    assert keeper.get_records() == []


def test_execute_without_a_column_says_so(colours):
    keeper, df = colours
    step = CodeMapper(frame_keeper=keeper)
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert excinfo.value.message == "You did not choose a column to encode.<br>Please choose one or more columns"
    assert keeper.get_records() == []
