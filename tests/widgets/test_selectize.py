import pytest

from tabloom.widgets import Multiselect, Singleselect
from tabloom.widgets.selectize import Multiselect as SelectizeMultiselect


class Recorder(list):
    def __call__(self, widget):
        self.append(widget.value)


def search(widget, query, request_id=1):
    sent = []
    widget.send = lambda content, buffers=None: sent.append(content)
    widget._handle_message_from_js(widget, {"type": "search", "query": query, "request_id": request_id})
    assert len(sent) == 1 and sent[0]["type"] == "search_result" and sent[0]["request_id"] == request_id
    return sent[0]["options"]


def test_reexported():
    assert Multiselect is SelectizeMultiselect


@pytest.mark.parametrize(
    "options, labels, values, descriptions",
    [
        (["a", "b"], ["a", "b"], ["a", "b"], []),
        ([("Select rows", "keep"), ("Drop rows", "drop")], ["Select rows", "Drop rows"], ["keep", "drop"], []),
        ([("New Table", False), ("New Columns", True)], ["New Table", "New Columns"], [False, True], []),
        ([5, 2.5, None], ["5", "2.5", "None"], [5, 2.5, None], []),
        ([{"label": "L", "value": int, "description": "d"}, {"label": "M", "value": 1}], ["L", "M"], [int, 1],
         ["d", ""]),
    ],
)
def test_option_forms(options, labels, values, descriptions):
    widget = Singleselect(options=options)
    assert widget._labels == labels and widget._descriptions == descriptions
    assert widget._option_count == len(options) and widget._remote is False
    for index, value in enumerate(values):
        if value is None:
            continue
        widget.value = value
        assert widget._index == index and widget.value is value or widget.value == value
        assert widget._selected_labels == [labels[index]]


def test_value_given_at_construction_and_ignored_values():
    widget = Singleselect(options=[("a", 1), ("b", (2, 3))], value=(2, 3))
    assert (widget.value, widget.label, widget._index) == ((2, 3), "b", 1)
    widget.value = "missing"
    assert widget.value is None and widget._index == -1 and widget._selected_labels == []
    assert Singleselect(options=["x"], value="y").value is None


def test_soft_value():
    widget = Singleselect(options=["a", "b"], set_soft_value=True)
    assert widget.value == "a"
    widget.value = "b"
    widget.value = None
    assert widget.value == "b"
    widget._index = -1  # the view cleared the choice
    assert widget.value == "b"
    assert Singleselect(options=[], set_soft_value=True).value is None


def test_on_change_fires_once_before_the_assignment_returns():
    changes = Recorder()
    widget = Singleselect(options=["a", "b"], value="a", on_change=changes)
    assert changes == []
    widget.value = "b"
    assert changes == ["b"]
    widget.value = "b"
    assert changes == ["b"]
    widget._index = 0  # as the view sets it
    assert changes == ["b", "a"]
    widget.on_change(changes, remove=True)
    widget.value = "b"
    assert changes == ["b", "a"]


def test_view_index_out_of_range_is_dropped():
    widget = Singleselect(options=["a"])
    widget._index = 7
    assert widget._index == -1 and widget.value is None


def test_options_change_keeps_the_chosen_value():
    changes = Recorder()
    widget = Singleselect(options=["a", "b"], value="b", on_change=changes)
    widget.options = ["c", "b"]
    assert (widget.value, widget._index, changes) == ("b", 1, [])
    widget.options = ["x", "y"]
    assert widget.value is None and changes == [None]
    assert widget.options == ["x", "y"]


def test_keywords_reach_the_traits():
    widget = Singleselect(options=["a"], placeholder="Choose", focus_after_init=True, width="xs",
                          select_on_tab=True, enabled=False, css_classes=["extra"], layout={"width": "10px"})
    assert (widget.placeholder, widget.focus_after_init, widget.width, widget.select_on_tab, widget.disabled) == (
        "Choose", True, "xs", True, True)
    assert list(widget._dom_classes) == ["tabloom-width-xs", "extra"]
    assert widget.layout.width == "10px"
    for name in ("_labels", "_descriptions", "_option_count", "_remote", "_index", "_selected_labels", "placeholder",
                 "focus_after_init", "width", "select_on_tab", "disabled"):
        assert Singleselect.class_traits()[name].metadata.get("sync") is True, name
    for name in ("_indices", "max_items"):
        assert Multiselect.class_traits()[name].metadata.get("sync") is True, name


def test_focus_message(sent_by):
    widget = Singleselect()
    sent = sent_by(widget)
    widget.focus()
    assert sent == [{"type": "focus"}]


