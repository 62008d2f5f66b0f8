import jedi
import pytest

import tabloom.helper
from tabloom.widgets import TbmAutocompleteTextV0, TbmAutocompleteTextV1

COLUMNS = ["Age", "Agent", "Name"]


@pytest.fixture(autouse=True)
def jedi_cache(tmp_path_factory, monkeypatch):
    monkeypatch.setattr(jedi.settings, "cache_directory", str(tmp_path_factory.mktemp("jedi")))


@pytest.fixture
def jobs(monkeypatch):
    """Background jobs, collected to be run by the test in any order."""
    collected = []
    monkeypatch.setattr(tabloom.helper, "execute_asynchronously", lambda fn, *args: collected.append((fn, args)))
    return collected


def run(jobs):
    while jobs:
        fn, args = jobs.pop(0)
        fn(*args)


def request(widget, text, cursor=None, **extra):
    content = {"type": "completion_request", "input": text, **extra}
    if cursor is not None:
        content["cursor_position"] = cursor
    widget.handle_message_from_js(widget, content)


def ask(cls, text, cursor, jobs, sent_by, **kwargs):
    widget = cls(column_names=COLUMNS, **kwargs)
    sent = sent_by(widget)
    request(widget, text, cursor)
    run(jobs)
    assert len(sent) == 1 and sent[0]["type"] == "completion"
    return sent[0]["completions"]


def labels(completions):
    return [(c["label"], c["completion"]) for c in completions]


@pytest.mark.parametrize(
    "cls, text, expected",
    [
        (TbmAutocompleteTextV0, 'df["Ag', [("Age", "e"), ("Agent", "ent")]),
        (TbmAutocompleteTextV0, "df['Ag", [("Age", "e"), ("Agent", "ent")]),
        (TbmAutocompleteTextV0, "df.Ag", []),
        (TbmAutocompleteTextV0, "Ag", [("Age", "e"), ("Agent", "ent")]),
        (TbmAutocompleteTextV0, "ag", []),
        (TbmAutocompleteTextV0, 'df["', []),
        (TbmAutocompleteTextV1, "price + Ag", [("Age", "e"), ("Agent", "ent")]),
        (TbmAutocompleteTextV1, "price / Ag", [("Age", "e"), ("Agent", "ent")]),
        (TbmAutocompleteTextV1, "(Ag", [("Age", "e"), ("Agent", "ent")]),
        (TbmAutocompleteTextV1, "price.Ag", [("Age", "e"), ("Agent", "ent")]),
        (TbmAutocompleteTextV1, "price > Ag", []),
        (TbmAutocompleteTextV1, "x == '", []),
        (TbmAutocompleteTextV0, "", [("Age", "Age"), ("Agent", "Agent"), ("Name", "Name")]),
    ],
)
def test_column_suggestions(cls, text, expected, jobs, sent_by):
    assert labels(ask(cls, text, len(text), jobs, sent_by)) == expected


def test_text_after_the_cursor_plays_no_part(jobs, sent_by):
    assert labels(ask(TbmAutocompleteTextV0, '"Ag + rest', 3, jobs, sent_by)) == [("Age", "e"), ("Agent", "ent")]


def test_missing_input_and_cursor(jobs, sent_by):
    widget = TbmAutocompleteTextV0(column_names=[f"c{i}" for i in range(12)])
    sent = sent_by(widget)
    widget.handle_message_from_js(widget, {"type": "completion_request"})
    run(jobs)
    assert [c["label"] for c in sent[0]["completions"]] == [f"c{i}" for i in range(10)]


def test_cut_to_ten_with_columns_first(jobs, sent_by):
    widget = TbmAutocompleteTextV0(column_names=[f"col{i}" for i in range(12)], show_symbol_completions=True,
                                   symbols={"col_symbol": 1})
    sent = sent_by(widget)
    request(widget, '"col', 4)
    run(jobs)
    assert [c["label"] for c in sent[0]["completions"]] == [f"col{i}" for i in range(10)]


