"""The words of what pandas and numpy raise or warn on ordinary input: the notice names the
column or field, says what it holds and how to go on, and shows no exception's class."""
import re

import numpy as np
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import TabloomError, Window

CLASS_NAMES = re.compile(r"\b\w*(Error|Exception|Warning)\b")
# pandas 2 answers these with a result (and a warning) where pandas 3 refuses
REFUSED_BY_PANDAS_3 = pytest.mark.skipif(pd.__version__[0] < "3", reason="pandas 2 gives a result")


def keeper_of(df, **others):
    return FrameKeeper(df, symbols={"df": df, **others}, df_name="df")


def shown_notice(step):
    window = Window()
    step.render_in(window)
    step.execute()
    (notice, _close) = window.error_modal_outlet.children
    return notice.value


def set_value_swap(step, column, find, replace):
    step.column_dropdown.value = column
    step.find_value.value_input.value = find
    step.replace_value.value_input.value = replace


def make(module, cls, setter=None, **inputs):
    def build(keeper):
        import importlib

        step = getattr(importlib.import_module("tabloom.transformations." + module), cls)(frame_keeper=keeper)
        if setter is not None:
            setter(step, **inputs)
        else:
            step.test_set(**inputs)
        return step

    return build


def caster(cls, column):
    def build(keeper):
        from tabloom.transformations import type_caster

        return getattr(type_caster, cls)(frame_keeper=keeper, column=column)

    return build


def lowercase(keeper):
    from tabloom.step_addons.text_recipes import ToLowercase

    step = ToLowercase(frame_keeper=keeper)
    step.test_set_to_lowercase_input(["a"])
    return step


def gap_filler(label, column):
    def build(keeper):
        from tabloom.transformations import gap_filler as gf

        step = gf.GapFiller(frame_keeper=keeper)
        step.column.value = [column]
        step.type_dropdown.value = dict(gf.OPTIONS)[label]
        return step

    return build


def bins(mode, **typed):
    def build(keeper):
        from tabloom.transformations import bucketize as bz

        step = bz.Bucketize(frame_keeper=keeper, column="a")
        step.binning_type.value = getattr(bz, mode)
        provider = step.bin_provider
        for name, value in typed.items():
            if name == "intervals":
                row = provider.get_selectors()[0]
                row.from_.value, row.to_.value, row.label.value = value
            else:
                getattr(provider, name).value = value
        return step

    return build


def custom_fill(column, value):
    def build(keeper):
        from tabloom.transformations import gap_filler as gf

        step = gf.GapFiller(frame_keeper=keeper)
        step.column.value = [column]
        step.type_dropdown.value = dict(gf.OPTIONS)["Custom value"]
        step.type_option.value.value_input.value = value
        return step

    return build


def find_and_replace_text(keeper):
    from tabloom.step_addons.text_recipes import FindAndReplaceText

    step = FindAndReplaceText(frame_keeper=keeper)
    step.test_set_find_replace_input("a", "x", "y", False)
    return step


def group_by(keys, functions, columns):
    def build(keeper):
        from tabloom.transformations.aggregate_step import GroupbyWithMultiselect

        step = GroupbyWithMultiselect(frame_keeper=keeper)
        step.test_select_groupby_columns(keys)
        step.test_select_aggregation_functions(functions)
        step.test_select_columns_to_aggregate(columns)
        return step

    return build


def bulk_retype(columns, target):
    def build(keeper):
        from tabloom.step_addons import MassRetype

        step = MassRetype(frame_keeper=keeper)
        step.test_set_column_names(columns)
        step.test_set_target_dtype(target)
        return step

    return build


def spread(keeper):
    from tabloom.transformations.spread_step import SpreadStep

    return SpreadStep(frame_keeper=keeper)


def quantiles(count):
    def build(keeper):
        from tabloom.transformations import bucketize as bz

        step = bz.Bucketize(frame_keeper=keeper, column="a")
        step.binning_type.value = bz.QUANTILE_BINS
        step.bin_provider.number_of_quantiles.value = count
        return step

    return build


DURATIONS = pd.DataFrame({"a": pd.to_timedelta([1, 2], unit="s")})


MIXED = pd.DataFrame({"k": [pd.Timestamp("2020-01-01"), 1.0, 2.0], "v": [1, 2, 3]})
CATEGORIES = pd.DataFrame({"g": [1, 1, 2], "c": pd.Categorical(["a", "b", "a"])})
RIGHT = pd.DataFrame({"k": ["1", "2"], "w": [1.0, 2.0]})


