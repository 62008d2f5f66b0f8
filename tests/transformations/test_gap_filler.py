"""Filling the missing values of chosen columns: the six strategies and the step."""
import numpy as np
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_NEW, DF_OLD, TabloomError
from tabloom.transformations import gap_filler as gf

D = DF_OLD


@pytest.fixture
def df():
    return pd.DataFrame({
        "f": [1.0, np.nan, 3.0, np.nan],
        "t": ["a", None, "a", "b"],
        "i": pd.array([1, None, 5, 5], dtype="Int64"),
    })


def make(df, **kwargs):
    return gf.GapFiller(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"), **kwargs)


def choose(step, label):
    step.type_dropdown.value = dict(gf.OPTIONS)[label]


def test_options_and_strategy_classes():
    assert [(label, cls.__name__) for label, cls in gf.OPTIONS] == [
        ("Custom value", "CustomValue"),
        ("Mean of column", "Mean"),
        ("Median of column", "Median"),
        ("Mode (most frequent value) of column", "Mode"),
        ("Last valid value (forward fill)", "ForwardFill"),
        ("Next valid value (backward fill)", "BackwardFill"),
    ]
    docs = ["Replace with custom value.", "Replace with mean of column.", "Replace with median of column.",
            "Replace with mode of column.", "Forward fill nas in column.", "Backward fill nas in column."]
    assert [cls.__doc__ for _, cls in gf.OPTIONS] == docs
    assert all(cls.__bases__ == (gf.Option,) for _, cls in gf.OPTIONS)
    assert gf.Option.__doc__ == "Base class for the replace option."
    assert gf.GapFiller.__doc__ == "Fill / Impute missing values (NAs) in one or more columns."
    option = gf.Option()
    assert option.transformation is None
    with pytest.raises(NotImplementedError):
        option.get_code()


def test_a_new_step_shows_one_strategy_and_the_layout(df):
    step = make(df)
    assert step.df is not None and list(step.column.value) == ["f", "t", "i"]
    assert step.type_dropdown.options is gf.OPTIONS or list(step.type_dropdown.options) == gf.OPTIONS
    assert isinstance(step.type_option, gf.CustomValue)
    assert list(step.type_outlet.children) == [step.type_option]
    assert step.type_option.transformation is step
    recorded = {}
    step.set_title = lambda title: recorded.setdefault("title", title)
    step.set_content = lambda *widgets: recorded.setdefault("content", widgets)
    step.render()
    assert recorded["title"] == "Replace missing values"
    (box,) = recorded["content"]
    first, column, with_, dropdown, outlet = box.children
    assert (first.value, with_.value) == ("Replace missing values in", "with")
    assert (column, dropdown, outlet) == (step.column, step.type_dropdown, step.type_outlet)
    assert step.get_description() == "<b>Replace missing values</b>"


@pytest.mark.parametrize(
    "label, suffix, expected",
    [
        ("Mean of column", ".fillna(P.mean())", [1.0, 2.0, 3.0, 2.0]),
        ("Median of column", ".fillna(P.median())", [1.0, 2.0, 3.0, 2.0]),
        ("Mode (most frequent value) of column", ".fillna(P.mode().iloc[0])", [1.0, 1.0, 3.0, 1.0]),
        ("Last valid value (forward fill)", ".ffill()", [1.0, 1.0, 3.0, 3.0]),
        ("Next valid value (backward fill)", ".bfill()", [1.0, 3.0, 3.0, np.nan]),
    ],
)
def test_strategies_code_and_result(run_step, df, label, suffix, expected):
    step = make(df)
    choose(step, label)
    assert list(step.type_outlet.children) == [step.type_option]
    assert step.type_option.children == ()  # nothing to type for these strategies
    step.column.value = ["f"]
    p = D + "[['f']]"
    assert step.get_code() == p + " = " + p + suffix.replace("P", p)
    assert DF_NEW not in step.get_code()
    np.testing.assert_array_equal(run_step(step)["f"].to_numpy(), np.array(expected))


def test_each_change_builds_a_new_strategy_and_the_column_choice_is_read_afresh(df):
    step = make(df)
    first = step.type_option
    first.value.value_input.value = "7"
    choose(step, "Mean of column")
    mean = step.type_option
    step.column.value = ["i"]
    assert step.get_code() == f"{D}[['i']] = {D}[['i']].fillna({D}[['i']].mean())"
    step.column.value = ["f", "i"]
    assert step.get_code() == f"{D}[['f', 'i']] = {D}[['f', 'i']].fillna({D}[['f', 'i']].mean())"
    assert step.type_option is mean
    choose(step, "Custom value")
    assert step.type_option is not first and step.type_option.value.value_input.value == ""
    assert list(step.type_outlet.children) == [step.type_option]


def test_several_columns_get_each_their_own_statistic(run_step, df):
    step = make(df)
    choose(step, "Median of column")
    step.column.value = ["f", "i"]
    result = run_step(step)
    assert result["f"].tolist() == [1.0, 2.0, 3.0, 2.0]
    assert result["i"].tolist() == [1, 5, 5, 5]


AVERAGE = ("Column <b>{}</b> holds {}, and the {} needs a column of numbers or dates.<br>Please choose only such "
           "columns, or replace with a custom value or the mode (most frequent value)")


@pytest.mark.parametrize(
    "label, columns, expected",
    [
        ("Mean of column", ["f", "t"], AVERAGE.format("t", "texts", "mean")),
        ("Mean of column", ["<s>"], AVERAGE.format("&lt;s&gt;", "texts", "mean")),
        ("Median of column", ["x"], AVERAGE.format("x", "texts", "median")),
        ("Median of column", ["k"], AVERAGE.format("k", "categories", "median")),
        ("Mean of column", ["f", "d"], {"f": [1.0, 2.0, 3.0, 2.0], "d": ["2020-01-01", "2020-01-02", "2020-01-03",
                                                                        "2020-01-02"]}),
        ("Mode (most frequent value) of column", ["t", "<s>"], {"t": ["a", "a", "a", "b"], "<s>": ["a", "a", "a", "b"]}),
    ],
)
def test_an_average_takes_only_columns_of_numbers_or_dates(sync_calls, executed_or_refused, label, columns, expected):
    frame = pd.DataFrame({
        "f": [1.0, np.nan, 3.0, np.nan],
        "t": ["a", None, "a", "b"],
        "<s>": pd.array(["a", None, "a", "b"], dtype="string"),
        "k": pd.Categorical(["a", None, "a", "b"]),
        "x": [1.5, None, "a", 2],
        "d": pd.to_datetime(["2020-01-01", None, "2020-01-03", None]),
    })
    step = make(frame)
    choose(step, label)
    step.column.value = columns
    result = executed_or_refused(step, expected)
    if result is not None:
        assert {c: [str(v)[:10] for v in result[c]] for c in columns} == {c: [str(v) for v in vs] for c, vs in expected.items()}


def test_custom_value_fills_each_column_in_its_type(run_step, df):
    step = make(df)
    step.type_option.value.value_input.value = "0"
    step.column.value = ["f", "t"]
    assert step.get_code() == f"{D}[['f', 't']] = {D}[['f', 't']].fillna({{'f': 0.0, 't': '0'}})"
    result = run_step(step)
    assert result["f"].tolist() == [1.0, 0.0, 3.0, 0.0]
    assert result["t"].tolist() == ["a", "0", "a", "b"]
    step.column.value = ["i"]
    assert step.get_code() == f"{D}[['i']] = {D}[['i']].fillna(0)"
    assert run_step(step)["i"].tolist() == [1, 0, 5, 5]


@pytest.mark.parametrize(
    "values, typed, expected",
    [
        (pd.Series([True, None], dtype="boolean"), " true ", [True, True]),
        (pd.Series(pd.to_datetime(["2020-01-01", None])), "2021-05-06", [pd.Timestamp("2020-01-01"), pd.Timestamp("2021-05-06")]),
        (pd.Series(pd.to_datetime(["2020-01-01", None]).tz_localize("UTC")), "2021-05-06",
         [pd.Timestamp("2020-01-01", tz="UTC"), pd.Timestamp("2021-05-06", tz="UTC")]),
        (pd.Series(pd.to_timedelta(["1D", None])), "2h", [pd.Timedelta("1D"), pd.Timedelta("2h")]),
        (pd.Series(pd.to_timedelta(["1D", None])), " 1 days ", [pd.Timedelta("1D"), pd.Timedelta("1D")]),
        (pd.Series(pd.to_datetime(["2020-01-01", None])), "20210506", [pd.Timestamp("2020-01-01"), pd.Timestamp("2021-05-06")]),
        (pd.Series(pd.Categorical(["x", None], categories=["x", "y"])), "y", ["x", "y"]),
        (pd.Series([1.5, None]), "1e3", [1.5, 1000.0]),
    ],
)
def test_custom_value_reads_the_text_in_the_column_type(run_step, values, typed, expected):
    step = make(pd.DataFrame({"c": values}))
    step.type_option.value.value_input.value = typed
    assert run_step(step)["c"].tolist() == expected


def test_a_typed_time_span_enters_the_code_as_typed():
    step = make(pd.DataFrame({"c": pd.to_timedelta(["1D", None])}))
    step.type_option.value.value_input.value = " 90 minutes "
    assert step.get_code().endswith(".fillna(pd.Timedelta('90 minutes'))")


@pytest.mark.parametrize(
    "values, typed, words",
    [
        ([1.0, None], "abc", "which holds numbers"),
        (pd.array([1, None], dtype="Int64"), "1.5", "which holds whole numbers"),
        (pd.array([True, None], dtype="boolean"), "yes", "which holds booleans"),
        (pd.to_datetime(["2020-01-01", None]), "no date", "which holds dates and times"),
        # a bare number would be -1 nanosecond, or the year 1 BC
        (pd.to_timedelta(["1D", None]), "-1", "which holds time spans: a number alone has no unit"),
        (pd.to_timedelta(["1D", None]), "1e309", "please type it with its unit"),
        (pd.to_timedelta(["1D", None]), "soon", "please type a time span, e.g. <b>1 days</b>"),
        (pd.to_datetime(["2020-01-01", None]), "-1", "which holds dates and times: a number alone is no date"),
        (pd.to_datetime(["2020-01-01", None]), "31.5", "a number alone is no date"),
        # finer than the column keeps them: pandas would warn and cut
        (pd.to_timedelta(["1D", None]).astype("timedelta64[s]"), "1ms", "in whole units of s"),
        (pd.to_datetime(["2020-01-01", None]).astype("datetime64[s]"), "2020-01-01 10:00:00.5", "in whole units of s"),
        (pd.Categorical(["x", None]), "z", "is no category of column"),
    ],
)
def test_custom_value_that_fits_no_column_is_refused_naming_it(values, typed, words, sync_calls):
    frame = pd.DataFrame({"the <col>": values})
    step = make(frame)
    step.type_option.value.value_input.value = typed
    with pytest.raises(TabloomError) as info:
        step.execute()
    message = str(info.value)
    assert words in message and "<b>the &lt;col&gt;</b>" in message
    assert list(step.frame_keeper.transformations) == []


def test_execute_keeps_the_frame_name_and_records_the_step(df, sync_calls):
    step = make(df)
    choose(step, "Last valid value (forward fill)")
    step.execute()
    keeper = step.frame_keeper
    assert list(keeper.transformations) == [step]
    assert keeper.get_current_df()["t"].tolist() == ["a", "a", "a", "b"]
    assert (step.result["old_df_name"], step.result["new_df_name"]) == ("df", "df")
    assert step.result["code"] == f"{D}[['f', 't', 'i']] = {D}[['f', 't', 'i']].ffill()"
    assert df["f"].isna().sum() == 2  # the input frame is untouched


def test_rerendering_keeps_the_choices(df):
    step = make(df)
    step.type_option.value.value_input.value = "9"
    option = step.type_option
    step.column.value = ["f"]
    step.set_title = lambda title: None
    step.set_content = lambda *widgets: None
    step.render()
    step.render()
    assert step.type_option is option and option.value.value_input.value == "9"
    assert list(step.column.value) == ["f"]


def test_positional_arguments_are_refused(df):
    with pytest.raises(ValueError, match="GapFiller only accepts keyword arguments"):
        gf.GapFiller(FrameKeeper(df, df_name="df"))
