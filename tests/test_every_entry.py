"""Every entry of the main window's search, as a hurried user meets it: each dialog opens on a
small frame of every data type, on a one-row and on an empty frame, and Execute is pressed with
the dialog as it opened and again with odd texts in its fields (columns chosen by a seeded
draw). Whatever happens, the user gets words (a notice in the system's voice, not an
exception's class and pandas' text), no column the user did not choose is lost or changed, a
recorded step changed the frame or says why not, and the exported code rebuilds the frame."""
import re
import random
import warnings
import zlib

import ipywidgets
import numpy as np
import pandas as pd
import pytest

import tabloom._environment as environment
from tabloom import zavirozi
from tabloom.helper.panel_outlets import error_notice
from tabloom.widgets.auto_complete import TbmAutocompleteTextV0
from tabloom.widgets.selectize import Multiselect, Singleselect
from tabloom.widgets.text import TextBaseWidget


def every_dtype():
    return pd.DataFrame({
        "num": [3, 1, 2, 1],
        "flt": [0.5, np.nan, -2.25, 0.5],
        "Int": pd.array([1, None, 3, 1], dtype="Int64"),
        "boo": pd.array([True, None, False, True], dtype="boolean"),
        "txt": ["ann", "bob", None, "ann"],
        "cat": pd.Categorical(["x", "y", "x", None]),
        "when": pd.to_datetime(["2024-01-01 00:00:00", None, "2024-03-01 12:30:00", "2024-01-02 00:00:00"]),
        "tz": pd.to_datetime(["2024-01-01", "2024-01-02", None, "2024-02-01"]).tz_localize("Europe/Oslo"),
        "span": pd.to_timedelta(["1 day", None, "2 hours", "3 min"]),
        "mixed": [1, "a", None, 2.5],
    })


FRAMES = {
    "every dtype": every_dtype,
    "one row": lambda: every_dtype().iloc[:1],
    "empty": lambda: every_dtype().iloc[:0],
}

OTHER = pd.DataFrame({"txt": ["ann", "cy"], "extra": [1.0, 2.0]})

# What a hurried user types; "a name that exists" is the name of one of the frame's columns.
TEXTS = {
    "empty": "",
    "blank": "   ",
    "letters": "abc",
    "negative": "-1",
    "huge": "1e309",
    "nan": "nan",
    "invalid date": "2021-13-45",
    "a name that exists": "txt",
    "quotes": "it's \"q\"",
}
INPUTS = ["defaults", *TEXTS]

# Steps that make a frame of another shape by design (reshape, join, stack, keep a selection,
# rename every label, run the user's own code): their columns are not compared with the input's.
RESHAPING = {
    "Select or drop columns", "Group by and aggregate (default)", "Group by and aggregate (with renaming)",
    "Join / Merge dataframes", "Clean column names", "Change datetime frequency", "Concatenate",
    "Pivot/Spread", "Unpivot/Melt", "Add Python Code", "Drop columns with missing values",
}

# An exception's class followed by its text, as a notice shows a raw exception.
RAW_WORDS = re.compile(r"\b[A-Z]\w*(Error|Exception|Warning)\b\s*(</b>)?\s*:")



def descendants(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from descendants(child)


def html_text(widget):
    return " ".join(str(w.value) for w in descendants(widget) if isinstance(w, ipywidgets.HTML) and w.value)


def entries():
    # the entries are the same for every frame: read them from one interface
    environment_before = environment.DEACTIVATE_ASYNC_CALLS
    environment.DEACTIVATE_ASYNC_CALLS = True
    df = every_dtype()
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df, "other": OTHER}, "df")
    try:
        main = tab_section.frame_keeper.zavirozi
        # the package's own entries (plugins that other tests define are theirs)
        labels = [e["label"] for e in main.search_options
                  if "outlet" not in e and str(getattr(e["value"], "__module__", "")).startswith("tabloom.")]
    finally:
        tab_section.close_interface()
        environment.DEACTIVATE_ASYNC_CALLS = environment_before
    return labels


ENTRIES = entries()


@pytest.fixture(scope="module")
def interfaces():
    """One interface per frame, shared by the entries (each test takes its steps back)."""
    environment_before = environment.DEACTIVATE_ASYNC_CALLS
    environment.DEACTIVATE_ASYNC_CALLS = True
    built = {}
    yield built
    for tab_section, _ in built.values():
        tab_section.close_interface()
    environment.DEACTIVATE_ASYNC_CALLS = environment_before


def interface_for(interfaces, frame_name):
    if frame_name not in interfaces:
        df = FRAMES[frame_name]()
        tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df, "other": OTHER}, "df")
        interfaces[frame_name] = (tab_section, df.copy())
    return interfaces[frame_name]


def fill(step, rng, text, columns):
    """Chooses a seeded option in every dropdown of the dialog, then types the text into its
    text fields (the frame's name now and then); returns the column labels chosen."""
    seen = set()
    for _ in range(3):  # a choice may bring further fields
        selects = [w for w in descendants(step.outlet) if isinstance(w, (Singleselect, Multiselect))]
        fresh = [w for w in selects if id(w) not in seen]
        if not fresh:
            break
        for w in fresh:
            seen.add(id(w))
            count = int(w._option_count)
            if count == 0 or w.disabled:
                continue
            if isinstance(w, Singleselect):
                w._index = rng.randrange(count)
            elif not list(w._indices) or rng.random() < 0.5:
                w._indices = rng.sample(range(count), min(count, rng.choice([1, 1, 2])))
    frame_name_field = step.new_df_name_input._input
    for w in descendants(step.outlet):
        if not isinstance(w, (TextBaseWidget, TbmAutocompleteTextV0)):
            continue
        if w is frame_name_field and rng.random() < 0.7:
            continue
        w.value = text
    return chosen_columns(step, columns)


