"""Data type conversion of one column: handlers, option widgets, catalogue, selector,
the transformation and its presets."""
import datetime as dt
import warnings

import numpy as np
import pandas as pd
import pytest

from tabloom import helper
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_OLD, TabloomError, string_to_code
from tabloom.transformations import type_caster as tc

D = DF_OLD


@pytest.fixture
def errors_logged(monkeypatch):
    calls = []
    monkeypatch.setattr(helper, "log_error", lambda *args, **kw: calls.append(args))
    return calls


# --- catalogue ------------------------------------------------------------------------------

CATALOGUE = [
    ("string", "String/Text", "ToString"),
    ("int64", "Integer", "ToInt64"),
    ("float64", "Float", "ToFloat64"),
    ("bool", "Boolean", "ToBool"),
    ("category", "Categorical/Factor", "ToCategory"),
    ("datetime64[ns]", "Datetime", "ToDatetime"),
    ("timedelta64[ns]", "Timedelta", "ToTimedelta"),
    ("advanced section separator", "---- advanced options ----", "AdvancedSection"),
    ("object", "Object", "ToObject"),
    ("int32", "Integer (32-bit)", "ToInt32"),
    ("int16", "Integer (16-bit)", "ToInt16"),
    ("int8", "Integer (8-bit)", "ToInt8"),
    ("float32", "Float (32-bit)", "ToFloat32"),
    ("float16", "Float (16-bit)", "ToFloat16"),
    ("uint64", "Unsigned integer (64-bit)", "ToUnsignedInt64"),
    ("uint32", "Unsigned integer (32-bit)", "ToUnsignedInt32"),
    ("uint16", "Unsigned integer (16-bit)", "ToUnsignedInt16"),
    ("uint8", "Unsigned integer (8-bit)", "ToUnsignedInt8"),
]


def test_catalogue_lists_the_18_entries_in_order():
    got = [(k, e["name"], e["handler"].__name__) for k, e in tc.DTYPE_TRANSFORMATION.items()]
    assert got == CATALOGUE
    assert all(set(e) == {"name", "handler"} for e in tc.DTYPE_TRANSFORMATION.values())
    assert tc.DTYPE_CHOICES == [(name, key) for key, name, _ in CATALOGUE]
    assert tc.ADVANCED_SECTION_SEPARATOR == "advanced section separator"
    assert tc.DTYPE_TRANSFORMATION[tc.ADVANCED_SECTION_SEPARATOR]["handler"] is tc.AdvancedSection


def test_handler_classes():
    assert all(issubclass(e["handler"], tc.DefaultHandler) for e in tc.DTYPE_TRANSFORMATION.values())
    assert tc.DefaultHandler.default_code_template == "TO BE OVERRIDEN"
    assert tc.ToNullableInt.bit_size == "TO BE OVERRIDDEN"
    assert [tc.ToInt32.bit_size, tc.ToInt16.bit_size, tc.ToInt8.bit_size] == [32, 16, 8]
    assert issubclass(tc.ToInt8, tc.ToNullableInt)
    assert tc.ToUnsignedInt16.default_code_template == D + "[%s].astype('uint16'%s)"
    assert issubclass(tc.DatetimeToStringOptionsEmbeddable, tc.DatetimeOptionsEmbeddable)


# --- option widgets -------------------------------------------------------------------------


def test_help_text():
    lines = tc.DATETIME_FORMAT_HELP_TEXT.split("\n")
    assert len(lines) == 8 and lines[0] == "" and lines[-1] == ""
    assert lines[1].startswith("<u>Format string examples:</u> <a href='https://")
    assert lines[1].endswith("' target='_blank' class='tabloom-link'>(see full documentation)</a><br>")
    assert lines[2:] == [
        "<ul>",
        "    <li>2020-12-30 23:59:59 &minus; %Y-%m-%d %H:%M:%S</li>",
        "    <li>Sunday 27 December 2020, UTC &minus; %A %d %B %Y, %z</li>",
        "    <li>Sun 27 Dec 20, 11 AM, -0400 &minus; %a %d %b %y, %I %p, %z</li>",
        "</ul>",
        "",
    ]


@pytest.mark.parametrize(
    "cls, key",
    [(tc.DatetimeOptionsEmbeddable, "format"), (tc.DatetimeToStringOptionsEmbeddable, "date_format")],
)
def test_datetime_options(cls, key):
    section = cls(transformation=None, focus_after_init=True, unknown_keyword=1)
    field, help_html = section.children
    assert field is section.string_format_text
    assert field.value == ""
    assert help_html.value == tc.DATETIME_FORMAT_HELP_TEXT
    assert section.get_kwargs() == {}
    field.value = "%Y-%m-%d"
    assert section.get_kwargs() == {key: "%Y-%m-%d"}
    field.value = "  "  # blanks are a format as typed
    assert section.get_kwargs() == {key: "  "}
    field.value = ""
    first = section.get_kwargs()
    first["x"] = 1
    assert section.get_kwargs() == {}