def test_multiselect_values_in_order():
    changes = Recorder()
    widget = Multiselect(options=[("a", 1), ("b", 2), ("c", 3)], value=[3, 1, 3, 9], on_change=changes)
    assert widget.value == [3, 1] and widget._indices == [2, 0] and widget.label == ["c", "a"]
    assert widget._selected_labels == ["c", "a"]
    widget.value = [2]
    assert changes == [[2]]
    widget._indices = [0, 1]
    assert changes == [[2], [1, 2]]
    widget._indices = [1, 5, 1]
    assert widget._indices == [1] and widget.value == [2]


def test_multiselect_max_items_and_options():
    widget = Multiselect(options=["a", "b", "c"], value=["a", "b", "c"], max_items=2)
    assert widget.value == ["a", "b"]
    widget.max_items = 1
    assert widget.value == ["a"]
    widget.options = ["b", "a"]
    assert widget.value == ["a"] and widget._indices == [1]
    assert Multiselect().value == []


def test_search_answers():
    widget = Singleselect(options=[("Alpha", 1), ("beta", 2), ("ALPINE", 3), ("gamma", 4)])
    assert search(widget, "alp") == [[0, "Alpha", ""], [2, "ALPINE", ""]]
    assert search(widget, "") == [[0, "Alpha", ""], [1, "beta", ""], [2, "ALPINE", ""], [3, "gamma", ""]]
    assert search(widget, "zzz") == []


def test_remote_mode_for_many_options():
    widget = Multiselect(options=[(f"label {i}", i) for i in range(5000)], value=[4321])
    assert widget._remote is True and widget._labels == [] and widget._descriptions == []
    assert widget._option_count == 5000 and widget._selected_labels == ["label 4321"]
    found = search(widget, "LABEL 12", request_id=9)
    assert len(found) == 100 and found[0] == [12, "label 12", ""] and found[1][0] == 120
    assert search(widget, "")[-1][0] == 99


def test_search_of_the_new_options_after_a_change():
    widget = Singleselect(options=["a"])
    widget.options = ["b", "ab"]
    assert [row[1] for row in search(widget, "b")] == ["b", "ab"]


@pytest.mark.parametrize("content", [{"type": "unknown"}, {}, {"query": "x"}])
def test_other_messages_do_nothing(content, sent_by):
    widget = Singleselect(options=["a"])
    sent = sent_by(widget)
    widget._handle_message_from_js(widget, content)
    assert sent == []


def test_view_indices_must_be_integers():
    import traitlets

    widget = Multiselect(options=["a"])
    with pytest.raises(traitlets.TraitError):
        widget._indices = ["0"]
    assert widget.value == []


# Entries of the main window's catalogue, in its order: the cases below rank them as the
# dropdown's view does (the kernel's search of a long list ranks the same way).
CATALOGUE = [
    ("Select or drop columns", "Select/delete one or multiple columns"),
    ("Filter rows", "Select/delete rows based on a condition"),
    ("Group by and aggregate (with renaming)",
     "Group rows by columns and calculate a SINGLE aggregation that can be named"),
    ("Clean column names", "Cleans the column names (make them lower case / snake_case, remove punctuation, etc.)"),
    ("To Datetime", "Change the data type of a single colum to datetime"),
    ("Change datetime frequency", "EITHER expand timeseries column and fill it with values"),
    ("Drop missing values", "Remove rows with missing values (NAs) in one or more columns"),
    ("Find and replace (global)", "Substitute *exact* cell values in one or all columns"),
    ("Find and replace missing values", "Fill / Impute missing values (NAs) in one or more columns"),
    ("Capitalize every word", "Put a capital letter at the beginning of each new word"),
    ("Capitalize", "Put a capital letter at the beginning of each cell"),
]


@pytest.mark.parametrize(
    "typed, first",
    [
        ("filter", "Filter rows"),  # the name starts with the text
        ("drop", "Drop missing values"),  # starting with the text beats containing it earlier
        ("DROP  ", "Drop missing values"),  # case and surrounding spaces do not count
        ("name", "Clean column names"),  # a name containing the text beats an earlier description
        ("find and replace missing", "Find and replace missing values"),
        ("replace find", "Find and replace (global)"),  # every word, in any order: catalogue order decides
        ("impute", "Find and replace missing values"),  # found by its description only
        ("datetime", "To Datetime"),  # equal ranks keep the catalogue order
        ("Capitalize", "Capitalize"),  # the name typed in full beats an earlier name that starts with it
        (" capitalize ", "Capitalize"),
        ("capital", "Capitalize every word"),  # both names start with the text: catalogue order
        ("capitalize every", "Capitalize every word"),
        ("", "Select or drop columns"),
    ],
)
def test_search_ranks_name_starts_then_name_contains_then_descriptions(typed, first):
    padding = [{"label": f"Option {i}", "value": i, "description": ""} for i in range(1000)]
    entries = [{"label": label, "value": label, "description": about} for label, about in CATALOGUE]
    widget = Multiselect(options=entries + padding)
    assert widget._remote  # the kernel searches a list this long
    found = search(widget, typed)
    assert found[0][1] == first


