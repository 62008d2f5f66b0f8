"""Binning one column: the step, its four modes, the label styles and the edge choice."""
import ipywidgets
import numpy as np
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_OLD, TabloomError, Transformation, replace_code_placeholder
from tabloom.transformations import bucketize as bz
from tabloom.transformations.step_parts import SelectorGroupMixin, SelectorMixin

D = DF_OLD


@pytest.fixture
def df():
    return pd.DataFrame({"a": [3, 8, 10, 17], "b": [0.5, 1.5, 2.5, 10.0], "t": ["w", "x", "y", "z"]})


def make(frame, **kwargs):
    return bz.Bucketize(frame_keeper=FrameKeeper(frame, symbols={"df": frame}, df_name="df"), **kwargs)


def choose(step, mode):
    step.binning_type.value = mode
    return step.bin_provider


def press_enter(text):
    text._input._handle_message_from_js(text._input, {"type": "on_press_enter"}, None)


def set_intervals(mode, rows):
    """Fills the rows of the named intervals, adding rows as needed."""
    while len(mode.get_selectors()) < len(rows):
        mode.add_selector_button.click()
    for row, (low, high, label) in zip(mode.get_selectors(), rows):
        row.from_.value, row.to_.value, row.label.value = low, high, label


def bins_of(result, column):
    return [None if pd.isna(v) else (v if isinstance(v, str) else int(v)) for v in result[column].tolist()]


# --- tables and classes ------------------------------------------------------------------------


def test_tables_and_classes():
    assert list(bz.BIN_PROVIDERS.items()) == [
        ("A fixed number of bins", bz.NumberOfBinsBinning),
        ("Fixed-interval bins", bz.FixedIntervalBinning),
        ("Custom, named intervals", bz.CustomIntervalBinning),
        ("Quantile bins", bz.QuantileBinning),
    ]
    assert list(bz.LABEL_CONFIGURATIONS.items()) == [
        ("Default labels", bz.Empty),
        ("Custom Range labels, e.g. (0, 1]", bz.RangePrecision),
        ("Ascending count, e.g. 1, 2, ...", bz.AscendingCount),
        ("Descending count, e.g. 10, 9, ...", bz.DescendingCount),
    ]
    assert (bz.FIXED_NUMBER_OF_BINS, bz.FIXED_INTERVAL_BINS, bz.CUSTOM_INTERVAL_BINS, bz.QUANTILE_BINS) == tuple(
        bz.BIN_PROVIDERS
    )
    assert (bz.DEFAULT_LABELS, bz.RANGE_LABELS, bz.ASCENDING_COUNT_LABELS, bz.DESCENDING_COUNT_LABELS) == tuple(
        bz.LABEL_CONFIGURATIONS
    )
    assert bz.LOWER_BOUND_INCLUSIVE == "Lower bound inclusive, e.g. [0, 1)"
    assert bz.UPPER_BOUND_INCLUSIVE == "Upper bound inclusive, e.g. (0, 1]"
    assert bz.Bucketize.__bases__ == (Transformation,)
    assert bz.CustomIntervalBinning.__bases__ == (SelectorGroupMixin, bz.BinProvider)
    assert bz.Interval.__bases__ == (SelectorMixin, ipywidgets.HBox)
    for cls in (bz.Empty, bz.RangePrecision, bz.DescendingCount, bz.AscendingCount):
        assert cls.__bases__ == (bz.LabelOption,)
    for cls in (bz.NumberOfBinsBinning, bz.FixedIntervalBinning, bz.QuantileBinning):
        assert cls.__bases__ == (bz.BinProvider,)
    for cls in (bz.LabelOption, bz.LabelConfiguration, bz.CutLimitsConfiguration, bz.BinProvider):
        assert cls.__bases__ == (ipywidgets.VBox,)
    from tabloom.transformations import Bucketize

    assert Bucketize is bz.Bucketize


def test_bases_leave_their_operations_to_subclasses():
    with pytest.raises(NotImplementedError):
        bz.BinProvider(None).get_code()
    with pytest.raises(NotImplementedError):
        bz.BinProvider(None).get_bin_count()
    with pytest.raises(NotImplementedError):
        bz.LabelOption(None).get_label_kwargs()


