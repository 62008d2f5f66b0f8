"""Bulk change data types: selector, code per target, the checks that refuse silent changes,
and the step run through the main window."""
import numpy as np
import pandas as pd
import pytest

from tabloom.helper import SideWindow, TabloomError
from tabloom.plugins import TransformationPlugin
from tabloom.step_addons import MassRetype
from tabloom.step_addons import mass_retype as mr
from tabloom.transformations.column_picker import ColumnPicker

pytestmark = pytest.mark.usefixtures("run_directly")


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "i": [1, 2, 3],
            "f": [1.0, np.nan, 3.0],
            5: [4, 5, 6],
            "t": ["true", "False", " yes "],
            "d": pd.to_datetime(["2020-01-31", "2021-02-01", "2022-03-04"]),
            'q"uote': ["1", "2", "3"],
        }
    )


def step_for(df, columns, target=None, suffix=""):
    step = MassRetype(df=df)
    step.test_set_column_names(columns)
    if target is not None:
        step.test_set_target_dtype(target)
    step.new_column_name_suffix_input.value = suffix
    return step


def test_registered_under_its_name_with_eighteen_targets():
    assert MassRetype in TransformationPlugin.get_plugins()
    assert MassRetype.name == "Bulk change data types"
    assert [key for _, key in mr.DTYPE_CHOICES][:8] == [
        "string", "int64", "float64", "bool", "category", "datetime64[ns]", "timedelta64[ns]",
        mr.ADVANCED_SECTION_SEPARATOR,
    ]
    assert len(mr.DTYPE_CHOICES) == 18


CODES = [
    # columns, target, suffix, loop body, column -> dtype of the result
    (["i", 5], "float64", "", "df[column_name] = df[column_name].astype('float64')", {"i": "float64", 5: "float64"}),
    (["i", 5], "int64", "", "df[column_name] = df[column_name].astype('int64')", {"i": "int64", 5: "int64"}),
    (["i", "f"], "int64", "", "df[column_name] = df[column_name].astype('Int64')", {"i": "Int64", "f": "Int64"}),
    (["i", "f"], "int8", "", "df[column_name] = df[column_name].astype('Int8')", {"i": "Int8", "f": "Int8"}),
    (["i"], "int32", "", "df[column_name] = df[column_name].astype('int32')", {"i": "int32"}),
    (["i"], "uint8", "_u", "df[column_name + '_u'] = df[column_name].astype('uint8')", {"i_u": "uint8", "i": "int64"}),
    ([5], "float32", "_x", "df[str(column_name) + '_x'] = df[column_name].astype('float32')", {"5_x": "float32", 5: "int64"}),
    (["i"], "string", " ", "df[column_name + ' '] = df[column_name].astype('string')", {"i ": "string"}),
    (["i"], "category", "", "df[column_name] = df[column_name].astype('category')", {"i": "category"}),
    (["i"], "object", "", "df[column_name] = df[column_name].astype('object')", {"i": "object"}),
    (["f"], "bool", "", "df[column_name] = df[column_name].astype('boolean')", {"f": "boolean"}),
    (["i"], "bool", "", "df[column_name] = df[column_name].astype(bool)", {"i": "bool"}),
    (['q"uote'], "datetime64[ns]", "", "df[column_name] = pd.to_datetime(df[column_name], errors='coerce')", None),
]


@pytest.mark.parametrize("columns, target, suffix, body, dtypes", CODES)
def test_code_and_result_per_target(run, df, columns, target, suffix, body, dtypes):
    if target == "datetime64[ns]":
        df = df.assign(**{'q"uote': ["2020-01-01", "2020-02-01", "2020-03-01"]})
    if target == "bool":
        df = df.assign(f=[1.0, np.nan, 0.0], i=[1, 0, 1])
    step = step_for(df, columns, target, suffix)
    assert step.is_valid_transformation()
    first, second = step.get_final_code().split("\n")
    assert first == f"for column_name in [{', '.join(repr(c) for c in columns)}]:"
    assert second == "    " + body
    result = run(step, df)
    for column, dtype in (dtypes or {}).items():
        assert str(result[column].dtype) == dtype
    if dtypes is None:
        assert str(result['q"uote'].dtype).startswith("datetime64")


