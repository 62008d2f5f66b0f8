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


def test_browser_check_tells_a_missing_front_end_from_another_version():
    from tabloom import __widgets_version__ as version

    check = BrowserCheck()
    # hidden where the page's module has this version; the missing and other-version notices
    assert f'body[data-tabloom-front-end="{version}"] .tabloom-browser-check{{display:none!important}}' in check.value
    assert '<div class="tabloom-front-end-missing">' in check.value
    assert "lists no JupyterLab extension" in check.value and f"tabloom v{version}" in check.value
    assert '<div class="tabloom-front-end-other" style="display:none">' in check.value
    assert f"this kernel's tabloom needs version {version}" in check.value