def chosen_columns(step, columns):
    chosen = set()
    for w in descendants(step.outlet):
        if isinstance(w, Singleselect):
            values = [w.value]
        elif isinstance(w, Multiselect):
            values = list(w.value)
        else:
            continue
        for v in values:
            try:
                if v in columns:
                    chosen.add(v)
            except TypeError:
                pass
    return chosen


def notice_of(step, exc):
    """The words the error notice shows for the exception, or None for a raw exception."""
    words = html_text(error_notice(step, exc))
    # the fallback for what nothing knows: the exception's class, then its own text
    if re.sub(r"<[^>]+>", "", words).strip().startswith(f"{type(exc).__name__}: "):
        return None
    return words


def unchanged(before, after):
    return list(before.columns) == list(after.columns) and before.dtypes.equals(after.dtypes) and before.equals(after)


def column_faults(before, after, chosen):
    faults = []
    rows_kept = after.index.is_unique and after.index.isin(before.index).all()
    for label in before.columns:
        if label in chosen:
            continue
        if label not in after.columns:
            faults.append(("column lost", repr(label)))
            continue
        if not rows_kept:
            continue
        old = before[label].loc[after.index]
        new = after[label]
        if isinstance(new, pd.DataFrame) or not (old.dtype == new.dtype and old.equals(new)):
            faults.append(("column changed", repr(label)))
    return faults


# pandas 2 announces that filling an object column will stop inferring a narrower data type
# (pandas 3 keeps the object type); the export still rebuilds the frame the step made.
PANDAS_2_FILL_NOTICE = "Downcasting object dtype arrays on .fillna"


def export_fault(keeper, original):
    namespace = {"df": original.copy(), "other": OTHER.copy()}
    try:
        with warnings.catch_warnings():
            if pd.__version__.startswith("2."):
                warnings.filterwarnings("ignore", message=PANDAS_2_FILL_NOTICE, category=FutureWarning)
            exec(keeper.get_full_code(), namespace)
        pd.testing.assert_frame_equal(namespace[keeper.get_current_df_name()], keeper.get_current_df())
    except Exception as exc:  # noqa: BLE001 - the fault is reported with its words
        return ("export differs", f"{type(exc).__name__}: {str(exc)[:200]}")
    return None


def attempt(label, step, keeper, original, rng, text):
    columns = list(original.columns)
    chosen = chosen_columns(step, columns) if text is None else fill(step, rng, text, columns)
    previous = step.result
    # what a step shows over the whole interface (the value that Python code gave, say)
    modal = keeper.zavirozi.full_parent_modal_outlet
    shown_over = list(modal._views)
    try:
        step.execute()
    except Exception as exc:  # noqa: BLE001 - what Execute raised is what is checked
        words = notice_of(step, exc)
        if words is None:
            return [("raw exception", f"{type(exc).__name__}: {str(exc)[:200]}")]
        if RAW_WORDS.search(re.sub(r"<[^>]+>", "", words)):
            return [("raw words in the notice", words[:200])]
        return []
    if step.result is previous:
        said = any(all(view is not old for old in shown_over) for view in modal._views)
        return [] if said else [("nothing done without a word", "")]
    if not keeper.holds_step(step):
        return [("result not recorded", "")]
    before, after = step.get_df(), keeper.get_current_df()
    faults = []
    if label not in RESHAPING:
        faults += column_faults(before, after, chosen)
    # a frame left as it was under a new name is a new frame
    renamed = step.result["new_df_name"] != step.result["old_df_name"]
    if unchanged(before, after) and chosen and not renamed and not html_text(step._tbm_transformation_insight_outlet):
        faults.append(("unchanged without a word", ""))
    fault = export_fault(keeper, original)
    if fault:
        faults.append(fault)
    return faults


# The one-row and the empty frame meet the defaults and a few of the texts.
INPUTS_OF = {"every dtype": INPUTS, "one row": ["defaults", "empty", "letters", "a name that exists"]}
INPUTS_OF["empty"] = INPUTS_OF["one row"]


@pytest.mark.parametrize("frame_name", FRAMES)
@pytest.mark.parametrize("label", ENTRIES)
def test_every_entry_gives_words_keeps_other_columns_and_exports_its_frame(interfaces, label, frame_name):
    tab_section, original = interface_for(interfaces, frame_name)
    keeper = tab_section.frame_keeper
    main = keeper.zavirozi
    (entry,) = [e for e in main.search_options if e["label"] == label]
    main.search.value = [entry["value"]]
    (step,) = main.side_window_outlet._views
    faults = []
    try:
        # one dialog takes every input in turn, as a user corrects it; once it ran, Execute
        # updates its step, which works on the frame as it was
        for name in INPUTS_OF[frame_name]:
            rng = random.Random(zlib.crc32(f"{label}|{frame_name}|{name}".encode()))
            for kind, detail in attempt(label, step, keeper, original, rng, TEXTS.get(name)):
                faults.append(f"{name}: {kind} {detail}")
    finally:
        while keeper.undo_is_possible():
            keeper.undo()
    assert not faults, "\n".join(faults)