# --- the step ------------------------------------------------------------------------------------


def test_defaults_without_column(df):
    step = make(df)
    assert step.column_selector.value == "a" and step.column_selector.focus_after_init is True
    assert step.binning_type.value == "A fixed number of bins" and step.binning_type.focus_after_init is False
    assert step.column == "a" and step.new_column_name_input.value == "a"
    assert step.label_config.labels_type.value == "Default labels"
    assert step.cut_limits_config.dropdown.value == "Upper bound inclusive, e.g. (0, 1]"
    assert isinstance(step.bin_provider, bz.NumberOfBinsBinning)
    assert step.bin_provider.number_of_bins._input.focus_after_init is False
    assert step.bin_outlet.children == (step.bin_provider,)
    assert step.get_description() == "<b>Bin column</b>"


def test_defaults_with_column(df):
    step = make(df, column="b")
    assert step.column_selector.value == "b" and step.column_selector.focus_after_init is False
    assert step.binning_type.focus_after_init is True
    assert step.new_column_name_input.value == "b"


def test_render_content(df, monkeypatch):
    step = make(df)
    seen = {}
    monkeypatch.setattr(step, "set_title", lambda title: seen.setdefault("title", title), raising=False)
    monkeypatch.setattr(step, "set_content", lambda *w: seen.setdefault("content", w), raising=False)
    step.render()
    assert seen["title"] == "Bin column"
    column, into, kind, bins, labels, limits, rename = seen["content"]
    assert (column, kind, bins, labels, limits, rename) == (
        step.column_selector, step.binning_type, step.bin_outlet, step.label_outlet, step.cut_limits_outlet,
        step.column_retitle_group,
    )
    assert into.value == "into"


def rows(step):
    return (
        [w.value if isinstance(w, ipywidgets.HTML) else w for w in step.label_outlet.children],
        [w.value if isinstance(w, ipywidgets.HTML) else w for w in step.cut_limits_outlet.children],
    )


def test_rows_of_each_mode(df):
    step = make(df)
    both = (["with", step.label_config], ["and make", step.cut_limits_config])
    assert rows(step) == both
    choose(step, bz.FIXED_INTERVAL_BINS)
    assert rows(step) == both
    choose(step, bz.QUANTILE_BINS)
    assert rows(step) == (["with", step.label_config], [])
    choose(step, bz.CUSTOM_INTERVAL_BINS)
    assert rows(step) == ([], ["and make", step.cut_limits_config])


def test_settings_survive_mode_switches_and_mode_fields_start_afresh(df):
    step = make(df)
    step.label_config.labels_type.value = bz.ASCENDING_COUNT_LABELS
    step.label_config.config_option.min_count.value = "5"
    step.cut_limits_config.dropdown.value = bz.LOWER_BOUND_INCLUSIVE
    first = step.bin_provider
    first.number_of_bins.value = "4"
    fixed = choose(step, bz.FIXED_INTERVAL_BINS)
    assert fixed.bin_width._input.focus_after_init is True
    choose(step, bz.FIXED_NUMBER_OF_BINS)
    again = step.bin_provider
    assert again is not first and again.number_of_bins.value == ""
    assert again.number_of_bins._input.focus_after_init is True
    assert first.number_of_bins._input.comm is None  # the replaced mode is closed
    assert step.label_config.config_option.min_count.value == "5"
    assert step.cut_limits_config.dropdown.value == bz.LOWER_BOUND_INCLUSIVE


def test_choosing_a_column_replaces_a_typed_name(df):
    step = make(df)
    step.new_column_name_input.value = "a_bins"
    step.column_selector.value = "b"
    assert step.column == "b" and step.new_column_name_input.value == "b"
    step.bin_provider.number_of_bins.value = "2"
    assert step.get_code() == D + "['b'] = pd.cut(" + D + "['b'], bins=2)"
    step.new_column_name_input.value = "b_bins"
    assert step.get_code().startswith(D + "['b_bins'] = pd.cut(" + D + "['b']")


