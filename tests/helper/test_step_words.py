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
     ["Column <b>a</b> holds durations", "whose cumulative product pandas does not calculate"]),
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


# --- what a step changes or refuses, said in words ----------------------------------------

def step_of(module, cls, **attrs):
    """A step whose widgets (dotted attribute paths) take the given values, in order."""
    def build(keeper):
        import importlib

        step = getattr(importlib.import_module(module), cls)(frame_keeper=keeper)
        for path, value in attrs.items():
            *parents, last = path.split("__")
            target = step
            for name in parents:
                target = getattr(target, name)
            setattr(target, last, value)
        return step

    return build


def rename_twice(keeper):
    from tabloom.transformations.column_retitle import RenameMultipleColumnsTransformation

    step = RenameMultipleColumnsTransformation(frame_keeper=keeper)
    step.test_set_rename("g", "x")
    step.rename_section.add_selector_button.click()
    step.test_set_rename("g", "y")
    return step


def bin_mode(mode, **fields):
    def build(keeper):
        from tabloom.transformations import bucketize as bz

        step = bz.Bucketize(frame_keeper=keeper, column="a")
        step.binning_type.value = getattr(bz, mode)
        for name, value in fields.items():
            getattr(step.bin_provider, name).value = value
        return step

    return build


def custom_bins(*intervals):
    def build(keeper):
        from tabloom.transformations import bucketize as bz

        step = bz.Bucketize(frame_keeper=keeper, column="a")
        step.binning_type.value = bz.CUSTOM_INTERVAL_BINS
        provider = step.bin_provider
        for i, interval in enumerate(intervals):
            if i:
                provider.add_selector_button.click()
            row = provider.get_selectors()[-1]
            row.from_.value, row.to_.value, row.label.value = interval
        return step

    return build


def to_datetime_with(fmt):
    def build(keeper):
        from tabloom.transformations.type_caster import ToDatetimeTransformer

        step = ToDatetimeTransformer(frame_keeper=keeper, column="d")
        step.dtype_selector.option_section.string_format_text.value = fmt
        return step

    return build


def percentage_change(keeper):
    from tabloom.step_addons.running_calcs import PercentageChange

    step = PercentageChange(frame_keeper=keeper)
    step.value_column_input.value = "v"
    step.groupby_columns_input.value = ["k"]
    return step


def replace_in_all_columns(keeper):
    from tabloom.transformations import value_swap_step as vs

    step = vs.ValueSwapStep(frame_keeper=keeper)
    step.column_dropdown.value = vs.REPLACE_IN_ALL_COLUMNS_STRING
    step.find_value.value_input.value = "a"
    step.replace_value.value_input.value = "Texas"
    return step


def formula(text):
    return make("formula_column_step", "FormulaColumnStep", formula=text, new_column="w")


def grouped(function, column, keys=("g",)):
    return group_by(list(keys), [function], [column])


def named_group(function, column):
    return make("renamed_aggregate", "GroupbyWithRename", groupby=["g"], column=column, aggregation=function)


GROUPS = pd.DataFrame({"g": [1, 1, 2], "c": pd.Categorical(["a", "b", "a"]),
                       "when": pd.to_datetime(["2020-01-01", "2021-01-01", "2022-01-01"]),
                       "k": np.array([1, 2, 1], dtype="float16"), "v": [1.0, 2.0, 3.0]})
THREE = pd.DataFrame({"d": ["2020-01-01", "2021-02-03", "2022-01-01"], "v": [1.0, 2.0, 3.0],
                      "when": pd.to_datetime(["2020-01-01", "2021-02-03", "2022-01-01"])})
TEXTS = pd.DataFrame({"s": ["abcdefgh", "xy", None]})
NUMBERS = pd.DataFrame({"a": [5, 10, 12, 15, 20, None]})
TWO_LEVELS = pd.DataFrame({("a", "x"): ["p", "q", "p"], ("b", "y"): [1, 2, 3]})


