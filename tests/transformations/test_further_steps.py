"""The catalogue's further steps: select, sort, group with a named result, join, conditional
replace, datetime properties, move, concatenate, drop duplicates and formula columns.

Each example's code is run on a small frame (through Execute and replayed with warnings as
errors), also with hostile labels; incomplete inputs are refused without recording."""
import math

import numpy as np
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import TabloomError
from tabloom.transformations import (
    Concat,
    DatetimeAttributesTransformer,
    DropDuplicatesTransformer,
    FormulaColumnStep,
    GroupbyWithRename,
    JoinTransformation,
    MoveColumns,
    SelectColumns,
    SetValuesTransformation,
    SortTransformer,
)


@pytest.fixture
def df():
    return pd.DataFrame({"a": [3, 1, 2, 1], "b": ["x", None, "x", "y"], 5: [10, 20, 30, 40]})


@pytest.fixture
def other():
    return pd.DataFrame({"key": [1, 2], "extra": ["one", "two"]})


@pytest.fixture
def keeper(df, other, run_directly):
    return FrameKeeper(df, symbols={"df": df, "other": other}, df_name="df")


def frame(data, index=None):
    return pd.DataFrame(data, index=index)


EXAMPLES = [
    pytest.param(SelectColumns, dict(columns=["a", 5]), "df = df[['a', 5]]",
                 lambda df, other: df[["a", 5]], id="select"),
    pytest.param(SelectColumns, dict(columns=["a", 5], mode="drop"), "df = df.drop(columns=['a', 5])",
                 lambda df, other: df[["b"]], id="drop"),
    pytest.param(SortTransformer, dict(columns=["a", 5], ascending=False),
                 "df = df.sort_values(by=['a', 5], ascending=False)",
                 lambda df, other: df.iloc[[0, 2, 3, 1]], id="sort"),
    pytest.param(GroupbyWithRename, dict(groupby=["b"], column="a", aggregation="sum", new_column="a sum"),
                 "df = df.groupby(['b'], dropna=False).agg(**{'a sum': ('a', 'sum')}).reset_index()",
                 lambda df, other: frame({"b": ["x", "y", None], "a sum": [5, 1, 1]}), id="groupby"),
    pytest.param(GroupbyWithRename, dict(groupby=["b"], column=5, aggregation="max", new_column="top"),
                 "df = df.groupby(['b'], dropna=False).agg(top=(5, 'max')).reset_index()",
                 lambda df, other: frame({"b": ["x", "y", None], "top": [30, 40, 20]}), id="groupby-keyword"),
    pytest.param(JoinTransformation, dict(other="other", how="left", left_on=["a"], right_on=["key"]),
                 "df = df.merge(other, how='left', left_on=['a'], right_on=['key'])",
                 lambda df, other: df.assign(key=[np.nan, 1.0, 2.0, 1.0], extra=[None, "one", "two", "one"]),
                 id="join"),
    pytest.param(SetValuesTransformation, dict(column="b", condition="a > 1", value="'big'"),
                 "df.loc[df['a'] > 1, 'b'] = 'big'",
                 lambda df, other: df.assign(b=["big", None, "big", "y"]), id="set-values"),
    pytest.param(MoveColumns, dict(columns=[5], position="start"), "df = df[[5, 'a', 'b']]",
                 lambda df, other: df[[5, "a", "b"]], id="move-start"),
    pytest.param(MoveColumns, dict(columns=["a"], position="after", reference=5), "df = df[['b', 5, 'a']]",
                 lambda df, other: df[["b", 5, "a"]], id="move-after"),
    pytest.param(MoveColumns, dict(columns=[5, "b"], position="before", reference="a"), "df = df[[5, 'b', 'a']]",
                 lambda df, other: df[[5, "b", "a"]], id="move-before"),
    pytest.param(Concat, dict(frames=["other"]), "df = pd.concat([df, other], ignore_index=True)",
                 lambda df, other: frame({"a": [3, 1, 2, 1, None, None], "b": ["x", None, "x", "y", None, None],
                                          5: [10, 20, 30, 40, None, None], "key": [None] * 4 + [1, 2],
                                          "extra": [None] * 4 + ["one", "two"]}), id="concat-rows"),
    pytest.param(Concat, dict(frames=["other"], axis="columns"), "df = pd.concat([df, other], axis=1)",
                 lambda df, other: df.assign(key=[1.0, 2.0, None, None], extra=["one", "two", None, None]),
                 id="concat-columns"),
    pytest.param(DropDuplicatesTransformer, dict(columns=["b"], keep="first"),
                 "df = df.drop_duplicates(subset=['b'], keep='first')",
                 lambda df, other: df.iloc[[0, 1, 3]], id="drop-duplicates-first"),
    pytest.param(DropDuplicatesTransformer, dict(columns=["a"], keep="last"),
                 "df = df.drop_duplicates(subset=['a'], keep='last')",
                 lambda df, other: df.iloc[[0, 2, 3]], id="drop-duplicates-last"),
    pytest.param(DropDuplicatesTransformer, dict(columns=["b"], keep="none"),
                 "df = df.drop_duplicates(subset=['b'], keep=False)",
                 lambda df, other: df.iloc[[1, 3]], id="drop-duplicates-none"),
    pytest.param(DropDuplicatesTransformer, dict(), "df = df.drop_duplicates(keep='first')",
                 lambda df, other: df, id="drop-duplicates-all-columns"),
    pytest.param(FormulaColumnStep, dict(formula="a * 2", new_column="double"), "df['double'] = df['a'] * 2",
                 lambda df, other: df.assign(double=[6, 2, 4, 2]), id="formula"),
]


