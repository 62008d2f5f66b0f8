import ipywidgets

from tabloom.widget_groups import BrowserCheck, ListInput
from tabloom.widgets import Singleselect, Text


def test_list_of_valid_values_in_order():
    widget = ListInput(item_class=Text, item_kwargs={"placeholder": "Color"}, item_is_valid=lambda v: v != "",
                       header=ipywidgets.HTML("h"), add_button_text="add value")
    widget.add_selector_button.click()
    widget.add_selector_button.click()
    first, second, third = (row.item for row in widget.get_selectors())
    first.value, third.value = "red", "blue"
    assert widget.value == ["red", "blue"]
    assert first._input.placeholder == "Color"
    widget.get_selectors()[0].delete_selector_button.click()  # the first row has no visible button
    widget.get_selectors()[2].delete_selector_button.click()
    assert widget.value == ["red"]


def test_items_carry_their_callbacks():
    changes = []
    widget = ListInput(item_class=Singleselect, item_kwargs={"options": ["a", "b"], "set_soft_value": True,
                                                             "on_change": changes.append}, focus_after_init=True)
    item = widget.get_selectors()[0].item
    assert item.focus_after_init is True and widget.value == ["a"]
    item.value = "b"
    assert changes == [item] and widget.value == ["b"]


def test_browser_check_is_a_hidden_notice():
    check = BrowserCheck()
    assert "tabloom-browser-check" in check._dom_classes and "tabloom" in check.value