def test_search_lists_each_match_once_in_rank_order():
    widget = Singleselect(options=[{"label": label, "value": label, "description": about}
                                   for label, about in CATALOGUE])
    assert [row[1] for row in search(widget, "missing")] == [
        "Drop missing values",
        "Find and replace missing values",
    ]
    assert [row[1] for row in search(widget, "rows")] == ["Filter rows", "Group by and aggregate (with renaming)",
                                                          "Drop missing values"]
    assert search(widget, "nothing like it") == []
    assert [row[1] for row in search(widget, "CAPITALIZE")] == ["Capitalize", "Capitalize every word"]


# ---- a choice made among options the view has not yet seen replaced ----------------------------


def choose_from_the_view(widget, indices, version):
    """Sends what the view sends for a choice: the indices and the options version they refer to."""
    sent = []
    widget._send = lambda msg, buffers=None: sent.append(msg)
    key = "_indices" if isinstance(widget, Multiselect) else "_index"
    widget.set_state({key: indices, "_choice_version": version})
    return [m["state"][key] for m in sent if m.get("method") == "update" and key in m.get("state", {})]


@pytest.mark.parametrize(
    "first_options, then_options, chosen, value",
    [
        # the option after the removed one moved up: the choice is still the user's option
        (["a", "b", "c"], ["a", "c"], [2], ["c"]),
        (["a", "b", "c"], ["c", "b", "a"], [0, 1], ["a", "b"]),
        # an option that is gone is left out
        (["a", "b", "c"], ["a", "c"], [1, 0], ["a"]),
        (["a", "b"], ["x"], [1], []),
        ([("same label", 1), ("other", 2)], [("same label", 2), ("other", 1)], [0], [1]),
    ],
)
def test_multiselect_reads_a_choice_in_the_options_it_was_made_among(first_options, then_options, chosen, value):
    changes = Recorder()
    widget = Multiselect(options=first_options, on_change=changes)
    seen = widget._options_version
    widget.options = then_options
    assert widget._options_version == seen + 1
    echoed = choose_from_the_view(widget, chosen, seen)
    assert widget.value == value and changes == ([value] if value else [])
    # the view, which showed the earlier indices, is told the present ones
    assert echoed[-1] == widget._indices


@pytest.mark.parametrize(
    "then_options, chosen, value",
    [
        (["c", "b", "a"], 0, "a"),
        (["c", "b"], 0, "b"),  # "a" is gone: the present choice stays
        (["c", "b"], -1, None),  # clearing clears whatever the options
    ],
)
def test_singleselect_reads_a_choice_in_the_options_it_was_made_among(then_options, chosen, value):
    widget = Singleselect(options=["a", "b"], value="b")
    seen = widget._options_version
    widget.options = then_options
    choose_from_the_view(widget, chosen, seen)
    assert widget.value == value


def test_a_choice_of_the_present_options_is_taken_as_it_is():
    widget = Multiselect(options=["a", "b"])
    widget.options = ["b", "a"]
    assert choose_from_the_view(widget, [0], widget._options_version) == []
    assert widget.value == ["b"]
    # a later choice at the same version sends no version again: the last one holds
    widget.set_state({"_indices": [1]})
    assert widget.value == ["a"]


def test_a_choice_among_options_too_old_to_know_keeps_the_present_choice():
    widget = Multiselect(options=["a", "b"], value=["b"])
    seen = widget._options_version
    for k in range(10):
        widget.options = ["a", "b", f"new {k}"]
    assert choose_from_the_view(widget, [0], seen) == [[1]]
    assert widget.value == ["b"]


def test_a_search_answer_names_the_options_it_indexes():
    widget = Singleselect(options=["alpha", "beta"])
    widget.options = ["beta", "alpha"]
    sent = []
    widget.send = lambda content, buffers=None: sent.append(content)
    widget._handle_message_from_js(widget, {"type": "search", "query": "alp", "request_id": 3})
    assert sent[0]["options"] == [[1, "alpha", ""]] and sent[0]["options_version"] == widget._options_version