def assert_same_values(got, want):
    """The frames hold the same values, a missing one being missing whatever its kind: pandas 2
    keeps None in text columns where pandas 3 has NaN."""
    def plain(frame):
        frame = frame.astype(object)
        return frame.where(frame.notna(), None)

    pd.testing.assert_frame_equal(plain(got), plain(want), check_dtype=False)


def replay_with(step, df, other):
    import warnings

    ns = {"pd": pd, "np": np, "df": df.copy(), "other": other}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(compile(step.get_final_code(), "<replay>", "exec"), ns)
    return ns[step._get_new_df_name()]


@pytest.mark.parametrize("cls, inputs, code, expected", EXAMPLES)
def test_each_example_runs_to_its_frame(keeper, df, other, cls, inputs, code, expected):
    step = cls(frame_keeper=keeper)
    step.test_set(**inputs)
    assert step.get_final_code() == code
    want = expected(df, other)
    assert_same_values(replay_with(step, df, other), want)
    step.execute()
    assert_same_values(keeper.get_current_df(), want)
    assert keeper.get_records()[-1]["code"] == step.get_code()
    # the notebook's frame itself is unchanged
    assert list(df.columns) == ["a", "b", 5] and df["b"].tolist()[0] == "x"


def test_frame_steps_offer_the_new_dataframe_name(keeper):
    step = SortTransformer(frame_keeper=keeper)
    step.test_set(columns=["a"])
    step.new_df_name_input.value = "df_sorted"
    assert step.get_final_code() == "df_sorted = df.sort_values(by=['a'], ascending=True)"
    step.execute()
    assert keeper.get_current_df_name() == "df_sorted"


@pytest.mark.parametrize("cls, title, shows_new_df_name", [
    (SelectColumns, "Select or drop columns", True),
    (SortTransformer, "Sort rows", True),
    (GroupbyWithRename, "Group by and aggregate (with renaming)", True),
    (JoinTransformation, "Join / Merge dataframes", True),
    (SetValuesTransformation, "Conditional replace (if else logic)", False),
    (MoveColumns, "Move column(s)", True),
    (Concat, "Concatenate", True),
    (DropDuplicatesTransformer, "Drop/Remove duplicates", True),
    (FormulaColumnStep, "New column formula", False),
])
def test_dialogs_are_titled_with_their_catalogue_label(descendants, keeper, main_window, cls, title, shows_new_df_name):
    step = cls(frame_keeper=keeper)
    step.render_in(main_window.side_window_outlet)
    assert main_window.side_window_outlet.title_outlet.value == title
    assert (step.new_df_name_input in descendants(main_window.side_window_outlet)) == shows_new_df_name


# ---- defaults of the new column names -------------------------------------------------------


def test_new_column_names_follow_the_choices_until_typed(keeper):
    step = GroupbyWithRename(frame_keeper=keeper)
    step.test_set(groupby=["b"], column="a", aggregation="sum")
    assert step.new_column_name_input.value == "a_sum"
    step.test_set(aggregation="mean")
    assert step.new_column_name_input.value == "a_mean"
    assert "agg(a_mean=('a', 'mean'))" in step.get_code()
    step.test_set(new_column="average")
    step.test_set(aggregation="median")
    assert step.new_column_name_input.value == "average"
    step.new_column_name_input.value = "  "
    assert "agg(a_median=('a', 'median'))" in step.get_code()


