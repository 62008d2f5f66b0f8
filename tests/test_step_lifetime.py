"""Dialogs replaced in the side window let go of their widgets; History and Edit still work."""
import gc
import tracemalloc
import weakref

import ipywidgets as widgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

zavirozi = pytest.importorskip("tabloom.zavirozi")
row_sieve = pytest.importorskip("tabloom.transformations.row_sieve")
type_caster = pytest.importorskip("tabloom.transformations.type_caster")

pytestmark = pytest.mark.usefixtures("run_directly")


def collect():
    while gc.collect():
        pass


def frame():
    return pd.DataFrame({"a": [1, 5, 9, 12], "b": ["x", "y", "x", "z"]})


def open_interface(df):
    section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    return section, section.frame_keeper, section.frame_keeper.zavirozi


def open_dialog(main, i):
    """One of the ways a user opens a dialog: a search pick, or a click on a column's type."""
    if i % 3 == 0:
        main.search.value = [row_sieve.RowSieve]
    elif i % 3 == 1:
        main._tablo_callback_handler({"type": "tbm_change_dtype", "field": "a"})
    else:
        main.search.value = [type_caster.TypeCaster]


def shown(main):
    return main.side_window_outlet._views[-1]


def test_replaced_dialogs_are_closed_and_a_closed_interface_leaves_nothing_behind():
    def session(check_as_it_goes=False):
        section, keeper, main = open_interface(frame())
        keeper_ref = weakref.ref(keeper)
        for i in range(6):
            open_dialog(main, i)
        widgets_after_few = len(_instances)
        for i in range(6, 201):
            open_dialog(main, i)
        if check_as_it_goes:
            # what the user replaced is closed as it goes: 201 dialogs hold no more than 6 did
            assert len(_instances) <= widgets_after_few + 20
        section.close_interface()
        del section, keeper, main
        collect()
        return keeper_ref

    session()  # a first session fills what is loaded and cached once per process
    widgets_before = len(_instances)
    tracemalloc.start()
    before = tracemalloc.take_snapshot()
    keeper_ref = session(check_as_it_goes=True)
    after = tracemalloc.take_snapshot()
    tracemalloc.stop()
    assert keeper_ref() is None
    assert len(_instances) == widgets_before
    # the registries' hash tables keep the size they grew to; that is no memory of ours
    registries = [tracemalloc.Filter(False, "*/ipywidgets/widgets/widget.py"),
                  tracemalloc.Filter(False, "*/comm/base_comm.py"), tracemalloc.Filter(False, tracemalloc.__file__)]
    grown = sum(d.size_diff for d in after.filter_traces(registries).compare_to(before.filter_traces(registries), "filename"))
    assert grown < 300_000


def test_a_recorded_step_survives_being_replaced_and_edit_shows_it_again():
    section, keeper, main = open_interface(frame())
    try:
        main.search.value = [row_sieve.RowSieve]
        step = shown(main)
        step.test_select_column("a")
        step.test_filter(greater_than=4)
        step.execute()
        assert keeper.get_current_df()["a"].tolist() == [5, 9, 12]
        main.search.value = [type_caster.TypeCaster]  # replaces the recorded filter
        assert step.execute_button.comm is not None
        main.history_line.edit_icon_button.click()
        assert shown(main) is step and step.execute_button.comm is not None
        step.test_filter(greater_than=8)
        step.execute()  # an edit of the last step
        assert keeper.get_current_df()["a"].tolist() == [9, 12]
        assert len(keeper.transformations) == 1
    finally:
        section.close_interface()


def test_an_undone_step_lives_until_a_new_step_drops_it():
    section, keeper, main = open_interface(frame())
    try:
        main.search.value = [row_sieve.RowSieve]
        undone = shown(main)
        undone.test_select_column("a")
        undone.test_filter(greater_than=4)
        undone.execute()
        keeper.undo()
        main.search.value = [type_caster.TypeCaster]
        assert undone.execute_button.comm is not None  # redo can still bring it back
        keeper.redo()
        keeper.undo()
        caster = shown(main)
        caster.test_set_column_name("a")
        caster.test_set_target_dtype("float")
        caster.execute()  # the undone filter can no longer come back
        assert undone.execute_button.comm is None
        assert caster.execute_button.comm is not None and list(keeper.transformations) == [caster]
    finally:
        section.close_interface()


def test_the_history_view_opens_again_after_being_replaced():
    section, keeper, main = open_interface(frame())
    try:
        main.history_line.show_steps_button.click()
        main.search.value = [row_sieve.RowSieve]
        main.history_line.show_steps_button.click()
        view = shown(main)
        assert view is main.history_line.history_view
        assert main.history_line.undo_button.comm is not None
        assert all(w.comm is not None for w in view._buttons.children)
    finally:
        section.close_interface()


def test_a_released_menu_leaves_the_outlets_it_was_handed_open():
    from tabloom.helper import Viewable

    class Menu(Viewable):
        def __init__(self, side_window, **kwargs):
            super().__init__(**kwargs)
            self.side_window = side_window  # where its entries open
            self.label = widgets.HTML("menu")

        def render(self):
            self.set_title("Menu")
            self.set_content(self.label)

    section, keeper, main = open_interface(frame())
    try:
        side = main.side_window_outlet
        menu = Menu(side, frame_keeper=keeper)
        menu._close_when_dropped = True
        menu.render_in(side)
        main.search.value = [row_sieve.RowSieve]  # replaces the menu
        assert menu.label.comm is None
        assert side.comm is not None and side.content_outlet.comm is not None and side.is_visible()
    finally:
        section.close_interface()
