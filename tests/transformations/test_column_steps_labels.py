"""Awkward column labels through every column step: the code compiles, names exactly the
chosen column, and descriptions show the label escaped."""
import html

import pandas as pd
import pytest

from tabloom.transformations import (
    BlankRowRemoval,
    CodeMapper,
    ColumnClone,
    ColumnRetitleTransformation,
    IndicatorColumnsStep,
    RenameMultipleColumnsTransformation,
    TidyHeaders,
)

LABELS = ["it's", 'say "hi"', "back\\slash", "new\nline", "<b>x</b>", 5, ("a", "b")]


@pytest.fixture
def frame():
    columns = pd.Index(LABELS, dtype=object, tupleize_cols=False)
    return pd.DataFrame([["p"] * len(LABELS), [None] * len(LABELS), ["q"] * len(LABELS)], columns=columns)


@pytest.fixture
def hostile_keeper(frame, run_directly):
    from tabloom.frame_keeper import FrameKeeper

    return FrameKeeper(frame, symbols={"df": frame}, df_name="df")


def others(df, label):
    return [c for c in df.columns if c != label]


@pytest.mark.parametrize("label", LABELS, ids=repr)
def test_renames(hostile_keeper, frame, replay, label):
    step = RenameMultipleColumnsTransformation(frame_keeper=hostile_keeper)
    step.test_set_rename(label, "renamed")
    result = replay(step, frame)
    assert list(result.columns) == ["renamed" if c == label else c for c in frame.columns]
    one = ColumnRetitleTransformation(frame_keeper=hostile_keeper, column=label, new_name="<i>")
    assert list(replay(one, frame).columns) == ["<i>" if c == label else c for c in frame.columns]
    assert one.get_description() == (
        f"<b>Rename column</b> '{html.escape(str(label))}' to '&lt;i&gt;'"
    )


@pytest.mark.parametrize("label", LABELS, ids=repr)
def test_codes_copies_and_missing_rows(hostile_keeper, frame, replay, label):
    mapper = CodeMapper(frame_keeper=hostile_keeper)
    mapper.columns.value = [label]
    assert replay(mapper, frame)[f"{label}_label"].tolist() == [0, -1, 1]

    clone = ColumnClone(frame_keeper=hostile_keeper)
    clone.column_to_copy.value = label
    clone.new_column_name_input.value = "copy"
    pd.testing.assert_series_equal(replay(clone, frame)["copy"], frame[label].rename("copy"))

    removal = BlankRowRemoval(frame_keeper=hostile_keeper)
    removal.column_selectize.value = [label]
    assert replay(removal, frame).index.tolist() == [0, 2]
    assert "<b>Drop missing values</b> in " in removal.get_description()
    assert "<b>x</b>" not in removal.get_description()


@pytest.mark.parametrize("label", LABELS, ids=repr)
def test_indicator_columns(hostile_keeper, frame, replay, label):
    step = IndicatorColumnsStep(frame_keeper=hostile_keeper)
    step.column_picker.value = [label]
    result = replay(step, frame)
    assert others(frame, label) == list(result.columns)[: len(LABELS) - 1]
    assert result[f"{label}_p"].tolist() == [True, False, False]
    assert step.get_description() == "<b>OneHotEncode column(s)</b> " + html.escape(str(label))


def test_clean_names_keep_the_labels_that_are_no_text(hostile_keeper, frame, replay):
    result = replay(TidyHeaders(frame_keeper=hostile_keeper), frame)
    assert list(result.columns) == ["it's", 'say_"hi"', "backslash", "new\nline", "bx/b", 5, ("a", "b")]
