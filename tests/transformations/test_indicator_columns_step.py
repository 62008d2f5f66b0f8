"""Indicator columns of chosen columns."""
import pandas as pd
import pytest

from tabloom.helper import DF_OLD, TabloomError
from tabloom.transformations import indicator_columns_step as ics


def test_starts_empty(keeper, replay, people):
    step = ics.IndicatorColumnsStep(frame_keeper=keeper)
    assert ics.IndicatorColumnsStep.__doc__ == "Create a column for each unique value indicating its presence or absence."
    assert step.column is None and step.column_picker.value == []
    assert not step.drop_first_dummy_checkbox.value and not step.create_na_dummy_checkbox.value
    assert step.drop_first_dummy_checkbox.description == "Remove the first dummy (k-1 instead of k dummies)"
    assert step.create_na_dummy_checkbox.description == "Create dummy for missing values"
    assert step.get_code() == f"{DF_OLD} = pd.get_dummies({DF_OLD}, columns=[], drop_first=False, dummy_na=False)"
    assert step.get_description() == "<b>OneHotEncode column(s)</b> "
    pd.testing.assert_frame_equal(replay(step, people), people)


def test_indicators_of_two_columns(keeper, people, replay):
    step = ics.IndicatorColumnsStep(frame_keeper=keeper)
    step.column_picker.value = ["city", "name"]
    step.drop_first_dummy_checkbox.value = True
    assert step.get_final_code() == "df = pd.get_dummies(df, columns=['city', 'name'], drop_first=True, dummy_na=False)"
    assert step.get_description() == "<b>OneHotEncode column(s)</b> city, name"
    step.execute()
    result = keeper.get_current_df()
    assert list(result.columns) == ["age", "city_Rome", "name_bob", "name_dan"]
    assert result["city_Rome"].tolist() == [False, True, False, False]
    pd.testing.assert_frame_equal(replay(step, people), result)


def test_a_missing_value_indicator(keeper, people, replay):
    step = ics.IndicatorColumnsStep(frame_keeper=keeper)
    step.column_picker.value = ["city"]
    step.create_na_dummy_checkbox.value = True
    assert list(replay(step, people).columns) == ["name", "age", "city_Oslo", "city_Rome", "city_nan"]


def test_indicators_that_would_not_fit_in_memory_are_refused(keeper, monkeypatch):
    monkeypatch.setattr(ics, "_available_memory", lambda: 10.0, raising=False)
    step = ics.IndicatorColumnsStep(frame_keeper=keeper)
    step.column_picker.value = ["city", "name"]
    step.create_na_dummy_checkbox.value = True
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert "4 rows &times; 7 distinct values" in excinfo.value.message
    assert keeper.get_records() == []