@pytest.mark.parametrize("fn, expected", [
    ("count", [2, 1, 1]), ("nunique", [2, 1, 1]), ("mean", [2.5, 1.0, 1.0]), ("median", [2.5, 1.0, 1.0]),
    ("min", [2, 1, 1]), ("std", [math.sqrt(0.5), float("nan"), float("nan")]), ("first", [3, 1, 1]),
    ("last", [2, 1, 1]),
])
def test_groupby_aggregations(keeper, df, other, fn, expected):
    step = GroupbyWithRename(frame_keeper=keeper)
    step.test_set(groupby=["b"], column="a", aggregation=fn, new_column="result")
    got = replay_with(step, df, other)
    assert got["b"].tolist()[:2] == ["x", "y"] and pd.isna(got["b"].iloc[2])
    np.testing.assert_allclose(got["result"].astype(float), expected)


# ---- datetime properties --------------------------------------------------------------------

STAMPS = ["2024-01-01 00:00:00", "2024-12-31 12:34:56"]


@pytest.fixture
def dated(run_directly):
    df = pd.DataFrame({"d": pd.to_datetime(STAMPS), "s": pd.to_datetime(STAMPS).as_unit("s"),
                       "z": pd.to_datetime(STAMPS).tz_localize("Europe/Berlin"), "n": [1, 2]})
    return df, FrameKeeper(df, symbols={"df": df}, df_name="df")


@pytest.mark.parametrize("prop, code, values", [
    ("year", ".dt.year", [2024, 2024]),
    ("quarter", ".dt.quarter", [1, 4]),
    ("month", ".dt.month", [1, 12]),
    ("week", ".dt.isocalendar().week", [1, 1]),
    ("weekday", ".dt.day_of_week", [0, 1]),
    ("day", ".dt.day", [1, 31]),
    ("hour", ".dt.hour", [0, 12]),
    ("minute", ".dt.minute", [0, 34]),
    ("second", ".dt.second", [0, 56]),
    ("timestamp", None, [1704067200, 1735648496]),
])
@pytest.mark.parametrize("column", ["d", "s", "z"])
def test_datetime_properties(dated, prop, code, values, column):
    df, keeper = dated
    step = DatetimeAttributesTransformer(frame_keeper=keeper)
    step.test_set(column=column, property=prop)
    assert step.new_column_name_input.value == f"{column}_{prop}"
    if code:
        assert step.get_final_code() == f"df['{column}_{prop}'] = df['{column}']{code}"
    if column == "z" and prop == "timestamp":
        values = [v - 3600 for v in values]  # Berlin is an hour ahead of UTC in winter
    got = replay_with(step, df, None)
    assert got[f"{column}_{prop}"].tolist() == values
    step.execute()
    assert keeper.get_current_df()[f"{column}_{prop}"].tolist() == values


def test_the_month_example_and_a_missing_time(run_directly):
    df = pd.DataFrame({"d": pd.to_datetime(["2024-03-05", None])})
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    step = DatetimeAttributesTransformer(frame_keeper=keeper)
    step.test_set(property="month")
    assert step.get_final_code() == "df['d_month'] = df['d'].dt.month"
    step.test_set(property="timestamp")
    got = replay_with(step, df, None)["d_timestamp"]
    assert got.iloc[0] == 1709596800 and pd.isna(got.iloc[1])


def test_a_frame_without_datetime_column_gets_a_notice(html_of, keeper, main_window):
    step = DatetimeAttributesTransformer(frame_keeper=keeper)
    step.render_in(main_window.side_window_outlet)
    assert "needs a 'datetime' column" in html_of(main_window.side_window_outlet)
    with pytest.raises(TabloomError):
        step.execute()
    assert keeper.get_records() == []


@pytest.mark.parametrize("cls", [JoinTransformation, Concat])
def test_no_other_frame_gets_a_notice(html_of, df, run_directly, main_window, cls):
    lonely = FrameKeeper(df, symbols={"df": df, "_": df, "n": 3}, df_name="df")
    lonely.register_zavirozi(main_window)
    step = cls(frame_keeper=lonely)
    step.render_in(main_window.side_window_outlet)
    assert "no other dataframe" in html_of(main_window.side_window_outlet)
    with pytest.raises(TabloomError):
        step.execute()
    assert lonely.get_records() == []