def test_no_options_and_html_sections():
    none = tc.NoOptionsEmbeddable(transformation=object(), focus_after_init=True)
    assert none.children == () and none.get_kwargs() == {}
    empty = tc.HTMLEmbeddable()
    assert [c.value for c in empty.children] == [""] and empty.get_kwargs() == {"html": ""}
    handler = tc.AdvancedSection(column="a", source_dtype=np.dtype("int64"), has_na=False)
    assert handler.embeddable_kwargs == {"html": "<b>This is a separator. Please select another data type</b>"}
    assert handler.get_options_embeddable() is tc.HTMLEmbeddable
    section = tc.HTMLEmbeddable(transformation=None, focus_after_init=False, **handler.embeddable_kwargs)
    assert section.children[0].value == handler.embeddable_kwargs["html"]
    with pytest.raises(TypeError):  # the separator writes no code
        handler.get_code(section)


# --- handlers -------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "kwargs, text",
    [
        ({}, ""),
        ({"infer": True}, "infer=True"),
        ({"format": "%Y-%m-%d %H:%M:%S"}, "format='%Y-%m-%d %H:%M:%S'"),
        ({"a": 1, "b": "foo"}, "b='foo'"),
        ({"format": "%Y", "exact": False}, "format='%Y', exact=False"),
        ({"format": "%d'%m"}, "format=\"%d'%m\""),  # a typed quote stays inside the literal
    ],
)
def test_kwargs_to_string(kwargs, text):
    assert tc.DefaultHandler("a", np.dtype("int64"), False).kwargs_to_string(kwargs) == text


I64, F64, OBJ, BOOL, DT = (np.dtype(t) for t in ("int64", "float64", "object", "bool", "datetime64[ns]"))
STR = pd.Series(["a"]).dtype


def code_of(handler_cls, source_dtype, has_na, fmt=None, column="a"):
    handler = handler_cls(column=column, source_dtype=source_dtype, has_na=has_na)
    section = handler.get_options_embeddable()(transformation=None, focus_after_init=False, **handler.embeddable_kwargs)
    if fmt is not None:
        section.string_format_text.value = fmt
    return handler.get_code(section)


C = "'a'"


@pytest.mark.parametrize(
    "handler, dtype, has_na, fmt, code",
    [
        (tc.ToInt64, BOOL, False, None, D + "[" + C + "].astype(int)"),
        (tc.ToInt64, BOOL, True, None, D + "[" + C + "].astype('Int64')"),
        (tc.ToInt64, I64, True, None, D + "[" + C + "].astype('Int64')"),
        (tc.ToInt64, F64, False, None, D + "[" + C + "].astype('int64')"),
        (tc.ToInt64, DT, False, None, D + "[" + C + "].astype('int64')"),
        (tc.ToInt64, STR, True, None, "pd.to_numeric(" + D + "[" + C + "], errors='coerce').astype('Int64')"),
        (tc.ToInt64, OBJ, False, None, "pd.to_numeric(" + D + "[" + C + "], errors='coerce').astype('Int64')"),
        (tc.ToInt64, STR, False, None, "pd.to_numeric(" + D + "[" + C + "], errors='coerce').astype('Int64')"),
        (tc.ToInt8, F64, False, None, D + "[" + C + "].astype('int8')"),
        (tc.ToInt8, F64, True, None, D + "[" + C + "].astype('Int8')"),
        (tc.ToInt32, OBJ, True, None, D + "[" + C + "].astype('Int32')"),
        (tc.ToInt16, I64, False, None, D + "[" + C + "].astype('int16')"),
        (tc.ToString, DT, False, "%Y-%m", D + "[" + C + "].dt.strftime('%Y-%m')"),
        (tc.ToString, DT, True, "%d'%m", D + "[" + C + "].dt.strftime(\"%d'%m\")"),
        (tc.ToString, DT, False, "", D + "[" + C + "].astype('string')"),
        (tc.ToString, I64, True, None, D + "[" + C + "].astype('string')"),
        (tc.ToDatetime, OBJ, False, "", "pd.to_datetime(" + D + "[" + C + "], errors='coerce')"),
        (tc.ToDatetime, OBJ, True, "%d.%m.%Y", "pd.to_datetime(" + D + "[" + C + "], errors='coerce', format='%d.%m.%Y')"),
        (tc.ToFloat64, OBJ, False, None, "pd.to_numeric(" + D + "[" + C + "], errors='coerce').astype('float64')"),
        (tc.ToFloat64, OBJ, True, None, "pd.to_numeric(" + D + "[" + C + "], errors='coerce').astype('float64')"),
        (tc.ToFloat32, I64, False, None, D + "[" + C + "].astype('float32')"),
        (tc.ToFloat16, F64, True, None, D + "[" + C + "].astype('float16')"),
        (tc.ToUnsignedInt64, I64, False, None, D + "[" + C + "].astype('uint64')"),
        (tc.ToUnsignedInt8, I64, False, None, D + "[" + C + "].astype('uint8')"),
        (tc.ToBool, I64, False, None, D + "[" + C + "].astype(bool)"),
        (tc.ToBool, F64, True, None, D + "[" + C + "].astype('boolean')"),
        (
            tc.ToBool,
            STR,
            False,
            None,
            D + "[" + C + "].astype('string').str.strip().str.lower().map({'true': True, 'false': False, "
            "'yes': True, 'no': False, '1': True, '0': False, '1.0': True, '0.0': False}).astype(bool)",
        ),
        (
            tc.ToBool,
            OBJ,
            True,
            None,
            D + "[" + C + "].astype('string').str.strip().str.lower().map({'true': True, 'false': False, "
            "'yes': True, 'no': False, '1': True, '0': False, '1.0': True, '0.0': False}).astype('boolean')",
        ),
        (tc.ToCategory, OBJ, True, None, D + "[" + C + "].astype('category')"),
        (tc.ToObject, I64, False, None, D + "[" + C + "].astype('object')"),
        (tc.ToTimedelta, OBJ, False, None, "pd.to_timedelta(" + D + "[" + C + "])"),
    ],
)
def test_handler_code(handler, dtype, has_na, fmt, code):
    assert code_of(handler, dtype, has_na, fmt) == code


