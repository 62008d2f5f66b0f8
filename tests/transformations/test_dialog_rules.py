"""What every dialog gets from the transformation base: the columns a step writes (the chosen
column may be written back, another existing column is refused or asked once, an empty name
is refused), empty search texts, results too large to build, and dialogs whose columns left
the frame."""
import pandas as pd
import pytest

from tabloom import _environment as environment
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import TabloomError
from tabloom.step_addons import MassRetype
from tabloom.step_addons.running_calcs import CumulativeProduct, CumulativeSum, PercentageChange
from tabloom.step_addons.text_recipes import ExtractText, FindAndReplaceText, SplitString, ToLowercase
from tabloom.transformations import bucketize as bz
from tabloom.transformations import resample_step as rs
from tabloom.transformations import type_caster as tc
from tabloom.transformations import value_swap_step as vs
from tabloom.transformations.code_mapper import CodeMapper
from tabloom.transformations.column_choice import MoveColumns, SelectColumns
from tabloom.transformations.column_clone import ColumnClone
from tabloom.transformations.column_retitle import ColumnRetitleTransformation, RenameMultipleColumnsTransformation
from tabloom.transformations.datetime_attributes import DatetimeAttributesTransformer
from tabloom.transformations.formula_column_step import FormulaColumnStep
from tabloom.transformations.frame_merge import Concat, JoinTransformation
from tabloom.transformations.row_order import DropDuplicatesTransformer, SortTransformer

TAKEN = "A column named <b>{}</b> exists already.<br>Please choose another name"
BLANK = "New column name cannot be blank"


@pytest.fixture
def frame():
    return pd.DataFrame({
        "n": [0, 1, 1],
        "d": pd.to_datetime(["2024-01-01", "2024-02-01", "2024-03-01"]),
        "s": ["Abc", "dEf", "Ghi"],
        "b": ["keep", "these", "texts"],
        "s_x": ["and", "these", "too"],
    })


@pytest.fixture
def keeper(frame, run_directly):
    return FrameKeeper(frame, symbols={"df": frame}, df_name="df")


def caster(cls):
    def make(keeper, name):
        step = cls(frame_keeper=keeper, column="n")
        step.new_column_name_input.value = name
        return step
    return make


def change_dtype(keeper, name):
    step = tc.TypeCaster(frame_keeper=keeper)
    step.test_set_column_name("n")
    step.test_set_target_dtype("float64")
    step.new_column_name_input.value = name
    return step


def datetime_property(keeper, name):
    step = DatetimeAttributesTransformer(frame_keeper=keeper)
    step.test_set(column="d", property="year", new_column=name)
    return step


def bins(keeper, name):
    step = bz.Bucketize(frame_keeper=keeper)
    step.column_selector.value = "n"
    step.bin_provider.number_of_bins.value = "2"
    step.new_column_name_input.value = name
    return step


def running(cls):
    def make(keeper, name):
        step = cls(frame_keeper=keeper)
        step.value_column_input.value = "n"
        step.new_column_name_input.value = name
        return step
    return make


def extract(keeper, name):
    step = ExtractText(frame_keeper=keeper)
    step.column_input.value = "s"
    step.start_position.value = "1"
    step.new_column_name_input.value = name
    return step


def find_and_replace(keeper, name):
    step = FindAndReplaceText(frame_keeper=keeper)
    step.test_set_find_replace_input("s", "b", "x", False)
    step.new_column_name_input.value = name
    return step


def copy_column(keeper, name):
    step = ColumnClone(frame_keeper=keeper)
    step.column_to_copy.value = "n"
    step.new_column_name_input.value = name
    return step


def rename(keeper, name):
    return ColumnRetitleTransformation(frame_keeper=keeper, column="n", new_name=name)


