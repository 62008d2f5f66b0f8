"""The row filter: conditions, condition catalogue, condition rows, the section and the step."""
import ast
import html
import types

import numpy as np
import pandas as pd
import pytest

import tabloom.helper
from tabloom.helper import DF_NEW, DF_OLD, TabloomError, exec_code, replace_code_placeholder
from tabloom.transformations import row_sieve as rs
from tabloom.transformations.formula_column_step import _replace_column_names

# the type of a text column, as the metadata names it: "str" on pandas 3, "object" on pandas 2
TEXT_DTYPE = str(pd.Series(["a"]).dtype)

EMPTY_TEXT = "The textfield is empty.<br>Please insert a value"
def empty_list(column):
    return (f"No value is chosen in the condition on column <b>{column}</b>.<br>Please choose (or type) at least one "
            "value of the column, or remove the condition")


@pytest.fixture
def frame():
    return pd.DataFrame(
        {
            "Name": ["Mr. Smith", "mrs. O'Neil", None, "Miss Ida", "MR. Brown"],
            "City": ["Oslo", "O'Neil", "Rome", None, "Lima"],
            "Date": pd.to_datetime(["2020-12-30", "2020-12-31", None, "2021-01-05", "2019-06-01"]),
            "Age": [22, 38, 26, 35, np.nan],
            "Fare": [7.25, 71.3, 7.9, 53.1, 8.05],
            "Alive": [True, False, True, True, False],
            "Sex": pd.Categorical(["male", "female", "female", None, "male"]),
            "Class": pd.Categorical([3, 1, 3, 1, 3], categories=[1, 2, 3]),
        }
    )


def run_step_code(code, df):
    """Runs the code of a step on a copy of df, as the step's execution does."""
    final = replace_code_placeholder(code, "df", "df_new")
    return exec_code(final, {"df": df.copy()}, "df_new")


def selected(condition_code, df):
    """The row positions that a condition expression selects in df."""
    final = replace_code_placeholder(condition_code, "df", "")
    mask = exec_code("result = " + final, {"df": df}, "result")
    return [i for i, hit in enumerate(mask.tolist()) if hit is True]


def make_row(df, column, condition=None, **kwargs):
    return rs.ConditionRow(df, column, default_filter=condition, **kwargs)


def message(excinfo):
    return excinfo.value.message


class Recorder:
    """Stands in for the filter step where only `execute()` is reached."""

    def __init__(self):
        self.calls = 0

    def execute(self):
        self.calls += 1


# ---------------------------------------------------------------------------------------
# conditions


@pytest.mark.parametrize(
    "column, label, description, fragment, rows",
    [
        ("Name", "is missing", "Name is missing", "['Name'].isna()", [2]),
        ("Name", "is not missing", "Name is not missing", "['Name'].notna()", [0, 1, 3, 4]),
        ("Age", "is missing", "Age is missing", "['Age'].isna()", [4]),
        ("Date", "is not missing", "Date is not missing", "['Date'].notna()", [0, 1, 3, 4]),
        ("Alive", "is True", "Alive is True", "['Alive'] == True", [0, 2, 3]),
        ("Alive", "is False", "Alive is False", "['Alive'] == False", [1, 4]),
        ("Class", "is missing", "Class is missing", "['Class'].isna()", []),
    ],
)
def test_conditions_without_input(frame, column, label, description, fragment, rows):
    row = make_row(frame, column, label)
    assert type(row.condition) is rs.SimpleDropdownDefaultCondition
    assert row.condition.is_valid_condition() is True
    assert row.condition.get_description() == description
    assert row.condition.get_code() == DF_OLD + fragment
    assert selected(row.condition.get_code(), frame) == rows
    with pytest.raises(NotImplementedError):
        row.condition.test_set_value("x")


def test_condition_labels_as_numbers_and_extra_keywords():
    df = pd.DataFrame({5: [1.0, None]})
    row = make_row(df, 5, "is missing")
    assert row.condition.get_description() == "5 is missing"
    assert row.condition.get_code() == DF_OLD + "[5].isna()"
    extra = rs.SimpleDropdownDefaultCondition(
        row, description_template="%s is missing", code_template=DF_OLD + "[%s].isna()", value="ignored"
    )
    assert extra.get_code() == DF_OLD + "[5].isna()"
    assert extra.children == ()


def test_value_is_not_empty():
    df = pd.DataFrame({"a": [1]})
    condition = make_row(df, "a", "is missing").condition
    assert condition.value_is_not_empty(" ") is True
    with pytest.raises(TabloomError) as excinfo:
        condition.value_is_not_empty("")
    assert message(excinfo) == EMPTY_TEXT
    with pytest.raises(TabloomError) as excinfo:
        condition.value_is_not_empty("", "dropdown")
    assert message(excinfo) == "The dropdown is empty.<br>Please insert a value"