@pytest.mark.parametrize("build, df, words", [
    # one column in two rows of the rename dialog
    (rename_twice, GROUPS, ["Column <b>g</b> is chosen in two rows, to be named <b>x</b> and <b>y</b>",
                            "remove one of the two rows"]),
    # positions that extract nothing from every text
    (step_of("tabloom.step_addons.text_recipes", "ExtractText", column_input__value="s", start_position__value="5",
             stop_position__value="2"), TEXTS,
     ["The stop position <b>2</b> is not after the start position <b>5</b>", "every extracted text would be empty"]),
    # a date format with a directive that is none
    (to_datetime_with("%Y-%m-%e"), THREE,
     ["The format <b>%Y-%m-%e</b> in the field <b>Format string</b> for column <b>d</b> holds <b>%e</b>",
      "<b>%d</b> (day)"]),
    # intervals that overlap
    (custom_bins(("0", "400", "low"), ("300", "2000", "high")), NUMBERS,
     ["Two of the intervals for column <b>a</b> overlap", "change the limits"]),
    # a decimal comma makes two values, on a frame with rows and on an empty one
    (formula("1,5"), THREE, ["The formula <code>1,5</code> gives 2 values for column <b>w</b>, but the dataframe has 3 "
                             "rows", "a decimal number is written with a point"]),
    (formula("1,5"), THREE.iloc[:0], ["gives 2 values for column <b>w</b>, but the dataframe has 0 rows"]),
    # where Python stops reading a formula, in the user's text
    (formula("v *"), THREE, ["The formula <code>v *</code> is no valid Python expression: invalid syntax at its end, "
                             "after <code>v *</code>", "Please correct it there"]),
    (formula("v + 5x"), THREE, ["invalid decimal literal at <code>5x</code> (character 5)"]),
    # calculations that a category column does not offer, in both group-by dialogs
    *[(grouped(f, "c"), GROUPS, ["Column <b>c</b> holds categories without an order (data type category), whose " +
                                 name + " pandas does not calculate", "another aggregation"])
      for f, name in [("var", "variance"), ("mean", "mean"), ("std", "standard deviation"), ("median", "median")]],
    *[(named_group(f, "c"), GROUPS, ["Column <b>c</b> holds categories", "whose " + name + " pandas does not"])
      for f, name in [("mean", "mean"), ("std", "standard deviation"), ("median", "median")]],
    # the truth of dates, refused by pandas 3 and deprecated by pandas 2
    (grouped("all", "when"), GROUPS, ["Column <b>when</b> holds dates", "Dates are neither true nor false"]),
    # group keys of float16 numbers
    (percentage_change, GROUPS, ["Column <b>k</b> holds decimal numbers (data type float16), which pandas cannot use "
                                 "as group keys", "To Float"]),
    (grouped("sum", "v", keys=("k",)), GROUPS, ["Column <b>k</b> holds decimal numbers (data type float16)"]),
    # id columns of one name twice
    (step_of("tabloom.transformations.unpivot_step", "UnpivotStep", column_picker__value=["g", "g"]),
     pd.DataFrame([[1, 2, 3.0]], columns=["g", "g", "v"]), ["<b>g</b>", "distinct names first ('Rename columns'"]),
    # durations of dates, integers of dates
    (caster("ToTimedeltaTransformer", "when"), THREE,
     ["Column <b>when</b> holds dates (data type datetime64", "points in time, not durations"]),
    (bulk_retype(["when"], "int32"), THREE,
     ["Column <b>when</b> holds dates (data type datetime64", "'Extract datetime property'"]),
    # a number of bins that is whole but too large
    (bin_mode("FIXED_NUMBER_OF_BINS", number_of_bins="1e9"), NUMBERS, ["is more than 10,000"]),
    # an empty fill value, a new category in every column
    (custom_fill("a", ""), NUMBERS, ["The field <b>Value</b> is empty, and column <b>a</b> holds numbers"]),
    pytest.param(replace_in_all_columns, GROUPS, ["Column <b>c</b> holds categories", "<b>Texas</b> is none of its"],
                 marks=REFUSED_BY_PANDAS_3),
])
def test_a_step_that_would_fail_or_change_nothing_says_why_in_words(monkeypatch, build, df, words):
    from tabloom import _environment

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    keeper = keeper_of(df)
    text = shown_notice(build(keeper))
    for word in words:
        assert word in text
    assert not CLASS_NAMES.search(text), text
    assert keeper.transformations == []
    pd.testing.assert_frame_equal(keeper.get_current_df(), df)