def test_datetime_format_enters_as_a_literal_and_text_format_uses_strftime(run, df):
    step = step_for(df, ["t"], "datetime64[ns]")
    step.test_set_string_format("%d'%m\\")
    assert "pd.to_datetime(df[column_name], errors='coerce', format=\"%d'%m\\\\\")" in step.get_final_code()
    assert "infer_datetime_format" not in step_for(df, ["t"], "datetime64[ns]").get_final_code()
    text = step_for(df, ["d"], "string")
    text.test_set_string_format("%Y")
    assert text.get_final_code().endswith("df[column_name].dt.strftime('%Y').astype('string')")
    assert list(run(text, df)["d"]) == ["2020", "2021", "2022"]
    plain = step_for(df, ["d"], "string")
    assert plain.get_final_code().endswith("df[column_name].astype('string')")


def test_a_typed_format_reads_numbers_among_texts_as_their_texts(run):
    frame = pd.DataFrame({
        "mixed": pd.Series([20240105, "20240301", None], dtype=object),
        "texts": ["20240102", "x", None],
    })
    step = step_for(frame, ["mixed", "texts"], "datetime64[ns]")
    step.test_set_string_format("%Y%m%d")
    assert ".map(pd.api.types.is_number)" in step.get_final_code()
    result = run(step, frame)  # warnings are errors
    assert list(result["mixed"]) == [pd.Timestamp("2024-01-05"), pd.Timestamp("2024-03-01"), pd.NaT]
    assert list(result["texts"]) == [pd.Timestamp("2024-01-02"), pd.NaT, pd.NaT]
    assert "astype(str)" not in step_for(frame, ["texts"], "datetime64[ns]").get_final_code()


def test_numbers_to_datetime_count_the_chosen_unit(run, df):
    step = step_for(df, ["i", 5], "datetime64[ns]")
    step.dtype_selector.option_section.unit_dropdown.value = "D"
    assert step.get_final_code().endswith("df[column_name] = pd.to_datetime(df[column_name], errors='coerce', unit='D')")
    result = run(step, df)
    assert result["i"].tolist() == [pd.Timestamp("1970-01-02"), pd.Timestamp("1970-01-03"), pd.Timestamp("1970-01-04")]


def test_texts_to_boolean_use_the_truth_texts(run, df):
    step = step_for(df, ["t"], "bool")
    assert ".str.strip().str.lower().map({" in step.get_final_code()
    assert list(run(step, df)["t"]) == [True, False, True]


REFUSALS = [
    # frame, columns, target, words of the message
    (pd.DataFrame({"a": [1, 300]}), ["a"], "int8", ["<b>a</b>", "outside the range of int8"]),
    (pd.DataFrame({"a": [1.5, 2.0]}), ["a"], "int64", ["<b>a</b>", "decimals"]),
    (pd.DataFrame({"a": [1e300, 1.0]}), ["a"], "float32", ["<b>a</b>", "infinite"]),
    (pd.DataFrame({"a": ["False", "maybe"]}), ["a"], "bool", ["<b>a</b>", "&#x27;maybe&#x27;"]),
    (pd.DataFrame({"a": [1, 2], "b": [0.0, 1.0]}), ["a", "b"], "bool", ["<b>a</b>", "such as 2."]),
    # numbers as the single conversion reads them: 1 and 0 are truth values, others are refused
    (pd.DataFrame({"a": [31.95, 2.0], "b": [0.0, 1.0]}), ["b", "a"], "bool",
     ["<b>a</b>", "numbers other than 1 and 0, such as 31.95, 2.0."]),
    (pd.DataFrame({"a": [1, 5], "b": [0, 1]}), ["a", "b"], "bool", ["<b>a</b>", "such as 5."]),
    (pd.DataFrame({"a": [1.0, None]}), ["a"], "uint16", ["<b>a</b>", "missing values"]),
    (pd.DataFrame({"a": [1]}), [], "float64", ["haven't specified the columns"]),
    (pd.DataFrame({"a": [1]}), ["a"], mr.ADVANCED_SECTION_SEPARATOR, ["only separates", "Please select a data type"]),
]


