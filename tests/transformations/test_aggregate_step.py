"""Group by and aggregate: the catalogue, calculation rows, the aggregation section and the step."""
import re
import types
import warnings

import numpy as np
import pandas as pd
import pytest

from tabloom.helper import DF_NEW, DF_OLD, TabloomError, replace_code_placeholder
from tabloom.helper.panel_outlets import error_notice
from tabloom.transformations import aggregate_step as ag
from tabloom.transformations import GroupbyWithMultiselect

NO_GROUPBY = "You did not select any columns to group by.<br>Please select some groupby column(s)"
NO_AGGREGATION = "You did not provide an aggregation e.g. count of ColumnA.<br><br>Please add an aggregation"
NUMERIC_ON_TEXT = (
    "You tried to apply a numeric aggregation (e.g. mean or sum) to a non-numeric column (e.g. a String column)."
    "<br><br>Please review your aggregations and the data types of your columns and make sure that they are "
    "compatible"
)
FLATTEN = "\n{t}.columns = ['_'.join(multi_index) for multi_index in {t}.columns.ravel()]\n{t} = {t}.reset_index()"


@pytest.fixture
def frame():
    return pd.DataFrame(
        {
            "city": ["Oslo", "Rome", "Oslo", "Lima", "Rome"],
            "price": [10.0, 20.0, 30.0, 40.0, 50.0],
            "size": [1, 2, 3, 4, 5],
            "name": ["a", "b", "c", "d", "e"],
        },
        index=[7, 3, 9, 1, 5],
    )


def keeper_of(df, monkeypatch):
    from tabloom import _environment
    from tabloom.frame_keeper import FrameKeeper

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)
    return FrameKeeper(df, symbols={"df": df}, df_name="df")


@pytest.fixture
def keeper(frame, monkeypatch):
    return keeper_of(frame, monkeypatch)


@pytest.fixture
def step(keeper):
    return GroupbyWithMultiselect(frame_keeper=keeper)


def run(code, df, old="df", new="df_new"):
    """Runs step code on a copy of df with every warning raised as an error."""
    final = replace_code_placeholder(code, old, new)
    namespace = {"pd": pd, "np": np, old: df.copy()}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(compile(final, "<step>", "exec"), namespace, namespace)
    return namespace[new]


def row(step, index=-1):
    return step.aggregation_section.get_selectors()[index]


def add_row(step, functions, columns):
    section = step.aggregation_section
    if row(step).has_valid_value():
        section.add_selector_button.click()
    step.test_select_aggregation_functions(functions)
    step.test_select_columns_to_aggregate(columns)


def configure(step, keys, calculations, merge=False):
    step.test_select_groupby_columns(keys)
    for functions, columns in calculations:
        add_row(step, functions, columns)
    step.test_select_merge_result(merge)


# ---------------------------------------------------------------------------------------
# the catalogue

LABELS = [
    "Count (size)", "Count (excl. missings)", "Sum", "Mean/Average", "Median", "Min", "Max", "First value",
    "Last value", "Number of unique values", "Standard deviation - std", "Variance",
    "Standard error of the mean - sem", "Mean absolute deviation - mad", "Skew", "All (boolean operator)",
    "Any (boolean operator)", "Index of max value", "Index of min value", "Product of all values",
]
FUNCTIONS = [
    "size", "count", "sum", "mean", "median", "min", "max", "first", "last", "nunique", "std", "var", "sem",
    "mad", "skew", "all", "any", "idxmax", "idxmin", "prod",
]


def test_catalogue_labels_and_functions():
    assert ag.AGGREGATION_OPTIONS == list(zip(LABELS, FUNCTIONS))
    assert all(type(entry) is tuple for entry in ag.AGGREGATION_OPTIONS)


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("shape", ["named", "dictionary"])
def test_every_function_gives_one_value_per_group(keeper, frame, function, shape):
    step = GroupbyWithMultiselect(frame_keeper=keeper)
    columns = ["price"] if shape == "named" else ["price", "size"]
    configure(step, ["city"], [([function], columns)])
    result = run(step.get_code(), frame)
    assert list(result["city"]) == ["Lima", "Oslo", "Rome"]
    assert list(result.columns[1:]) == [f"{c}_{function}" for c in columns]
    assert result.shape == (3, 1 + len(columns))