@pytest.mark.parametrize("label", [5, ("x", 1)])
def test_a_label_that_is_no_text_is_binned_in_place(run_code, label, sync_calls):
    frame = pd.DataFrame({"other": [1, 2], label: [1, 9]})
    step = make(frame, column=label)
    assert step.new_column_name_input.value == str(label)
    step.bin_provider.number_of_bins.value = "2"
    code = step.get_code()
    assert code.startswith(D + "[" + repr(label) + "] = pd.cut(" + D + "[" + repr(label) + "]")
    result = run_code(code, frame)
    assert list(result.columns) == ["other", label]
    step.new_column_name_input.value = "named"
    assert step.get_code().startswith(D + "['named'] = ")


def test_a_frame_without_columns_gives_a_clear_error():
    step = make(pd.DataFrame())
    assert step.column_selector.value is None and step.new_column_name_input.value == ""
    with pytest.raises(TabloomError, match="no columns"):
        step.get_code()


def test_execute_records_the_step(df, sync_calls):
    step = make(df, column="a")
    choose(step, bz.FIXED_INTERVAL_BINS).bin_width.value = "5"
    step.label_config.labels_type.value = bz.ASCENDING_COUNT_LABELS
    step.new_column_name_input.value = "a_bin"
    step.execute()
    keeper = step.frame_keeper
    assert list(keeper.transformations) == [step]
    assert keeper.get_current_df()["a_bin"].tolist() == [1, 1, 2, 3]
    assert df.columns.tolist() == ["a", "b", "t"]


def test_execute_with_an_error_records_nothing(df, sync_calls):
    step = make(df)
    with pytest.raises(TabloomError, match="number of bins is empty"):
        step.execute()
    assert list(step.frame_keeper.transformations) == []


# --- edge and label fragments ----------------------------------------------------------------------


@pytest.mark.parametrize(
    "choice, lowest, fragment",
    [
        (bz.UPPER_BOUND_INCLUSIVE, True, ", include_lowest=True"),
        (bz.UPPER_BOUND_INCLUSIVE, False, ""),
        (bz.LOWER_BOUND_INCLUSIVE, True, ", right=False"),
        (bz.LOWER_BOUND_INCLUSIVE, False, ", right=False"),
    ],
)
def test_edge_fragments(df, choice, lowest, fragment):
    step = make(df)
    step.cut_limits_config.dropdown.value = choice
    assert step.cut_limits_config.get_bin_cut_kwargs(lowest) == fragment
    assert step.get_bin_cut_kwargs(consider_lowest=lowest) == fragment


class Mode:
    def __init__(self, count):
        self.count = count

    def get_bin_count(self):
        return self.count


class Step:
    """Stands in for the binning step where a label option reaches it."""

    def __init__(self, count="5"):
        self.bin_provider = Mode(count)
        self.executed = 0

    def execute(self):
        self.executed += 1


@pytest.mark.parametrize(
    "cls, start, count, fragment",
    [
        (bz.AscendingCount, "1", "5", ", labels=np.arange(1, 6, 1)"),
        (bz.AscendingCount, "0", "4", ", labels=np.arange(0, 4, 1)"),
        (bz.AscendingCount, "-2", "3", ", labels=np.arange(-2, 1, 1)"),
        (bz.AscendingCount, " 2 ", 3, ", labels=np.arange(2, 5, 1)"),
        (bz.DescendingCount, "1", "10", ", labels=np.arange(10, 0, -1)"),
        (bz.DescendingCount, "5", "3", ", labels=np.arange(7, 4, -1)"),
        (bz.DescendingCount, "-2", "3", ", labels=np.arange(0, -3, -1)"),
    ],
)
def test_count_labels(cls, start, count, fragment):
    option = cls(Step(count))
    assert option.min_count.value == "1" and option.min_count.description == "Start counting at"
    assert option.min_count._input.placeholder == "Min count"
    option.min_count.value = start
    assert option.get_label_kwargs() == fragment


def test_plain_label_styles_and_precision():
    assert bz.Empty(Step()).get_label_kwargs() == ""
    precision = bz.RangePrecision(Step())
    assert precision.precision.description == "Bin label precision"
    assert precision.get_label_kwargs() == ", precision=3"
    precision.precision.value = "1"
    assert precision.get_label_kwargs() == ", precision=1"


