"""Typed Python code as a step: expressions, statements, values that are no frame."""
import pandas as pd
import pytest

from tabloom.helper import DF_OLD, TabloomError
from tabloom.transformations import user_snippet as us
from tabloom.views.output_pane import OutputPane


@pytest.fixture
def snippet(keeper, main_window):
    return us.UserSnippet(frame_keeper=keeper)


def run(step, code):
    step.input_.value = code
    step.execute()


def test_presets(keeper, main_window):
    step = us.UserSnippet(frame_keeper=keeper, column="age")
    assert step.input_.value == "df" and step.title == "Custom Python Code"
    assert step.description_template == "<b>Python code:</b> <code>%s</code>"
    assert step.notification_text.startswith("All pandas operations are possible. For example:<br>\n" + " " * 24 + "<ul>")
    assert step.code_is_expression is False
    formula = us.ColumnFormula(frame_keeper=keeper)
    assert formula.input_.value == 'df["new_column"] = '
    assert formula.title == "Create new column from formula"
    assert formula.description_template == "<b>Create column</b> via formula <code>%s</code>"
    assert formula.notification_text.split("\n")[1] == " " * 36 + "There is autocompletion for column names.<br>"
    assert step.input_.column_names == ["name", "age", "city"]


def test_an_expression_becomes_the_new_frame(snippet, keeper, people, replay):
    run(snippet, 'df[df["age"] > 20]')
    assert snippet.code_is_expression is True
    assert snippet.get_code() == f'{DF_OLD} = df[df["age"] > 20]'
    assert snippet.get_final_code() == 'df = df[df["age"] > 20]'
    assert snippet.get_description() == '<b>Python code:</b> <code>df[df[&quot;age&quot;] &gt; 20]</code>'
    expected = people[people["age"] > 20]
    pd.testing.assert_frame_equal(keeper.get_current_df(), expected)
    pd.testing.assert_frame_equal(replay(snippet, people), expected)


def test_statements_are_recorded_as_typed(snippet, keeper, people, replay):
    code = 'df.loc[df["age"] < 18, "is_adult"] = False'
    run(snippet, code)
    assert snippet.code_is_expression is False and snippet.get_code() == code
    result = keeper.get_current_df()
    assert result["is_adult"].tolist()[2] is False and people.shape == (4, 3)
    pd.testing.assert_frame_equal(replay(snippet, people), result)


def test_assignments_to_the_frame_and_to_other_names(snippet, keeper, people):
    run(snippet, "df = df.head(2)")
    pd.testing.assert_frame_equal(keeper.get_current_df(), people.head(2))
    step = us.UserSnippet(frame_keeper=keeper)
    run(step, "df_new = df.head(1)")
    pd.testing.assert_frame_equal(keeper.get_current_df(), people.head(2))
    assert "df_new" not in keeper.symbols


def test_enter_executes(snippet, keeper, people, press_enter):
    snippet.input_.value = "df.tail(1)"
    press_enter(snippet.input_)
    pd.testing.assert_frame_equal(keeper.get_current_df(), people.tail(1))


def test_blank_input_is_refused(snippet, keeper):
    snippet.input_.value = " \n  \n"
    with pytest.raises(TabloomError) as excinfo:
        snippet.execute()
    assert excinfo.value.message == "The input is empty.<br>Please insert Python code"
    assert keeper.get_records() == []


@pytest.mark.parametrize("code, shown", [("len(df)", "4"), ("df.attrs.clear()", "None"), ("(1, 'a')", "(1, 'a')")])
def test_a_value_that_is_no_frame_is_shown_and_records_nothing(snippet, keeper, main_window, code, shown):
    run(snippet, code)
    assert keeper.get_records() == []
    modal = main_window.full_parent_modal_outlet
    assert modal.is_visible()
    (box,) = modal.content_outlet.children
    message, output = box.children
    assert "did not return a pd.DataFrame or a pd.Series. Your code returned:" in message.value
    assert output.outputs[0]["data"]["text/plain"] == shown


def test_a_series_becomes_a_one_column_frame(snippet, keeper, people, replay):
    run(snippet, 'df["age"]  # the ages')
    result = keeper.get_current_df()
    pd.testing.assert_frame_equal(result, people[["age"]])
    pd.testing.assert_frame_equal(replay(snippet, people), result)


@pytest.mark.parametrize(
    "code", ["\ndf.head(2)", "df.head(2)  # two rows", "df.head(\n    2)", "  df.head(2)"]
)
def test_the_recorded_expression_compiles_and_replays(snippet, keeper, people, replay, code):
    run(snippet, code)
    pd.testing.assert_frame_equal(replay(snippet, people), people.head(2))
    pd.testing.assert_frame_equal(keeper.get_current_df(), people.head(2))


