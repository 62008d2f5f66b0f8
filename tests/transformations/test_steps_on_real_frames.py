"""Steps on frames as real data gives them: numbers typed into Find and replace on all columns,
durations from numbers, dates in the index, invalid formulas, re-run dialogs, many indicator
columns, and a frame with column labels of two levels chosen in the main window's search."""
import numpy as np
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_OLD, Window


def keeper_of(df, name="df"):
    return FrameKeeper(df, symbols={name: df}, df_name=name)


def texts(widget, descendants):
    return " ".join(str(getattr(w, "value", "")) for w in descendants(widget) if isinstance(getattr(w, "value", None), str))


FAMILIES = pd.DataFrame({"children": [0.0, 5.5, 2.0], "rooms": [0, 1, 2], "note": ["0", "a", "5.5"],
                         "owner": [False, True, False]})
NUMBERS = pd.DataFrame({"children": [0.0, 5.5, 2.0], "rooms": [0, 1, 2]})
TRUTHS = pd.DataFrame({"owner": [False, True], "note": ["True", "no"], "rooms": [1, 0]})


@pytest.mark.parametrize(
    "df, find, replace, code, expected",
    [
        # a typed number meets the numbers, and the texts that read so where texts hold it; truth values stay
        (FAMILIES, "0", None, "df = df.replace({0: np.nan, '0': np.nan})",
         {"children": [np.nan, 5.5, 2.0], "rooms": [np.nan, 1.0, 2.0], "note": [np.nan, "a", "5.5"],
          "owner": [False, True, False]}),
        (FAMILIES, "5.5", "5", "df = df.replace({5.5: 5, '5.5': '5'})",
         {"children": [0.0, 5.0, 2.0], "rooms": [0, 1, 2], "note": ["0", "a", "5"], "owner": [False, True, False]}),
        # no text holds it: the number alone
        (NUMBERS, "0", None, "df = df.replace(0, np.nan)", {"children": [np.nan, 5.5, 2.0], "rooms": [np.nan, 1.0, 2.0]}),
        # a typed truth value meets the truth values, and the texts that read so where texts hold it
        (FAMILIES, "True", "yes", "df = df.replace(True, 'yes')",
         {"children": [0.0, 5.5, 2.0], "rooms": [0, 1, 2], "note": ["0", "a", "5.5"], "owner": [False, "yes", False]}),
        (FAMILIES, " false ", "TRUE", "df = df.replace(False, True)",
         {"children": [0.0, 5.5, 2.0], "rooms": [0, 1, 2], "note": ["0", "a", "5.5"], "owner": [True, True, True]}),
        (TRUTHS, "True", "x", "df = df.replace({True: 'x', 'True': 'x'})",
         {"owner": [False, "x"], "note": ["x", "no"], "rooms": [1, 0]}),
        # a typed text stays a text
        (FAMILIES, "a", "b", "df = df.replace('a', 'b')",
         {"children": [0.0, 5.5, 2.0], "rooms": [0, 1, 2], "note": ["0", "b", "5.5"], "owner": [False, True, False]}),
    ],
)
def test_find_and_replace_in_all_columns(run_directly, replay, df, find, replace, code, expected):
    from tabloom.transformations.value_swap_step import ValueSwapStep

    keeper = keeper_of(df)
    step = ValueSwapStep(frame_keeper=keeper)
    step.find_value.value_input.value = find
    if replace is None:
        step.replace_value.kind_dropdown.value = "missing"
    else:
        step.replace_value.value_input.value = replace
    step.execute()
    assert step.get_final_code() == code
    result = keeper.get_current_df()
    pd.testing.assert_frame_equal(result, pd.DataFrame(expected), check_dtype=False)
    pd.testing.assert_frame_equal(replay(step, df), result)


@pytest.mark.parametrize("unit, expected", [(None, pd.Timedelta(seconds=11.2)), ("h", pd.Timedelta(hours=11.2)),
                                            ("ns", pd.Timedelta(11, unit="ns"))])