@pytest.mark.parametrize("frame, columns, target, words", REFUSALS)
def test_refusals_name_the_column_and_leave_the_frame(frame, columns, target, words):
    from tabloom.zavirozi import create_dataframe_ui

    ui = create_dataframe_ui(frame, "tbm.show", {"df": frame}, "df")
    try:
        keeper = ui.frame_keeper
        step = MassRetype(frame_keeper=keeper, parent_tabs=ui)
        keeper.zavirozi.display_transformation(step)
        step.test_set_column_names(columns)
        step.test_set_target_dtype(target)
        with pytest.raises(TabloomError) as raised:
            step.execute()
        for word in words:
            assert word in str(raised.value)
        assert keeper.get_current_df().equals(frame) and len(keeper.transformations) == 0
    finally:
        ui.close_interface()


def test_a_frame_without_columns_shows_a_notice():
    step = MassRetype(df=pd.DataFrame(index=[0, 1]))
    window = SideWindow()
    step.render_in(window)
    (notice,) = window.content_outlet.children
    assert not hasattr(step, "columns_input")
    with pytest.raises(TabloomError):
        step.is_valid_transformation()


def test_selector_for_no_column_describes_the_first_column(df):
    step = MassRetype(df=df)
    selector = step.dtype_selector
    assert selector.columns == ["i"] and selector.old_column_dtype == np.dtype("int64")
    assert selector.dropdown.value == "string"
    assert not selector.dropdown.focus_after_init


def test_mixed_types_give_the_source_string_and_one_missing_value_makes_all_nullable(df):
    step = step_for(df, ["i", "f"])
    assert step.dtype_selector.old_column_dtype == "string" and step.dtype_selector.has_na
    step.test_set_target_dtype("float64")
    assert step.get_description() == "<b>Change data type</b> of [&#x27;i&#x27;, &#x27;f&#x27;] to Float"
    assert step.get_metainfos() == {
        "dtype_change_from_string": True,
        "dtype_change_to_float64": True,
        "dtype_change_pair": "string to float64",
    }


def test_a_dtype_outside_the_catalogue_is_reported(df, monkeypatch):
    reports = []
    monkeypatch.setattr(mr, "log_error", lambda *a: reports.append(a))
    step = step_for(pd.DataFrame({"a": pd.array([1, None], dtype="Int64")}), ["a"])
    assert reports and all(r[0] == "missing feature" and r[2] == "unavailable column dtype: Int64" for r in reports)
    step.test_set_target_dtype("float64")
    assert step.is_valid_transformation()


def test_each_pick_rebuilds_the_selector_and_the_picker_reports_every_change(df):
    step = MassRetype(df=df)
    assert isinstance(step.columns_input, ColumnPicker)
    first = step.dtype_selector
    step.test_set_column_names(["i"])
    step.test_set_target_dtype("float64")
    step.test_set_column_names(["i", "f"])
    assert step.dtype_selector is not first and step.dtype_selector.dropdown.value == "float64"
    assert step.dtype_selector_wrapper.children == (step.dtype_selector,)
    calls = []
    picker = ColumnPicker(transformation=step, on_change=calls.append)
    picker.value = ["i"]
    picker.value = []
    assert calls == [picker, picker]


