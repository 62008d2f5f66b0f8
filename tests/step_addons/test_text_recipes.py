"""The text recipes: dialogs, generated code and what it does to a frame with awkward labels
and texts (quotes, backslashes, line breaks, HTML and the label 5)."""
import ipywidgets as widgets
import pandas as pd
import pytest

from tabloom.helper import SideWindow, TabloomError
from tabloom.plugins import Multiselect, Singleselect, TransformationPlugin
from tabloom.step_addons import text_recipes
from tabloom.step_addons.text_recipes import (
    Capitalize,
    ExtractText,
    FindAndReplaceText,
    LengthOfString,
    RemoveLeadingAndTrailingWhitespaces,
    SplitString,
    StringTransformation,
    ToLowercase,
    ToTitle,
    ToUppercase,
)

pytestmark = pytest.mark.usefixtures("run_directly")

QUOTED = 'say "hi"'

RECIPES = [
    SplitString,
    ToLowercase,
    ToUppercase,
    ToTitle,
    Capitalize,
    RemoveLeadingAndTrailingWhitespaces,
    LengthOfString,
    FindAndReplaceText,
    ExtractText,
]


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "name": [" Ann-Lee ", "bob-o-b", None],
            QUOTED: ["It's", "back\\slash", "<b>x</b>"],
            5: ["a.b", "c\nd", "e|f"],
            "n": [1, 2, 3],
        }
    )


def rendered(step):
    window = SideWindow()
    step.render_in(window)
    return window


def shown(window):
    """The widgets of a step's dialog, above its spacer and Execute button."""
    (frame,) = window.content_outlet.children
    return list(frame.children[0].children)


def test_the_nine_recipes_are_registered_with_their_names_and_descriptions():
    plugins = list(TransformationPlugin.get_plugins())
    names = {cls: cls.name for cls in RECIPES}
    assert all(cls in plugins for cls in RECIPES)
    assert names[SplitString] == "Split text column"
    assert names[FindAndReplaceText] == "Find and replace text in column"
    assert ToLowercase.description == "Change text: convert text to lowercase (string transformation; String manipulations)"
    assert SplitString.description == "Change text: split a column based on a delimiter (string transformation; String manipulations)"
    for cls in RECIPES:
        assert cls.__mro__[1:3] == (StringTransformation, TransformationPlugin)


@pytest.mark.parametrize("cls", RECIPES)
def test_a_frame_without_text_columns_shows_only_the_error_notice(cls):
    step = cls(df=pd.DataFrame({"a": [1, 2], "t": pd.to_datetime(["2020-01-01", "2021-01-01"])}))
    assert step.string_columns == []
    assert not hasattr(step, "column_input") and not hasattr(step, "columns_input")
    window = rendered(step)
    (notice,) = window.content_outlet.children
    assert "no columns with data type string" in notice.value and "tabloom-notification-error" in notice.value
    assert window.title_outlet.value in ("", None)
    assert step.execute_button not in _all_widgets(window)


def _all_widgets(root):
    out, stack = [], [root]
    while stack:
        w = stack.pop()
        out.append(w)
        stack.extend(getattr(w, "children", ()))
    return out


def test_the_column_choice_offers_object_and_string_columns_in_frame_order():
    frame = pd.DataFrame({"a": [1], "s": pd.array(["x"], dtype="string"), "o": pd.Series([object()], dtype=object), "f": [1.0]})
    step = ToUppercase(df=frame)
    assert step.string_columns == ["s", "o"]
    assert [o["value"] for o in step.columns_input.options] == ["s", "o"]


# ---- the simple recipes -----------------------------------------------------------------

SIMPLE = [
    # recipe, columns, suffix, code, column written, its values
    (ToUppercase, ["name", QUOTED], "_upper",
     "df['name_upper'] = df['name'].str.upper()\ndf['say \"hi\"_upper'] = df['say \"hi\"'].str.upper()",
     'say "hi"_upper', ["IT'S", "BACK\\SLASH", "<B>X</B>"]),
    (ToLowercase, [5], "", "df[5] = df[5].str.lower()", 5, ["a.b", "c\nd", "e|f"]),
    (ToTitle, ["name"], "_title", "df['name_title'] = df['name'].str.title()", "name_title", [" Ann-Lee ", "Bob-O-B", None]),
    (Capitalize, [5], "_capitalize", "df['5_capitalize'] = df[5].str.capitalize()", "5_capitalize", ["A.b", "C\nd", "E|f"]),
    (RemoveLeadingAndTrailingWhitespaces, ["name"], "", "df['name'] = df['name'].str.strip()", "name", ["Ann-Lee", "bob-o-b", None]),
    (LengthOfString, [QUOTED], "_length", "df['say \"hi\"_length'] = df['say \"hi\"'].str.len()", 'say "hi"_length', [4, 10, 8]),
    (ToUppercase, ["name"], "'\\", "df[\"name'\\\\\"] = df['name'].str.upper()", "name'\\", [" ANN-LEE ", "BOB-O-B", None]),
]