def test_mean_absolute_deviation_from_the_group_mean(step, frame):
    configure(step, ["city"], [(["mad"], ["price"]), (["mad", "sum"], ["size"])])
    result = run(step.get_code(), frame)
    assert list(result.columns) == ["city", "price_mad", "size_mad", "size_sum"]
    assert result["price_mad"].tolist() == [0.0, 10.0, 15.0]
    assert result["size_mad"].tolist() == [0.0, 1.0, 1.5]


def test_function_selector_shows_labels_and_codes_names(step, frame):
    dropdown = row(step).aggregation_dropdown
    dropdown.value = ["count"]
    assert dropdown.label == ["Count (excl. missings)"]
    step.test_select_columns_to_aggregate(["name"])
    assert step.aggregation_section.get_code() == "name_count=('name', 'count')"


# ---------------------------------------------------------------------------------------
# calculation rows, single calculations and the exporter


def test_new_row_and_its_widgets(step):
    first = row(step)
    assert isinstance(first, ag.CalculationSelector)
    assert first.transformation is step
    assert first.selector_group is step.aggregation_section
    assert [type(w).__name__ for w in first.children[:3]] == ["Multiselect", "HTML", "ColumnPicker"]
    assert first.children[1].value == " of "
    assert first.children[3] is first.delete_selector_button
    assert first.aggregation_dropdown.placeholder == "Value(s)"
    assert first.aggregation_dropdown.focus_after_init is False
    assert "tabloom-hidden" in first.delete_selector_button._dom_classes
    assert (first.has_valid_value(), first.is_simple_calculation(), first.get_metainfos()) == (False, False, {})

    step.aggregation_section.add_selector_button.click()
    added = row(step)
    assert added.aggregation_dropdown.focus_after_init is True
    assert "tabloom-hidden" not in added.delete_selector_button._dom_classes
    added.delete_selector_button.click()
    assert step.aggregation_section.get_selectors() == [first]


@pytest.mark.parametrize(
    "functions, columns, simple, code, facts",
    [
        (["sum"], ["price"], True, "{'price': ['sum']}", {"aggregation_type_sum": True}),
        (["sum", "mean"], ["price"], False, "{'price': ['sum', 'mean']}",
         {"aggregation_type_sum": True, "aggregation_type_mean": True, "multiple_aggregations_per_column": True}),
        (["sum", "mean"], ["price", "size"], False, "{col: ['sum', 'mean'] for col in ['price', 'size']}",
         {"aggregation_type_sum": True, "aggregation_type_mean": True, "multiple_aggregations_per_column": True}),
        ([], ["price"], False, "{'price': []}", {}),
        (["max"], [], False, "{col: ['max'] for col in []}", {"aggregation_type_max": True}),
    ],
)
def test_row_choices(step, functions, columns, simple, code, facts):
    r = row(step)
    r.test_select_aggregation_functions(functions)
    r.test_select_columns_to_aggregate(columns)
    assert r.get_all_aggregations() == functions and r.get_all_columns() == columns
    assert r.has_valid_value() is bool(functions and columns)
    assert r.is_simple_calculation() is simple
    assert r.get_complex_calculation_dict_code() == code
    assert r.get_metainfos() == facts
    assert list(r.get_metainfos()) == list(facts)
    if not simple:
        with pytest.raises(Exception, match="^Cannot call get_column when the calculation is not a simple calculation$"):
            r.get_column()
        with pytest.raises(Exception, match="^Cannot call get_aggregation when the calculation is not a simple"):
            r.get_aggregation()
        assert ag.SimpleCalculation(r).has_valid_simple_syntax() is False


