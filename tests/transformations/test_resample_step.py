"""Changing the frequency of a datetime column."""
import numpy as np
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_NEW, DF_OLD, TabloomError
from tabloom.transformations import resample_step as rs

D, N = DF_OLD, DF_NEW

CALCULATIONS = [
    ("Keep values and fill with missings (FILL)", "asfreq()"),
    ("Forward fill (FILL)", "ffill()"),
    ("Backward fill (FILL)", "bfill()"),
    ("Resample with nearest value (FILL)", "nearest()"),
    ("Interpolate linearly (FILL)", "interpolate()"),
    ("Count non-missing values (AGG)", "count()"),
    ("Count rows in group (size) (AGG)", "size().to_frame(name='count')"),
    ("Number of unique values (AGG)", "nunique()"),
    ("Sum (AGG)", "sum()"),
    ("OHLC - Open High Low Close (AGG)", "ohlc()"),
    ("Mean/Average (AGG)", "mean()"),
    ("Median (AGG)", "median()"),
    ("Min (AGG)", "min()"),
    ("Max (AGG)", "max()"),
    ("First value (AGG)", "first()"),
    ("Last value (AGG)", "last()"),
    ("Standard deviation - std (AGG)", "std()"),
    ("Variance (AGG)", "var()"),
    ("Standard error of the mean - sem (AGG)", "sem()"),
    ("Product of all values (AGG)", "prod()"),
]

UNITS = [
    ("Day(s)", "D"), ("Business day(s) (weekday)", "B"), ("Hour(s)", "h"), ("Minute(s)", "min"),
    ("Second(s)", "s"), ("Week(s)", "W"), ("Month(s) (start)", "MS"), ("Month(s) (end date)", "ME"),
    ("Semi month(s) (start)", "SMS"), ("Semi month(s) (end date)", "SME"), ("Quarter(s) (start)", "QS"),
    ("Quarter(s) (end date)", "QE"), ("Year(s) (start)", "YS"), ("Year(s) (end date)", "YE"),
    ("Millisecond(s)", "ms"), ("Microsecond(s)", "us"), ("Nanosecond(s)", "ns"),
]


EXPLANATION = "\n".join(" " * spaces + text for spaces, text in [
    (0, ""), (20, "<p>"),
    (24, "Imagine you have a dataset with two columns - the day <b>and</b> the total revenue for the day. "
         "Unfortunately, you have no observations (rows) for some days.<br>"),
    (20, "</p>"), (20, "<br>"), (20, "<p>"), (24, "Now, there are <b>two different use cases</b>:"), (20, "</p>"),
    (20, "<br>"), (20, "1) Expand the timeseries and fill with values (FILL)"), (20, "<ul>"), (24, "<li>"),
    (28, "e.g. forward fill or interpolate missing values to make sure that you have a row for each day"),
    (24, "</li>"), (20, "</ul>"), (20, "2) Group by and calculate aggregated values (AGG)<br>"), (20, "<ul>"),
    (24, "<li>"), (28, "e.g. calculate the weekly mean value<br>"), (24, "</li>"), (20, "</ul>"), (20, ""),
])


@pytest.fixture
def daily():
    dates = pd.to_datetime(["2024-01-01", "2024-01-02", "2024-01-04", "2024-01-08"])
    return pd.DataFrame({"date": dates, "revenue": [1.0, 2.0, 4.0, 8.0]})