@pytest.mark.parametrize(
    "column, label, typed, description, fragment, rows",
    [
        ("City", "ends with", "O'Neil", "City ends with O'Neil",
         "['City'].str.endswith(\"O'Neil\", na=False)", [1]),
        ("City", "starts with", "O", "City starts with O", "['City'].str.startswith('O', na=False)", [0, 1]),
        ("City", "starts with", " O", "City starts with  O", "['City'].str.startswith(' O', na=False)", []),
    ],
)
def test_text_field_conditions(frame, column, label, typed, description, fragment, rows):
    row = make_row(frame, column, label)
    assert type(row.condition) is rs.SimpleTextfieldCondition
    row.condition.test_set_value(typed)
    assert row.condition.is_valid_condition() is True
    assert html.unescape(row.condition.get_description()) == description
    assert row.condition.get_code() == DF_OLD + fragment
    assert selected(row.condition.get_code(), frame) == rows


@pytest.mark.parametrize(
    "case, regex, flags, code_flags, rows",
    [
        (False, True, "(not case-sensitive, regular expression)", "case=False, regex=True", [0, 1, 4]),
        (False, False, "(not case-sensitive)", "case=False, regex=False", [0, 4]),
        (True, False, "(case-sensitive)", "case=True, regex=False", [0]),
        (True, True, "(case-sensitive, regular expression)", "case=True, regex=True", [0]),
    ],
)
def test_contains_condition(frame, case, regex, flags, code_flags, rows):
    row = make_row(frame, "Name", "contains")
    condition = row.condition
    assert type(condition) is rs.ContainsFilterTextfieldCondition
    assert condition.case_sensitive_checkbox.value is False and condition.regexp_checkbox.value is False
    condition.textfield.value = "Mr."
    condition.case_sensitive_checkbox.value = case
    condition.regexp_checkbox.value = regex
    assert condition.get_description() == "Name contains Mr. " + flags
    assert condition.get_code() == DF_OLD + "['Name'].str.contains('Mr.', " + code_flags + ", na=False)"
    assert selected(condition.get_code(), frame) == rows
    with pytest.raises(NotImplementedError):
        condition.test_set_value("x")


def test_datetime_condition(frame):
    row = make_row(frame, "Date", "<")
    condition = row.condition
    assert type(condition) is rs.DatetimeTextfieldCondition
    assert condition.textfield.value == ""
    condition.textfield.value = "2020-12-31 "
    assert condition.get_description() == "Date < 2020-12-31"
    assert condition.get_code() == DF_OLD + "['Date'] < '2020-12-31'"
    assert selected(condition.get_code(), frame) == [0, 4]
    # blanks only pass the emptiness test, which looks at the untrimmed text
    condition.textfield.value = "  "
    assert condition.is_valid_condition() is True
    with pytest.raises(NotImplementedError):
        condition.test_set_value("2020-01-01")


NO_DATE = ("The value <b>{}</b> is no date that the column can be compared with.<br>Please type a date such as "
           "2020-12-31, or a date and time such as 2020-12-31 22:58:10")


@pytest.mark.parametrize(
    "typed, expected",
    [
        ("2014-13-01", NO_DATE.format("2014-13-01")),
        ("2021-02-30", NO_DATE.format("2021-02-30")),
        ("<b>soon</b>", NO_DATE.format("&lt;b&gt;soon&lt;/b&gt;")),
        ("2020-12-30", [0, 1, 3]),
        ("2020-12-31 12:00", [3]),
    ],
)
def test_a_datetime_condition_takes_only_a_date(frame, typed, expected):
    condition = make_row(frame, "Date", ">=").condition
    condition.textfield.value = typed
    if isinstance(expected, str):
        with pytest.raises(TabloomError) as excinfo:
            condition.is_valid_condition()
        assert message(excinfo) == expected
    else:
        assert condition.is_valid_condition() is True
        assert selected(condition.get_code(), frame) == expected


def test_formula_condition(frame):
    row = make_row(frame, "Age", ">=")
    condition = row.condition
    assert type(condition) is rs.FormulaCondition
    assert condition.column_names == list(frame.columns)
    condition.test_set_value("Fare / 2")
    assert condition.get_description() == "Age >= Fare / 2"
    assert condition.get_code() == DF_OLD + "['Age'] >= " + DF_OLD + "['Fare'] / 2"
    assert selected(condition.get_code(), frame) == [0, 1, 2, 3]
    condition.test_set_value(5)
    assert condition.formula_input.value == "5"
    assert condition._parse_formula("") is None
    with pytest.raises(TypeError):
        condition._parse_formula(5)