def test_picker_without_plain_column_names_is_no_simple_calculation(step):
    r = row(step)
    r.test_select_aggregation_functions(["sum"])
    r.test_select_columns_to_aggregate(["price"])
    r.column_picker.has_column_names = lambda: False
    assert r.is_simple_calculation() is False


def simple_calculations(keeper, pairs):
    """One SimpleCalculation per (column, function), each on its own row."""
    step = GroupbyWithMultiselect(frame_keeper=keeper)
    calculations = []
    for column, function in pairs:
        r = ag.CalculationSelector(step)
        r.test_select_columns_to_aggregate([column])
        r.test_select_aggregation_functions([function])
        calculations.append(ag.SimpleCalculation(r))
    return calculations


def test_exporter_keyword_and_dictionary_forms(monkeypatch):
    df = pd.DataFrame({"age": [1, 2], "fare": [3.0, 4.0], "1 my col": [5, 6]})
    keeper = keeper_of(df, monkeypatch)
    first, second = simple_calculations(keeper, [("age", "sum"), ("fare", "mean")])
    assert first.get_new_column_name() == "age_sum"
    assert first.get_simple_aggregation_code() == "age_sum=('age', 'sum')"
    assert first.get_robust_aggregation_dict() == {"age_sum": ("age", "sum")}
    assert ag.SimpleCodeExporter([first, second]).get_code() == "age_sum=('age', 'sum'), fare_mean=('fare', 'mean')"
    odd, second = simple_calculations(keeper, [("1 my col", "sum"), ("fare", "mean")])
    assert odd.has_valid_simple_syntax() is False
    assert (
        ag.SimpleCodeExporter([odd, second]).get_code()
        == "**{'1 my col_sum': ('1 my col', 'sum'), 'fare_mean': ('fare', 'mean')}"
    )
    assert ag.SimpleCodeExporter([]).get_code() == ""


def test_every_calculation_is_asked_for_its_syntax(monkeypatch):
    df = pd.DataFrame({"a b": [1], "c": [2]})
    calculations = simple_calculations(keeper_of(df, monkeypatch), [("a b", "sum"), ("c", "sum")])
    asked = []
    for calculation in calculations:
        original = calculation.has_valid_simple_syntax
        calculation.has_valid_simple_syntax = lambda original=original: asked.append(1) or original()
    assert ag.SimpleCodeExporter(calculations).get_code() == "**{'a b_sum': ('a b', 'sum'), 'c_sum': ('c', 'sum')}"
    assert len(asked) == 2


@pytest.mark.parametrize(
    "column, usable",
    [("age", True), ("1 my col", False), ("a-b", False), ("a.b", False), ("a b", False), ("class", True),
     ("Straße", True), ("\ufb01le", False), (5, False)],
)
def test_keyword_names(monkeypatch, column, usable):
    df = pd.DataFrame({column: [1, 2]})
    (calculation,) = simple_calculations(keeper_of(df, monkeypatch), [(column, "sum")])
    assert calculation.has_valid_simple_syntax() is usable


def test_keyword_words_are_not_names(monkeypatch):
    # "class_sum" is a name; a label that makes a reserved word cannot be formed from a function
    # name, so the check is seen on the name itself
    df = pd.DataFrame({"x": [1]})
    (calculation,) = simple_calculations(keeper_of(df, monkeypatch), [("x", "sum")])
    calculation.get_new_column_name = lambda: "lambda"
    assert calculation.has_valid_simple_syntax() is False


# ---------------------------------------------------------------------------------------
# the aggregation section


def test_new_section(step):
    section = step.aggregation_section
    assert section.transformation is step
    assert [type(w).__name__ for w in section.children] == ["HTML", "VBox", "Button"]
    assert section.children[0].value == "and calculate"
    assert section.children[1] is section.selector_group and section.children[2] is section.add_selector_button
    assert section.add_selector_button.description == "add calculation"
    assert len(section.get_selectors()) == 1
    assert "get_initial_selector" not in vars(ag.AggregationSection)