@pytest.mark.parametrize("cls", [bz.RangePrecision, bz.AscendingCount, bz.DescendingCount])
def test_enter_in_a_label_field_executes(cls):
    step = Step()
    option = cls(step, focus_after_init=True)
    (field,) = option.children
    assert field._input.focus_after_init is True
    press_enter(field)
    assert step.executed == 1


def test_label_style_change_gives_a_fresh_focused_option(df):
    step = make(df)
    config = step.label_config
    assert config.children == (config.labels_type, config.config_outlet)
    config.labels_type.value = bz.ASCENDING_COUNT_LABELS
    option = config.config_option
    assert config.config_outlet.children == (option,) and option.min_count._input.focus_after_init is True
    option.min_count.value = "7"
    config.labels_type.value = bz.RANGE_LABELS
    config.labels_type.value = bz.ASCENDING_COUNT_LABELS
    assert config.config_option.min_count.value == "1"
    with pytest.raises(TypeError):
        config.update_config_option(other=1)


# --- the modes' code, run on a small frame -----------------------------------------------------------


@pytest.fixture
def ages():
    return pd.DataFrame({"age": [0, 10, 15, 20, 30]})


@pytest.mark.parametrize(
    "setup, code, bins",
    [
        (
            dict(count="2"),
            "pd.cut(DF['age'], bins=2)",
            None,
        ),
        (
            dict(count="3", limits=bz.LOWER_BOUND_INCLUSIVE, labels=(bz.ASCENDING_COUNT_LABELS, "1")),
            "pd.cut(DF['age'], bins=3, right=False, labels=np.arange(1, 4, 1))",
            [1, 2, 2, 3, 3],
        ),
        (
            dict(count="3", labels=(bz.DESCENDING_COUNT_LABELS, "-1")),
            "pd.cut(DF['age'], bins=3, labels=np.arange(1, -2, -1))",
            [1, 1, 0, 0, -1],
        ),
    ],
)
def test_fixed_number_of_bins(run_code, ages, setup, code, bins):
    step = make(ages)
    step.bin_provider.number_of_bins.value = setup["count"]
    if "limits" in setup:
        step.cut_limits_config.dropdown.value = setup["limits"]
    if "labels" in setup:
        style, start = setup["labels"]
        step.label_config.labels_type.value = style
        step.label_config.config_option.min_count.value = start
    assert step.get_code() == D + "['age'] = " + code.replace("DF", D)
    result = run_code(step.get_code(), ages)
    if bins:
        assert bins_of(result, "age") == bins
    else:
        assert result["age"].cat.categories.size == 2


@pytest.mark.parametrize(
    "width, low, high, edges, count",
    [
        ("10", "0", "30", "[0, 10, 20, 30]", "3"),
        ("10", "0", "35", "[0, 10, 20, 30, 35]", "4"),
        ("5", "", "", "[0, 5, 10, 15, 20, 25, 30]", "6"),
        ("2.5", "0", "5", "[0.0, 2.5, 5]", "2"),
        ("0.1", "1", "1.3", "[1.0, 1.1, 1.2000000000000002, 1.3]", "3"),  # no step beyond the max value
        (" 15 ", " -5 ", "1e2", "[-5.0, 10.0, 25.0, 40.0, 55.0, 70.0, 85.0, 100.0]", "7"),
    ],
)
def test_fixed_interval_edges(run_code, ages, width, low, high, edges, count):
    step = make(ages)
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value, mode.min_value.value, mode.max_value.value = width, low, high
    assert mode._get_range_code() == edges
    assert mode.get_bin_count() == count
    assert step.get_code() == D + "['age'] = pd.cut(" + D + "['age'], bins=" + edges + ", include_lowest=True)"
    run_code(step.get_code(), ages)


def test_fixed_interval_edges_from_the_column_read_plainly():
    frame = pd.DataFrame({"i": np.array([3, 9, 17], dtype="int64"), "f": [0.5, 2.0, 10.0]})
    step = make(frame)
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value = "5"
    assert mode._get_range_code() == "[3, 8, 13, 17]"
    step.column_selector.value = "f"
    assert mode._get_range_code() == "[0.5, 5.5, 10.0]"