@pytest.mark.parametrize(
    "typed, code, complaint",
    [
        ("20", "20", None),
        ("2.5e1", "2.5e1", None),
        ("Fare * 2", DF_OLD + "['Fare'] * 2", None),
        ("np.log(Fare)", "np.log(" + DF_OLD + "['Fare'])", None),
        ("2\n0", "2 0", "not a complete expression"),
        ("1 +\n Fare", "1 +  " + DF_OLD + "['Fare']", None),
        ("abc", None, "abc is neither a column nor a known name"),
        ("12,5", None, "write decimals with a point, e.g. 12.5"),
        ("3, 4", None, "a list of values, not one"),
        ("20 )", None, "not a complete expression"),
        ("(", None, "not a complete expression"),
    ],
)
def test_formula_condition_value_is_a_number_or_an_expression(frame, typed, code, complaint):
    condition = make_row(frame, "Age", ">").condition
    condition.test_set_value(typed)
    if code is not None:
        # a typed line break reads as a blank: the exported code stays one line
        assert condition.get_code() == DF_OLD + "['Age'] > " + code
    if complaint is None:
        assert condition.is_valid_condition() is True
        return
    with pytest.raises(TabloomError) as excinfo:
        condition.is_valid_condition()
    text = message(excinfo)
    assert text.startswith("The value must be a number or an expression that gives one")
    assert html.escape(typed) in text  # the message names the typed text
    assert complaint in text


@pytest.mark.parametrize(
    "column, chosen, description, fragment, rows",
    [
        ("Sex", ["male", "female"], "Sex is one of: male, female", "['Sex'].isin(['male', 'female'])", [0, 1, 2, 4]),
        ("City", ["O'Neil"], "City is one of: O'Neil", "['City'].isin([\"O'Neil\"])", [1]),
        ("Class", [3], "Class is one of: 3", "['Class'].isin([3])", [0, 2, 4]),
    ],
)
def test_value_list_condition(frame, column, chosen, description, fragment, rows):
    row = make_row(frame, column, "has value(s)")
    condition = row.condition
    assert type(condition) is rs.MultiColumnValuesCondition
    assert isinstance(condition.selector_group, rs.SelectizeValueSelector)
    condition.selector_group.value = chosen
    assert condition.is_valid_condition() is True
    assert html.unescape(condition.get_description()) == description
    assert condition.get_code() == DF_OLD + fragment
    assert selected(condition.get_code(), frame) == rows


def test_value_options(frame):
    condition = make_row(frame, "Class", "has value(s)").condition
    # every category of the type, in category order, labelled by its text form
    assert condition._get_value_options(frame["Class"]) == [("1", 1), ("2", 2), ("3", 3)]
    mixed = pd.Series(["b", 1, None, "a", "b", 2.5, np.nan], dtype=object)
    assert condition._get_value_options(mixed) == ["b", "a"]
    all_missing_categories = pd.Series(pd.Categorical([None, None], categories=["x", "y"]))
    assert condition._get_value_options(all_missing_categories) == [("x", "x"), ("y", "y")]


@pytest.mark.parametrize("distinct, free_text", [(99_999, False), (100_000, True)])
def test_value_list_threshold(distinct, free_text):
    df = pd.DataFrame({"key": [f"v{i}" for i in range(distinct)] + [None]})
    condition = make_row(df, "key", "has value(s)").condition
    assert isinstance(condition.selector_group, rs.TextfieldSelectorGroup) is free_text
    assert isinstance(condition.selector_group, rs.SelectizeValueSelector) is not free_text


def test_free_text_value_list(frame, monkeypatch):
    monkeypatch.setattr(rs, "MAX_UNIQUE_COLUMN_VALUES_FOR_DROPDOWN", 2)
    condition = make_row(frame, "City", "has value(s)").condition
    group = condition.selector_group
    assert isinstance(group, rs.TextfieldSelectorGroup)
    assert group.add_selector_button.description == "add value"
    with pytest.raises(TabloomError) as excinfo:
        condition.is_valid_condition()
    assert message(excinfo) == empty_list("City")
    group.add_selector_button.click()
    group.add_selector_button.click()
    first, second, third = group.get_selectors()
    first.text_input.value, third.text_input.value = "Oslo", "O'Neil"
    assert condition._get_value_list() == ["Oslo", "O'Neil"]
    assert selected(condition.get_code(), frame) == [0, 1]
    third.text_input.value = "Oslo"
    assert condition._get_value_list() == ["Oslo", "Oslo"]


def test_all_missing_text_column_offers_no_value():
    df = pd.DataFrame({"t": pd.Series([None, None], dtype=object)})
    row = make_row(df, "t")
    assert row.dropdown_options is rs.STRING_DROPDOWN_OPTIONS
    assert row.condition.selector_group.options in ([], ())
    with pytest.raises(TabloomError) as excinfo:
        row.is_valid_condition()
    assert message(excinfo) == empty_list("t")


@pytest.mark.parametrize(
    "column, label",
    [("Name", "starts with"), ("Name", "contains"), ("Name", "ends with"), ("Date", "<"), ("Age", ">")],
)
def test_empty_inputs_are_refused(frame, column, label):
    row = make_row(frame, column, label)
    with pytest.raises(TabloomError) as excinfo:
        row.is_valid_condition()
    assert message(excinfo) == EMPTY_TEXT


AWKWARD_TEXTS = ["back\\slash", "it's", 'say "hi"', "line\nbreak", "\\", "'", "')]; import os; x = ('"]