# A choice made for some columns, then the columns changed: what stays, and the notice where
# a choice no longer applies to the new columns.
KEPT_CHOICES = [
    # columns, target, option field and value, next columns, option field and value after,
    # loop body after, words of the notice (None: none)
    (["i", 5, "f"], "float64", None, ["i", 5], None, "df[column_name] = df[column_name].astype('float64')", None),
    (["i", 5], "float64", None, ["i", 5, "f"], None, "df[column_name] = df[column_name].astype('float64')", None),
    (["i", "f"], "int64", None, ["i"], None, "df[column_name] = df[column_name].astype('int64')", None),
    (["i"], "datetime64[ns]", ("unit_dropdown", "D"), ["i", 5], ("unit_dropdown", "D"),
     "df[column_name] = pd.to_datetime(df[column_name], errors='coerce', unit='D')", None),
    (['q"uote'], "datetime64[ns]", ("string_format_text", "%d"), ['q"uote', "t"], ("string_format_text", "%d"),
     "df[column_name] = pd.to_datetime(df[column_name], errors='coerce', format='%d')", None),
    (["d"], "string", ("string_format_text", "%Y"), ["d", "i"], None,
     "df[column_name] = df[column_name].astype('string')",
     "The format <b>%Y</b> does not apply to the chosen columns and is left out."),
    (["i"], "timedelta64[ns]", ("unit_dropdown", "min"), ["t"], None,
     "df[column_name] = pd.to_timedelta(df[column_name])",
     "The unit <b>minutes</b> does not apply to column <b>t</b>"),
]


@pytest.mark.parametrize("columns, target, option, then, kept, body, notice", KEPT_CHOICES)
def test_other_columns_keep_the_chosen_type_and_its_options(df, columns, target, option, then, kept, body, notice):
    step = step_for(df, columns, target)
    if option:
        getattr(step.dtype_selector.option_section, option[0]).value = option[1]
    step.test_set_column_names(then)
    sel = step.dtype_selector
    assert sel.dropdown.value == target
    if kept:
        assert getattr(sel.option_section, kept[0]).value == kept[1]
    assert step.get_final_code().split("\n")[1] == "    " + body
    if notice is None:
        assert sel.choice_notice is None
    else:
        assert notice in sel.choice_notice.value and sel.choice_notice in sel.children


def test_the_separator_shows_its_notice_and_a_closed_selector_closes_its_parts(df):
    step = step_for(df, ["d"], "datetime64[ns]")
    selector = step.dtype_selector
    field = selector.option_section.string_format_text
    step.test_set_target_dtype(mr.ADVANCED_SECTION_SEPARATOR)
    assert isinstance(selector.dtype_change_handler, mr.AdvancedSection)
    assert selector.dtype_change_handler.columns == ["d"]
    assert isinstance(selector.option_section, mr.HTMLEmbeddable) and "separator" in selector.option_section.html
    assert field._input.comm is None
    section = selector.option_section
    selector.close()
    assert selector.comm is None and selector.dropdown.comm is None and section.comm is None


@pytest.mark.parametrize("frame_name", ["column_name", "column_name_"])
def test_the_loop_variable_never_collides_with_the_frame(run, df, frame_name):
    from tabloom.frame_keeper import FrameKeeper

    keeper = FrameKeeper(df, symbols={frame_name: df}, df_name=frame_name)
    step = MassRetype(frame_keeper=keeper)
    step.test_set_column_names(["i", 5])
    step.test_set_target_dtype("float64")
    result = run(step, df, frame_name)
    assert str(result["i"].dtype) == "float64" and str(result[5].dtype) == "float64"


def test_execute_changes_both_columns_and_records_the_step(df):
    from tabloom.zavirozi import create_dataframe_ui

    ui = create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    try:
        keeper = ui.frame_keeper
        step = MassRetype(frame_keeper=keeper, parent_tabs=ui)
        keeper.zavirozi.display_transformation(step)
        assert step.outlet.title_outlet.value == "Bulk change data types"
        step.test_set_column_names(["i", 5])
        step.test_set_target_dtype("float64")
        step.execute()
        result = keeper.get_current_df()
        assert str(result["i"].dtype) == "float64" and str(result[5].dtype) == "float64"
        assert str(df["i"].dtype) == "int64"
    finally:
        ui.close_interface()