@pytest.mark.parametrize("column", ["it's", 'say "hi"', 5, ("a", 1), "DF_OLD", "%s"])
def test_handler_code_quotes_the_column(column):
    assert code_of(tc.ToCategory, OBJ, False, column=column) == D + "[" + string_to_code(column) + "].astype('category')"
    assert code_of(tc.ToInt8, OBJ, True, column=column) == D + "[" + string_to_code(column) + "].astype('Int8')"


@pytest.mark.parametrize(
    "dtype, section",
    [
        (DT, tc.DatetimeToStringOptionsEmbeddable),
        (pd.DatetimeTZDtype(tz="UTC"), tc.DatetimeToStringOptionsEmbeddable),
        (I64, tc.NoOptionsEmbeddable),
        (STR, tc.NoOptionsEmbeddable),
    ],
)
def test_options_of_text_target(dtype, section):
    assert tc.ToString("a", dtype, False).get_options_embeddable() is section


def test_options_of_other_targets():
    assert tc.ToDatetime("a", OBJ, False).get_options_embeddable() is tc.DatetimeOptionsEmbeddable
    assert tc.ToFloat32("a", OBJ, False).get_options_embeddable() is tc.NoOptionsEmbeddable


def test_has_na():
    assert tc.has_na(pd.Series([1.0, np.nan])) is True
    assert tc.has_na(pd.Series(["a", None])) is True
    assert tc.has_na(pd.Series([1, 2])) is False
    assert tc.has_na(pd.Series([], dtype="float64")) is False


# --- selector -------------------------------------------------------------------------------


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "a": [1, 2, 3],
            "b": ["1", "2", "x"],
            "when": pd.to_datetime(["2020-01-02", "2021-03-04", None]),
            "n": pd.array([1, None, 3], dtype="Int64"),
        }
    )


def test_selector_without_preset(df, errors_logged):
    sel = tc.DtypeSelector(None, df, "a", target_dtype=None)
    assert sel.children[0] is sel.dropdown
    assert sel.dropdown.value == "string"  # the widget keeps an entry chosen
    assert isinstance(sel.option_section, tc.NoOptionsEmbeddable)
    assert isinstance(sel.dtype_change_handler, tc.ToString)
    assert sel.has_na is False and str(sel.old_column_dtype) == "int64"
    assert errors_logged == []
    assert sel.get_description() == "<b>Change data type</b> of a to String/Text"
    assert sel.get_metainfos() == {
        "dtype_change_from_int64": True,
        "dtype_change_to_string": True,
        "dtype_change_pair": "int64 to string",
    }
    sel.dropdown.value = "float16"
    assert isinstance(sel.dtype_change_handler, tc.ToFloat16)
    assert sel.get_code() == D + "['a'].astype('float16')"
    assert sel.get_description() == "<b>Change data type</b> of a to Float (16-bit)"


def test_selector_with_preset(df):
    sel = tc.DtypeSelector(None, df, "a", target_dtype="int64", focus_after_init=False)
    label, section = sel.children
    assert label.value == "<b>Integer</b>"
    assert section is sel.option_section
    assert sel.dropdown.value == "int64"
    assert sel.get_code() == D + "['a'].astype('int64')"
    assert sel.get_metainfos()["dtype_change_to_int64"] is True
    assert sel.get_description().endswith(" to Integer")


def test_selector_rebuilds_options_and_drops_the_format(df):
    sel = tc.DtypeSelector(None, df, "when", target_dtype=None)
    sel.dropdown.value = "datetime64[ns]"
    sel.option_section.string_format_text.value = "%Y"
    old = sel.option_section
    sel.dropdown.value = "string"
    assert isinstance(sel.option_section, tc.DatetimeToStringOptionsEmbeddable)
    assert sel.has_na is True
    sel.dropdown.value = "datetime64[ns]"
    assert sel.option_section is not old and sel.option_section.string_format_text.value == ""


def test_selector_separator(df):
    sel = tc.DtypeSelector(None, df, "a", target_dtype=None)
    sel.dropdown.value = tc.ADVANCED_SECTION_SEPARATOR
    assert isinstance(sel.dtype_change_handler, tc.AdvancedSection)
    assert sel.children[1].children[0].value == "<b>This is a separator. Please select another data type</b>"


PANDAS_2 = pd.__version__.startswith("2.")