@pytest.mark.parametrize("cls, columns, suffix, code, target, values", SIMPLE)
def test_simple_recipe_code_and_result(run, df, cls, columns, suffix, code, target, values):
    step = cls(df=df)
    step.columns_input.value = columns
    step.new_column_name_suffix_input.value = suffix
    assert step.get_final_code() == code
    result = run(step, df)
    got = [None if pd.isna(v) else v for v in result[target]]
    assert got == values
    assert list(result.columns)[: len(df.columns)] == list(df.columns)


def test_simple_recipe_without_a_chosen_column_has_no_code(df):
    step = ToLowercase(df=df)
    assert step.columns_input.value == [] and step.get_code() == ""
    assert step.new_column_name_suffix_input.value == "_lower"


@pytest.mark.parametrize(
    "cls, title, first, description",
    [
        (ToLowercase, "To lower case", "Convert", "Convert &#x27;a&lt;b&#x27; to <b>lowercase</b>"),
        (ToTitle, "Capitalize every word", "Capitalize every word in", "<b>Capitalize every word</b> in &#x27;a&lt;b&#x27;"),
        (LengthOfString, "Count characters", None, "<b>Count characters</b> in &#x27;a&lt;b&#x27;"),
    ],
)
def test_simple_dialog_and_escaped_description(cls, title, first, description):
    step = cls(df=pd.DataFrame({"a<b": ["x"]}))
    step.columns_input.value = ["a<b"]
    window = rendered(step)
    assert window.title_outlet.value == title
    assert isinstance(step.columns_input, Multiselect) and step.columns_input.focus_after_init
    children = shown(window)
    if first is None:
        assert "Spaces and punctuation will also be counted" in children[0].value
    else:
        assert children[0].value == first
    assert step.columns_input in children and step.new_column_name_suffix_input in children
    assert step.get_description() == description


def test_test_operations_check_their_arguments(df):
    step = ToLowercase(df=df)
    step.test_set_to_lowercase_input(["name"])
    assert step.columns_input.value == ["name"] and step.new_column_name_suffix_input.value == "_lower"
    with pytest.raises(TypeError, match="column_names"):
        step.test_set_to_lowercase_input(("name",))
    with pytest.raises(TypeError, match="suffix"):
        step.test_set_to_lowercase_input(["name"], 3)
    assert not hasattr(LengthOfString, "test_set_length_input")


# ---- split ------------------------------------------------------------------------------

SPLIT = [
    # column, separator, regex, count, code of line 1, pieces of the first row
    ("name", "-", False, "", "split_df = df['name'].str.split('-', regex=False, expand=True)", [" Ann", "Lee ", None]),
    (5, ".", False, "", "split_df = df[5].str.split('.', regex=False, expand=True)", ["a", "b"]),
    (5, ".", True, "", "split_df = df[5].str.split('.', regex=True, expand=True)", ["", "", "", ""]),
    (5, "|", False, "", "split_df = df[5].str.split('|', regex=False, expand=True)", ["a.b", None]),
    ("name", "-", False, "1", "split_df = df['name'].str.split('-', n=1, regex=False, expand=True)", [" Ann", "Lee "]),
    ("name", "-", False, " 0 ", "split_df = df['name'].str.split('-', regex=False, expand=True)", [" Ann", "Lee ", None]),
    ("name", "o-", True, "-2", "split_df = df['name'].str.split('o-', regex=True, expand=True)", [" Ann-Lee ", None]),
    (QUOTED, "'", False, "", "split_df = df['say \"hi\"'].str.split(\"'\", regex=False, expand=True)", ["It", "s"]),
    (QUOTED, "\\", False, "", "split_df = df['say \"hi\"'].str.split('\\\\', regex=False, expand=True)", ["It's", None]),
    (5, "\n", False, "", "split_df = df[5].str.split('\\n', regex=False, expand=True)", ["a.b", None]),
]