def concat_rows(keeper):
    from tabloom.transformations.frame_merge import Concat

    step = Concat(frame_keeper=keeper)
    step.test_set(frames=["other"], axis="rows")
    return step


@pytest.mark.parametrize("build, df, others, words", [
    # values outside the fixed intervals become missing
    (bin_mode("FIXED_INTERVAL_BINS", bin_width="1", min_value="10", max_value="15"), NUMBERS, {},
     ["2 of the 5 values of column <b>a</b> fall into no bin and became missing values", "widen the min value"]),
    (custom_bins(("100", "200", "far")), NUMBERS, {}, ["All 5 values of column <b>a</b> fall into no bin"]),
    # the dropped columns by name
    (step_of("tabloom.step_addons.sparse_column_pruning", "SparseColumnPruning", drop_na_option__value="any"),
     pd.DataFrame({"a": [1, None], "b": [1, 2], "c": [None, None]}), {}, ["Dropped 2 columns: <b>a</b>, <b>c</b>"]),
    # categories that differ become another data type, and the way to keep them
    (concat_rows, pd.DataFrame({"c": pd.Categorical(["x", "y"]), "n": [1, 2]}),
     {"other": pd.DataFrame({"c": pd.Categorical(["z"]), "n": [3]})},
     ["The column <b>c</b> holds categories, but not the same categories in every dataframe",
      "<b>Categorical/Factor</b>"]),
])
def test_a_change_the_user_may_not_expect_is_said_in_the_step_result(run_directly, build, df, others, words):
    keeper = keeper_of(df, **others)
    step = build(keeper)
    step.execute()
    assert len(keeper.transformations) == 1
    said = result_texts(step)
    for word in words:
        assert word in said
    assert not CLASS_NAMES.search(said)


@pytest.mark.parametrize("build, df, others", [
    (bin_mode("FIXED_INTERVAL_BINS", bin_width="5"), NUMBERS, {}),
    (concat_rows, pd.DataFrame({"c": pd.Categorical(["x", "y"])}), {"other": pd.DataFrame({"c": pd.Categorical(["y", "x"])})}),
    (step_of("tabloom.step_addons.sparse_column_pruning", "SparseColumnPruning", drop_na_option__value="all"),
     pd.DataFrame({"a": [1, None], "b": [1, 2]}), {}),
])
def test_a_step_that_changes_only_what_was_asked_says_nothing_more(run_directly, build, df, others):
    keeper = keeper_of(df, **others)
    step = build(keeper)
    step.execute()
    assert "became missing" not in result_texts(step) and "Dropped" not in result_texts(step)
    assert "holds categories" not in result_texts(step)


def test_codes_of_a_column_with_two_levels_of_labels_go_to_a_label_of_both_levels(run_directly, recwarn):
    from tabloom.transformations.code_mapper import CodeMapper

    keeper = keeper_of(TWO_LEVELS)
    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = [("a", "x")]
    step.execute()
    assert keeper.get_current_df()[("a", "x_label")].tolist() == [0, 1, 0]
    assert result_texts(step) == "" and list(recwarn) == []


class StrangeError(Exception):
    pass


@pytest.mark.parametrize("exc, words", [
    (StrangeError("the engine stalled"), ["The step <b>Bin column</b> could not run on column <b>a</b>",
                                          "pandas said: the engine stalled"]),
    (TypeError(""), ["could not run on column <b>a</b>", "stopped without a message"]),
    (KeyError("zz"), ["no &#x27;zz&#x27; was found"]),
    (SyntaxError("unterminated string literal (detected at line 2)", ("<code>", 2, 1, "'ab", 2, 4)),
     ["Python cannot read its code: unterminated string literal (line 2)", "correct the code there"]),
])
def test_an_exception_that_no_family_knows_is_still_said_in_words(run_directly, exc, words):
    from tabloom.helper.panel_outlets import error_notice
    from tabloom.transformations import bucketize as bz

    step = bz.Bucketize(frame_keeper=keeper_of(NUMBERS), column="a")
    step.binning_type.value = bz.FIXED_NUMBER_OF_BINS
    step.bin_provider.number_of_bins.value = "3"
    notice = error_notice(step, exc)
    for word in words:
        assert word in notice.value
    assert not CLASS_NAMES.search(notice.value), notice.value