@pytest.mark.parametrize("typed", AWKWARD_TEXTS)
@pytest.mark.parametrize("label", ["starts with", "ends with", "contains", "has value(s)"])
def test_awkward_texts_match_exactly_that_text(typed, label):
    df = pd.DataFrame({"t": ["plain", typed, typed + "!", "!" + typed]})
    row = make_row(df, "t", label)
    if label == "has value(s)":
        row.condition.selector_group.value = [typed]
    else:
        row.condition.textfield.value = typed
    code = row.condition.get_code()
    # one expression, nothing else: the text is a literal of itself
    tree = ast.parse(replace_code_placeholder(code, "df", ""), mode="eval")
    assert typed in [node.value for node in ast.walk(tree) if isinstance(node, ast.Constant)]
    expected = {"starts with": [1, 2], "ends with": [1, 3], "contains": [1, 2, 3], "has value(s)": [1]}[label]
    assert selected(code, df) == expected
    assert html.unescape(row.condition.get_description()).startswith("t ")
    assert typed in html.unescape(row.condition.get_description())


@pytest.mark.parametrize("typed", AWKWARD_TEXTS)
def test_awkward_texts_in_datetime_condition(typed):
    df = pd.DataFrame({"d": pd.to_datetime(["2020-01-01"])})
    condition = make_row(df, "d", "==").condition
    condition.textfield.value = typed
    tree = ast.parse(replace_code_placeholder(condition.get_code(), "df", ""), mode="eval")
    assert typed.strip() in [node.value for node in ast.walk(tree) if isinstance(node, ast.Constant)]


def test_descriptions_escape_html():
    df = pd.DataFrame({"<b>x</b>": ["a"]})
    row = make_row(df, "<b>x</b>", "starts with")
    row.condition.textfield.value = "<script>"
    assert row.condition.get_description() == "&lt;b&gt;x&lt;/b&gt; starts with &lt;script&gt;"


# ---------------------------------------------------------------------------------------
# formula column references


@pytest.mark.parametrize(
    "formula, columns, expected",
    [
        ("Fare / 2", ["Age", "Fare"], "{D}['Fare'] / 2"),
        ("Fare total - Fare", ["Fare", "Fare total"], "{D}['Fare total'] - {D}['Fare']"),
        ("Fares + Fare", ["Fare"], "Fares + {D}['Fare']"),
        ("np.mean + mean", ["mean"], "np.mean + {D}['mean']"),
        ("Age*2+Age", ["Age"], "{D}['Age']*2+{D}['Age']"),
        ("'Age' + Age", ["Age"], "'Age' + {D}['Age']"),
        ("Größe * 2", ["Größe"], "{D}['Größe'] * 2"),
        ("it's + 1", ["it's"], "{D}[\"it's\"] + 1"),
        ("5 + 1", [5, "a"], "5 + 1"),
        ("Fare.mean()", ["Fare"], "{D}['Fare'].mean()"),
    ],
)
def test_replace_column_names(formula, columns, expected):
    assert _replace_column_names(formula, columns) == expected.replace("{D}", DF_OLD)


# ---------------------------------------------------------------------------------------
# catalogue

TABLE_LABELS = {
    "STRING_DROPDOWN_OPTIONS": ["has value(s)", "starts with", "contains", "ends with", "is missing", "is not missing"],
    "DATETIME_DROPDOWN_OPTIONS": ["<", "<=", "==", "!=", ">", ">=", "is missing", "is not missing"],
    "NUMERIC_DROPDOWN_OPTIONS": ["<", "<=", "==", "!=", ">", ">=", "is missing", "is not missing"],
    "BOOLEAN_DROPDOWN_OPTIONS": ["is True", "is False", "is missing", "is not missing"],
    "CATEGORICAL_DROPDOWN_OPTIONS": ["has value(s)", "is missing", "is not missing"],
}


@pytest.mark.parametrize("name, labels", TABLE_LABELS.items())
def test_table_labels_and_entries(name, labels):
    table = getattr(rs, name)
    assert list(table) == labels
    for entry in table.values():
        assert list(entry) == ["embeddable_class", "embeddable_kwargs"]
        assert list(entry["embeddable_kwargs"]) == ["description_template", "code_template"]
        assert entry["embeddable_kwargs"]["code_template"].startswith(DF_OLD + "[%s]")
    assert table["is missing"]["embeddable_class"] is rs.SimpleDropdownDefaultCondition
    assert table["is not missing"]["embeddable_kwargs"]["code_template"] == DF_OLD + "[%s].notna()"


