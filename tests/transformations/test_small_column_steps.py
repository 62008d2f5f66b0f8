"""Dropping rows with missing values, copying a column, copying the frame."""
import pandas as pd
import pytest

from tabloom.helper import DF_NEW, DF_OLD, TabloomError
from tabloom.transformations import blank_row_removal as brr
from tabloom.transformations.column_clone import ColumnClone
from tabloom.transformations.frame_clone import FrameClone

ALL = brr._ALL_COLUMNS_VALUE


def test_drop_in_all_columns_by_default(keeper, people, replay):
    step = brr.BlankRowRemoval(frame_keeper=keeper)
    assert brr.ALL_COLUMNS_DESCRIPTOR == "[All columns]"
    assert step.column_selectize.value == [ALL] and step.column_selectize.label == ["[All columns]"]
    assert step.get_code() == f"{DF_NEW} = {DF_OLD}.dropna()"
    assert step.get_final_code() == "df = df.dropna()"
    assert step.get_description() == "<b>Drop missing values</b> in [All columns]"
    assert step.get_metainfos() == {"drop_na_columns_count": 1, "drop_na_in_all_columns": True}
    pd.testing.assert_frame_equal(replay(step, people), people.iloc[[0]])


def test_drop_in_chosen_columns_under_a_new_name(keeper, people, replay):
    step = brr.BlankRowRemoval(frame_keeper=keeper)
    step.column_selectize.value = ["age", "city"]
    step.new_df_name_input.value = "df_clean"
    assert step.get_final_code() == "df_clean = df.dropna(subset=['age', 'city'])"
    assert step.get_description() == "<b>Drop missing values</b> in [&#x27;age&#x27;, &#x27;city&#x27;]"
    assert step.get_metainfos() == {"drop_na_columns_count": 2, "drop_na_in_all_columns": False}
    step.execute()
    pd.testing.assert_frame_equal(keeper.get_current_df(), people.iloc[[0, 2]])
    assert keeper.get_current_df_name() == "df_clean"


@pytest.mark.parametrize("value, count", [([ALL, "age"], 2), ([], 0)])
def test_all_columns_among_others_or_nothing_chosen(keeper, value, count):
    step = brr.BlankRowRemoval(frame_keeper=keeper)
    step.column_selectize.value = value
    assert step.get_code().endswith(".dropna()")
    assert step.get_metainfos() == {"drop_na_columns_count": count, "drop_na_in_all_columns": True}


def test_a_column_named_like_the_all_columns_entry_is_a_column(run_directly, replay):
    from tabloom.frame_keeper import FrameKeeper

    df = pd.DataFrame({"[All columns]": [1, None, 3], "b": [None, 2, 3]})
    step = brr.BlankRowRemoval(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    step.column_selectize.value = ["[All columns]"]
    assert step.get_final_code() == "df = df.dropna(subset=['[All columns]'])"
    assert replay(step, df).index.tolist() == [0, 2]


def test_copy_a_column(keeper, people, replay, press_enter):
    step = ColumnClone(frame_keeper=keeper)
    assert ColumnClone.__doc__ == "Copy a Dataframe column."
    assert step.get_options() == ["name", "age", "city"]
    assert step.column_to_copy.value == "name"
    step.column_to_copy.value = "age"
    step.new_column_name_input.value = " age copy"
    assert step.get_final_code() == "df[' age copy'] = df['age']"
    assert step.get_description() == "Copy a dataframe column"
    press_enter(step.new_column_name_input)
    assert keeper.get_current_df()[" age copy"].equals(people["age"].rename(" age copy"))
    assert keeper.get_current_df_name() == "df"


@pytest.mark.parametrize(
    "columns, new_name, notice",
    [
        (["age", "race"], "", "New column name cannot be blank"),
        (["age", "race"], "race", "A column named <b>race</b> exists already.<br>Please choose another name"),
        (["age", "<i>"], "<i>", "A column named <b>&lt;i&gt;</b> exists already.<br>Please choose another name"),
    ],
)
def test_a_copy_that_would_lose_a_column_is_refused(run_directly, columns, new_name, notice):
    from tabloom.frame_keeper import FrameKeeper

    df = pd.DataFrame([[31, "x"]], columns=columns)
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    step = ColumnClone(frame_keeper=keeper)
    step.column_to_copy.value = "age"
    step.new_column_name_input.value = new_name
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert excinfo.value.message == notice
    assert keeper.get_records() == []
    assert keeper.get_current_df()[columns[1]].tolist() == ["x"]


def test_copy_the_frame(keeper, people, replay):
    step = FrameClone(frame_keeper=keeper)
    assert FrameClone.__doc__ == "Create a copy of the current dataframe."
    assert step.get_code() == f"{DF_NEW} = {DF_OLD}.copy()"
    assert step.get_final_code() == "df = df.copy()"
    step.new_df_name_input.value = "df_backup"
    assert step.get_final_code() == "df_backup = df.copy()"
    assert step.get_description() == "Copy Dataframe"
    step.execute()
    assert keeper.get_current_df_name() == "df_backup"
    pd.testing.assert_frame_equal(keeper.get_current_df(), people)
    step = FrameClone(frame_keeper=keeper)
    step.new_df_name_input.value = "not a name"
    with pytest.raises(TabloomError):
        step.execute()