@pytest.mark.parametrize("code, kind", [("df = 5", "int"), ("df = df['age']", "Series"), ("del df", None)])
def test_statements_that_leave_no_frame_are_refused(snippet, keeper, code, kind):
    snippet.input_.value = code
    with pytest.raises(TabloomError) as excinfo:
        snippet.execute()
    assert "<code>df</code>" in excinfo.value.message
    if kind:
        assert f"<code>{kind}</code>" in excinfo.value.message
    assert keeper.get_records() == []


def test_notebook_names_are_visible_inside_lambdas_and_functions(keeper, main_window, people):
    keeper.symbols["limit"] = 20
    step = us.UserSnippet(frame_keeper=keeper)
    run(step, "keep = [a > limit for a in df['age']]\ndef old(a):\n    return a > limit\ndf = df[keep]")
    pd.testing.assert_frame_equal(keeper.get_current_df(), people[people["age"] > 20])
    step = us.UserSnippet(frame_keeper=keeper)
    run(step, "df.assign(older=df['age'].map(lambda a: a > limit))")
    assert keeper.get_current_df()["older"].tolist() == [True, True]


def test_an_expression_edited_into_statements_runs_as_statements(snippet, keeper, people):
    run(snippet, "df.head(3)")
    assert snippet.code_is_expression is True
    snippet.input_.value = "df = df.head(1)"
    snippet.execute()  # the same step again: an update of the last step
    assert snippet.code_is_expression is False
    pd.testing.assert_frame_equal(keeper.get_current_df(), people.head(1))
    assert len(keeper.get_records()) == 1 and keeper.get_records()[0]["code"] == "df = df.head(1)"


def test_errors_pass_out_and_record_nothing(snippet, keeper):
    snippet.input_.value = "df['missing']"
    with pytest.raises(KeyError):
        snippet.execute()
    assert keeper.get_records() == []


def test_the_description_escapes_the_code(snippet):
    snippet.input_.value = "df.query('a < 5 % 2') <b>"
    assert snippet.get_description() == (
        "<b>Python code:</b> <code>df.query(&#x27;a &lt; 5 % 2&#x27;) &lt;b&gt;</code>"
    )


def test_output_pane_shows_the_message_above_the_object(keeper):
    from ipywidgets import HTML

    from tabloom.helper import FullParentModal

    message = HTML("above")
    pane = OutputPane(pd.DataFrame({"a": [1]}), message, frame_keeper=keeper)
    outlet = FullParentModal()
    pane.render_in(outlet)
    (box,) = outlet.content_outlet.children
    assert box.children[0] is message
    data = box.children[1].outputs[0]["data"]
    assert "text/html" in data and "a" in data["text/plain"]
    assert outlet.is_visible()


@pytest.mark.parametrize("make, code, said", [
    (us.UserSnippet, "bad[bad['age'] > yea]",
     "<b>yea</b> is neither a column of the dataframe nor a name in the notebook.<br>Please check the spelling, "
     "and put texts in quotes, e.g. <code>&#x27;yea&#x27;</code>"),
    (us.UserSnippet, "df[df['age'] > 3]",
     "<b>df</b> is neither a column of the dataframe nor a name in the notebook.<br>The dataframe of this "
     "interface is called <b>bad</b>: please write <code>bad</code> in place of <code>df</code>"),
    (us.UserSnippet, "bad[age > 3]",
     "<b>age</b> is a column of the dataframe, not a Python name.<br>Please write it as "
     "<code>bad[&#x27;age&#x27;]</code>"),
    ("formula", "df['age'] * 2",
     "<b>df</b> is neither a column of the dataframe nor a name in the notebook.<br>The dataframe of this "
     "interface is called <b>bad</b>"),
])
def test_an_unknown_name_is_explained_in_words(people, monkeypatch, make, code, said):
    from tabloom import _environment
    from tabloom.frame_keeper import FrameKeeper
    from tabloom.helper import Window
    from tabloom.transformations import FormulaColumnStep

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    keeper = FrameKeeper(people, symbols={"bad": people}, df_name="bad")
    if make == "formula":
        step = FormulaColumnStep(frame_keeper=keeper)
        step.new_column_name_input.value = "twice"
        step.formula.value = code
    else:
        step = make(frame_keeper=keeper)
        step.input_.value = code
    window = Window()
    step.render_in(window)
    step.execute()
    (notice, _close) = window.error_modal_outlet.children
    assert said in notice.value and "NameError" not in notice.value
    assert keeper.get_records() == []