@pytest.mark.parametrize(
    "calculations, code, flattening, columns",
    [
        ([(["mean"], ["price"])], "price_mean=('price', 'mean')", False, ["price_mean"]),
        ([(["mean"], ["price", "size"])], "{col: ['mean'] for col in ['price', 'size']}", True,
         ["price_mean", "size_mean"]),
        ([(["mean"], ["price"]), (["max"], ["size"])], "price_mean=('price', 'mean'), size_max=('size', 'max')",
         False, ["price_mean", "size_max"]),
        ([(["mean", "max"], ["price"]), (["sum"], ["size"])], "{**{'price': ['mean', 'max']}, **{'size': ['sum']}}",
         True, ["price_mean", "price_max", "size_sum"]),
        ([(["mean"], ["price"]), (["max", "mean"], ["price", "size"])],
         "{'price': ['mean', 'max'], 'size': ['max', 'mean']}", True,
         ["price_mean", "price_max", "size_max", "size_mean"]),
        ([(["mean"], ["price"]), ([], [])], "{**{'price': ['mean']}}", True, ["price_mean"]),
        ([(["mean"], ["price"]), (["mean"], ["price"])], "price_mean=('price', 'mean')", False, ["price_mean"]),
        ([(["mean"], ["price", "size"]), (["mean"], ["size"])], "{'price': ['mean'], 'size': ['mean']}", True,
         ["price_mean", "size_mean"]),
    ],
)
def test_section_shapes(step, frame, calculations, code, flattening, columns):
    configure(step, ["city"], calculations)
    if calculations[-1] == ([], []):
        step.aggregation_section.add_selector_button.click()
    section = step.aggregation_section
    assert section.get_code() == code
    assert section.columns_need_flattening() is flattening
    result = run(step.get_code(), frame)
    assert list(result.columns) == ["city"] + columns


def test_section_of_empty_rows(step):
    section = step.aggregation_section
    assert section.get_code() == "{col: [] for col in []}"
    section.add_selector_button.click()
    assert section.get_code() == "{}"
    assert section.columns_need_flattening() is True


def test_section_facts_count_every_row_and_hooks_fill_the_last(step):
    section = step.aggregation_section
    section.test_select_aggregation_functions(["sum", "mean"])
    section.test_select_columns_to_aggregate(["price"])
    section.add_selector_button.click()
    section.test_select_aggregation_functions(["max"])
    assert row(step, 0).get_all_aggregations() == ["sum", "mean"]
    assert row(step, 1).get_all_aggregations() == ["max"]
    assert section.get_metainfos() == {
        "aggregation_section_count": 2,
        "aggregation_type_sum": True,
        "aggregation_type_mean": True,
        "multiple_aggregations_per_column": True,
        "aggregation_type_max": True,
    }
    assert list(section.get_metainfos())[0] == "aggregation_section_count"


# ---------------------------------------------------------------------------------------
# the step


def test_new_step_and_its_dialog(step, frame):
    assert step.groupby_columns.options == list(frame.columns)
    assert step.groupby_columns.placeholder == "Choose column(s)" and step.groupby_columns.focus_after_init is True
    assert step.merge_result.options == [("New Table", False), ("New Columns", True)]
    assert step.merge_result.value in (False, True)
    assert step.merge_result.placeholder == "Choose style"
    assert step.aggregation_section.transformation is step
    with pytest.raises(ValueError, match="only accepts keyword arguments"):
        GroupbyWithMultiselect(step.frame_keeper)

    titles, contents = [], []
    step.set_title = titles.append
    step.set_content = lambda *widgets: contents.append(widgets)
    step.render()
    step.render()
    assert titles == ["Aggregate/Group by"] * 2
    (box,), (again,) = contents
    assert [type(w).__name__ for w in box.children] == ["HTML", "Multiselect", "AggregationSection", "HTML",
                                                         "Singleselect", "VBox"]
    assert box.children[0].value == "Group by" and box.children[3].value == "and store result as"
    assert list(box.children[1:3]) + [box.children[4], box.children[5]] == [
        step.groupby_columns, step.aggregation_section, step.merge_result, step.rename_df_group]
    assert again.children[1] is step.groupby_columns