# the entries that write one chosen column under a typed name: (make, source column)
NAMED = [
    pytest.param(caster(tc.ToFloatTransformer), "n", id="to-float"),
    pytest.param(caster(tc.ToIntegerTransformer), "n", id="to-integer"),
    pytest.param(caster(tc.ToUnsignedIntegerTransformer), "n", id="to-unsigned-integer"),
    pytest.param(caster(tc.ToStringTransformer), "n", id="to-text"),
    pytest.param(caster(tc.ToCategoryTransformer), "n", id="to-category"),
    pytest.param(caster(tc.ToBoolTransformer), "n", id="to-boolean"),
    pytest.param(caster(tc.ToDatetimeTransformer), "n", id="to-datetime"),
    pytest.param(caster(tc.ToTimedeltaTransformer), "n", id="to-timedelta"),
    pytest.param(change_dtype, "n", id="change-data-type"),
    pytest.param(datetime_property, "d", id="datetime-property"),
    pytest.param(bins, "n", id="bin-column"),
    pytest.param(running(CumulativeSum), "n", id="cumulative-sum"),
    pytest.param(running(CumulativeProduct), "n", id="cumulative-product"),
    pytest.param(running(PercentageChange), "n", id="percentage-change"),
    pytest.param(extract, "s", id="extract-text"),
    pytest.param(find_and_replace, "s", id="find-and-replace-text"),
    pytest.param(copy_column, "n", id="copy-column"),
    pytest.param(rename, "n", id="rename"),
]


@pytest.mark.parametrize("make, source", NAMED)
def test_a_typed_name_of_another_column_is_refused(keeper, frame, make, source):
    step = make(keeper, "b")
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert info.value.message == TAKEN.format("b")
    assert keeper.get_records() == []
    pd.testing.assert_frame_equal(keeper.get_current_df(), frame)


# a blank name gives the dialog's default name where it proposes one
@pytest.mark.parametrize("make, source", [p for p in NAMED if p.id != "datetime-property"])
@pytest.mark.parametrize("name", ["", "   "])
def test_an_empty_new_column_name_is_refused(keeper, make, source, name):
    step = make(keeper, name)
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert info.value.message == BLANK
    assert keeper.get_records() == []


@pytest.mark.parametrize("name", ["", "   "])
def test_renaming_several_columns_refuses_an_empty_name(keeper, name):
    step = RenameMultipleColumnsTransformation(frame_keeper=keeper)
    step.test_set_rename("n", name)
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert info.value.message == BLANK
    assert keeper.get_records() == []


@pytest.mark.parametrize("make, source", [p for p in NAMED if p.id != "copy-column"])
def test_writing_back_onto_the_chosen_column_stays(keeper, frame, make, source):
    step = make(keeper, source)
    step.execute()
    result = keeper.get_current_df()
    assert list(result.columns) == list(frame.columns)
    pd.testing.assert_frame_equal(result.drop(columns=[source]), frame.drop(columns=[source]))


@pytest.mark.parametrize("make, source", NAMED)
def test_a_new_name_adds_a_column_and_keeps_the_others(keeper, frame, make, source):
    make(keeper, "fresh").execute()
    result = keeper.get_current_df()
    kept = [c for c in frame.columns if not (make is rename and c == "n")]
    pd.testing.assert_frame_equal(result[kept], frame[kept])
    assert "fresh" in result.columns


def lowercase(keeper, suffix):
    step = ToLowercase(frame_keeper=keeper)
    step.test_set_to_lowercase_input(["s"], suffix)
    return step


def bulk_retype(keeper, suffix):
    step = MassRetype(frame_keeper=keeper)
    step.test_set_column_names(["s"])
    step.test_set_target_dtype("string")
    step.new_column_name_suffix_input.value = suffix
    return step


def codes(keeper, suffix):
    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = ["s"]
    step.new_column_suffix.value = suffix
    return step


@pytest.mark.parametrize("make", [lowercase, bulk_retype, codes])
def test_a_suffix_that_names_another_column_is_refused(keeper, frame, make):
    with pytest.raises(TabloomError) as info:
        make(keeper, "_x").execute()
    assert info.value.message == TAKEN.format("s_x")
    assert keeper.get_records() == []
    make(keeper, "_new").execute()
    pd.testing.assert_frame_equal(keeper.get_current_df()[list(frame.columns)], frame)


def test_a_formula_asks_once_before_it_replaces_another_column(keeper, frame):
    step = FormulaColumnStep(frame_keeper=keeper)
    step.test_set(formula="n * 2", new_column="b")
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert info.value.message == "A column named <b>b</b> exists already: Execute again to replace it"
    assert keeper.get_records() == []
    # a changed formula is a new question
    step.test_set(formula="n * 3")
    with pytest.raises(TabloomError):
        step.execute()
    step.execute()
    assert keeper.get_current_df()["b"].tolist() == [0, 3, 3]