# ---- refusals -------------------------------------------------------------------------------

REFUSALS = [
    (SelectColumns, dict(), "did not choose any column"),
    (SortTransformer, dict(), "column to sort by"),
    (GroupbyWithRename, dict(column="a"), "columns to group by"),
    (GroupbyWithRename, dict(groupby=["b"]), "column to aggregate"),
    (GroupbyWithRename, dict(groupby=["b"], column="a", new_column="b"), "name of a group-by column"),
    (JoinTransformation, dict(right_on=["key"]), "key column(s) of this dataframe"),
    (JoinTransformation, dict(left_on=["a", "b"], right_on=["key"]), "unequal lengths"),
    (SetValuesTransformation, dict(condition="a > 1"), "column to update"),
    (SetValuesTransformation, dict(column="b", value="1"), "condition is empty"),
    (SetValuesTransformation, dict(column="b", condition="a >", value="1"), "no valid Python expression"),
    (SetValuesTransformation, dict(column="b", condition="a > 1"), "value is empty"),
    (MoveColumns, dict(position="start"), "column(s) to move"),
    (MoveColumns, dict(columns=["a"], position="before"), "column to move before"),
    (MoveColumns, dict(columns=["a", 5], position="after", reference=5), "is one of the columns to move"),
    (Concat, dict(), "dataframe to concatenate with"),
    (FormulaColumnStep, dict(new_column="x"), "formula is empty"),
    (FormulaColumnStep, dict(formula="a * 2"), "New column name cannot be blank"),
]


@pytest.mark.parametrize("cls, inputs, message", REFUSALS)
def test_incomplete_inputs_are_refused(keeper, cls, inputs, message):
    step = cls(frame_keeper=keeper)
    step.test_set(**inputs)
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert message in excinfo.value.message
    assert keeper.get_records() == []


@pytest.mark.parametrize(
    "condition, words",
    [
        ("'x'", "the single value <code>&#x27;x&#x27;</code>"),
        ("1", "the single value <code>1</code>"),
        ("1e309", "the single value <code>inf</code>"),
        ("True", "the single value <code>True</code>"),
        ("a", "values of type int64, not truth values"),
        ("a.to_frame() > 1", "a dataframe (1 column)"),
        ("[True, False]", "2 truth values for 4 rows"),
        ("np.array([1, 0, 1, 0])", "values of type int64"),
        ("pd.Series([True] * 4, index=[9, 8, 7, 6])", "other rows than the dataframe's"),
    ],
)
def test_a_condition_that_is_no_truth_value_per_row_is_refused(keeper, df, condition, words):
    # .loc would read it as row labels: 'x' adds a row, 1 sets one row
    step = SetValuesTransformation(frame_keeper=keeper)
    step.test_set(column="a", condition=condition, value="0")
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert words in excinfo.value.message
    assert "one truth value (True or False) per row" in excinfo.value.message
    assert keeper.get_records() == []
    assert keeper.get_current_df().equals(df)


@pytest.mark.parametrize(
    "condition, expected",
    [
        ("a > 1", [0, 1, 0, 1]),
        ("b.isna()", [3, 0, 2, 1]),
        ("pd.Series([True, pd.NA, False, True], dtype='boolean')", [0, 1, 2, 0]),
        ("[False, True, False, False]", [3, 0, 2, 1]),
        ("b.isna().astype(object)", [3, 0, 2, 1]),
    ],
)
def test_a_condition_of_one_truth_value_per_row_sets_those_rows(keeper, replay, df, condition, expected):
    step = SetValuesTransformation(frame_keeper=keeper)
    step.test_set(column="a", condition=condition, value="0")
    step.execute()
    assert keeper.get_current_df()["a"].tolist() == expected
    assert replay(step, df)["a"].tolist() == expected


def test_a_variable_that_no_longer_holds_a_frame_is_refused(keeper):
    step = JoinTransformation(frame_keeper=keeper)
    step.test_set(other="other", left_on=["a"], right_on=["key"])
    keeper.symbols["other"] = "gone"
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert "holds no dataframe" in excinfo.value.message


def test_unknown_inputs_and_choices_are_refused(keeper):
    step = SelectColumns(frame_keeper=keeper)
    with pytest.raises(TypeError):
        step.test_set(colums=["a"])
    with pytest.raises(ValueError):
        step.test_set(columns=["nope"])