def test_fixed_interval_bins_with_labels_run(run_code, ages):
    step = make(ages)
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value, mode.max_value.value = "10", "35"
    step.label_config.labels_type.value = bz.DESCENDING_COUNT_LABELS
    step.label_config.config_option.min_count.value = "-1"
    assert step.get_code().endswith("bins=[0, 10, 20, 30, 35], include_lowest=True, labels=np.arange(2, -2, -1))")
    assert bins_of(run_code(step.get_code(), ages), "age") == [2, 2, 1, 1, 0]
    step.cut_limits_config.dropdown.value = bz.LOWER_BOUND_INCLUSIVE
    assert bins_of(run_code(step.get_code(), ages), "age") == [2, 1, 1, 0, -1]


def test_quantile_bins(run_code, ages):
    step = make(ages)
    mode = choose(step, bz.QUANTILE_BINS)
    assert mode.number_of_quantiles.description == "Number of quantiles"
    mode.number_of_quantiles.value = "2"
    step.cut_limits_config.dropdown.value = bz.LOWER_BOUND_INCLUSIVE  # hidden, and never used
    assert step.get_code() == D + "['age'] = pd.qcut(" + D + "['age'], q=2)"
    step.label_config.labels_type.value = bz.ASCENDING_COUNT_LABELS
    assert step.get_code() == D + "['age'] = pd.qcut(" + D + "['age'], q=2, labels=np.arange(1, 3, 1))"
    assert mode.get_bin_count() == "2"
    assert bins_of(run_code(step.get_code(), ages), "age") == [1, 1, 1, 2, 2]
    step.label_config.labels_type.value = bz.RANGE_LABELS
    assert step.get_code().endswith("q=2, precision=3)")
    run_code(step.get_code(), ages)


@pytest.mark.parametrize(
    "limits, closed, bins",
    [
        (bz.UPPER_BOUND_INCLUSIVE, "right", [None, "low", "high", "high", None]),
        (bz.LOWER_BOUND_INCLUSIVE, "left", ["low", "high", "high", None, None]),
    ],
)
def test_custom_intervals(run_code, ages, limits, closed, bins):
    step = make(ages)
    mode = choose(step, bz.CUSTOM_INTERVAL_BINS)
    assert mode.add_selector_button.description == "add interval"
    assert mode.children == (mode.selector_group, mode.add_selector_button)
    set_intervals(mode, [("0", "10", "low"), ("10", "20", "high")])
    step.cut_limits_config.dropdown.value = limits
    code = step.get_code()
    assert code == (
        D + "['age'] = pd.cut(" + D + "['age'], bins=pd.IntervalIndex.from_tuples([(0, 10), (10, 20)], closed='"
        + closed + "')).cat.rename_categories(['low', 'high'])"
    )
    assert "right=" not in code and "include_lowest" not in code
    assert bins_of(run_code(code, ages), "age") == bins


def test_custom_intervals_name_the_rows_in_row_order(run_code, ages):
    step = make(ages)
    mode = choose(step, bz.CUSTOM_INTERVAL_BINS)
    set_intervals(mode, [("10", "40", "late"), ("-1", "10", "early")])
    assert bins_of(run_code(step.get_code(), ages), "age") == ["early", "early", "late", "late", "late"]


def test_interval_rows(df):
    step = make(df)
    mode = choose(step, bz.CUSTOM_INTERVAL_BINS)
    (first,) = mode.get_selectors()
    assert first.children == (first.from_, first.to_, first.label, first.delete_selector_button)
    assert [t._input.placeholder for t in (first.from_, first.to_, first.label)] == ["From", "To", "Label"]
    assert first.from_._input.focus_after_init is True and first.to_._input.focus_after_init is False
    assert "tabloom-hidden" in first.delete_selector_button._dom_classes
    mode.add_selector_button.click()
    second = mode.get_selectors()[1]
    assert "tabloom-hidden" not in second.delete_selector_button._dom_classes
    first.from_.value, first.to_.value = "2.5", "10"
    assert first.get_interval() == (2.5, 10) and type(first.get_interval()[1]) is int
    second.delete_selector_button.click()
    assert mode.get_selectors() == [first]