@pytest.mark.parametrize("column, separator, regex, count, line1, pieces", SPLIT)
def test_split_code_and_result(run, df, column, separator, regex, count, line1, pieces):
    step = SplitString(df=df)
    step.test_set_split_string_input(column, separator, regex, count)
    lines = step.get_final_code().split("\n")
    assert lines[0] == line1
    stem = repr(str(column))
    assert lines[1] == f'split_df.columns = [{stem} + f"_{{id_}}" for id_ in range(len(split_df.columns))]'
    assert lines[2] == "df = pd.concat([df, split_df], axis=1)"
    assert step.is_valid_transformation()
    result = run(step, df)
    new = [c for c in result.columns if c not in df.columns]
    assert new == [f"{column}_{i}" for i in range(len(new))]
    assert [None if pd.isna(v) else v for v in result.loc[0, new]] == pieces
    assert len(result) == len(df) and list(result.columns[: len(df.columns)]) == list(df.columns)


@pytest.mark.parametrize("frame_name, table", [("split_df", "split_df_"), ("split_df_", "split_df")])
def test_the_split_table_never_takes_the_name_of_the_frame(run, df, frame_name, table):
    from tabloom.frame_keeper import FrameKeeper

    keeper = FrameKeeper(df, symbols={frame_name: df}, df_name=frame_name)
    step = SplitString(frame_keeper=keeper)
    step.test_set_split_string_input("name", "-")
    assert step.get_final_code().startswith(f"{table} = {frame_name}['name']")
    result = run(step, df, frame_name)
    assert list(result.columns) == list(df.columns) + ["name_0", "name_1", "name_2"]


def test_split_with_the_box_clear_finds_a_quote_backslash_t_and_group_reference_literally(run):
    frame = pd.DataFrame({"t": ["a\\tb", "c\\1d", "e'f"]})
    for separator, row, pieces in [("\\t", 0, ["a", "b"]), ("\\1", 1, ["c", "d"]), ("'", 2, ["e", "f"])]:
        step = SplitString(df=frame)
        step.test_set_split_string_input("t", separator)
        result = run(step, frame)
        assert [result.loc[row, "t_0"], result.loc[row, "t_1"]] == pieces


def test_escape_follows_the_rule_of_the_re_module():
    import re

    step = SplitString(df=pd.DataFrame({"t": ["x"]}))
    special = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f"
    assert step._escape(special) == re.escape(special)
    assert step._escape("it's a") == "it's\\ a"


def test_split_keeps_every_row_on_a_repeated_index_and_splits_twice(run):
    frame = pd.DataFrame({"t": ["a-b", "c-d-e", "f"]}, index=[0, 0, 1])
    step = SplitString(df=frame)
    step.test_set_split_string_input("t", "-")
    once = run(step, frame)
    assert list(once.index) == [0, 0, 1]
    assert list(once.columns) == ["t", "t_0", "t_1", "t_2"]
    assert list(once["t_1"].fillna("")) == ["b", "d", ""]
    # a piece split again gets pieces of its own
    again = SplitString(df=once)
    again.test_set_split_string_input("t_1", "-")
    assert again.is_valid_transformation()
    # the same column again would take the names of the pieces already there
    twice = SplitString(df=once)
    twice.test_set_split_string_input("t", "-")
    with pytest.raises(TabloomError, match="t_0"):
        twice.is_valid_transformation()


@pytest.mark.parametrize(
    "column, separator, regex, message, count",
    [
        (None, "-", False, "split", "0"),
        ("name", "", False, "separator", "0"),
        ("name", "(", True, "not a valid regular expression", "0"),
        ("name", "-", False, "maximum number of splits <b>abc</b> is no whole number", "abc"),
        ("name", "-", True, "maximum number of splits <b>1.5</b> is no whole number", "1.5"),
    ],
)
def test_split_refusals(df, column, separator, regex, message, count):
    step = SplitString(df=df)
    step.test_set_split_string_input(column, separator, regex, count)
    with pytest.raises(TabloomError, match=message):
        step.is_valid_transformation()


