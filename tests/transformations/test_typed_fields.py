"""Dialogs with typed fields, driven by the messages the front end sends: the text typed, then a
click on Execute. Execute runs what the dialog shows at the moment of the click, a notice answers
the inputs it was given (it goes once an input changes), and the code preview shows the code of
the fields as they are, or in words why they give none, without anything in the log."""
import logging

import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import SideWindow, replace_code_placeholder
from tabloom.transformations import bucketize as bz
from tabloom.transformations.conditional_values import SetValuesTransformation
from tabloom.transformations.formula_column_step import FormulaColumnStep
from tabloom.transformations.renamed_aggregate import GroupbyWithRename
from tabloom.transformations.resample_step import ResampleStep


@pytest.fixture
def engel():
    # dates that repeat, as in a frame of stock prices of several symbols
    return pd.DataFrame({
        "symbol": ["A", "B"] * 4,
        "date": pd.to_datetime(["2020-01-01"] * 2 + ["2021-01-01"] * 2 + ["2022-01-01"] * 2 + ["2023-01-01"] * 2),
        "income": [100.0, 600.0, 300.0, 900.0, 200.0, 700.0, 400.0, 800.0],
        "foodexp": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0],
    })


@pytest.fixture
def keeper(engel):
    # Execute as a click runs it: a failure becomes the notice of the dialog's window
    return FrameKeeper(engel, symbols={"engel": engel}, df_name="engel")


def shown(cls, keeper, **kwargs):
    step = cls(frame_keeper=keeper, **kwargs)
    step.render_in(SideWindow())
    return step


def sent(widget, **state):
    """The front end's update of a widget's state (typed text, a chosen option)."""
    field = getattr(widget, "_input", widget)
    if ("_index" in state or "_indices" in state) and hasattr(field, "_options_version"):
        # a choice names the options it was made among, as the view's does
        state.setdefault("_choice_version", field._options_version)
    field._handle_msg({"content": {"data": {"method": "update", "state": state, "buffer_paths": []}}, "buffers": []})


def click_execute(step):
    step.execute_button._handle_button_msg(None, {"event": "click"}, None)


def notice(step):
    """The text of the notice the dialog's window shows, or None."""
    modal = step.outlet.error_modal_outlet
    if "tabloom-hidden" in modal._dom_classes:
        return None
    return " ".join(getattr(w, "value", "") for w in _descendants(modal))


def _descendants(widget):
    for child in getattr(widget, "children", ()):
        yield child
        yield from _descendants(child)


def recorded(step):
    """The code of the steps recorded, with the frame's name."""
    return [replace_code_placeholder(t.result["code"], "engel", "engel") for t in step.frame_keeper.transformations]


def resample(keeper):
    return shown(ResampleStep, keeper)


def formula(keeper):
    step = shown(FormulaColumnStep, keeper)
    sent(step.new_column_name_input, value="ratio")
    return step


def conditional(keeper):
    step = shown(SetValuesTransformation, keeper)
    step.column.value = "foodexp"
    sent(step.value, value="0")
    return step


def bins(keeper):
    step = shown(bz.Bucketize, keeper)
    step.column_selector.value = "income"
    return step


# (dialog, typed field, text refused, its notice, text taken, the code it gives)
TYPED = [
    pytest.param(resample, "frequency_amount", "0", "is no positive whole number", "2", "resample('2D')", id="resample"),
    pytest.param(formula, "formula", "income *", "is no valid Python expression", "income / 2",
                 "engel['ratio'] = engel['income'] / 2", id="formula"),
    pytest.param(conditional, "condition", "income >", "is no valid Python expression", "income > 500",
                 "engel.loc[engel['income'] > 500, 'foodexp'] = 0", id="conditional-replace"),
    pytest.param(bins, lambda s: s.bin_provider.number_of_bins, "abc", "abc", "2", "pd.cut(", id="bins"),
]


def field_of(step, field):
    return field(step) if callable(field) else getattr(step, field)


@pytest.mark.parametrize("make, field, refused, words, taken, code", TYPED)
def test_execute_runs_the_text_typed_and_a_notice_answers_its_inputs(keeper, make, field, refused, words, taken,
                                                                     code):
    step = make(keeper)
    if make is resample:
        # the defaults fill by day, and the dates repeat
        click_execute(step)
        assert "contains duplicate values" in notice(step)
        sent(step.calculation_dropdown, _index=10)  # Mean/Average (AGG)
    sent(field_of(step, field), value=refused)
    assert notice(step) is None  # the notice answered the inputs before
    click_execute(step)
    assert words in notice(step)
    assert recorded(step) == []

    sent(field_of(step, field), value=taken)
    assert notice(step) is None
    click_execute(step)
    assert notice(step) is None
    (only,) = recorded(step)
    assert code in only


def test_resample_runs_the_choices_shown_after_a_notice(keeper):
    step = resample(keeper)
    click_execute(step)
    assert "Day(s)" in notice(step)
    sent(step.frequency_type, _index=12)  # Year(s) (start)
    sent(step.calculation_dropdown, _index=10)  # Mean/Average (AGG)
    sent(step.frequency_amount, value="2")
    click_execute(step)
    assert notice(step) is None
    (only,) = recorded(step)
    assert ".resample('2YS').mean(numeric_only=True)" in only


# (dialog, typed field, unfinished text, the words in the preview)
UNFINISHED = [
    pytest.param(formula, "formula", "income *", "The formula income * is no valid Python expression", id="formula"),
    pytest.param(conditional, "condition", "income >", "The condition income > is no valid Python expression",
                 id="conditional-replace"),
]


@pytest.mark.parametrize("make, field, text, words", UNFINISHED)
def test_a_preview_that_cannot_be_built_says_why_in_plain_words(keeper, caplog, make, field, text, words):
    step = make(keeper)
    sent(step.new_column_name_input if make is formula else step.condition,
         value="ratio" if make is formula else "income > 500")
    if make is formula:
        sent(step.formula, value="income / 2")
    assert "<code>" in step.code_preview_outlet.value
    caplog.set_level(logging.DEBUG)
    sent(getattr(step, field), value=text)
    step.code_preview_update_button.click()
    preview = step.code_preview_outlet.value
    # no code the fields no longer give, the words as plain text (escaped once, no tags inside)
    assert "<code>" not in preview
    assert preview.startswith('<div class="tabloom-code-preview-error">No code yet: ')
    inner = preview.removeprefix('<div class="tabloom-code-preview-error">').removesuffix("</div>")
    assert "<" not in inner
    assert words.replace(">", "&gt;") in inner
    assert caplog.records == []


def test_group_by_with_renaming_shows_no_code_until_its_columns_are_chosen(keeper):
    step = shown(GroupbyWithRename, keeper)
    preview = step.code_preview_outlet.value
    assert ".groupby(" not in preview
    assert "No code yet: You did not select any columns to group by." in preview
    step.groupby.value = ["symbol"]
    assert "You did not choose the column to aggregate." in step.code_preview_outlet.value
    step.column.value = "income"
    assert "engel.groupby([&#x27;symbol&#x27;], dropna=False).agg(" in step.code_preview_outlet.value