@pytest.mark.parametrize("build, df, others, words", [
    # grouping or sorting values that cannot be compared
    (make("row_order", "SortTransformer", columns=["k"]), MIXED, {},
     ["Column <b>k</b> holds dates and numbers (data type object)", "cannot be compared", "To Text/String"]),
    (make("renamed_aggregate", "GroupbyWithRename", groupby=["k"], column="v", aggregation="sum"), MIXED, {},
     ["Column <b>k</b> holds dates and numbers", "cannot be compared"]),
    pytest.param(group_by(["k"], ["idxmax"], ["v"]), pd.DataFrame({"k": [1, 1, 2], "v": [np.nan, np.nan, 1.0]}),
                 {}, ["Column <b>v</b> holds decimal numbers (data type float64) and only missing values in at "
                      "least one group", "Drop missing values"], marks=REFUSED_BY_PANDAS_3),
    # the max of categories without an order
    (make("renamed_aggregate", "GroupbyWithRename", groupby=["g"], column="c", aggregation="max"), CATEGORIES, {},
     ["Column <b>c</b> holds categories without an order", "have no max", "another aggregation"]),
    # a new category
    pytest.param(make("value_swap_step", "ValueSwapStep", set_value_swap, column="c", find="a", replace="Texas"),
                 CATEGORIES, {}, ["Column <b>c</b> holds categories", "<b>Texas</b> is none of its categories"],
                 marks=REFUSED_BY_PANDAS_3),
    # join keys of different types
    (make("frame_merge", "JoinTransformation", other="right", how="inner", left_on=["k"], right_on=["k"]),
     pd.DataFrame({"k": [1, 2], "v": [3, 4]}), {"right": RIGHT},
     ["key column <b>k</b> holds whole numbers (data type int64) in one dataframe", "in the other",
      "change the data type of one of the key columns"]),
    # a formula adding text to numbers
    (make("formula_column_step", "FormulaColumnStep", formula="'abc' + v", new_column="w"), MIXED, {},
     ["Column <b>v</b> holds whole numbers (data type int64)", "text cannot be added to numbers"]),
    # a condition comparing numbers with text
    (make("conditional_values", "SetValuesTransformation", column="v", condition="v > 'x'", value="0"), MIXED, {},
     ["Column <b>v</b> holds whole numbers (data type int64), and numbers cannot be compared with text"]),
    (make("conditional_values", "SetValuesTransformation", column="t", condition="t > 5", value="'y'"),
     pd.DataFrame({"t": pd.Series(["a", "b"], dtype=object)}), {},
     ["Column <b>t</b> holds text (data type object), and text cannot be compared with numbers"]),
    # a condition that is one truth value
    (make("conditional_values", "SetValuesTransformation", column="v", condition="True", value="0"), MIXED, {},
     ["The condition <code>True</code> gives the single value", "one truth value (True or False) per row"]),
    # values that do not convert
    (caster("ToUnsignedIntegerTransformer", "name"), pd.DataFrame({"name": ["1", "Cesar A."]}), {},
     ["Column <b>name</b> holds text", "e.g. <b>Cesar A.</b>", "not all of it converts"]),
    (caster("ToUnsignedIntegerTransformer", "a"), DURATIONS, {},
     ["Column <b>a</b> holds durations (data type timedelta64", ".dt.total_seconds()"]),
    (caster("ToTimedeltaTransformer", "name"), pd.DataFrame({"name": ["1 days", "CesarA"]}), {},
     ["Column <b>name</b> holds text", "e.g. <b>CesarA</b>"]),
    # of several columns, the one that does not convert
    (bulk_retype(["n", "name"], "uint8"), pd.DataFrame({"n": ["1", "2"], "name": ["3", "Cesar A."]}), {},
     ["Column <b>name</b> holds text", "e.g. <b>Cesar A.</b>"]),
    (bulk_retype(["n", "d"], "float64"), pd.DataFrame({"n": [1, 2], "d": pd.to_datetime(["2020", "2021"])}), {},
     ["Column <b>d</b> holds dates", "Extract datetime property"]),
    # values a typed column cannot hold
    (gap_filler("Mean of column", "i"), pd.DataFrame({"i": pd.array([1, None, 2, 2], dtype="Int64")}), {},
     ["Column <b>i</b> holds whole numbers (data type Int64) and cannot hold <b>1.66", "To Float"]),
    (custom_fill("i", "99999999999999999999"), pd.DataFrame({"i": pd.array([1, None], dtype="Int64")}), {},
     ["Column <b>i</b> holds whole numbers (data type Int64), and the number is beyond the range", "To Float"]),
    # sorting text among numbers, join keys of dates and texts, new labels that exist
    (make("row_order", "SortTransformer", columns=["m"]), pd.DataFrame({"m": ["x", 1, "y"]}), {},
     ["Column <b>m</b> holds text and numbers (data type object), which cannot be compared"]),
    (make("frame_merge", "JoinTransformation", other="right", how="inner", left_on=["k"], right_on=["k"]),
     pd.DataFrame({"k": pd.to_datetime(["2020-01-01"])}), {"right": pd.DataFrame({"k": ["2020-01-01"]})},
     ["The key column <b>k</b> holds dates (data type datetime64", "in one dataframe and", "text (data type"]),
    (spread, pd.DataFrame({"i": [1, 2], "c": ["i", "j"], "v": [1, 2]}), {},
     ["The step makes a column named <b>i</b>, but the dataframe has a column", "Rename columns"]),
    # binning
    (bins("FIXED_NUMBER_OF_BINS", number_of_bins="3"), pd.DataFrame({"a": pd.Series([], dtype=float)}), {},
     ["The dataframe has no rows, so column <b>a</b> has no values to bin"]),
    (bins("CUSTOM_INTERVAL_BINS", intervals=("5", "1", "low")), pd.DataFrame({"a": [1, 2]}), {},
     ["The edges of the intervals for column <b>a</b> are not in increasing order"]),
    (quantiles("4"), pd.DataFrame({"a": [1, 1, 1, 2]}), {},
     ["Column <b>a</b> holds whole numbers (data type int64) with too few distinct values", "fewer quantiles"]),
    # pandas' words on a label that two columns share, the mode of nothing, durations multiplied
    (gap_filler("Mode (most frequent value) of column", "a"), pd.DataFrame({"a": pd.Series([], dtype=float)}), {},
     ["Column <b>a</b> has no values", "Please choose a fixed value instead"]),
    (lowercase, pd.DataFrame([["X", "Y"]], columns=["a", "a"]), {},
     ["Two or more columns of the dataframe are named <b>a</b>", "distinct names"]),
    (find_and_replace_text, pd.DataFrame({"a": ["x", pd.Timestamp("2020-01-01")]}), {},
     ["Column <b>a</b> holds text and dates (data type object), and this step works on text", "To Text/String"]),
    (lambda keeper: cumulative_product(keeper), DURATIONS, {},
     ["Column <b>a</b> holds durations", "cumulative product cannot be calculated"]),
])
def test_a_refusal_of_pandas_is_said_in_words(monkeypatch, build, df, others, words):
    from tabloom import _environment

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    keeper = keeper_of(df, **others)
    text = shown_notice(build(keeper))
    for word in words:
        assert word in text
    assert not CLASS_NAMES.search(text), text
    assert keeper.transformations == []