def test_enter_in_any_mode_field_executes(df, monkeypatch):
    step = make(df)
    calls = []
    monkeypatch.setattr(step, "execute", lambda: calls.append(1), raising=False)
    fields = [step.bin_provider.number_of_bins]
    fields += list(choose(step, bz.FIXED_INTERVAL_BINS).children)
    fields += list(choose(step, bz.QUANTILE_BINS).children)
    row = choose(step, bz.CUSTOM_INTERVAL_BINS).get_selectors()[0]
    fields += [row.from_, row.to_, row.label]
    for field in fields:
        press_enter(field)
    assert len(calls) == len(fields) == 8


# --- reading typed numbers and the messages ------------------------------------------------------


@pytest.mark.parametrize(
    "typed, number",
    [("10", 10), (" -3 ", -3), ("+4", 4), ("007", 7), ("2.5", 2.5), (".5", 0.5), ("5.", 5.0), ("1e3", 1000.0),
     ("-2.5E-1", -0.25)],
)
def test_number_reader_reads_decimal_literals(df, typed, number):
    row = choose(make(df), bz.CUSTOM_INTERVAL_BINS).get_selectors()[0]
    row.from_.value, row.to_.value = typed, "0"
    lower, _ = row.get_interval()
    assert lower == number and type(lower) is type(number)


@pytest.mark.parametrize("typed", ["abc", "inf", "nan", "-inf", "1+1", "0x10", "1_000", "1e400", "  ", "2,5", "1e"])
def test_number_reader_refuses_everything_else(df, typed):
    row = choose(make(df), bz.CUSTOM_INTERVAL_BINS).get_selectors()[0]
    row.from_.value, row.to_.value = "0", typed
    with pytest.raises(TabloomError, match="is not a number"):
        row.get_interval()


EMPTY_LIMIT = "There is an empty interval limit.<br>Please specify all interval limits"
EMPTY_LABEL = "There is an empty interval label.<br>Please specify all interval labels"
DUPLICATE = "There are currently duplicate interval labels.<br>Please make sure that all interval labels are unique"


@pytest.mark.parametrize(
    "rows, message",
    [
        ([("0", "", "a"), ("1", "2", "")], EMPTY_LIMIT),
        ([("0", "1", ""), ("", "2", "b")], EMPTY_LIMIT),  # limits of all rows come before any label
        ([("0", "1", ""), ("1", "2", "b")], EMPTY_LABEL),
        ([("0", "1", "a"), ("1", "2", "a")], DUPLICATE),
    ],
)
def test_custom_interval_messages_in_their_order(df, rows, message):
    step = make(df)
    set_intervals(choose(step, bz.CUSTOM_INTERVAL_BINS), rows)
    with pytest.raises(TabloomError) as info:
        step.get_code()
    assert info.value.message == message


def test_labels_differing_in_case_or_blanks_pass(df):
    step = make(df)
    set_intervals(choose(step, bz.CUSTOM_INTERVAL_BINS), [("0", "1", "a"), ("1", "2", "A"), ("2", "3", " a")])
    assert step.get_code().endswith(".cat.rename_categories(['a', 'A', ' a'])")


def test_empty_bin_width_is_reported_first(df):
    mode = choose(make(df), bz.FIXED_INTERVAL_BINS)
    mode.min_value.value = "x"
    for call in (mode.get_code, mode.get_bin_count):
        with pytest.raises(TabloomError) as info:
            call()
        assert info.value.message == "The bin width is empty.<br>Please specify the bin width"


@pytest.mark.parametrize(
    "width, low, high, message",
    [
        ("1", "x", "y", "The min value <b>x</b> is not a number"),
        ("z", "0", "y", "The max value <b>y</b> is not a number"),
        ("z", "0", "1", "The bin width <b>z</b> is not a number"),
        ("0", "0", "10", "The bin width <b>0</b> is not above zero"),
        ("-1", "0", "10", "The bin width <b>-1</b> is not above zero"),
        ("1", "10", "10", "The min value <b>10</b> is not below the max value <b>10</b>"),
        ("1", "10", "0", "The min value <b>10</b> is not below the max value <b>0</b>"),
        ("0.001", "0", "100", "makes more than 10,000 bins from 0 to 100"),
        ("1", "0", "10001", "makes more than 10,000 bins"),
        ("1e-300", "-1e300", "1e300", "makes more than 10,000 bins"),
        ("0.5", "0", "1" + "0" * 400, "makes more than 10,000 bins"),
        # a range that no float holds is named, however few bins the width makes
        ("1e308", "-1.7e308", "1.7e308", "is wider than the largest floating-point number"),
        ("1", "-1e308", "1e308", "is wider than the largest floating-point number"),
    ],
)
def test_fixed_intervals_are_refused_before_any_edge_is_built(df, width, low, high, message):
    step = make(df)
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value, mode.min_value.value, mode.max_value.value = width, low, high
    for call in (mode._get_range_code, mode.get_bin_count, step.get_code):
        with pytest.raises(TabloomError, match=message.replace("(", r"\(")):
            call()