@pytest.mark.parametrize("frame_name", ["split_df", "split_df_"])
def test_the_working_name_never_collides_with_the_frame(run, df, frame_name):
    from tabloom.frame_keeper import FrameKeeper

    keeper = FrameKeeper(df, symbols={frame_name: df}, df_name=frame_name)
    step = SplitString(frame_keeper=keeper)
    step.test_set_split_string_input("name", "-")
    working = step.get_final_code().split(" = ")[0]
    assert working != frame_name and working.startswith("split_df")
    result = run(step, df, frame_name)
    assert list(result.columns) == ["name", QUOTED, 5, "n", "name_0", "name_1", "name_2"]


def test_split_description_shows_the_separator_as_typed_and_escaped_for_html(df):
    step = SplitString(df=df)
    step.test_set_split_string_input("name", "<.>")
    assert step.get_description() == "<b>Manipulate strings</b> of 'name' and perform a split on '&lt;.&gt;'"
    window = rendered(step)
    assert window.title_outlet.value == "Split string"
    assert shown(window)[:4] == [step.column_input, step.pattern_input, step.use_regular_expression, step.max_number_of_splits]
    assert "tabloom-checkbox" in step.use_regular_expression._dom_classes


# ---- pre-filling ----------------------------------------------------------------------------


@pytest.mark.parametrize("cls, text_key, field", [(SplitString, "selected_pattern", "pattern_input"), (FindAndReplaceText, "find", "find_input")])
def test_pre_filling_reads_the_mapping_only(df, cls, text_key, field):
    options = {"selected_column_name": QUOTED, text_key: "it's", "focus_column_input_after_init": False, "other": 1}
    before = dict(options)
    step = cls(df=df, default_manipulation_options=options)
    assert options == before
    assert step.column_input.value == QUOTED and getattr(step, field).value == "it's"
    assert step.column_input.focus_after_init is False
    # the shared default holds nothing and cannot be changed
    plain = cls(df=df)
    assert plain.column_input.value is None and getattr(plain, field).value == ""
    assert plain.column_input.focus_after_init is True
    with pytest.raises(TypeError):
        text_recipes._NO_OPTIONS["x"] = 1
    assert len(text_recipes._NO_OPTIONS) == 0


def test_find_and_replace_pre_filled_column_goes_into_the_new_column_name(df):
    step = FindAndReplaceText(df=df, default_manipulation_options={"selected_column_name": "name"})
    assert step.new_column_name_input.value == "name"


# ---- find and replace ------------------------------------------------------------------------

REPLACE = [
    # column, find, replace, regex, code, first values
    ("name", "-", "+", False, "df['name'] = df['name'].str.replace('-', '+', regex=False)", [" Ann+Lee ", "bob+o+b"]),
    (5, ".", "!", False, "df[5] = df[5].str.replace('.', '!', regex=False)", ["a!b", "c\nd"]),
    (5, ".", "!", True, "df[5] = df[5].str.replace('.', '!', regex=True)", ["!!!", "!\n!"]),
    (QUOTED, "'", "\\", False, "df['say \"hi\"'] = df['say \"hi\"'].str.replace(\"'\", '\\\\', regex=False)", ["It\\s", "back\\slash"]),
    (QUOTED, "\\", "/", False, "df['say \"hi\"'] = df['say \"hi\"'].str.replace('\\\\', '/', regex=False)", ["It's", "back/slash"]),
    ("name", "(\\w+)-(\\w+)", "\\2_\\1", True, "df['name'] = df['name'].str.replace('(\\\\w+)-(\\\\w+)', '\\\\2_\\\\1', regex=True)", [" Lee_Ann ", "o_bob-b"]),
    ("name", "\\1", "x", False, "df['name'] = df['name'].str.replace('\\\\1', 'x', regex=False)", [" Ann-Lee ", "bob-o-b"]),
]


@pytest.mark.parametrize("column, find, replace, regex, code, values", REPLACE)
def test_find_and_replace_code_and_result(run, df, column, find, replace, regex, code, values):
    step = FindAndReplaceText(df=df)
    step.test_set_find_replace_input(column, find, replace, regex)
    assert step.get_final_code() == code
    assert step.is_valid_transformation()
    result = run(step, df)
    assert list(result[column][:2]) == values