def result_texts(step):
    return " ".join(getattr(w, "value", "") for w in step._tbm_transformation_insight_outlet.children)


@pytest.mark.parametrize("build, df, others, words, result", [
    (make("frame_merge", "JoinTransformation", other="right", how="inner", left_on=["k"], right_on=["k"]),
     pd.DataFrame({"k": [1, 2], "v": [3, 4]}), {"right": pd.DataFrame({"k": [1.5, 2.0], "w": ["x", "y"]})},
     ["whole numbers in one dataframe and decimal numbers in the other"], ("w", ["y"])),
    # numpy's overflow
    (make("formula_column_step", "FormulaColumnStep", formula="np.exp(v)", new_column="w"),
     pd.DataFrame({"v": [1000.0, 0.0]}), {},
     ["Column <b>v</b> holds decimal numbers (data type float64), and some numbers that the step made of them are "
      "beyond the range of their data type"], ("w", [np.inf, 1.0])),
])
def test_a_warning_of_generated_code_is_said_in_the_step_result(run_directly, recwarn, build, df, others, words,
                                                                result):
    keeper = keeper_of(df, **others)
    step = build(keeper)
    step.execute()
    column, values = result
    assert keeper.get_current_df()[column].tolist() == values
    said = result_texts(step)
    for word in words:
        assert word in said
    assert not CLASS_NAMES.search(said)
    # nothing reaches the log console
    assert [str(w.message) for w in recwarn] == []


def test_what_the_users_code_prints_and_warns_is_shown_with_its_result(run_directly, recwarn, capsys):
    from tabloom.transformations.user_snippet import UserSnippet

    keeper = keeper_of(pd.DataFrame({"a": [1, 2]}))
    step = UserSnippet(frame_keeper=keeper)
    step.input_.value = "import warnings\nprint('rows:', len(df))\nwarnings.warn('check <a>')\ndf = df.head(1)"
    step.execute()
    assert len(keeper.get_current_df()) == 1
    said = result_texts(step)
    assert "Your code warned: check &lt;a&gt;" in said and "Your code printed:<pre>rows: 2\n</pre>" in said
    assert capsys.readouterr().out == "" and list(recwarn) == []
    # an expression's output too
    step.input_.value = "(print('an expression'), df.head(1))[1]"
    step.execute()
    assert "Your code printed:<pre>an expression\n</pre>" in result_texts(step)
    # a run that says nothing shows nothing
    step.input_.value = "df = df.head(1)"
    step.execute()
    assert result_texts(step) == ""
    assert capsys.readouterr().out == "" and list(recwarn) == []