def test_code_new_table_and_new_columns(step, frame):
    configure(step, ["city"], [(["mean"], ["price"])])
    one_line = f"{DF_NEW} = {DF_OLD}.groupby(['city'], dropna=False).agg(price_mean=('price', 'mean')).reset_index()"
    step.test_select_merge_result(False)
    assert step.get_code() == one_line
    result = run(step.get_code(), frame)
    assert result.to_dict("list") == {"city": ["Lima", "Oslo", "Rome"], "price_mean": [40.0, 20.0, 35.0]}

    step.test_select_merge_result(True)
    code = step.get_code()
    assert code.split("\n") == [
        one_line.replace(DF_NEW, "tmp_groupby_df", 1),
        f"{DF_NEW} = {DF_OLD}.merge(tmp_groupby_df, on=['city'], how='left').set_axis({DF_OLD}.index)",
    ]
    result = run(code, frame)
    assert list(result.index) == [7, 3, 9, 1, 5]
    assert list(result.columns) == ["city", "price", "size", "name", "price_mean"]
    assert result["price_mean"].tolist() == [20.0, 35.0, 20.0, 40.0, 35.0]


def test_code_with_flattening(step, frame):
    configure(step, ["city"], [(["mean", "max"], ["price"])])
    step.test_select_merge_result(False)
    head = f"{DF_OLD}.groupby(['city'], dropna=False).agg({{'price': ['mean', 'max']}})"
    assert step.get_code() == f"{DF_NEW} = {head}" + FLATTEN.format(t=DF_NEW)
    result = run(step.get_code(), frame)
    assert result.to_dict("list") == {
        "city": ["Lima", "Oslo", "Rome"], "price_mean": [40.0, 20.0, 35.0], "price_max": [40.0, 30.0, 50.0]}
    step.test_select_merge_result(True)
    lines = step.get_code().split("\n")
    assert "\n".join(lines[:3]) == "tmp_groupby_df = " + head + FLATTEN.format(t="tmp_groupby_df")
    assert len(lines) == 4
    assert list(run(step.get_code(), frame).columns) == ["city", "price", "size", "name", "price_mean", "price_max"]


def test_groupby_list_order_and_quotes(monkeypatch):
    df = pd.DataFrame({"it's": ["x", "y"], "year": [1, 2], 5: [1, 1], "v": [1.0, 2.0]})
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    configure(step, ["year", "it's", 5], [(["sum"], ["v"])], merge=True)
    code = step.get_code()
    assert ".groupby(['year', \"it's\", 5], dropna=False)" in code
    assert "on=['year', \"it's\", 5], how='left')" in code
    assert run(code, df)["v_sum"].tolist() == [1.0, 2.0]


@pytest.mark.parametrize("merge, description, reset, label", [
    (False, "<b>Group by and aggregate</b>", True, "New Table"),
    (True, "<b>Add new column(s)</b> based on <b>Group by and aggregate</b>", False, "New Columns"),
    (None, "<b>Group by and aggregate</b>", True, None),
])
def test_description_preview_reset_and_facts(step, merge, description, reset, label):
    configure(step, ["city", "name"], [(["sum", "mean"], ["price"])])
    if merge is None:
        # a dropdown with nothing chosen
        step.merge_result = types.SimpleNamespace(value=None, label=None)
    else:
        step.merge_result.value = merge
    assert step.get_description() == description
    assert step.reset_preview_columns_selection() is reset
    assert step.get_code().startswith(("tmp_groupby_df = " if merge else DF_NEW + " = ") + DF_OLD)
    assert step.get_metainfos() == {
        "groupby_type": label, "groupby_columns_count": 2, "aggregation_section_count": 1,
        "aggregation_type_sum": True, "aggregation_type_mean": True, "multiple_aggregations_per_column": True}
    assert list(step.get_metainfos()) == [
        "groupby_type", "groupby_columns_count", "aggregation_section_count", "aggregation_type_sum",
        "aggregation_type_mean", "multiple_aggregations_per_column"]