def make(df, **kwargs):
    return rs.ResampleStep(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"), **kwargs)


def set_up(step, amount, unit_label, calculation_label):
    step.frequency_amount.value = amount
    step.frequency_type.value = dict(UNITS)[unit_label]
    step.calculation_dropdown.value = dict(CALCULATIONS)[calculation_label]


def test_option_tables():
    assert rs.CALCULATION_OPTIONS == CALCULATIONS
    assert rs.FREQUENCY_OPTIONS == UNITS
    assert rs.ResampleStep.__doc__ == (
        "\n    EITHER expand a timeseries column and fill it with values OR group by and calculate aggregations\n"
        "    (also known as: resample or expand grid). E.g. based on year, quarter, month, week, weekday, day,\n"
        "    hour, minute, second calculate forward fill, backward fill, interpolation and more.\n    ")


def test_worked_examples(run_step, daily):
    step = make(daily)
    assert step.get_code() == f"{N} = {D}.set_index('date').resample('1D').asfreq().reset_index()"
    np.testing.assert_array_equal(run_step(step)["revenue"].to_numpy(), [1.0, 2.0, np.nan, 4.0, np.nan, np.nan, np.nan, 8.0])
    set_up(step, "2", "Week(s)", "Count rows in group (size) (AGG)")
    assert step.get_code() == (
        f"{N} = {D}.set_index('date').resample('2W').size().to_frame(name='count').reset_index()")
    assert step.get_description() == "Change datetime frequency"


def test_daily_to_weekly_sums(run_step, daily):
    step = make(daily)
    set_up(step, "1", "Week(s)", "Sum (AGG)")
    result = run_step(step)
    assert result["date"].dt.strftime("%Y-%m-%d").tolist() == ["2024-01-07", "2024-01-14"]
    assert result["revenue"].tolist() == [7.0, 8.0]


@pytest.mark.parametrize("label, code", UNITS)
def test_every_unit_runs_on_the_current_pandas(run_step, label, code):
    dates = pd.date_range("2024-01-01", periods=3, freq="3D")
    step = make(pd.DataFrame({"when": dates, "v": [1.0, 2.0, 3.0]}))
    set_up(step, "1", label, "Mean/Average (AGG)")
    if code in ("ms", "us", "ns", "s", "min"):
        # a small span, so that a fine unit gives few rows
        when = pd.to_datetime(["2024-01-01 00:00:00.000000", "2024-01-01 00:00:00.000003"], format="ISO8601")
        step = make(pd.DataFrame({"when": when.as_unit("ns"), "v": [1.0, 3.0]}))
        set_up(step, "1", label, "Mean/Average (AGG)")
    assert f".resample('1{code}')." in step.get_code()
    result = run_step(step)
    assert result["v"].notna().any()


@pytest.mark.parametrize("label, code", CALCULATIONS)
def test_every_calculation_runs_on_a_small_series(run_step, daily, label, code):
    step = make(daily)
    set_up(step, "1", "Day(s)", label)
    assert step.get_code().endswith(f".{code}.reset_index()")
    result = run_step(step)
    assert len(result) == 8  # one row per day from the first to the last date
    assert pd.api.types.is_datetime64_any_dtype(result.iloc[:, 0])


def test_no_datetime_column_shows_only_the_error():
    frame = pd.DataFrame({"date": ["2024-01-01"], "v": [1]})
    step = make(frame)
    assert step._no_datetime_columns is True
    assert not hasattr(step, "datetime_column")
    shown = {}
    step.set_title = lambda title: shown.setdefault("title", title)
    step.set_content = lambda *widgets: shown.setdefault("content", widgets)
    step.outlet.set_content = lambda widget: shown.setdefault("outlet", widget)
    step.render()
    assert shown["title"] == "Change datetime frequency" and "content" not in shown
    assert ("This component needs a 'datetime' column but there is no column with type 'datetime' in your "
            "dataframe.<br>Please change the datatype of your target column to 'datetime'") in shown["outlet"].value


def test_layout_and_focus_without_a_preset_column(daily):
    frame = daily.assign(other=pd.to_datetime(["2020-01-01"] * 4).tz_localize("Europe/Berlin"))
    step = make(frame)
    assert [o[1] for o in step.datetime_column.options] == ["date", "other"]  # time zones included
    assert step.datetime_column.value == "date"
    assert step.datetime_column.focus_after_init and not step.frequency_amount._input.focus_after_init
    assert (step.frequency_amount.value, step.frequency_type.value, step.calculation_dropdown.value) == (
        "1", "D", "asfreq()")
    shown = {}
    step.set_title = lambda title: None
    step.set_content = lambda *widgets: shown.setdefault("content", widgets)
    step.render()
    note, space, a, column, b, freq, c, calculation, rename = shown["content"]
    assert (a.value, b.value, c.value) == ("Change frequency of", "to new frequency", "and calculate")
    assert column is step.datetime_column and calculation is step.calculation_dropdown
    assert freq.children == (step.frequency_amount, step.frequency_type)
    assert rename is step.rename_df_group
    assert "<summary>Explanation</summary>" in note.value and EXPLANATION in note.value


def test_focus_goes_to_the_amount_with_a_preset_column(daily):
    frame = daily.assign(later=daily["date"] + pd.Timedelta("1h"))
    step = make(frame, column="later")
    assert step.datetime_column.value == "later"
    assert not step.datetime_column.focus_after_init and step.frequency_amount._input.focus_after_init
    assert "set_index('later')" in step.get_code()


@pytest.mark.parametrize("amount, frequency", [("", "D"), ("3", "3D"), (" 2 ", "2D"), ("007", "7D")])
def test_amounts_that_are_accepted(daily, amount, frequency):
    step = make(daily)
    step.frequency_amount.value = amount
    assert f".resample('{frequency}')." in step.get_code()


@pytest.mark.parametrize("amount", ["0", "-1", "1.5", "x", "1')\nimport os#", "²", "9" * 30])
def test_amounts_that_are_refused_never_reach_the_code(daily, amount, sync_calls):
    step = make(daily)
    step.frequency_amount.value = amount
    with pytest.raises(TabloomError, match="no positive whole number|too large"):
        step.get_code()
    with pytest.raises(TabloomError):
        step.execute()
    assert list(step.frame_keeper.transformations) == []


@pytest.mark.parametrize("amount, frequency", [("", "Week(s)"), ("3", "3 Week(s)")])
def test_duplicate_values_message_on_the_real_exception(sync_calls, amount, frequency):
    frame = pd.DataFrame({"d": pd.to_datetime(["2024-01-01", "2024-01-01"]), "v": [1, 2]})
    step = make(frame)
    step.frequency_type.value = "W"
    step.frequency_amount.value = amount
    with pytest.raises(ValueError) as info:
        step.execute()
    note = step.get_exception_message(info.value)
    assert note.value.count("You tried to apply a FILL calculation") == 1
    assert f"the column <b>d</b> contains duplicate values when grouped by the frequency <b>{frequency}</b>" in note.value
    for text in ("cannot reindex from a duplicate axis", "cannot reindex on an axis with duplicate labels"):
        assert step.get_exception_message(ValueError(text)) is not None
    assert step.get_exception_message(ValueError("something else")) is None


def test_a_frequency_longer_than_pandas_durations_is_said_in_words(sync_calls):
    frame = pd.DataFrame({"d": pd.to_datetime(["2024-01-01", "2024-01-01"]), "v": [1, 2]})
    step = make(frame)
    step.frequency_type.value = "W"
    step.frequency_amount.value = "100000000"
    with pytest.raises(ValueError) as info:
        step.execute()
    note = step.get_exception_message(info.value)
    assert "The frequency <b>100000000 Week(s)</b> is longer than the durations pandas can count" in note.value
    assert "Please type a smaller amount of the frequency" in note.value


@pytest.mark.parametrize("unit, amount, refused", [("ns", "1", True), ("ns", "1000", False), ("ns", "1500", True),
                                                   ("us", "1", False), ("ms", "3", False)])
def test_a_frequency_finer_than_the_stored_times_is_refused(unit, amount, refused, sync_calls):
    frame = pd.DataFrame({"d": pd.to_datetime(["2024-01-01 00:00:00", "2024-01-01 00:00:01"]).as_unit("us"),
                          "v": [1, 2]})
    step = make(frame)
    step.frequency_type.value = unit
    step.frequency_amount.value = amount
    step.calculation_dropdown.value = "first()"
    if refused:
        with pytest.raises(TabloomError, match="holds times in steps of one microsecond"):
            step.execute()
        assert list(step.frame_keeper.transformations) == []
    else:
        assert step.is_valid_transformation()


def test_a_result_that_does_not_fit_into_memory_is_refused(sync_calls, monkeypatch):
    frame = pd.DataFrame({"d": pd.to_datetime(["1990-01-01", "2200-01-01"]).as_unit("ns"), "v": [1, 2]})
    step = make(frame)
    step.frequency_type.value = "ns"
    with pytest.raises(TabloomError, match="would give about .* rows"):
        step.execute()
    assert list(step.frame_keeper.transformations) == []
    step.frequency_type.value = "YS"
    assert step.is_valid_transformation()
    monkeypatch.setattr(rs, "available_memory", lambda: 100)
    with pytest.raises(TabloomError, match="only 0.0 GB are free"):
        step.is_valid_transformation()


def test_execute_records_a_new_frame(daily, sync_calls):
    step = make(daily)
    set_up(step, "1", "Week(s)", "Sum (AGG)")
    step.new_df_name_input.value = "weekly"
    step.execute()
    assert step.result["new_df_name"] == "weekly"
    assert step.frame_keeper.get_current_df()["revenue"].tolist() == [7.0, 8.0]


def test_enter_in_the_amount_executes(daily, sync_calls):
    step = make(daily)
    step.frequency_amount._input._handle_message_from_js(step.frequency_amount._input, {"type": "on_press_enter"})
    assert list(step.frame_keeper.transformations) == [step]


NUMERIC = {"Sum (AGG)", "Mean/Average (AGG)", "Median (AGG)", "Standard deviation - std (AGG)", "Variance (AGG)",
           "Standard error of the mean - sem (AGG)", "Product of all values (AGG)",
           "OHLC - Open High Low Close (AGG)", "Interpolate linearly (FILL)"}


@pytest.fixture
def sales():
    """Two products a day, so that the aggregations have texts to glue together."""
    dates = pd.to_datetime(["2024-01-01", "2024-01-01", "2024-01-02", "2024-01-04"])
    return pd.DataFrame({"date": dates, "product": ["Coffee maker", "Espresso beans", "Mug", "Mug"],
                         "sales": [1.0, 2.0, 4.0, 8.0], "sold": [True, False, True, True]})


@pytest.mark.parametrize("label, code", CALCULATIONS)
def test_every_calculation_with_a_text_column(run_step, sales, sync_calls, label, code):
    frame = sales.drop_duplicates("date") if "(FILL)" in label else sales
    step = make(frame)
    set_up(step, "1", "Day(s)", label)
    step.execute()
    result = step.frame_keeper.get_current_df()
    pd.testing.assert_frame_equal(run_step(step), result)  # warning-free, as exported
    columns = set(result.columns.get_level_values(0))
    insight = step._tbm_transformation_insight_outlet.children[0]
    if label in NUMERIC:
        assert "product" not in columns and "sales" in columns
        if label == "Interpolate linearly (FILL)":  # booleans cannot be interpolated
            assert "left out the columns <b>product</b>, <b>sold</b>" in insight.value and "sold" not in columns
        else:
            assert "left out the column <b>product</b>" in insight.value and "sold" in columns
    else:
        assert "product" in columns or label == "Count rows in group (size) (AGG)"
        assert not getattr(insight, "children", None) and not getattr(insight, "value", "")
    if label == "Sum (AGG)":
        assert result["sales"].tolist() == [3.0, 4.0, 0.0, 8.0]


def test_a_numeric_calculation_without_numeric_columns_is_refused(sales, sync_calls):
    step = make(sales[["date", "product"]])
    set_up(step, "1", "Day(s)", "Mean/Average (AGG)")
    with pytest.raises(TabloomError, match="<b>Mean/Average \\(AGG\\)</b> needs numeric columns"):
        step.execute()
    assert list(step.frame_keeper.transformations) == []