def test_to_timedelta_on_numbers_names_its_unit(run_code, unit, expected):
    from tabloom.transformations import type_caster as tc

    df = pd.DataFrame({"c": [11.2]})
    selector = tc.DtypeSelector(None, df, "c", target_dtype="timedelta64[ns]", focus_after_init=False)
    if unit is not None:
        selector.option_section.unit_dropdown.value = unit
    assert selector.get_code() == f"pd.to_timedelta({DF_OLD}['c'], unit='{unit or 's'}')"
    assert run_code(DF_OLD + "['c'] = " + selector.get_code(), df)["c"][0] == expected


@pytest.mark.parametrize("values, dtype, unit, expected", [
    ([31.95, None], "float64", None, ["1970-01-01 00:00:31.950", None]),
    ([1.5], "float64", "D", ["1970-01-02 12:00:00"]),
    ([1700000000000], "int64", "ms", ["2023-11-14 22:13:20"]),
    ([86400, None], "Int64", "s", ["1970-01-02", None]),
])
def test_to_datetime_on_numbers_names_its_unit(run_code, values, dtype, unit, expected):
    # pandas' own default would read 31.95 as 31 nanoseconds after 1970-01-01
    from tabloom.transformations import type_caster as tc

    df = pd.DataFrame({"c": pd.Series(values, dtype=dtype)})
    selector = tc.DtypeSelector(None, df, "c", target_dtype="datetime64[ns]", focus_after_init=False)
    if unit is not None:
        selector.option_section.unit_dropdown.value = unit
    assert selector.get_code() == f"pd.to_datetime({DF_OLD}['c'], errors='coerce', unit='{unit or 's'}')"
    result = run_code(DF_OLD + "['c'] = " + selector.get_code(), df)["c"]
    assert result.tolist() == [pd.NaT if e is None else pd.Timestamp(e) for e in expected]


def test_to_timedelta_on_texts_asks_no_unit():
    from tabloom.transformations import type_caster as tc

    selector = tc.DtypeSelector(None, pd.DataFrame({"c": ["1 days"]}), "c", target_dtype="timedelta64[ns]",
                                focus_after_init=False)
    assert selector.get_code() == f"pd.to_timedelta({DF_OLD}['c'])"


@pytest.mark.parametrize("module, cls", [("resample_step", "ResampleStep"),
                                         ("datetime_attributes", "DatetimeAttributesTransformer")])
@pytest.mark.parametrize("index, words", [
    (pd.date_range("1958-03-29", periods=3, freq="W"), ["dates of this dataframe are in its index",
                                                        "<code>co2 = co2.reset_index()</code>"]),
    (pd.RangeIndex(3), ["needs a 'datetime' column"]),
])
def test_datetime_steps_say_where_the_dates_are(descendants, module, cls, index, words):
    import importlib

    step_class = getattr(importlib.import_module("tabloom.transformations." + module), cls)
    co2 = pd.DataFrame({"co2": [316.1, 317.3, 317.6]}, index=index)
    window = Window()
    step_class(frame_keeper=keeper_of(co2, "co2")).render_in(window)
    shown = texts(window, descendants)
    for word in words:
        assert word in shown


def test_the_formula_preview_shows_why_there_is_no_code(people):
    from tabloom.transformations.formula_column_step import FormulaColumnStep

    step = FormulaColumnStep(frame_keeper=keeper_of(people))
    step.render_in(Window())
    step.new_column_name_input.value = "next_age"
    step.formula.value = "age + 1"
    assert "df[&#x27;age&#x27;] + 1" in step.code_preview_outlet.value
    step.formula.value = "age +"
    assert "age + 1" not in step.code_preview_outlet.value
    assert "is no valid Python expression" in step.code_preview_outlet.value
    step.formula.value = ""
    assert step.code_preview_outlet.value == ""
    # a formula without a name gives no code either, as Execute refuses it
    step.formula.value = "age + 1"
    step.new_column_name_input.value = " "
    assert "age" not in step.code_preview_outlet.value
    assert "New column name cannot be blank" in step.code_preview_outlet.value
    step.formula.value = "age +"
    assert "is no valid Python expression" in step.code_preview_outlet.value