@pytest.mark.parametrize("column, dtype", [("n", "Int64"), ("b", str(pd.Series(["a"]).dtype))])
def test_selector_reports_unknown_source_types(df, errors_logged, column, dtype):
    sel = tc.DtypeSelector(None, df, column, target_dtype=None)
    if column == "b" and PANDAS_2:
        # pandas 2 keeps text in object columns, a type of the catalogue; pandas 3's "str" is none
        assert dtype == "object" and errors_logged == []
    else:
        assert errors_logged == [("missing feature", sel, "unavailable column dtype: " + dtype)]
    sel.dropdown.value = "int8"
    assert sel.dropdown.value == "int8"


def test_selector_escapes_the_label_in_the_description():
    sel = tc.DtypeSelector(None, pd.DataFrame({"<i>x</i>": [1]}), "<i>x</i>", target_dtype="float64")
    assert sel.get_description() == "<b>Change data type</b> of &lt;i&gt;x&lt;/i&gt; to Float"


# --- generated code on data -----------------------------------------------------------------


@pytest.fixture
def convert(run_code):
    def convert(series, target, fmt=None):
        df = pd.DataFrame({"c": series})
        sel = tc.DtypeSelector(None, df, "c", target_dtype=target, focus_after_init=False)
        if fmt is not None:
            sel.option_section.string_format_text.value = fmt
        sel.check_conversion()
        return run_code(D + "['c'] = " + sel.get_code(), df)["c"]

    return convert


CASES = [
    # source values, source dtype, target, format, expected dtype, expected values
    ([1, 2], "int64", "string", None, "string", ["1", "2"]),
    ([1.5, None], "float64", "string", None, "string", ["1.5", pd.NA]),
    (["2020-01-02", None], "datetime64[ns]", "string", "%d.%m.%Y", None, ["02.01.2020", np.nan]),
    (["1", "2"], None, "int64", None, "Int64", [1, 2]),
    (["1", "x", None], None, "int64", None, "Int64", [1, pd.NA, pd.NA]),
    ([1.0, 2.0], "float64", "int64", None, "int64", [1, 2]),
    ([1.0, None], "float64", "int64", None, "Int64", [1, pd.NA]),
    ([True, False], "bool", "int64", None, "int64", [1, 0]),
    ([1, 2], "int8", "int64", None, "int64", [1, 2]),
    (["1970-01-01 00:00:01"], "datetime64[s]", "int64", None, "int64", [1]),
    (["1970-01-01 00:00:02"], "datetime64[s]", "float64", None, "float64", [2.0]),
    (["0.1", "2", "x"], None, "float64", None, "float64", [0.1, 2.0, np.nan]),
    ([True, False], "bool", "float64", None, "float64", [1.0, 0.0]),
    ([1, None], "Int64", "float64", None, "float64", [1.0, np.nan]),
    (["True", "False", " yes", "NO", "1", "0"], None, "bool", None, "bool", [True, False, True, False, True, False]),
    (["False", None], None, "bool", None, "boolean", [False, pd.NA]),
    ([True, False, "false", 0], "object", "bool", None, "bool", [True, False, False, False]),
    ([1.0, np.nan, 0.0], "float64", "bool", None, "boolean", [True, pd.NA, False]),
    ([1, 0], "int64", "bool", None, "bool", [True, False]),
    ([1, None, 0], "Int64", "bool", None, "boolean", [True, pd.NA, False]),
    (["a", "b", "a"], None, "category", None, "category", ["a", "b", "a"]),
    (["2020-01-02", "2021-03-04"], None, "datetime64[ns]", None, "datetime", ["2020-01-02", "2021-03-04"]),
    (["02.01.2020"], None, "datetime64[ns]", "%d.%m.%Y", "datetime", ["2020-01-02"]),
    (["1 days", "2h"], None, "timedelta64[ns]", None, "timedelta", ["1 days", "2 hours"]),
    ([1, 2], "int64", "object", None, "object", [1, 2]),
    ([1, 127, -128], "int64", "int8", None, "int8", [1, 127, -128]),
    ([1, None], "float64", "int8", None, "Int8", [1, pd.NA]),
    ([30000.0, 2.0], "float64", "int16", None, "int16", [30000, 2]),
    (["1", "2"], None, "int32", None, "int32", [1, 2]),
    ([0, 255], "int64", "uint8", None, "uint8", [0, 255]),
    ([2**63], "uint64", "uint64", None, "uint64", [2**63]),
    ([1.5, 2.0], "float64", "float32", None, "float32", [1.5, 2.0]),
    ([1.5, 65504.0, None], "float64", "float16", None, "float16", [1.5, 65504.0, np.nan]),
]


@pytest.mark.parametrize("values, dtype, target, fmt, result_dtype, expected", CASES)
def test_generated_code_gives_the_target_type(convert, values, dtype, target, fmt, result_dtype, expected):
    series = pd.Series(values, dtype=dtype)
    got = convert(series, target, fmt)
    if result_dtype == "datetime":
        assert pd.api.types.is_datetime64_dtype(got.dtype)
        expected = pd.to_datetime(expected)
    elif result_dtype == "timedelta":
        assert pd.api.types.is_timedelta64_dtype(got.dtype)
        expected = pd.to_timedelta(expected)
    elif result_dtype is not None:
        assert str(got.dtype) == result_dtype
    assert len(got) == len(expected)
    for g, e in zip(got, expected):
        if pd.isna(e):
            assert pd.isna(g)
        else:
            assert g == e and not pd.isna(g)