# ---- empty search texts --------------------------------------------------------------------


def test_an_empty_find_text_in_a_column_is_refused(keeper, frame):
    step = FindAndReplaceText(frame_keeper=keeper)
    step.test_set_find_replace_input("s", "", "x", False)
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert info.value.message == "The field <b>Find</b> is empty.<br>Please type the text to find"
    pd.testing.assert_frame_equal(keeper.get_current_df(), frame)


@pytest.mark.parametrize("column", [vs.REPLACE_IN_ALL_COLUMNS_STRING, "s"])
@pytest.mark.parametrize("find, replace, refused", [("", "", True), ("", "x", False), ("Abc", "", False)])
def test_exact_values_with_both_fields_empty_are_refused(keeper, frame, column, find, replace, refused):
    step = vs.ValueSwapStep(frame_keeper=keeper)
    step.column_dropdown.value = column
    step.find_value.value_input.value = find
    step.replace_value.value_input.value = replace
    if refused:
        with pytest.raises(TabloomError) as info:
            step.execute()
        assert "<b>Find the exact value</b> is empty" in info.value.message
        assert keeper.get_records() == []
    else:
        step.execute()
        assert len(keeper.get_records()) == 1


# ---- the size of a result --------------------------------------------------------------------


@pytest.mark.parametrize("mode, field, typed, words", [
    ("A fixed number of bins", "number_of_bins", "100000000",
     "The number of bins <b>100000000</b> is more than 10,000.<br>Please specify at most 10,000 bins"),
    ("A fixed number of bins", "number_of_bins", "10001", "is more than 10,000"),
    ("Quantile bins", "number_of_quantiles", "100000000",
     "The number of quantiles <b>100000000</b> is more than 10,000.<br>Please specify at most 10,000 quantiles"),
])
def test_bin_counts_beyond_ten_thousand_are_refused(keeper, mode, field, typed, words):
    step = bz.Bucketize(frame_keeper=keeper)
    step.column_selector.value = "n"
    step.binning_type.value = mode
    getattr(step.bin_provider, field).value = typed
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert words in info.value.message
    assert keeper.get_records() == []