def test_catalogue_constants():
    assert rs.MAX_UNIQUE_COLUMN_VALUES_FOR_DROPDOWN == 100000
    assert (rs.AND_CONNECTOR_STRING, rs.OR_CONNECTOR_STRING) == ("&", "|")
    assert (rs.CONTAINS, rs.STARTS_WITH_LABEL, rs.GREATER_THAN_LABEL) == ("contains", "starts with", ">")
    for sentinel in ("SHOW_UNSUPPORTED_DTYPE_WARNING", "SHOW_MIXED_OBJECT_COLUMN_WARNING"):
        assert getattr(rs, sentinel) == sentinel
    assert rs.DATETIME_DROPDOWN_OPTIONS["<"]["embeddable_class"] is rs.DatetimeTextfieldCondition
    assert rs.NUMERIC_DROPDOWN_OPTIONS["<"]["embeddable_class"] is rs.FormulaCondition
    assert rs.STRING_DROPDOWN_OPTIONS["contains"]["embeddable_class"] is rs.ContainsFilterTextfieldCondition


# ---------------------------------------------------------------------------------------
# rows: data type dispatch, warnings, connectors, usage facts

MIXED_LATE = pd.Series(["a"] * 10_000 + [1], dtype=object)
MIXED_EARLY = pd.Series(["a"] * 9_999 + [1], dtype=object)


@pytest.mark.parametrize(
    "series, table",
    [
        (pd.Series([True, False]), "BOOLEAN_DROPDOWN_OPTIONS"),
        (pd.Series([True, None], dtype="boolean"), "BOOLEAN_DROPDOWN_OPTIONS"),
        (pd.Series([1, 2]), "NUMERIC_DROPDOWN_OPTIONS"),
        (pd.Series([1, None], dtype="Int64"), "NUMERIC_DROPDOWN_OPTIONS"),
        (pd.Series([1.5]), "NUMERIC_DROPDOWN_OPTIONS"),
        (pd.Series(pd.to_datetime(["2020-01-01"])), "DATETIME_DROPDOWN_OPTIONS"),
        (pd.Series(pd.to_datetime(["2020-01-01"]).tz_localize("UTC")), "DATETIME_DROPDOWN_OPTIONS"),
        (pd.Series(["a", None]), "STRING_DROPDOWN_OPTIONS"),
        (pd.Series(["a"], dtype=object), "STRING_DROPDOWN_OPTIONS"),
        (pd.Series(pd.Categorical(["a", "b"])), "STRING_DROPDOWN_OPTIONS"),
        (pd.Series(pd.Categorical([1, 2])), "CATEGORICAL_DROPDOWN_OPTIONS"),
        (MIXED_LATE, "STRING_DROPDOWN_OPTIONS"),
        (MIXED_EARLY, "SHOW_MIXED_OBJECT_COLUMN_WARNING"),
        (pd.Series([None, np.nan], dtype=object), "STRING_DROPDOWN_OPTIONS"),
        (pd.Series([], dtype=object), "STRING_DROPDOWN_OPTIONS"),
        (pd.Series([pd.Timedelta(1)]), "SHOW_UNSUPPORTED_DTYPE_WARNING"),
    ],
)
def test_data_type_dispatch(series, table):
    row = make_row(pd.DataFrame({"c": series}), "c")
    assert row.dropdown_options is getattr(rs, table) or row.dropdown_options == table


def test_mixed_object_column_warning():
    df = pd.DataFrame({"mix": pd.Series([1, "a"], dtype=object), "ok": [1, 2]})
    row = make_row(df, "mix")
    first, box = row.condition_outlet.children
    assert first is row.column_dropdown
    text, button = box.children
    assert "The column 'mix' cannot be filtered because it has the dtype 'object'" in text.value
    assert '<b>"To String"</b> transformation.' in text.value
    assert button.description == "Convert To String"
    with pytest.raises(TabloomError) as excinfo:
        row.is_valid_condition()
    assert message(excinfo) == "The column 'mix' cannot be filtered.<br>Please remove the column from the filter."
    # back to a supported column: fresh condition widgets
    row.test_select_column("ok")
    assert row.dropdown_options is rs.NUMERIC_DROPDOWN_OPTIONS
    assert row.condition_outlet.children == (row.column_dropdown, row.condition_dropdown, row.condition_details_outlet)
    assert row.condition.column == "ok"


def test_unsupported_column_is_logged(monkeypatch):
    logged = []
    monkeypatch.setattr(tabloom.helper, "log_error", lambda *args: logged.append(args))
    df = pd.DataFrame({"span": [pd.Timedelta(1)]})
    row = make_row(df, "span")
    assert len(logged) == 1
    assert logged[0][0] == "missing feature" and logged[0][1] is row
    assert logged[0][2] == "unsupported column dtype: timedelta64[ns]"
    warning = row.condition_outlet.children[1]
    assert "Sorry, columns with type <b>timedelta64[ns]</b> cannot be filtered yet." in warning.value
    with pytest.raises(TabloomError):
        row.is_valid_condition()


def test_row_without_column_and_with_preset(frame):
    row = make_row(frame, None)
    assert row.column == frame.columns[0]
    assert row.condition_dropdown.value == "has value(s)"
    preset = make_row(frame, "Name", "starts with", default_filter_kwargs={"value": "Mr"})
    assert preset.condition_dropdown.value == "starts with"
    assert preset.condition.textfield.value == "Mr"
    # the preset belongs to the first condition only
    preset.condition_dropdown.value = "ends with"
    assert preset.condition.textfield.value == ""


