import ipywidgets
import pytest

from tabloom.widget_groups import IndentationDictItem, KeyedEntries, SideBySideDictItem
from tabloom.widget_groups.keyed_entries import _BaseDictItem
from tabloom.widgets import Text


def entries(**kwargs):
    return KeyedEntries(key_class=Text, value_class=Text, **kwargs)


def fill(entries_widget, *pairs):
    while len(entries_widget.get_selectors()) < len(pairs):
        entries_widget.add_selector_button.click()
    for row, (key, value) in zip(entries_widget.get_selectors(), pairs):
        row.key_item.value = key
        row.value_item.value = value


def test_new_input_has_one_row_without_delete_button():
    widget = entries(header=ipywidgets.HTML("h"), add_button_text="add column")
    rows = widget.get_selectors()
    assert len(rows) == 1 and "tabloom-hidden" in rows[0].delete_selector_button._dom_classes
    assert widget.children == (widget.children[0], widget.selector_group, widget.add_selector_button)
    assert widget.add_selector_button.description == "add column"
    assert "tabloom-overflow-visible" in widget._dom_classes
    assert rows[0].key_item._input.focus_after_init is False
    assert entries(focus_after_init=True).get_selectors()[0].key_item._input.focus_after_init is True


def test_added_rows_can_be_deleted():
    widget = entries()
    widget.add_selector_button.click()
    row = widget.get_selectors()[1]
    assert "tabloom-hidden" not in row.delete_selector_button._dom_classes
    assert row.key_item._input.focus_after_init is True
    row.delete_selector_button.click()
    assert len(widget.get_selectors()) == 1


def test_value_in_row_order_with_duplicate_keys():
    widget = entries()
    fill(widget, ("a", "1"), ("b", "2"), ("a", "3"))
    assert list(widget.value.items()) == [("a", "3"), ("b", "2")]


def test_invalid_key_skips_the_value_test():
    value_tests = []
    widget = entries(key_is_valid=lambda key: key != "", value_is_valid=lambda v: value_tests.append(v) or True)
    fill(widget, ("", "skipped"), ("k", "v"))
    assert widget.value == {"k": "v"} and value_tests == ["v"]


def test_keywords_of_create_selector():
    widget = entries(key_kwargs={"placeholder": "stored", "focus_after_init": True})
    row = widget.create_selector(key_kwargs={"placeholder": "given"}, focus_after_init=False,
                                 selector_group="ignored-by-merge-order")
    assert row.key_item._input.placeholder == "given"
    assert row.key_item._input.focus_after_init is False
    assert row.selector_group is widget


def test_value_widget_never_gets_focus_after_init():
    seen = {}

    class Value(Text):
        def __init__(self, **kwargs):
            seen.update(kwargs)
            super().__init__(**kwargs)

    KeyedEntries(key_class=Text, value_class=Value, value_kwargs={"placeholder": "v"})
    assert seen == {"placeholder": "v"}


def test_layouts():
    side = SideBySideDictItem(key_class=Text, value_class=Text)
    assert side.children == (side.key_item, side.value_item, side.delete_selector_button)
    indented = IndentationDictItem(key_class=Text, value_class=Text)
    block, button = indented.children
    assert button is indented.delete_selector_button
    assert block.children[0] is indented.key_item
    spacer, value = block.children[1].children
    assert spacer.value == "&nbsp;" * 12 and value is indented.value_item


def test_row_construction_errors():
    with pytest.raises(NotImplementedError):
        _BaseDictItem(key_class=Text, value_class=Text)
    with pytest.raises(TypeError, match="argument after \\*\\* must be a mapping, not NoneType"):
        SideBySideDictItem(key_class=Text, value_class=Text, key_kwargs=None)