def test_a_recorded_dialog_shows_that_running_it_again_updates_its_step(run_directly, people):
    from tabloom.transformations.user_snippet import UserSnippet

    keeper = keeper_of(people)
    step = UserSnippet(frame_keeper=keeper)
    step.render_in(Window())
    assert step.update_note.value == "" and step.execute_button.description == "Execute"
    step.input_.value = "df.head(2)"
    step.execute()
    step.input_.value = "df.head(1)"
    step.execute()
    assert len(keeper.transformations) == 1
    assert "updates this step of the history" in step.update_note.value
    assert "df.head(1)" in step.update_note.value
    assert step.execute_button.description == "Update"
    # once its step is undone the dialog records a new step again, and says so; redo, and it updates
    keeper.undo()
    assert step.update_note.value == "" and step.execute_button.description == "Execute"
    keeper.redo()
    assert step.execute_button.description == "Update" and "df.head(1)" in step.update_note.value
    keeper.undo()
    step.input_.value = "df.head(3)"
    step.execute()
    assert len(keeper.transformations) == 1 and step.execute_button.description == "Update"


@pytest.mark.parametrize("distinct, warned", [(99, False), (1704, True)])
def test_one_hot_encoding_says_how_many_columns_it_makes(html_of, descendants, distinct, warned):
    from tabloom.transformations.indicator_columns_step import IndicatorColumnsStep

    df = pd.DataFrame({"country": [f"c{i}" for i in range(distinct)], "pop": range(distinct)})
    step = IndicatorColumnsStep(frame_keeper=keeper_of(df))
    step.column_picker.value = ["country"]
    shown = texts(step.count_note, descendants)
    assert (f"<b>{distinct:,}</b> distinct values" in shown) is warned


def test_to_integer_on_decimals_points_at_rounding():
    from tabloom.helper import TabloomError
    from tabloom.transformations import type_caster as tc

    selector = tc.DtypeSelector(None, pd.DataFrame({"lifeExp": [28.8]}), "lifeExp", target_dtype="int64",
                                focus_after_init=False)
    with pytest.raises(TabloomError) as refused:
        selector.check_conversion()
    assert "'New column formula'" in refused.value.message and "round(lifeExp)" in refused.value.message


def test_a_step_that_needs_one_level_of_labels_says_so_and_the_search_stays_usable(descendants):
    from tabloom import zavirozi
    from tabloom.transformations.column_choice import SelectColumns
    from tabloom.transformations.row_sieve import RowSieve

    grunfeld = pd.DataFrame({"year": [1935, 1935, 1936, 1936], "firm": ["American Steel", "GE"] * 2,
                             "invest": [1.0, 2.0, 3.0, 4.0], "value": [5.0, 6.0, 7.0, 8.0]})
    wide = grunfeld.pivot_table(index="year", columns="firm", values=["invest", "value"])
    tab_section = zavirozi.create_dataframe_ui(wide, "tbm.show", {"wide": wide}, "wide")
    main = tab_section.frame_keeper.zavirozi
    main.search.value = [RowSieve]
    assert list(main.search.value) == []
    shown = texts(main.side_window_outlet, descendants)
    assert "<b>Filter rows</b> cannot work on this dataframe: its column labels have 2 levels" in shown
    assert "wide.columns = ['_'.join(map(str, label)) for label in wide.columns]" in shown
    main.search.value = [SelectColumns]
    assert list(main.search.value) == []
    assert "cannot work on this dataframe" not in texts(main.side_window_outlet, descendants)