def cumulative_product(keeper, groupby=()):
    from tabloom.step_addons.running_calcs import CumulativeProduct

    step = CumulativeProduct(frame_keeper=keeper)
    step.value_column_input.value = "a"
    step.groupby_columns_input.value = list(groupby)
    return step


def to_float16(keeper):
    from tabloom.transformations.type_caster import ToFloat16Transformer

    return ToFloat16Transformer(frame_keeper=keeper, column="a")


@pytest.mark.parametrize("build, df, words", [
    # int64 wraps around without a word from numpy
    (cumulative_product, pd.DataFrame({"a": [2**40, 2**40, 3]}),
     ["The cumulative product of column <b>a</b> goes beyond the range of its data type (int64) in 2 rows",
      "To Float"]),
    (lambda keeper: cumulative_product(keeper, ["g"]), pd.DataFrame({"a": [2**40, 2**40, 2**40], "g": [1, 1, 2]}),
     ["in 1 row: that value wrapped around"]),
    (to_float16, pd.DataFrame({"a": [1e-08, 0.1, 2e-08]}),
     ["2 numbers of column <b>a</b> lost their values in float16: 2 too small, such as <b>1e-08</b>, became 0",
      "To Float"]),
])
def test_numbers_that_overflow_or_lose_their_values_are_said(run_directly, recwarn, build, df, words):
    keeper = keeper_of(df)
    step = build(keeper)
    step.execute()
    said = result_texts(step)
    for word in words:
        assert word in said
    assert list(recwarn) == []


@pytest.mark.parametrize("build, df", [
    (cumulative_product, pd.DataFrame({"a": [2, 3, 4]})),
    (to_float16, pd.DataFrame({"a": [0.5, 0.0, np.nan]})),
])
def test_numbers_that_fit_are_not_warned_about(run_directly, build, df):
    step = build(keeper_of(df))
    step.execute()
    assert "lost" not in result_texts(step) and "beyond" not in result_texts(step)



@pytest.mark.parametrize("values, keywords, expected", [
    # the first text has no format pandas can tell: each value is read on its own, without a warning
    (["a", "2020-01-05", None], ", format='mixed'", [pd.NaT, pd.Timestamp("2020-01-05"), pd.NaT]),
    (["", "soon", "05/01/2020 10:00", "2020-01-06"], ", format='mixed'",
     [pd.NaT, pd.NaT, pd.Timestamp("2020-05-01 10:00"), pd.Timestamp("2020-01-06")]),
    # a format pandas tells from the first text is left to pandas
    (["2020-01-05", "2020-01-06"], "", [pd.Timestamp("2020-01-05"), pd.Timestamp("2020-01-06")]),
])
def test_to_datetime_of_texts_reads_them_without_a_warning(run_directly, recwarn, values, keywords, expected):
    from tabloom.transformations.type_caster import ToDatetimeTransformer

    df = pd.DataFrame({"a": values})
    keeper = keeper_of(df)
    step = ToDatetimeTransformer(frame_keeper=keeper, column="a")
    assert step.get_final_code() == f"df['a'] = pd.to_datetime(df['a'], errors='coerce'{keywords})"
    step.execute()
    assert keeper.get_current_df()["a"].tolist() == expected
    assert list(recwarn) == [] and "pandas said" not in result_texts(step)


def test_a_new_column_of_a_frame_with_two_levels_of_labels_is_set_without_a_warning(run_directly, recwarn):
    from tabloom.transformations import DatetimeAttributesTransformer

    df = pd.DataFrame({("when", "day"): pd.to_datetime(["2020-03-01", "2021-04-02"]), ("n", "x"): [1, 2]})
    keeper = keeper_of(df)
    step = DatetimeAttributesTransformer(frame_keeper=keeper)
    step.test_set(column=("when", "day"), property="year", new_column="year")
    step.execute()
    assert step.get_final_code() == "df[('year', '')] = df[('when', 'day')].dt.year"
    result = keeper.get_current_df()
    assert result[("year", "")].tolist() == [2020, 2021]
    assert list(recwarn) == [] and result_texts(step) == ""