def test_execute_records_the_step(step, keeper, frame):
    configure(step, ["city"], [(["sum"], ["size"])], merge=True)
    step.new_df_name_input.value = "by_city"
    step.execute()
    result = keeper.get_current_df()
    assert keeper.get_current_df_name() == "by_city"
    assert result["size_sum"].tolist() == [4, 7, 4, 4, 7]
    assert step.result["description"] == "<b>Add new column(s)</b> based on <b>Group by and aggregate</b>"
    assert step.result["type"] == "GroupbyWithMultiselect"
    assert frame.columns.tolist() == ["city", "price", "size", "name"]


def test_editing_offers_the_columns_before_the_step(step, keeper, frame):
    configure(step, ["city"], [(["sum"], ["size"])], merge=True)
    step.execute()
    assert "size_sum" in keeper.get_current_df().columns
    again = GroupbyWithMultiselect(frame_keeper=keeper)
    assert "size_sum" in [o for o in again.get_df().columns]
    assert list(step.get_df().columns) == list(frame.columns)


# ---------------------------------------------------------------------------------------
# validation and messages


def test_no_groupby_column_is_refused(step, keeper, frame):
    step.test_select_aggregation_functions(["sum"])
    step.test_select_columns_to_aggregate(["price"])
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert excinfo.value.message == NO_GROUPBY
    assert keeper.get_current_df() is frame and keeper.transformations == []


@pytest.mark.parametrize("calculations, extra_rows", [([], 0), ([(["sum"], [])], 1), ([([], ["price"])], 0)])
def test_no_aggregation_is_refused_before_running(step, keeper, frame, calculations, extra_rows):
    configure(step, ["city"], calculations)
    for _ in range(extra_rows):
        step.aggregation_section.add_selector_button.click()
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert excinfo.value.message == NO_AGGREGATION
    assert keeper.get_current_df() is frame


def real_exception(code, df):
    try:
        run(code, df)
    except Exception as exc:  # noqa: BLE001 - the failure is the subject
        return exc
    raise AssertionError("the code ran")


@pytest.mark.parametrize("calculations", [
    [(["mean"], ["name"])], [(["median", "sum"], ["name"])], [(["std"], ["name"])]])
@pytest.mark.parametrize("dtype", ["str", "object"])
def test_numeric_aggregation_of_text_gets_the_friendly_message(step, frame, calculations, dtype):
    df = frame.astype({"name": dtype})
    configure(step, ["city"], calculations)
    exc = real_exception(step.get_code(), df)
    text = error_notice(step, exc).value
    # in words: the column and what it holds, or (where pandas names no data type) the kind of failure
    assert "Column <b>name</b> holds text" in text or NUMERIC_ON_TEXT in text
    assert not re.search(r"\w+(Error|Exception)\b", text)


@pytest.mark.parametrize("text, expected", [
    ("No numeric types to aggregate", NUMERIC_ON_TEXT),
    ("No objects to concatenate", NO_AGGREGATION),
    ("No objects to concatenate; No numeric types to aggregate", NUMERIC_ON_TEXT),
    ("something else", None),
])
def test_exception_texts(step, text, expected):
    message = step.get_exception_message(ValueError(text))
    if expected is None:
        assert message is None
    else:
        assert expected in message.value