@pytest.mark.parametrize("column, first, then, code", [
    ("Name", "starts with", "ends with", "['Name'].str.endswith('Mr', na=False)"),
    ("Name", "starts with", "contains", "['Name'].str.contains('Mr', case=False, regex=False, na=False)"),
    ("Age", "<", ">=", "['Age'] >= 30"),
])
def test_a_typed_value_stays_when_another_condition_is_chosen(frame, column, first, then, code):
    # the page may still show the field of the condition before: what is typed there reaches
    # the field of the condition chosen
    row = make_row(frame, column, first)
    part = "textfield" if column == "Name" else "formula_input"
    field = getattr(row.condition, part)
    field.value = "Mr" if column == "Name" else "30"
    row.condition_dropdown.value = then
    assert getattr(row.condition, part) is field and field.comm is not None
    assert code in row.get_code()


@pytest.mark.parametrize("first, condition, then", [
    ("Fare", "<", "Age"), ("Age", "<", "Fare"), ("Name", "starts with", "Age"), ("Age", "<", "Name"),
])
def test_the_value_field_stays_open_when_another_column_is_chosen(frame, first, condition, then):
    # the condition of the new column may take over the field of the one before: closing the
    # row's earlier widgets must leave it open, or the row shows no field to type into
    row = make_row(frame, first, condition)
    row.column_dropdown.value = then
    condition = row.condition
    field = getattr(condition, "formula_input", None) or getattr(condition, "textfield", None)
    if field is not None:
        assert field.comm is not None


def test_first_row_and_added_row(frame):
    first = make_row(frame, "Name", "is missing")
    assert first.get_code() == first.condition.get_code()
    assert first.get_description() == "Name is missing"
    assert first.get_connector_description() == ""
    assert first.get_metadescription() == TEXT_DTYPE + " is missing"
    assert first.get_metainfos() == {"condition_column_dtype_" + TEXT_DTYPE: True, "condition_type_is missing": True}
    with pytest.raises(Exception, match="The condition has no connector"):
        first._get_connector_code()

    added = make_row(frame, "Age", ">", show_delete_button=True)
    assert added.connector.value == "&"
    added.condition.test_set_value(5)
    assert added.get_code() == "& (" + DF_OLD + "['Age'] > 5)"
    added.connector.value = "|"
    assert added.get_code() == "| (" + DF_OLD + "['Age'] > 5)"
    assert added.get_description() == "<b>or</b> (Age > 5)"
    assert added.get_metadescription() == "or float64 >"
    assert added.get_metainfos() == {
        "condition_column_dtype_float64": True,
        "condition_type_>": True,
        "condition_connector_or": True,
    }


def test_row_changes_build_new_conditions(frame):
    row = make_row(frame, "Name", "starts with")
    old = row.condition
    assert old.focus_after_init is False
    row.condition_dropdown.value = "ends with"
    assert row.condition is not old and row.condition.focus_after_init is True
    assert row.condition_details_outlet.children == (row.condition,)
    assert old.comm is None  # closed
    before = row.condition
    row.test_select_column("Date")
    assert row.column == "Date" and row.condition.column == "Date"
    assert row.condition_dropdown.value == "<"
    assert row.condition.focus_after_init is False
    assert before.comm is None


def test_test_filter(frame):
    row = make_row(frame, "Age")
    row.test_filter(greater_than=5)
    assert row.condition_dropdown.value == ">"
    assert row.condition.formula_input.value == "5"
    text_row = make_row(frame, "Name")
    text_row.test_filter(starts_with="Mr")
    assert text_row.condition_dropdown.value == "starts with"
    assert text_row.condition.textfield.value == "Mr"


def test_row_execute_runs_the_step(frame):
    step = Recorder()
    section = rs.ConditionSection(step, frame, "Name")
    section.get_selectors()[0].execute()
    assert step.calls == 1


# ---------------------------------------------------------------------------------------
# section


def section_with(frame, specs):
    """A section whose rows are (connector, column, condition, typed) in order."""
    section = rs.ConditionSection(Recorder(), frame)
    for index, (connector, column, label, typed) in enumerate(specs):
        if index:
            section.add_selector_button.click()
        row = section.get_selectors()[-1]
        row.test_select_column(column)
        row.condition_dropdown.value = label
        if connector:
            row.connector.value = connector
        if typed is not None:
            row.condition.test_set_value(typed)
    return section


def test_section_single_row(frame):
    section = section_with(frame, [(None, "Name", "is missing", None)])
    assert section.add_selector_button.description == "add condition"
    row = section.get_selectors()[0]
    assert section.get_code() == row.get_code()
    assert section.get_description() == "Name is missing"
    facts = section.get_metainfos()
    assert list(facts)[:3] == ["condition_section_count", "condition_metaformula", "condition_metaconnections"]
    assert facts["condition_section_count"] == 1 and facts["condition_metaconnections"] == ""