def test_a_value_of_another_type_gets_a_clear_notice(keeper):
    # pandas 3 refuses text in an integer column; pandas 2 would make the column object with a
    # FutureWarning, and the step refuses it there alike
    step = SetValuesTransformation(frame_keeper=keeper)
    step.test_set(column="a", condition="a > 1", value="'big'")
    with pytest.raises(Exception) as caught:
        step.get_result_df()
    notice = step.get_exception_message(caught.value)
    assert notice is not None and "does not fit the data type of column <b>a</b>" in notice.value


# ---- hostile labels -------------------------------------------------------------------------

ODD = ["it's", 'say "hi"', "back\\slash", "new\nline", 1, "total price", "<b>x</b>"]


@pytest.fixture
def odd(run_directly):
    df = pd.DataFrame({
        "it's": [2, 1, 2], 'say "hi"': ["p", "q", "p"], "back\\slash": [1.5, 2.5, 3.5],
        "new\nline": ["k1", "k2", "k1"], 1: [True, False, True], "total price": [10, 20, 30], "<b>x</b>": [0, 0, 1],
    })
    right = pd.DataFrame({"k'ey": ["k1", "k2"], 'v"al': [100, 200]})
    return df, right, FrameKeeper(df, symbols={"df": df, "right": right}, df_name="df")


HOSTILE = [
    (SelectColumns, dict(columns=["it's", 1]), lambda df, r: df[["it's", 1]]),
    (SelectColumns, dict(columns=["new\nline", "<b>x</b>"], mode="drop"),
     lambda df, r: df.drop(columns=["new\nline", "<b>x</b>"])),
    (SortTransformer, dict(columns=['say "hi"', "back\\slash"], ascending=False), lambda df, r: df.iloc[[1, 2, 0]]),
    (GroupbyWithRename, dict(groupby=["new\nline"], column="it's", aggregation="sum", new_column="sum of it's"),
     lambda df, r: frame({"new\nline": ["k1", "k2"], "sum of it's": [4, 1]})),
    (JoinTransformation, dict(other="right", how="inner", left_on=["new\nline"], right_on=["k'ey"]),
     lambda df, r: df.assign(**{"k'ey": ["k1", "k2", "k1"], 'v"al': [100, 200, 100]})),
    (SetValuesTransformation, dict(column="back\\slash", condition="total price > 15", value="total price / 10"),
     lambda df, r: df.assign(**{"back\\slash": [1.5, 2.0, 3.0]})),
    (MoveColumns, dict(columns=["<b>x</b>", 1], position="before", reference="it's"),
     lambda df, r: df[["<b>x</b>", 1] + [c for c in df.columns if c not in ("<b>x</b>", 1)]]),
    (DropDuplicatesTransformer, dict(columns=['say "hi"', "new\nline"]), lambda df, r: df.iloc[[0, 1]]),
    (FormulaColumnStep, dict(formula="total price * 2 + it's", new_column="it's \"new\"\n"),
     lambda df, r: df.assign(**{"it's \"new\"\n": [22, 41, 62]})),
    (FormulaColumnStep, dict(formula="total price * 2 + 'it's", new_column="x"), None),
    (FormulaColumnStep, dict(formula="total price * 2 + <b>x</b>", new_column="it's \"new\"\n"),
     lambda df, r: df.assign(**{"it's \"new\"\n": [20, 40, 61]})),
    (Concat, dict(frames=["right"], axis="columns"),
     lambda df, r: df.assign(**{"k'ey": ["k1", "k2", None], 'v"al': [100.0, 200.0, None]})),
]


@pytest.mark.parametrize("cls, inputs, expected", HOSTILE)
def test_hostile_labels_give_code_that_runs(odd, cls, inputs, expected):
    df, right, keeper = odd
    step = cls(frame_keeper=keeper)
    step.test_set(**inputs)
    if expected is None:
        # an unclosed text is refused before anything runs
        with pytest.raises(TabloomError):
            step.execute()
        return
    ns = {"pd": pd, "np": np, "df": df.copy(), "right": right}
    exec(compile(step.get_final_code(), "<replay>", "exec"), ns)
    want = expected(df, right)
    assert_same_values(ns[step._get_new_df_name()], want)
    step.execute()
    assert_same_values(keeper.get_current_df(), want)
    # labels reach the history's HTML only escaped
    description = keeper.get_records()[-1]["description"]
    assert "<b>x</b>" not in description