def test_a_column_whose_range_no_float_holds_is_refused_in_words():
    step = make(pd.DataFrame({"c": [-1.7e308, 0.0, 1.7e308]}))
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value = "1e308"
    with pytest.raises(TabloomError) as info:
        mode.get_code()
    assert info.value.message == (
        "The range from -1.7e+308 to 1.7e+308 is wider than the largest floating-point number, and pandas cannot cut "
        "it into bins.<br>Please specify a min value and a max value closer together")


def test_ten_thousand_bins_are_fine(df):
    mode = choose(make(df), bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value, mode.min_value.value, mode.max_value.value = "1", "0", "10000"
    assert mode.get_bin_count() == "10000"


@pytest.mark.parametrize(
    "values, message",
    [
        ([np.nan, np.nan], "Column <b>c</b> has no finite minimum"),
        (pd.array([None, None], dtype="Int64"), "Column <b>c</b> has no finite minimum"),
        ([1.0, np.inf], "Column <b>c</b> has no finite maximum"),
        (["x", "y"], "Column <b>c</b> holds no numbers to take the minimum from"),
        ([1, "y"], "Column <b>c</b> holds no numbers to take the minimum from"),
    ],
)
def test_a_column_without_finite_bounds_is_refused(values, message):
    step = make(pd.DataFrame({"c": values}))
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value = "1"
    with pytest.raises(TabloomError, match=message):
        mode.get_code()


@pytest.mark.parametrize("mode", list(bz.BIN_PROVIDERS))
@pytest.mark.parametrize(
    "values", [["w", "x", "y"], pd.array(["w", "x", "y"], dtype="string"), [True, False, True],
               pd.to_datetime(["2024-01-01", "2024-02-01", "2024-03-01"])],
)
def test_binning_refuses_a_column_that_is_not_numeric(sync_calls, mode, values):
    step = make(pd.DataFrame({"n": [1, 2, 3], "<t>": values}), column="<t>")
    choose(step, mode)
    with pytest.raises(TabloomError) as info:
        step.execute()
    assert info.value.message == ("Column <b>&lt;t&gt;</b> is not numeric, and binning needs a numeric column.<br>"
                                  "Please choose a column of numbers, or convert this column with <b>To Float</b> first")
    assert list(step.frame_keeper.transformations) == []


def test_the_code_preview_shows_no_code_that_the_fields_no_longer_give(df):
    step = make(df)
    step.bin_provider.number_of_bins.value = "2"
    step.update_code_preview()
    assert "pd.cut(" in step.code_preview_outlet.value
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value, mode.min_value.value, mode.max_value.value = "1e-9", "0", "1e9"
    step._maybe_update_code_preview()
    assert "pd.cut(" not in step.code_preview_outlet.value
    assert "No code yet: " in step.code_preview_outlet.value


# --- hostile input ---------------------------------------------------------------------------------


@pytest.mark.parametrize("typed", ["5, labels=False", "3); import os #", "", "0.5", "0", "-1", "1e309", "<b>x</b>"])
@pytest.mark.parametrize("mode_name, field", [
    (bz.FIXED_NUMBER_OF_BINS, "number_of_bins"),
    (bz.QUANTILE_BINS, "number_of_quantiles"),
])
def test_counts_must_be_whole_numbers_of_at_least_one(df, typed, mode_name, field):
    step = make(df)
    mode = choose(step, mode_name)
    getattr(mode, field).value = typed
    with pytest.raises(TabloomError) as info:
        step.get_code()
    assert "<b>x</b>" not in info.value.message  # typed text is escaped
    step.label_config.labels_type.value = bz.ASCENDING_COUNT_LABELS
    with pytest.raises(TabloomError):
        step.label_config.get_label_kwargs()


@pytest.mark.parametrize("typed", ["1.5", "", "1); import os #", "x"])
@pytest.mark.parametrize("style", [bz.ASCENDING_COUNT_LABELS, bz.DESCENDING_COUNT_LABELS, bz.RANGE_LABELS])
def test_starts_and_precisions_must_be_whole_numbers(df, typed, style):
    step = make(df)
    step.bin_provider.number_of_bins.value = "3"
    step.label_config.labels_type.value = style
    (field,) = step.label_config.config_option.children
    field.value = typed
    with pytest.raises(TabloomError):
        step.get_code()


@pytest.mark.parametrize("typed, count", [(" 7 ", "7"), ("2.0", "2"), ("1e1", "10")])
def test_a_typed_count_enters_the_code_as_a_number(df, typed, count):
    step = make(df)
    step.bin_provider.number_of_bins.value = typed
    assert step.get_code().endswith(f"bins={count})")
    assert step.bin_provider.get_bin_count() == count


def test_a_whole_count_beyond_the_limit_is_refused_for_the_limit(df):
    step = make(df)
    step.bin_provider.number_of_bins.value = "1e9"
    with pytest.raises(TabloomError) as info:
        step.get_code()
    assert "is more than 10,000" in info.value.message and "whole number" not in info.value.message


HOSTILE = ["it's", 'say "hi"', "back\\slash", "line\nbreak", "<b>bold</b>", "both ' and \""]


@pytest.mark.parametrize("text", HOSTILE)
def test_hostile_labels_and_names_stay_literals(run_code, text, sync_calls):
    frame = pd.DataFrame({text: [1, 5, 12]})
    step = make(frame)
    mode = choose(step, bz.CUSTOM_INTERVAL_BINS)
    set_intervals(mode, [("0", "10", text), ("10", "20", text + "2")])
    step.new_column_name_input.value = text + " bins"
    code = step.get_code()
    compile(replace_code_placeholder(code, "df", "df"), "<step>", "exec")
    result = run_code(code, frame)
    assert result[text + " bins"].tolist() == [text, text, text + "2"]
    step.execute()
    assert step.frame_keeper.get_current_df()[text + " bins"].tolist() == [text, text, text + "2"]


def test_typed_text_in_messages_is_escaped(df):
    step = make(df)
    mode = choose(step, bz.FIXED_INTERVAL_BINS)
    mode.bin_width.value, mode.min_value.value = "1", "<img src=x>"
    with pytest.raises(TabloomError) as info:
        step.get_code()
    assert "<img" not in info.value.message and "&lt;img src=x&gt;" in info.value.message
    step = make(pd.DataFrame({"<i>c</i>": ["x"]}))
    choose(step, bz.FIXED_INTERVAL_BINS).bin_width.value = "1"
    with pytest.raises(TabloomError) as info:
        step.get_code()
    assert "Column <b>&lt;i&gt;c&lt;/i&gt;</b>" in info.value.message


# --- in the main window ------------------------------------------------------------------------------


def test_opened_from_the_search_replaced_dialogs_are_freed(collect):
    import weakref

    from ipywidgets.widgets.widget import _instances

    zavirozi = pytest.importorskip("tabloom.zavirozi")

    def session():
        frame = pd.DataFrame({"a": [1, 5, 9, 12]})
        section = zavirozi.create_dataframe_ui(frame, "tbm.show", {"df": frame}, "df")
        main = section.frame_keeper.zavirozi
        entry = [e for e in main.search_options if e["label"] == "Bin column"]
        assert [e["value"] for e in entry] == [bz.Bucketize]
        for mode in list(bz.BIN_PROVIDERS) * 3:
            main.search.value = [bz.Bucketize]
            step = main.side_window_outlet._views[-1]
            assert isinstance(step, bz.Bucketize) and step.outlet is main.side_window_outlet
            step.binning_type.value = mode
            step.label_config.labels_type.value = bz.ASCENDING_COUNT_LABELS
        ref = weakref.ref(step)
        section.close_interface()
        return ref

    session()
    before = len(_instances)
    ref = session()
    collect()
    assert ref() is None
    assert len(_instances) == before