def test_find_and_replace_description_and_dialog(df):
    step = FindAndReplaceText(df=df)
    step.test_set_find_replace_input(QUOTED, "<i>", "it's", False)
    assert step.get_description() == (
        "<b>Manipulate strings</b> of 'say &quot;hi&quot;' via Find '&lt;i&gt;' and Replace with 'it&#x27;s'"
    )
    window = rendered(step)
    assert window.title_outlet.value == "Find and replace text"
    assert shown(window)[:5] == [step.column_input, step.find_input, step.replace_input, step.use_regular_expression, step.column_retitle_group]


def test_find_and_replace_refusals(df):
    step = FindAndReplaceText(df=df)
    with pytest.raises(TabloomError, match="replace text"):
        step.is_valid_transformation()
    step.test_set_find_replace_input("name", "[a-", "", True)
    with pytest.raises(TabloomError, match="\\[a-"):
        step.is_valid_transformation()
    step.use_regular_expression.value = False
    assert step.is_valid_transformation()


def test_a_new_column_name_writes_a_new_column(run, df):
    step = FindAndReplaceText(df=df)
    step.test_set_find_replace_input(5, "a", "A", False)
    assert step.new_column_name_input.value == "5"
    step.new_column_name_input.value = "five"
    result = run(step, df)
    assert list(result["five"]) == ["A.b", "c\nd", "e|f"] and list(result[5]) == ["a.b", "c\nd", "e|f"]


# ---- extract ---------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "start, stop, code_end, description_end, first",
    [
        ("", "", "start=None, stop=None)", "from the position 'beginning' until the position 'end'", " Ann-Lee "),
        ("2", "", "start=2, stop=None)", "from the position '2' until the position 'end'", "nn-Lee "),
        (" -3", "", "start=-3, stop=None)", "from the position '-3' until the position 'end'", "ee "),
        ("1", "4", "start=1, stop=4)", "from the position '1' until the position '4'", "Ann"),
    ],
)
def test_extract_code_description_and_result(run, df, start, stop, code_end, description_end, first):
    step = ExtractText(df=df)
    assert step.new_column_name_input.value == ""
    step.column_input.value = "name"
    assert step.new_column_name_input.value == "name"
    step.start_position.value, step.stop_position.value = start, stop
    assert step.get_final_code() == "df['name'] = df['name'].str.slice(" + code_end
    assert step.get_description() == "<b>Extract text</b> from 'name' " + description_end
    assert run(step, df).loc[0, "name"] == first


def test_extract_refuses_no_column_and_a_position_that_is_no_integer(df):
    step = ExtractText(df=df)
    with pytest.raises(TabloomError, match="extract"):
        step.is_valid_transformation()
    step.column_input.value = 5
    step.start_position.value = "abc"
    with pytest.raises(TabloomError, match="no whole number"):
        step.get_code()
    assert step.new_column_name_input.value == "5"
    step.start_position.value = "1"
    assert step.get_final_code() == "df[5] = df[5].str.slice(start=1, stop=None)"


POSITION = ("The {} position <b>{}</b> is no whole number.<br>Please type a whole number such as 3 (a negative "
            "number counts from the end), or leave the field empty to {}")


@pytest.mark.parametrize(
    "start, stop, notice",
    [
        ("1", "three", POSITION.format("stop", "three", "extract until the end")),
        ("1.5", "", POSITION.format("start", "1.5", "start at the beginning")),
        ("<i>", "4", POSITION.format("start", "&lt;i&gt;", "start at the beginning")),
    ],
)
def test_extract_refuses_a_position_that_is_no_whole_number(df, start, stop, notice):
    step = ExtractText(df=df)
    step.column_input.value = "name"
    step.start_position.value, step.stop_position.value = start, stop
    with pytest.raises(TabloomError) as info:
        step.is_valid_transformation()
    assert info.value.message == notice


# ---- through the main window -----------------------------------------------------------------


def test_execute_records_a_split_step(df):
    from tabloom.zavirozi import create_dataframe_ui

    ui = create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    try:
        keeper = ui.frame_keeper
        step = SplitString(frame_keeper=keeper, parent_tabs=ui)
        keeper.zavirozi.display_transformation(step)
        step.test_set_split_string_input("name", "-")
        step.execute()
        result = keeper.get_current_df()
        assert "name_2" in result.columns and len(result) == 3
        assert list(df.columns) == ["name", QUOTED, 5, "n"]
    finally:
        ui.close_interface()