def test_section_joins_left_to_right(frame):
    specs = [
        (None, "Name", "is not missing", None),
        ("&", "Age", ">", 30),
        ("|", "Alive", "is False", None),
        ("&", "Fare", "<", 60),
    ]
    section = section_with(frame, specs)
    a, b, c, d = [row.condition.get_code() for row in section.get_selectors()]
    assert section.get_code() == f"((({a}) & ({b})) | ({c})) & ({d})"
    assert section.get_description() == (
        "(((Name is not missing) <b>and</b> (Age > 30)) <b>or</b> (Alive is False)) <b>and</b> (Fare < 60)"
    )
    assert section._get_condition_metaformula() == (
        TEXT_DTYPE + " is not missing and float64 > or bool is False and float64 <")
    assert section._get_condition_metaconnections() == "and or and"
    assert section.get_metainfos()["condition_section_count"] == 4
    # ((named & age > 30) | not alive) & fare < 60; "and" before "or" would also keep row 1
    assert selected(section.get_code(), frame) == [3, 4]

    # removing a middle row keeps the others and their connectors
    section.get_selectors()[1].delete_selector_button.click()
    a, c, d = [row.condition.get_code() for row in section.get_selectors()]
    assert section.get_code() == f"(({a}) | ({c})) & ({d})"


def test_section_reports_first_invalid_row(frame):
    section = section_with(frame, [(None, "Name", "is missing", None), ("&", "Age", ">", None), ("|", "Name", "contains", None)])
    with pytest.raises(TabloomError) as excinfo:
        section.is_valid_condition()
    assert message(excinfo) == EMPTY_TEXT
    section.get_selectors()[1].condition.test_set_value(1)
    with pytest.raises(TabloomError):
        section.get_code()


def test_section_column_and_keywords(frame):
    section = rs.ConditionSection(Recorder(), frame, "Fare", default_filter=">")
    section.add_selector_button.click()
    first, added = section.get_selectors()
    assert first.column == added.column == "Fare"
    assert first.condition_dropdown.value == ">"
    assert added.condition_dropdown.value == "<"
    section.test_select_column("Name")
    section.test_filter(starts_with="Mr")
    assert first.column == "Fare" and added.column == "Name"
    assert added.condition.textfield.value == "Mr"


# ---------------------------------------------------------------------------------------
# the step


def step_code(filter_type, section):
    fake = types.SimpleNamespace(
        filter_type=types.SimpleNamespace(value=filter_type), condition_section=section
    )
    return rs.RowSieve.get_code(fake), rs.RowSieve.get_description(fake)


@pytest.mark.parametrize(
    "filter_type, head, rows",
    [("keep", "<b>Keep rows</b> where ", [1, 3]), ("drop", "<b>Drop rows</b> where ", [0, 2, 4])],
)
def test_keep_and_drop(frame, filter_type, head, rows):
    section = section_with(frame, [(None, "Age", ">", 30)])
    condition = section.get_code()
    code, description = step_code(filter_type, section)
    if filter_type == "keep":
        assert code == DF_NEW + " = " + DF_OLD + ".loc[" + condition + "]"
    else:
        assert code == DF_NEW + " = " + DF_OLD + ".loc[~(" + condition + ")]"
    assert description == head + "Age > 30"
    result = run_step_code(code, frame)
    pd.testing.assert_frame_equal(result, frame.iloc[rows])


@pytest.mark.parametrize(
    "before, after, text",
    [
        (1000, 250, "Filter: removed 750 rows (75%)"),
        (3, 1, "Filter: removed 2 rows (66%)"),
        (2, 1, "Filter: removed 1 rows (50%)"),
        (100, 71, "Filter: removed 29 rows (29%)"),
        (10, 10, "Filter: removed 0 rows (0%)"),
        (10, 0, "Filter: removed 10 rows (100%)"),
        (1_234_568, 1, "Filter: removed 1,234,567 rows (99%)"),
        (0, 0, "Filter: removed 0 rows (0%)"),
    ],
)
def test_insight(before, after, text):
    frames = [pd.DataFrame({"a": range(before)}), pd.DataFrame({"a": range(after)})]
    keeper = types.SimpleNamespace(get_penultimate_df=lambda: frames[0], get_current_df=lambda: frames[1])
    insight = rs.RowSieve.get_transformation_insight(types.SimpleNamespace(frame_keeper=keeper))
    assert insight.value == text


@pytest.mark.parametrize(
    "df, shown, error",
    [
        (pd.DataFrame(index=[0, 1]), "The dataframe has no columns.",
         "The dataframe has no columns.<br>Please remove the filter."),
        (pd.DataFrame([[1, 2]], columns=["a", "a"]), "The column 'a' exists more than once",
         "The column 'a' cannot be filtered.<br>Please remove the column from the filter."),
    ],
)
def test_frames_without_a_single_column(df, shown, error):
    row = make_row(df, None)
    assert row.condition_outlet.children[0] is row.column_dropdown
    assert shown in row.condition_outlet.children[1].value
    with pytest.raises(TabloomError) as excinfo:
        row.is_valid_condition()
    assert message(excinfo) == error