REFUSALS = [
    # values, dtype, target, words of the message
    ([1, 300], "int64", "int8", "outside the range of int8 (-128 to 127), such as 300"),
    ([1, -40000], "int64", "int16", "such as -40000"),
    ([1.0, 3e9], "float64", "int32", "outside the range of int32"),
    ([1.0, 1e20], "float64", "int64", "outside the range of int64"),
    (["1", "300"], None, "int8", "such as 300"),
    ([1, 300], "category", "int8", "such as 300"),
    ([1, 300, None], "float64", "int8", "such as 300"),
    ([1, -1], "int64", "uint64", "outside the range of uint64 (0 to 18446744073709551615), such as -1"),
    ([1, 256], "int64", "uint8", "such as 256"),
    ([1.0, -1.0], "float64", "uint16", "such as -1"),
    ([1.0, None], "float64", "uint32", "missing values"),
    ([2**63], "uint64", "int64", "such as 9223372036854775808"),
    ([1.5, 2.0], "float64", "int8", "decimals, such as 1.5"),
    ([1.5, 2.0], "float64", "int64", "decimals, such as 1.5"),
    (["2.5"], None, "int64", "decimals, such as 2.5"),
    ([1.0, np.inf], "float64", "int16", "such as inf"),
    ([1.0, 1e6], "float64", "float16", "range of float16"),
    ([1.0, 1e300], "float64", "float32", "would become infinite"),
    (["True", "maybe", "nope"], None, "bool", "such as 'maybe', 'nope'"),
    ([True, 2.5], "object", "bool", "such as 2.5"),
    # a cast would make every number but 0 True
    ([2, 0], "int64", "bool", "holds numbers other than 1 and 0, such as 2."),
    ([31.95, 12.5, None], "float64", "bool", "such as 31.95, 12.5."),
    ([1, 5, None], "Int64", "bool", "such as 5."),
    ([1.0, -1.0], "float32", "bool", "such as -1.0."),
    (["False", "x"], "category", "bool", "such as 'x'"),
    (["2020-01-01", None], "datetime64[ns]", "int64", "missing dates or durations"),
    (["2020-01-01", None], "datetime64[ns]", "float64", "missing dates or durations"),
    (["1 days", None], "timedelta64[ns]", "int16", "missing dates or durations"),
]


@pytest.mark.parametrize("values, dtype, target, words", REFUSALS)
def test_conversions_that_would_change_values_are_refused(values, dtype, target, words):
    df = pd.DataFrame({"it's": pd.Series(values, dtype=dtype)})
    sel = tc.DtypeSelector(None, df, "it's", target_dtype=target)
    with pytest.raises(TabloomError) as info:
        sel.check_conversion()
    message = str(info.value)
    assert "Column <b>it&#x27;s</b>" in message
    assert words.replace("'", "&#x27;") in message
    assert "<br>" in message


@pytest.mark.parametrize(
    "values, dtype, target",
    [
        ([1, 2], "int64", "uint8"),
        ([True, False], "bool", "uint8"),
        (["2020-01-01"], "datetime64[ns]", "int64"),
        (["x", "1"], None, "int64"),  # unparseable texts become missing, counted afterwards
        ([1, None], "Int64", "int8"),
        ([], "float64", "int8"),
        ([np.inf], "float64", "float16"),
    ],
)
def test_conversions_that_keep_values_pass_the_check(values, dtype, target):
    df = pd.DataFrame({"c": pd.Series(values, dtype=dtype)})
    tc.DtypeSelector(None, df, "c", target_dtype=target).check_conversion()


# --- the transformation ---------------------------------------------------------------------

PRESETS = [
    ("ToIntegerTransformer", "int64", "To Integer"),
    ("ToInteger32Transformer", "int32", "To Integer (32-bit)"),
    ("ToInteger16Transformer", "int16", "To Integer (16-bit)"),
    ("ToInteger8Transformer", "int8", "To Integer (8-bit)"),
    ("ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer"),
    ("ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)"),
    ("ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)"),
    ("ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)"),
    ("ToFloatTransformer", "float64", "To Float"),
    ("ToFloat32Transformer", "float32", "To Float (32-bit)"),
    ("ToFloat16Transformer", "float16", "To Float (16-bit)"),
    ("ToBoolTransformer", "bool", "To Boolean"),
    ("ToCategoryTransformer", "category", "To Category"),
    ("ToStringTransformer", "string", "To Text/String"),
    ("ToObjectTransformer", "object", "To Object"),
    ("ToDatetimeTransformer", "datetime64[ns]", "To Datetime"),
    ("ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta"),
]