def test_sum_of_dates_names_the_column_on_every_pandas(frame):
    from tabloom.frame_keeper import FrameKeeper

    df = frame.assign(name=pd.date_range("2024-01-01", periods=5))
    step = GroupbyWithMultiselect(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    configure(step, ["city"], [(["sum"], ["name"])])
    text = error_notice(step, real_exception(step.get_code(), df)).value
    assert "Column <b>name</b> holds dates" in text and "whose sum pandas does not calculate" in text


def test_other_failures_keep_their_text(step, frame):
    # values that cannot be told apart fail alike on every pandas
    df = frame.assign(name=[[1], [2], [3], [4], [5]])
    configure(step, ["city"], [(["nunique"], ["name"])])
    exc = real_exception(step.get_code(), df)
    assert step.get_exception_message(exc) is None


# ---------------------------------------------------------------------------------------
# test hooks


class Listish(list):
    pass


@pytest.mark.parametrize("hook, argument", [
    ("test_select_groupby_columns", "groupby_columns"),
    ("test_select_aggregation_functions", "aggregation_functions"),
    ("test_select_columns_to_aggregate", "columns_to_aggregate"),
])
@pytest.mark.parametrize("value", [("price",), Listish(["price"])])
def test_hooks_refuse_other_types(step, hook, argument, value):
    targets = [step]
    if hook != "test_select_groupby_columns":
        targets += [step.aggregation_section, row(step)]
    for target in targets:
        with pytest.raises(TypeError, match=argument):
            getattr(target, hook)(value)
    getattr(step, hook)(None)
    getattr(step, hook)([])


# ---------------------------------------------------------------------------------------
# sound behaviour


def test_new_columns_keep_every_row_in_place(monkeypatch):
    df = pd.DataFrame({"k": ["a", None, "b", "a"], "v": [1, 2, 3, 4]}, index=pd.Index([30, 10, 20, 0], name="id"))
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    configure(step, ["k"], [(["sum"], ["v"])], merge=True)
    # the result keeps the input frame's name
    result = run(step.get_code(), df, old="df", new="df")
    assert result.index.equals(df.index)
    assert result["k"].tolist()[0] == "a" and result["v"].tolist() == [1, 2, 3, 4]
    # the row without a key gets the total of the group of missing keys
    assert result["v_sum"].tolist() == [5, 2, 3, 5]
    step.execute()
    pd.testing.assert_index_equal(step.frame_keeper.get_current_df().index, df.index)


@pytest.mark.parametrize("merge, existing", [(True, "v_sum"), (False, "v_sum")])
def test_aggregate_named_like_an_existing_column_is_refused(monkeypatch, merge, existing):
    df = pd.DataFrame({"k": ["a", "b"], "v": [1, 2], "<b>_sum": [0, 0], "v_sum": [0, 0], "<b>": [5, 6]})
    keys = ["k"] if merge else ["v_sum"]
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    configure(step, keys, [(["sum"], ["v"])], merge=merge)
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert "<b>v_sum</b> already exists" in excinfo.value.message
    step.test_select_columns_to_aggregate(["<b>"])
    step.test_select_groupby_columns(["k"])
    step.test_select_merge_result(True)
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert "&lt;b&gt;_sum" in excinfo.value.message and "<b>_sum" not in excinfo.value.message


@pytest.mark.parametrize("calculations, columns", [
    ([(["sum"], ["v"]), (["sum"], ["v"])], ["v_sum"]),
    ([(["sum"], ["v"]), (["sum", "max"], ["v"])], ["v_sum", "v_max"]),
    ([(["sum"], ["v"]), (["sum"], ["v"]), (["max"], ["w"])], ["v_sum", "w_max"]),
    ([(["sum"], ["v w"]), (["sum"], ["v w"])], ["v w_sum"]),
    ([(["sum"], ["v", "w"]), (["sum"], ["w"])], ["v_sum", "w_sum"]),
])
@pytest.mark.parametrize("merge", [False, True])
def test_the_same_calculation_twice_gives_one_column(monkeypatch, calculations, columns, merge):
    df = pd.DataFrame({"k": ["a", "b", "a"], "v": [1, 2, 3], "w": [4, 5, 6], "v w": [7, 8, 9]})
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    configure(step, ["k"], calculations, merge=merge)
    result = run(step.get_code(), df)
    start = list(df.columns) if merge else ["k"]
    assert list(result.columns) == start + columns


def test_same_function_twice_in_one_row(step, frame):
    configure(step, ["city"], [(["sum", "sum"], ["price", "size"])])
    assert list(run(step.get_code(), frame).columns) == ["city", "price_sum", "size_sum"]


def test_two_calculations_with_one_result_name_are_refused(monkeypatch):
    df = pd.DataFrame({"k": ["a", "b"], 1: [1, 2], "1": [3, 4]})
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    configure(step, ["k"], [(["sum"], [1]), (["sum"], ["1"])])
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert "<b>1_sum</b>" in excinfo.value.message


@pytest.mark.parametrize("calculations, code, columns", [
    ([(["sum"], [1])], "**{'1_sum': (1, 'sum')}", ["1_sum"]),
    ([(["sum", "max"], [1])], "{1: ['sum', 'max']}", ["1_sum", "1_max"]),
    ([(["sum"], [0, 1])], "{col: ['sum'] for col in [0, 1]}", ["0_sum", "1_sum"]),
    ([(["sum"], [1]), (["max"], [0])], "**{'1_sum': (1, 'sum'), '0_max': (0, 'max')}", ["1_sum", "0_max"]),
])
@pytest.mark.parametrize("merge", [False, True])
def test_labels_that_are_not_text(monkeypatch, calculations, code, columns, merge):
    df = pd.read_csv(__import__("io").StringIO("a,1,2\nb,3,4\na,5,6\n"), header=None)
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    configure(step, [0], calculations, merge=merge)
    assert step.aggregation_section.get_code() == code
    assert ".groupby([0], dropna=False)" in step.get_code()
    result = run(step.get_code(), df)
    start = [0, 1, 2] if merge else [0]
    assert list(result.columns) == start + columns
    values = {"1_sum": [6, 3], "1_max": [5, 3], "0_sum": ["aa", "b"], "0_max": ["a", "b"]}
    if merge:
        first = columns[0]
        assert result[first].tolist() == [values[first][i] for i in (0, 1, 0)]
    else:
        assert result[columns].to_dict("list") == {c: values[c] for c in columns}


def test_flattening_joins_labels_as_text(monkeypatch):
    df = pd.DataFrame({"k": ["a", "b", "a"], 1: [1, 2, 3]})
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    configure(step, ["k"], [(["sum", "max"], [1])])
    assert "'_'.join(map(str, multi_index))" in step.get_code()
    result = run(step.get_code(), df)
    assert result.to_dict("list") == {"k": ["a", "b"], "1_sum": [4, 2], "1_max": [3, 2]}


HOSTILE = ["it's", 'say "hi"', "back\\slash", "new\nline", "<b>bold</b>", 5]


@pytest.mark.parametrize("label", HOSTILE)
@pytest.mark.parametrize("shape", [["sum"], ["sum", "max"]])
def test_hostile_labels(monkeypatch, label, shape):
    df = pd.DataFrame({label: [1, 2, 3], "key": ["x", "y", "x"]})
    df["key2"] = df["key"]
    step = GroupbyWithMultiselect(frame_keeper=keeper_of(df, monkeypatch))
    # the label as an aggregated column
    configure(step, ["key"], [(shape, [label])], merge=True)
    result = run(step.get_code(), df)
    assert list(result.columns)[3:] == [f"{label}_{fn}" for fn in shape]
    assert result[f"{label}_sum"].tolist() == [4, 2, 4]
    # the label as the group column
    step.test_select_groupby_columns([label])
    step.test_select_columns_to_aggregate(["key2"])
    step.test_select_aggregation_functions(["count"])
    step.test_select_merge_result(False)
    result = run(step.get_code(), df)
    assert result.to_dict("list") == {label: [1, 2, 3], "key2_count": [1, 1, 1]}