# ---------------------------------------------------------------------------------------
# end to end: the step on a frame keeper, executed in the kernel's thread


@pytest.fixture
def keeper(frame, monkeypatch):
    from tabloom import _environment
    from tabloom.frame_keeper import FrameKeeper

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)
    return FrameKeeper(frame, symbols={"df": frame}, df_name="df")


def test_new_step(keeper, frame):
    step = rs.RowSieve(frame_keeper=keeper)
    assert step.filter_type.value == "keep" and step.filter_type.label == "Select rows"
    assert step.condition_section.transformation is step
    assert step.condition_section.df is frame
    with pytest.raises(ValueError):
        rs.RowSieve(keeper)


def test_step_with_column_preselects_every_row(keeper):
    step = rs.RowSieve(frame_keeper=keeper, column="Fare")
    step.condition_section.add_selector_button.click()
    assert [row.column for row in step.condition_section.get_selectors()] == ["Fare", "Fare"]


@pytest.mark.parametrize("filter_type, rows", [("keep", [1, 3]), ("drop", [0, 2, 4])])
def test_execute_keeps_or_drops(keeper, frame, filter_type, rows):
    step = rs.RowSieve(frame_keeper=keeper)
    step.test_select_column("Age")
    step.test_filter(greater_than=30)
    step.filter_type.value = filter_type
    step.execute()
    pd.testing.assert_frame_equal(keeper.get_current_df(), frame.iloc[rows])
    removed = 5 - len(rows)
    (insight,) = step._tbm_transformation_insight_outlet.children
    assert insight.value == f"Filter: removed {removed} rows ({removed * 100 // 5}%)"
    facts = step.get_metainfos()
    assert list(facts)[:2] == ["filter_rows_type", "condition_section_count"]
    assert facts["filter_rows_type"] == filter_type


def test_execute_with_awkward_text_and_two_rows(keeper, frame):
    step = rs.RowSieve(frame_keeper=keeper)
    step.test_select_column("City")
    step.test_filter(starts_with="O'")
    step.condition_section.add_selector_button.click()
    step.test_select_column("Alive")
    last = step.condition_section.get_selectors()[-1]
    last.condition_dropdown.value = "is False"
    last.connector.value = "|"
    step.execute()
    pd.testing.assert_frame_equal(keeper.get_current_df(), frame.iloc[[1, 4]])


def test_invalid_step_records_nothing(keeper, frame):
    step = rs.RowSieve(frame_keeper=keeper)
    step.test_select_column("Name")
    step.condition_section.get_selectors()[0].condition_dropdown.value = "contains"
    with pytest.raises(TabloomError) as excinfo:
        step.execute()
    assert message(excinfo) == EMPTY_TEXT
    assert keeper.get_current_df() is frame


def test_enter_in_a_condition_input_runs_the_step(keeper, frame):
    step = rs.RowSieve(frame_keeper=keeper)
    step.test_select_column("Name")
    row = step.condition_section.get_selectors()[0]
    row.condition_dropdown.value = "starts with"
    row.condition.textfield.value = "Mr"
    field = row.condition.textfield._input
    field._handle_message_from_js(field, {"type": "on_press_enter"})
    pd.testing.assert_frame_equal(keeper.get_current_df(), frame.iloc[[0]])

    step.test_select_column("Fare")
    step.test_filter(greater_than=50)
    formula = row.condition.formula_input
    formula.handle_message_from_js(formula, {"type": "on_press_enter"})
    pd.testing.assert_frame_equal(keeper.get_current_df(), frame.iloc[[1, 3]])


def test_mixed_column_offers_the_text_conversion(keeper, monkeypatch):
    import tabloom.transformations

    ToStringTransformer = getattr(tabloom.transformations, "ToStringTransformer", None)
    if ToStringTransformer is None:
        pytest.skip("the text conversion step (type_caster) is not part of this build")

    df = pd.DataFrame({"mix": pd.Series([1, "a", None], dtype=object)})
    keeper = type(keeper)(df, symbols={"df": df}, df_name="df")
    outlet = object()
    keeper.register_zavirozi(types.SimpleNamespace(parent_tabs=None, side_window_outlet=outlet))
    pushed = []
    monkeypatch.setattr(ToStringTransformer, "add_to", lambda step, target: pushed.append((step, target)))
    step = rs.RowSieve(frame_keeper=keeper)
    row = step.condition_section.get_selectors()[0]
    button = row.condition_outlet.children[1].children[1]
    button.click()
    button.click()
    assert len(pushed) == 2 and pushed[0][0] is not pushed[1][0]
    new_step, target = pushed[0]
    assert isinstance(new_step, ToStringTransformer) and target is outlet
    assert new_step.frame_keeper is keeper
    assert row.dropdown_options == rs.SHOW_MIXED_OBJECT_COLUMN_WARNING