def test_columns_then_first_symbols(jobs, sent_by):
    symbols = {f"Ag_symbol_{i:02}": i for i in range(25)}
    widget = TbmAutocompleteTextV0(column_names=COLUMNS + ["Ag_x"], show_symbol_completions=True, symbols=symbols)
    sent = sent_by(widget)
    request(widget, "Ag", 2)
    run(jobs)
    got = [c["label"] for c in sent[0]["completions"]]
    assert got[:3] == ["Age", "Agent", "Ag_x"]
    assert got[3:] == [f"Ag_symbol_{i:02}" for i in range(7)]
    assert sent[0]["completions"][3]["completion"] == "_symbol_00"


def test_symbols_only_when_asked(jobs, sent_by):
    assert labels(ask(TbmAutocompleteTextV0, "alp", 3, jobs, sent_by, symbols={"alpha": 1})) == []


def test_symbols_on_a_later_line(jobs, sent_by):
    text = "x = 1\ny = alp"
    got = ask(TbmAutocompleteTextV0, text, len(text), jobs, sent_by, symbols={"alpha": 1, "alpine": 2},
              show_symbol_completions=True)
    assert labels(got) == [("alpha", "ha"), ("alpine", "ine")]


def test_failing_symbol_lookup_keeps_the_columns(jobs, sent_by, monkeypatch):
    def broken(*args, **kwargs):
        raise RuntimeError("jedi failed")

    monkeypatch.setattr(jedi, "Interpreter", broken)
    got = ask(TbmAutocompleteTextV0, "Ag", 2, jobs, sent_by, show_symbol_completions=True)
    assert labels(got) == [("Age", "e"), ("Agent", "ent")]


def test_only_the_newest_request_is_answered(jobs, sent_by):
    widget = TbmAutocompleteTextV0(column_names=COLUMNS)
    sent = sent_by(widget)
    request(widget, "A", 1)
    request(widget, "N", 1)
    assert widget._completion_id == 2
    second, first = jobs.pop(), jobs.pop()
    second[0](*second[1])
    first[0](*first[1])  # finishes later, and is dropped
    assert [labels(m["completions"]) for m in sent] == [[("Name", "ame")]]


@pytest.mark.parametrize("content", [{"type": "completion_request", "input": None},
                                     {"type": "completion_request", "input": "A", "cursor_position": "x"}])
def test_bad_requests_get_no_answer(content, jobs, sent_by):
    widget = TbmAutocompleteTextV0(column_names=COLUMNS)
    sent = sent_by(widget)
    widget.handle_message_from_js(widget, content)
    run(jobs)
    assert sent == []


def test_non_text_column_gets_no_answer(jobs, sent_by):
    widget = TbmAutocompleteTextV0(column_names=["A", 5])
    sent = sent_by(widget)
    request(widget, "A", 1)
    run(jobs)
    assert sent == []


@pytest.mark.parametrize("content", [{"type": "other"}, {}])
def test_other_messages_do_nothing(content, jobs, sent_by):
    widget = TbmAutocompleteTextV0()
    sent = sent_by(widget)
    widget.handle_message_from_js(widget, content)
    assert jobs == [] and sent == [] and widget._completion_id == 0


def test_enter_fires_submission_callbacks(sent_by):
    calls = []
    widget = TbmAutocompleteTextV1()
    sent = sent_by(widget)
    widget.on_submit(calls.append)
    widget.handle_message_from_js(widget, {"type": "on_press_enter"})
    widget.on_submit(calls.append, remove=True)
    widget.handle_message_from_js(widget, {"type": "on_press_enter"})
    assert calls == [widget] and sent == []


@pytest.mark.parametrize("kwargs, name", [({"value": 1}, "value"), ({"symbols": []}, "symbols"),
                                          ({"column_names": ("a",)}, "column_names"), ({"placeholder": 2}, "placeholder")])
def test_constructor_type_checks(kwargs, name):
    with pytest.raises(TypeError, match=name):
        TbmAutocompleteTextV0(**kwargs)


def test_constructor_values_and_classes():
    widget = TbmAutocompleteTextV0("v", "p", 3, 4, True, css_classes=["a", "b"])
    assert (widget.value, widget.placeholder, widget.margin_top, widget.nrows, widget.focus_after_init) == (
        "v", "p", 3, 4, True)
    assert list(widget._dom_classes) == ["a", "b"]
    assert TbmAutocompleteTextV0.class_traits()["nrows"].help == "The height in number of text rows."