def test_presets_and_their_titles():
    import tabloom.transformations as package

    assert tc.TypeCaster.target_dtype is None and tc.TypeCaster.modal_title == "Change data type"
    assert tc.TypeCaster.__doc__.startswith("Change the data type of a single column.")
    assert "target_dtype" in tc.TypeCaster.__doc__
    for name, target, title in PRESETS:
        cls = getattr(package, name)
        assert cls is getattr(tc, name)
        assert cls.__bases__ == (tc.TypeCaster,)
        assert (cls.target_dtype, cls.modal_title) == (target, title)
    assert package.TypeCaster is tc.TypeCaster


def make(df, cls=None, **kwargs):
    cls = cls or tc.TypeCaster
    return cls(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"), **kwargs)


def test_positional_arguments_are_refused(df):
    with pytest.raises(ValueError, match="TypeCaster only accepts keyword arguments"):
        tc.TypeCaster(FrameKeeper(df, df_name="df"))


def test_without_column(df):
    step = make(df)
    first, selector, to = step.column_header.children
    assert (first.value, to.value) == ("Change data type of column", "to")
    assert selector is step.column_selector
    assert selector.value == "a"
    assert step.column == "a" and step.new_column_name_input.value == "a"
    assert step.old_dtype_output.value == "Old data type: <b>int64</b>"
    assert step.dtype_selector_wrapper.children == (step.dtype_selector,)
    step.test_set_column_name("b")
    assert step.column == "b" and step.new_column_name_input.value == "b"
    assert step.dtype_selector.column == "b"
    assert step.old_dtype_output.value == "Old data type: <b>" + str(df["b"].dtype) + "</b>"


# A choice made for one column, then another column chosen: what stays, and the notice where
# a choice no longer applies to the new column.
KEPT_CHOICES = [
    # first column, target, option field and value, typed name, next column,
    # option field and value after, name after, code after, words of the notice (None: none)
    ("a", "float32", None, None, "when", None, "when", "df['when'].astype('float32')", None),
    ("a", "float64", None, "a_float", "b", None, "a_float",
     "df['a_float'] = pd.to_numeric(df['b'], errors='coerce').astype('float64')", None),
    ("a", "datetime64[ns]", ("unit_dropdown", "ms"), None, "n", ("unit_dropdown", "ms"), "n",
     "pd.to_datetime(df['n'], errors='coerce', unit='ms')", None),
    ("b", "datetime64[ns]", ("string_format_text", "%d.%m.%Y"), None, "a", ("unit_dropdown", "s"), "a",
     "pd.to_datetime(df['a'], errors='coerce', unit='s')",
     "The format <b>%d.%m.%Y</b> does not apply to column <b>a</b> (int64) and is left out."),
    ("a", "timedelta64[ns]", ("unit_dropdown", "h"), "span", "b", None, "span",
     "df['span'] = pd.to_timedelta(df['b'])",
     "The unit <b>hours</b> does not apply to column <b>b</b>"),
    ("when", "string", ("string_format_text", "%Y"), None, "b", None, "b", "df['b'].astype('string')",
     "The format <b>%Y</b> does not apply to column <b>b</b>"),
]


@pytest.mark.parametrize("first, target, option, typed, then, kept, name, code, notice", KEPT_CHOICES)
def test_another_column_keeps_the_chosen_type_its_options_and_a_typed_name(
        df, first, target, option, typed, then, kept, name, code, notice):
    step = make(df)
    step.test_set_column_name(first)
    step.test_set_target_dtype(target)
    if option:
        getattr(step.dtype_selector.option_section, option[0]).value = option[1]
    if typed:
        step.new_column_name_input.value = typed
    old = step.dtype_selector
    step.test_set_column_name(then)
    sel = step.dtype_selector
    assert sel is not old and step.dtype_selector_wrapper.children == (sel,)
    assert sel.dropdown.value == target
    if kept:
        assert getattr(sel.option_section, kept[0]).value == kept[1]
    assert step.new_column_name_input.value == name
    assert code in step.get_final_code()
    if notice is None:
        assert sel.choice_notice is None
    else:
        assert notice in sel.choice_notice.value and sel.choice_notice in sel.children
        # the notice answers the column change: another target leaves it behind
        shown = sel.choice_notice
        sel.dropdown.value = "int64"
        assert sel.choice_notice is None and shown not in sel.children and shown.comm is None


def test_with_column(df):
    step = make(df, column="a")
    dtype_line, change = step.column_header.children
    assert dtype_line is step.old_dtype_output
    assert dtype_line.value == "Old data type: <b>int64</b>"
    assert change.value == "Change 'a' to"
    assert not hasattr(step, "column_selector")
    assert step.new_column_name_input.value == "a"


def test_render_layout(df):
    step = make(df, cls=tc.ToFloatTransformer, column="a")
    recorded = {}
    step.set_title = lambda title: recorded.setdefault("title", title)
    step.set_content = lambda *widgets: recorded.setdefault("content", widgets)
    step.render()
    assert recorded["title"] == "To Float"
    note, space, header, wrapper, retitle = recorded["content"]
    assert "<b>Bulk change data types</b>" in note.value
    assert (header, wrapper, retitle) == (step.column_header, step.dtype_selector_wrapper, step.column_retitle_group)
    assert step.dtype_selector.target_dtype == "float64"
    assert step.dtype_selector.children[0].value == "<b>Float</b>"


def test_description_and_metainfos(df):
    step = make(df, column="a")
    step.test_set_target_dtype("string")
    assert step.get_description() == "<b>Change data type</b> of a to String/Text"
    assert step.get_metainfos() == {
        "dtype_change_from_int64": True,
        "dtype_change_to_string": True,
        "dtype_change_pair": "int64 to string",
    }
    preset = make(df, cls=tc.ToUnsignedInteger8Transformer, column="a")
    assert preset.get_description() == "<b>Change data type</b> of a to Unsigned integer (8-bit)"
    assert preset.get_metainfos()["dtype_change_pair"] == "int64 to uint8"


def test_code_in_place_and_into_a_new_column(df):
    step = make(df, column="when")
    step.test_set_target_dtype("string")
    step.test_set_string_format("%Y")
    assert step.get_code() == D + "['when'] = " + D + "['when'].dt.strftime('%Y')"
    step.new_column_name_input.value = "year"
    assert step.get_code() == D + "['year'] = " + D + "['when'].dt.strftime('%Y')"


# A typed format on texts among which numbers stand: the code reads each number as its text,
# as pandas does now (it warns that it will count time units instead), and texts and moments
# as they are.
MIXED = [1, "2024-03-01", None, 2.5, 20240105, dt.datetime(2024, 2, 1), True, np.nan]


@pytest.mark.parametrize(
    "values, fmt, stringified",
    [
        (MIXED, "%Y%m%d", True),
        (MIXED, "%Y-%m-%d", True),
        ([2024, "2025"], "%Y", True),
        (["2024-03-01", None], "%Y-%m-%d", False),
        # mixed objects may hold numbers: the code says so, and moments stay as they are
        ([dt.datetime(2024, 2, 1), "2024-03-01"], "%Y-%m-%d", True),
        (MIXED, "", False),
    ],
)
def test_a_typed_format_reads_numbers_among_texts_as_their_texts(run_code, values, fmt, stringified):
    frame = pd.DataFrame({"c": pd.Series(values, dtype=object)})
    step = make(frame, cls=tc.ToDatetimeTransformer, column="c")
    step.test_set_string_format(fmt)
    assert ("astype(str)" in step.get_code()) is stringified
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        expected = pd.to_datetime(frame["c"], errors="coerce", **({"format": fmt} if fmt else {"format": "mixed"}))
    pd.testing.assert_series_equal(run_code(step.get_code(), frame)["c"], expected)


@pytest.mark.parametrize("label", [5, 2.5, ("a", "b"), "it's"])
def test_a_label_that_is_no_text_is_converted_in_place(run_code, label):
    frame = pd.DataFrame({label: [1, 2], "other": [3, 4]})
    step = make(frame, cls=tc.ToFloatTransformer, column=label)
    assert step.new_column_name_input.value == str(label)
    result = run_code(step.get_code(), frame)
    assert list(result.columns) == [label, "other"]
    assert str(result[label].dtype) == "float64"
    step.new_column_name_input.value = "new"
    assert list(run_code(step.get_code(), frame).columns) == [label, "other", "new"]


def test_label_that_is_no_text_chosen_in_the_column_choice(run_code):
    frame = pd.DataFrame({0: ["1"], 1: ["2"]})
    step = make(frame, cls=tc.ToIntegerTransformer)
    assert step.column == 0
    step.test_set_column_name(1)
    assert step.column == 1 and step.new_column_name_input.value == "1"
    assert list(run_code(step.get_code(), frame).columns) == [0, 1]


def test_separator_refuses_with_an_explanation(df):
    step = make(df, column="a")
    step.test_set_target_dtype(tc.ADVANCED_SECTION_SEPARATOR)
    with pytest.raises(TabloomError, match="Please select a data type"):
        step.is_valid_transformation()
    step.test_set_target_dtype("float64")
    assert step.is_valid_transformation() is True


def test_frame_without_columns_is_refused():
    with pytest.raises(TabloomError, match="no columns"):
        make(pd.DataFrame())


def test_execute_end_to_end(df, sync_calls):
    step = make(df, column="b")
    step.test_set_target_dtype("float64")
    step.execute()
    keeper = step.frame_keeper
    assert list(keeper.transformations) == [step]
    result = keeper.get_current_df()
    assert str(result["b"].dtype) == "float64"
    assert result["b"].tolist()[:2] == [1.0, 2.0] and np.isnan(result["b"].iloc[2])
    assert df["b"].tolist() == ["1", "2", "x"]  # the input frame is untouched
    (insight,) = step._tbm_transformation_insight_outlet.children
    assert "1 value of column <b>b</b> could not be converted to Float and is now missing." in insight.value


@pytest.mark.parametrize(
    "cls, values, converted, notice",
    [
        (tc.ToDatetimeTransformer, ["2012-02-28", "2012-02-30", None], ["2012-02-28 00:00:00", None, None],
         "1 value of column <b>c</b> could not be converted to Datetime and is now missing. The value was "
         "<b>2012-02-30</b>."),
        (tc.ToDatetimeTransformer, ["2012-02-28", "2012-02-30", "2012-13-01"], ["2012-02-28 00:00:00", None, None],
         "2 values of column <b>c</b> could not be converted to Datetime and are now missing. One of them was "
         "<b>2012-02-30</b>."),
        (tc.ToFloatTransformer, ["1.5", "<i>", "T"], ["1.5", None, None],
         "2 values of column <b>c</b> could not be converted to Float and are now missing. One of them was "
         "<b>&lt;i&gt;</b>."),
    ],
)
def test_values_that_cannot_be_converted_become_missing_with_an_example(sync_calls, cls, values, converted, notice):
    step = make(pd.DataFrame({"c": values}), cls=cls, column="c")
    step.execute()
    result = step.frame_keeper.get_current_df()["c"]
    assert [None if pd.isna(v) else str(v) for v in result] == converted
    (insight,) = step._tbm_transformation_insight_outlet.children
    assert notice in insight.value


def test_execute_refuses_a_wrapping_cast(df, sync_calls):
    step = make(df, cls=tc.ToInteger8Transformer, column="a")
    frame = pd.DataFrame({"a": [1, 1000]})
    step = make(frame, cls=tc.ToInteger8Transformer, column="a")
    with pytest.raises(TabloomError, match="outside the range of int8"):
        step.execute()
    assert list(step.frame_keeper.transformations) == []


def test_execute_reads_false_texts_as_false(sync_calls):
    frame = pd.DataFrame({"flag": ["True", "False", "false"]})
    step = make(frame, cls=tc.ToBoolTransformer, column="flag")
    step.execute()
    assert step.frame_keeper.get_current_df()["flag"].tolist() == [True, False, False]
    (insight,) = step._tbm_transformation_insight_outlet.children
    assert "could not be converted" not in getattr(insight, "value", "")


def test_insight_counts_values_made_missing(sync_calls):
    frame = pd.DataFrame({"n": ["1", "x", "y", None]})
    step = make(frame, cls=tc.ToIntegerTransformer, column="n")
    step.new_column_name_input.value = "m"
    step.execute()
    result = step.frame_keeper.get_current_df()
    assert str(result["m"].dtype) == "Int64"
    (insight,) = step._tbm_transformation_insight_outlet.children
    assert "2 values of column <b>n</b> could not be converted to Integer and are now missing." in insight.value


def test_enter_in_the_format_field_executes(df):
    class Step:
        runs = 0

        def execute(self):
            Step.runs += 1

    section = tc.DatetimeOptionsEmbeddable(transformation=Step(), focus_after_init=False)
    inner = section.string_format_text._input
    inner._handle_message_from_js(inner, {"type": "on_press_enter"}, None)
    inner._handle_message_from_js(inner, {"type": "on_press_enter"}, None)
    assert Step.runs == 2
    quiet = tc.DatetimeOptionsEmbeddable()
    quiet.string_format_text._input._handle_message_from_js(quiet.string_format_text._input, {"type": "on_press_enter"})


def test_focus_goes_to_the_selector_only_with_a_preset_column(df):
    with_column = make(df, column="a")
    assert with_column.dtype_selector.dropdown.focus_after_init is True
    assert with_column.dtype_selector.option_section is not None
    without = make(df)
    assert without.column_selector.focus_after_init is True
    assert without.dtype_selector.dropdown.focus_after_init is False
    without.test_set_column_name("b")
    assert without.dtype_selector.dropdown.focus_after_init is True
    empty_label = make(pd.DataFrame({"": [1]}), column="")
    assert empty_label.dtype_selector.dropdown.focus_after_init is False
    assert empty_label.column_header.children[1].value == "Change '' to"


def test_a_new_target_type_focuses_its_format_field(df):
    sel = tc.DtypeSelector(None, df, "b", target_dtype=None)
    sel.dropdown.value = "datetime64[ns]"
    assert sel.option_section.string_format_text._input.focus_after_init is True
    built = tc.DtypeSelector(None, df, "b", target_dtype="datetime64[ns]")
    assert built.option_section.string_format_text._input.focus_after_init is False


def test_replaced_widgets_are_closed(df):
    step = make(df)
    step.test_set_column_name("b")  # texts: a format field
    step.test_set_target_dtype("datetime64[ns]")
    old_selector = step.dtype_selector
    old_field = old_selector.option_section.string_format_text
    step.test_set_column_name("a")
    assert old_selector.comm is None and old_field._input.comm is None
    sel = step.dtype_selector
    sel.dropdown.value = "datetime64[ns]"
    section = sel.option_section
    sel.dropdown.value = "int8"
    assert section.comm is None
    assert sel.dropdown.comm is not None


def test_a_preset_selector_closes_its_hidden_dropdown(df):
    step = make(df, cls=tc.ToFloat32Transformer)
    old = step.dtype_selector
    step.test_set_column_name("b")
    assert old.dropdown.comm is None and old.option_section.comm is None


def test_a_closed_step_frees_its_frame_keeper(df, collect):
    import weakref

    step = make(df)
    step.test_set_column_name("when")
    step.test_set_target_dtype("string")
    refs = [weakref.ref(step), weakref.ref(step.frame_keeper)]
    step.close_widgets()
    del step
    collect()
    assert [r() for r in refs] == [None, None]