def resample(df, unit, amount="1"):
    step = rs.ResampleStep(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    step.frequency_type.value = unit
    step.frequency_amount.value = amount
    step.calculation_dropdown.value = "first()"
    return step


def test_a_result_far_larger_than_the_frame_is_asked_once(run_directly):
    # two rows 120 days apart: a row a second is 10,368,001 rows
    df = pd.DataFrame({"d": pd.to_datetime(["2024-01-01", "2024-04-30"]), "v": [1, 2]})
    step = resample(df, "s")
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert info.value.message == (
        "The new frequency <b>Second(s)</b> would give about 10,368,001 rows between the first and the last date "
        "of column <b>d</b>, from 2 rows now.<br>Execute again to go on, or choose a larger amount or a longer "
        "unit of the frequency")
    assert list(step.frame_keeper.transformations) == []
    step.execute()
    assert len(step.frame_keeper.get_current_df()) == 10368001


@pytest.mark.parametrize("first_at, last_at, missing_at", [
    (0, 39, []),  # in the blocks of sixteen that are compared together
    (37, 3, [0, 38]),  # the first among the last few, missing dates at both ends
    (20, 33, list(range(5, 11))),
    (35, 36, list(range(0, 35))),  # missing dates everywhere else
])
def test_the_size_question_counts_from_the_first_to_the_last_date_wherever_they_stand(
        run_directly, first_at, last_at, missing_at):
    dates = list(pd.date_range("2024-02-01", periods=40, freq="min"))
    dates[first_at], dates[last_at] = pd.Timestamp("2024-01-01"), pd.Timestamp("2024-04-30")
    for i in missing_at:
        dates[i] = pd.NaT
    step = resample(pd.DataFrame({"d": pd.to_datetime(dates), "v": range(40)}), "s")
    with pytest.raises(TabloomError, match="would give about 10,368,001 rows between the first and the last date"):
        step.is_valid_transformation()


LONG = 200_000


def test_a_long_column_asks_from_its_first_to_its_last_date_with_missing_dates_left_out(run_directly):
    dates = pd.date_range("2024-02-01", periods=LONG, freq="s").as_unit("ns")
    dates = dates.insert(7, pd.Timestamp("1900-01-01")).insert(LONG // 2, pd.NaT)
    step = resample(pd.DataFrame({"d": dates, "v": range(LONG + 2)}), "min")
    rows = int((dates.max() - dates.min()).total_seconds() // 60) + 1
    with pytest.raises(TabloomError, match=f"would give about {rows:,} rows between"):
        step.is_valid_transformation()


def test_a_column_of_missing_dates_asks_nothing(run_directly):
    step = resample(pd.DataFrame({"d": pd.to_datetime([pd.NaT] * 40), "v": range(40)}), "s")
    assert step.is_valid_transformation()


@pytest.mark.parametrize("unit, amount", [("min", "1"), ("s", "30")])
def test_results_not_far_larger_are_not_asked(run_directly, unit, amount):
    df = pd.DataFrame({"d": pd.to_datetime(["2024-01-01", "2024-04-30"]), "v": [1, 2]})
    step = resample(df, unit, amount)
    step.execute()
    assert list(step.frame_keeper.transformations) == [step]


# ---- frames side by side ---------------------------------------------------------------------


@pytest.fixture
def plants(run_directly):
    left = pd.DataFrame({"plant": ["a", "b"], "net_generation": [1, 2], "kind": ["x", "y"]})
    right = pd.DataFrame({"plant": ["a", "b"], "net_generation": [3, 4], "kind": ["x", "y"]})
    return FrameKeeper(left, symbols={"df": left, "right": right}, df_name="df")


def test_frames_side_by_side_name_their_shared_labels(plants, html_of):
    step = Concat(frame_keeper=plants)
    step.test_set(frames=["right"], axis="columns")
    step.execute()
    text = html_of(step._tbm_transformation_insight_outlet)
    assert "several columns named <b>plant</b>, <b>net_generation</b>, <b>kind</b>" in text


def test_stacked_frames_say_nothing(plants, html_of):
    step = Concat(frame_keeper=plants)
    step.test_set(frames=["right"], axis="rows")
    step.execute()
    assert html_of(step._tbm_transformation_insight_outlet) == ""


@pytest.mark.parametrize("keys, named", [
    (["plant"], "Both dataframes have the columns <b>net_generation</b>, <b>kind</b>: the result keeps both of "
                "each, with <b>_x</b> at the end for this dataframe's and <b>_y</b> for those of <b>right</b> (e.g. "
                "<b>net_generation_x</b> and <b>net_generation_y</b>)"),
    (["plant", "kind"], "Both dataframes have the column <b>net_generation</b>: the result keeps both, as "
                        "<b>net_generation_x</b> (this dataframe) and <b>net_generation_y</b> (<b>right</b>)"),
])
def test_a_join_names_the_columns_it_suffixes(plants, html_of, keys, named):
    step = JoinTransformation(frame_keeper=plants)
    step.test_set(other="right", how="left", left_on=keys, right_on=keys)
    step.execute()
    assert named in html_of(step._tbm_transformation_insight_outlet)


def test_a_join_without_shared_columns_says_nothing(run_directly, html_of):
    left = pd.DataFrame({"k": [1, 2], "v": [1, 2]})
    right = pd.DataFrame({"k": [1, 2], "w": [3, 4]})
    keeper = FrameKeeper(left, symbols={"df": left, "right": right}, df_name="df")
    step = JoinTransformation(frame_keeper=keeper)
    step.test_set(other="right", how="left", left_on=["k"], right_on=["k"])
    step.execute()
    assert html_of(step._tbm_transformation_insight_outlet) == ""


# ---- dialogs whose frame changed ---------------------------------------------------------------


@pytest.fixture
def ui(monkeypatch, frame):
    from tabloom import zavirozi

    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    section = zavirozi.create_dataframe_ui(frame, "tbm.show", {"df": frame}, "df")
    yield section.frame_keeper, section.frame_keeper.zavirozi
    section.close_interface()


def notice_of(outlet, html_of):
    return html_of(outlet.error_modal_outlet)


GONE = "The column <b>copy</b> is no longer in the dataframe"


def test_a_dialog_whose_column_left_the_frame_says_so(ui, html_of):
    keeper, main = ui
    first = copy_column(keeper, "copy")
    first.execute()
    dialog = ColumnClone(frame_keeper=keeper)
    main.display_transformation(dialog)
    dialog.column_to_copy.value = "copy"
    dialog.new_column_name_input.value = "copy2"
    keeper.undo()
    outlet = main.side_window_outlet
    assert GONE in notice_of(outlet, html_of)
    with pytest.raises(TabloomError) as info:
        dialog.execute()
    assert GONE in info.value.message
    # back again: the notice goes and the dialog runs
    keeper.redo()
    assert notice_of(outlet, html_of) == ""
    dialog.execute()
    assert keeper.get_current_df()["copy2"].tolist() == [0, 1, 1]


def test_a_successful_execute_and_a_change_of_the_frame_clear_the_earlier_notice(ui, html_of, monkeypatch):
    keeper, main = ui
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", False)
    dialog = copy_column(keeper, "b")
    main.display_transformation(dialog)
    outlet = main.side_window_outlet
    dialog.execute()
    assert "exists already" in notice_of(outlet, html_of)
    dialog.new_column_name_input.value = "copy"
    dialog.execute()
    assert notice_of(outlet, html_of) == "" and "copy" in keeper.get_current_df().columns
    dialog.new_column_name_input.value = "b"
    dialog.execute()
    assert "exists already" in notice_of(outlet, html_of)
    keeper.undo()
    assert notice_of(outlet, html_of) == ""
    dialog.execute()
    assert "exists already" in notice_of(outlet, html_of)
    keeper.redo()
    assert notice_of(outlet, html_of) == ""


def chosen_by_test_set(cls, **inputs):
    def make(keeper):
        step = cls(frame_keeper=keeper)
        step.test_set(**inputs)
        return step
    return make


def replace_in(keeper):
    step = vs.ValueSwapStep(frame_keeper=keeper)
    step.column_dropdown.value = "copy"
    step.find_value.value_input.value = "Abc"
    return step


def split(keeper):
    step = SplitString(frame_keeper=keeper)
    step.test_set_split_string_input("copy", "b")
    return step


def copy_of_copy(keeper):
    step = ColumnClone(frame_keeper=keeper)
    step.column_to_copy.value = "copy"
    step.new_column_name_input.value = "copy2"
    return step


def lowercase_copy(keeper):
    step = ToLowercase(frame_keeper=keeper)
    step.test_set_to_lowercase_input(["copy"], "")
    return step


@pytest.mark.parametrize("make", [
    pytest.param(copy_of_copy, id="copy-column"),
    pytest.param(chosen_by_test_set(SelectColumns, columns=["copy"]), id="select-columns"),
    pytest.param(chosen_by_test_set(SortTransformer, columns=["copy"]), id="sort"),
    pytest.param(chosen_by_test_set(DropDuplicatesTransformer, columns=["copy"]), id="drop-duplicates"),
    pytest.param(chosen_by_test_set(MoveColumns, columns=["copy"], position="start"), id="move-columns"),
    pytest.param(replace_in, id="replace-exact-values"),
    pytest.param(split, id="split-text"),
    pytest.param(lowercase_copy, id="lowercase"),
    pytest.param(lambda keeper: tc.ToStringTransformer(frame_keeper=keeper, column="copy"), id="to-text"),
])
def test_a_column_that_left_the_frame_is_named_at_execute(keeper, make):
    first = ColumnClone(frame_keeper=keeper)
    first.column_to_copy.value = "s"
    first.new_column_name_input.value = "copy"
    first.execute()
    dialog = make(keeper)
    keeper.undo()
    with pytest.raises(TabloomError) as info:
        dialog.execute()
    assert GONE in info.value.message
    assert keeper.get_records() == []
    keeper.redo()
    dialog.execute()
    assert len(keeper.get_records()) == 2



def test_a_chosen_label_of_several_levels_is_one_column(run_directly):
    df = pd.DataFrame([["a b", 1]], columns=pd.MultiIndex.from_tuples([("t", "x"), ("n", "y")]))
    step = SplitString(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    step.test_set_split_string_input(("t", "x"), " ")
    assert step.get_chosen_columns() == [("t", "x")]
