"""Viewables, tab viewables, transformations, loaders and the tab section."""
import gc
import logging
import math
import weakref

import ipywidgets as widgets
import pandas as pd
import pytest

import tabloom._environment as env
import tabloom.helper.utils as utils
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import (
    DF_NEW,
    DF_OLD,
    Loader,
    OutletManager,
    TabloomError,
    TabSection,
    TabViewable,
    TabWindow,
    Transformation,
    Viewable,
    Window,
    replace_code_placeholder,
)

pytestmark = pytest.mark.usefixtures("ui_widgets")


class RecordingOutlet:
    """An outlet that writes down every call it gets."""

    def __init__(self, log, name="outlet"):
        self.log, self.name, self.shown = log, name, None

    def show_view(self, v):
        self.shown = v
        self.log.append((self.name, "show_view"))

    def push_view(self, v):
        self.shown = v
        self.log.append((self.name, "push_view"))

    def show(self):
        self.log.append((self.name, "show"))

    def hide(self):
        self.log.append((self.name, "hide"))

    def set_content(self, w):
        self.content = w

    def set_title(self, t):
        self.title = t

    def does_display(self, v):
        self.log.append((self.name, "does_display"))
        return self.shown is v

    def is_visible(self):
        self.log.append((self.name, "is_visible"))
        return True


class Recorder(Viewable):
    def __init__(self, log=None, **kwargs):
        super().__init__(**kwargs)
        self.log = log if log is not None else []

    def render(self, *args, **kwargs):
        self.log.append(("view", "render", args, kwargs))


class HistoryView(Viewable):
    pass


@pytest.fixture
def events(monkeypatch):
    """Usage events sent through log_action / log_view / log_error."""
    sent = []
    monkeypatch.setattr(utils, "log_action", lambda *a, **k: sent.append(("action", a, k)))
    monkeypatch.setattr(utils, "log_view", lambda *a, **k: sent.append(("view", a)))
    monkeypatch.setattr(utils, "log_error", lambda *a, **k: sent.append(("error", a)))
    return sent


@pytest.fixture
def sync_calls(monkeypatch):
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)


@pytest.fixture
def frame():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


@pytest.fixture
def keeper(frame):
    return FrameKeeper(frame, symbols={"df": frame}, df_name="df")


# ---- Viewable -------------------------------------------------------------------------


class TestViewableConstruction:
    def test_plain(self):
        v = Viewable()
        assert v.frame_keeper is None and v.kwargs == {}
        with pytest.raises(TabloomError) as err:
            v.get_df()
        assert err.value.message == "get_df() is not available because this viewable does not have a FrameKeeper"

    def test_extra_keywords_are_kept(self, keeper):
        v = Recorder(frame_keeper=keeper, column="a")
        assert v.kwargs == {"column": "a"} and v.frame_keeper is keeper

    @pytest.mark.parametrize("cls", [Viewable, HistoryView, Transformation, TabViewable, Loader])
    def test_positional_argument(self, cls, frame):
        name = cls.__name__
        with pytest.raises(ValueError) as err:
            cls(frame)
        assert str(err.value) == f"{name} only accepts keyword arguments, e.g. {name}(df=df)"

    def test_df_must_be_a_frame(self):
        with pytest.raises(ValueError) as err:
            Viewable(df=[1, 2])
        assert str(err.value) == (
            "The df keyword-argument needs to be a pandas.DataFrame or None but it is a <class 'list'>"
        )

    def test_df_replaces_frame_keeper(self, frame, keeper):
        v = Viewable(df=frame, frame_keeper=keeper)
        assert v.frame_keeper is not keeper and v.get_df() is frame

    def test_symbols_are_handed_on_and_never_shared(self, frame):
        given = {"df": frame}
        assert Viewable(df=frame, symbols=given).frame_keeper.symbols is given
        a, b = Viewable(df=frame), Viewable(df=frame)
        assert a.frame_keeper.symbols is not b.frame_keeper.symbols
        a.frame_keeper.symbols["x"] = 1
        assert "x" not in b.frame_keeper.symbols


class TestRenderLifeCycle:
    def test_order_of_render_in_and_add_to(self, events):
        log = []
        v = Recorder(log)
        v.on_did_render(lambda viewable: log.append(("callback", viewable is v)))
        v.render_in(RecordingOutlet(log, "a"), 1, key=2)
        assert log == [("a", "show_view"), ("view", "render", (1,), {"key": 2}), ("callback", True), ("a", "show")]
        assert events == [("view", ("views", v, "render view"))]
        log.clear()
        v.add_to(RecordingOutlet(log, "b"))
        assert log == [("b", "push_view"), ("view", "render", (), {}), ("callback", True), ("b", "show")]

    def test_add_to_refuses_push(self):
        with pytest.raises(TypeError):
            Recorder().add_to(RecordingOutlet([]), push=False)

    def test_update_renders_only_while_displayed(self):
        log = []
        v = Recorder(log)
        v.update()
        assert log == [] and v.is_visible() is False
        a, b = RecordingOutlet(log, "a"), RecordingOutlet(log, "b")
        v.render_in(a)
        log.clear()
        v.update()
        assert log == [("a", "does_display"), ("view", "render", (), {})]
        v.render_in(b)
        log.clear()
        assert v.is_displayed() and log == [("b", "does_display")]
        b.shown = None
        log.clear()
        v.update()
        assert ("view", "render", (), {}) not in log

    def test_callbacks_register_once_and_remove_quietly(self):
        calls = []

        def cb(viewable):
            calls.append(viewable)

        v = Recorder()
        v.on_did_render(cb)
        v.on_did_render(cb)
        v.on_did_render(print, remove=True)
        v.render_in(RecordingOutlet([]))
        assert calls == [v]

    def test_failing_render_leaves_the_outlet_unshown(self):
        log = []
        outlet = RecordingOutlet(log)
        with pytest.raises(NotImplementedError):
            Viewable().render_in(outlet)
        assert log == [("outlet", "show_view")]

    def test_set_content_wraps_widgets(self):
        outlet = RecordingOutlet([])
        v = Recorder()
        v.render_in(outlet)
        w1, w2 = widgets.HTML("1"), widgets.HTML("2")
        v.set_content(w1, w2, ignored=True)
        assert isinstance(outlet.content, widgets.VBox) and outlet.content.children == (w1, w2)


# ---- TabViewable ------------------------------------------------------------------------


class Counting(TabViewable):
    def __init__(self, fail=False, **kwargs):
        super().__init__(**kwargs)
        self.renders, self.fail = 0, fail

    def render(self):
        self.renders += 1
        if self.fail:
            raise RuntimeError("redraw <failed>")
        self.set_title("Counting")
        self.set_content(widgets.HTML("x"))


class TestTabViewable:
    def test_deferred_redraw(self):
        v = Counting()
        v.tab_got_selected()
        assert v.renders == 0
        v.df_did_change()
        v.df_did_change()
        v.tab_got_selected()
        v.tab_got_selected()
        assert v.renders == 1 and v._df_is_outdated is False

    def test_failed_redraw_stays_outdated(self):
        v = Counting(fail=True)
        v.df_did_change()
        with pytest.raises(RuntimeError):
            v.tab_got_selected()
        assert v._df_is_outdated is True

    def test_render_in_section_opens_a_closable_tab(self, keeper):
        section = TabSection(keeper)
        v = Counting(frame_keeper=keeper)
        v.render_in(section)
        (window,) = section.tab_windows
        assert isinstance(window, TabWindow) and window.viewable is v and v.outlet is window
        assert window.tab.closable is True and v.renders == 1
        assert window.outlet.children == (window,)

    def test_render_in_takes_no_extra_arguments(self, keeper):
        with pytest.raises(TypeError):
            Counting(frame_keeper=keeper).render_in(TabSection(keeper), 1)

    def test_set_content_marks_min_height(self):
        outlet = Window()
        v = Counting()
        v.render_in(outlet)
        ws = [widgets.HTML(str(i)) for i in range(3)]
        v.set_content(*ws)
        (box,) = outlet.content_outlet.children
        assert box.children == tuple(ws) and "tabloom-min-height-for-tab-viewables" in box._dom_classes

    def test_display_without_frame_keeper_shows_a_notice(self, monkeypatch):
        shown = []
        monkeypatch.setattr("IPython.display.display", lambda obj, **k: shown.append(obj))
        Counting()._ipython_display_()
        (notice,) = shown
        assert "tabloom-notification-error" in notice.value

    def test_display_builds_an_interface(self, keeper, main_window, monkeypatch):
        shown = []
        monkeypatch.setattr("IPython.display.display", lambda obj, **k: shown.append(obj))
        v = Counting(frame_keeper=keeper)
        v._ipython_display_()
        (section,) = shown
        assert isinstance(section, TabSection)
        first, second = section.tab_windows
        assert isinstance(first.viewable, main_window) and second.viewable is v
        assert first.tab.closable is False and second.tab.closable is False
        assert section.active_window is second and first.viewable.parent_tabs is section
        assert v.parent_tabs is None


# ---- Transformation -----------------------------------------------------------------


class AddColumn(Transformation):
    """Adds column c; mutates its input in place to prove that it works on a copy."""

    code = f"""
        {DF_OLD}["c"] = {DF_OLD}["a"] * 10
        helper_variable = 1
        {DF_NEW} = {DF_OLD}
    """

    def render(self):
        self.set_title("Add column")
        self.set_content(self.rename_df_group)

    def get_code(self):
        return self.code

    def get_description(self):
        return "Add column <c>"


class Failing(AddColumn):
    code = f"{DF_NEW} = {DF_OLD}['missing <column>']"


@pytest.fixture
def step(keeper):
    return AddColumn(frame_keeper=keeper)


class TestTransformationBeforeRun:
    def test_names_and_final_code(self, step):
        assert step.new_df_name_input.value == "df" and step.df_was_renamed() is False
        assert step.get_final_code() == '\ndf["c"] = df["a"] * 10\nhelper_variable = 1\ndf = df\n'

    def test_name_with_blanks_and_preview(self, step):
        step.render_in(Window())
        step.new_df_name_input.value = "  out  "
        assert step._get_new_df_name() == "out" and step.df_was_renamed() is True
        assert step.code_preview_outlet.value == (
            "<code><br>df[&quot;c&quot;] = df[&quot;a&quot;] * 10<br>helper_variable = 1<br>out = df<br></code>"
        )

    def test_preview_escapes_and_keeps_indentation(self, keeper):
        class Labelled(AddColumn):
            code = f"if True:\n    {DF_NEW} = {DF_OLD}[['<b>a</b>']]"

        t = Labelled(frame_keeper=keeper)
        t.update_code_preview()
        assert t.code_preview_outlet.value == (
            "<code>if True:<br>&nbsp;&nbsp;&nbsp;&nbsp;df = df[[&#x27;&lt;b&gt;a&lt;/b&gt;&#x27;]]</code>"
        )

    def test_a_preview_without_code_says_so(self, keeper):
        t = Transformation(frame_keeper=keeper)
        t._maybe_update_code_preview(1, key=2)
        assert t.code_preview_outlet.value == '<div class="tabloom-code-preview-error">No code yet.</div>'
        t.update_code_preview()
        assert "<code>" not in t.code_preview_outlet.value

    def test_common_indentation_is_removed(self, keeper):
        class Indented(AddColumn):
            code = f"        {DF_NEW} = {DF_OLD}\n\n        x = 1"

        assert Indented(frame_keeper=keeper).get_final_code() == "df = df\n\nx = 1"

    def test_set_column(self, step):
        step.set_column("a")
        assert step.column == "a" and step.new_column_name_input.value == "a"

    def test_content_frame(self, step):
        window = Window()
        step.render_in(window)
        w1, w2 = widgets.HTML("1"), widgets.HTML("2")
        step.set_content(w1, w2)
        (frame,) = window.content_outlet.children
        (inner,) = frame.children
        assert inner.children == (w1, w2, step.spacer, step.execute_button)

    def test_needs_a_frame_keeper(self):
        with pytest.raises(TabloomError) as err:
            AddColumn()
        assert "needs a FrameKeeper" in err.value.message

    def test_metainfos_are_fresh(self, step):
        a, b = step.get_metainfos(), step.get_metainfos()
        assert a == {} and a is not b


INVALID_NAME_TAIL = (
    "</b> is invalid because it is not a valid name for a Python variable.<br>\n        <br>\n"
    "        Please adjust the name and ensure the following:\n        <ul>\n"
    "        <li>The name contains no whitespace</li>\n"
    "        <li>The name does not start with a number</li>\n"
    "        <li>The name contains no special characters like !,#,@,%,$</li>\n"
    "        </ul>\n        <br>\n        The following examples are valid names:\n        <ul>\n"
    "        <li>result</li>\n        <li>dataframe_cleaned_2014</li>\n        <li>df_IMPORTANT</li>\n"
    "        </ul>\n        "
)


@pytest.mark.usefixtures("sync_calls")
class TestTransformationExecution:
    @pytest.mark.parametrize("name,shown", [("1abc", "1abc"), ("my df", "my df"), ("", ""), ("a<b", "a&lt;b")])
    def test_invalid_name(self, step, keeper, events, name, shown):
        step.new_df_name_input.value = name
        with pytest.raises(TabloomError) as err:
            step.execute()
        assert err.value.message == "The name of the new dataframe <b>" + shown + INVALID_NAME_TAIL
        assert step.result is None and keeper.transformations == [] and events == []

    @pytest.mark.parametrize("name, reason", [
        ("class", "it is a Python keyword"), ("None", "it is a Python keyword"), ("True", "it is a Python keyword"),
        ("match", "it is a Python keyword (a soft keyword)"), ("_", "it is a Python keyword (a soft keyword)"),
        ("Ellipsis", "it is one of Python's built-in constants"),
        ("__debug__", "it is one of Python's built-in constants"),
    ])
    def test_a_reserved_word_is_refused_by_the_name_check(self, step, keeper, monkeypatch, events, name, reason):
        monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
        window = Window()
        step.render_in(window)
        step.new_df_name_input.value = name
        step.execute()
        (notice, _close) = window.error_modal_outlet.children
        assert f"The name of the new dataframe <b>{name}</b> is invalid because {reason}" in notice.value
        assert "SyntaxError" not in notice.value
        assert step.result is None and keeper.transformations == []

    def test_the_code_recorded_is_the_code_that_ran(self, keeper, frame, events):
        class Drifting(AddColumn):
            """Its code changes with every look, as a dialog's inputs may while it runs."""
            looks = 0

            def get_code(self):
                Drifting.looks += 1
                return f"{DF_NEW} = {DF_OLD}.assign(c={Drifting.looks})"

        step = Drifting(frame_keeper=keeper)
        step.execute()
        replayed = {"df": frame}
        exec(replace_code_placeholder(step.result["code"], "df", "df"), {}, replayed)
        assert step.result["result_df"].equals(replayed["df"])

    def test_runs_on_a_copy_and_records_seven_keys(self, step, keeper, frame, events):
        original = frame.copy()
        step.execute()
        assert list(step.result) == [
            "result_df", "description", "code", "type", "old_df_name", "new_df_name", "preview_columns_selection",
        ]
        assert step.result["code"] == AddColumn.code and step.result["type"] == "AddColumn"
        assert (step.result["old_df_name"], step.result["new_df_name"]) == ("df", "df")
        pd.testing.assert_frame_equal(frame, original)
        assert "helper_variable" not in keeper.symbols and keeper.symbols["df"] is frame
        assert list(keeper.get_current_df().columns) == ["a", "b", "c"]
        assert keeper.transformations == [step]
        # no insight of its own: the box stays empty
        assert step._tbm_transformation_insight_outlet.children == ()
        assert [e for e in events if e[0] == "action"] == [
            ("action", ("transformation", "AddColumn", "execute first time"), {"renamed_df": False})
        ]

    def test_reexecution_replaces_the_last_step(self, step, keeper, events):
        step.execute()
        step.new_df_name_input.value = "out"
        step.execute()
        assert keeper.transformations == [step] and keeper.get_current_df_name() == "out"
        assert step.get_df() is keeper.get_penultimate_df()
        assert list(keeper.get_current_df().columns) == ["a", "b", "c"]
        actions = [e[1][2] for e in events if e[0] == "action"]
        assert actions == ["execute first time", "execute update"]
        assert events[-1][2] == {"renamed_df": True}

    def test_rerun_after_undo_is_a_first_execution_on_the_current_frame(self, keeper, events):
        first, second = AddColumn(frame_keeper=keeper), AddColumn(frame_keeper=keeper)
        first.execute()
        second.execute()
        keeper.undo()
        # `second` is no longer applied: running it again starts from first's result
        second.execute()
        assert keeper.transformations == [first, second]
        assert keeper.get_penultimate_df() is first.result["result_df"]
        keeper.undo()
        keeper.undo()
        # `first` was undone with a later step after it: it must not replace anything
        first.execute()
        assert keeper.transformations == [first]
        assert keeper.get_penultimate_df() is keeper.get_initial_df()

    def test_next_step_keeps_the_new_name(self, keeper, events):
        a = AddColumn(frame_keeper=keeper)
        a.new_df_name_input.value = "df2"
        a.execute()
        b = AddColumn(frame_keeper=keeper)
        assert b.new_df_name_input.value == "df2"
        b.execute()
        assert [e[2] for e in events if e[0] == "action"] == [{"renamed_df": True}, {"renamed_df": False}]

    def test_metainfos_renamed_df_is_computed(self, keeper, events):
        class WithInfo(AddColumn):
            def get_metainfos(self):
                return {"renamed_df": "given", "rows": 3}

        WithInfo(frame_keeper=keeper).execute()
        assert events[-1][2] == {"renamed_df": False, "rows": 3}

    def test_usage_event_goes_to_the_debug_log_and_is_not_built_unheard(self, keeper, caplog):
        asked = []

        class Counted(AddColumn):
            def get_metainfos(self):
                asked.append(1)
                return {"rows": 3}

        with caplog.at_level(logging.INFO, logger="tabloom"):
            Counted(frame_keeper=keeper).execute()
        assert asked == []  # no analytics set up and no debug log: nobody hears the event
        with caplog.at_level(logging.DEBUG, logger="tabloom"):
            Counted(frame_keeper=keeper).execute()
        assert asked == [1]
        assert "usage event action: transformation / Counted / execute" in caplog.text

    def test_invalid_transformation_is_a_silent_stop(self, keeper, events):
        class Declines(AddColumn):
            def is_valid_transformation(self):
                return False

        t = Declines(frame_keeper=keeper)
        assert t._execute_internal() is False
        assert t.result is None and keeper.transformations == [] and events == []

    def test_failing_code_leaves_the_step_as_it_was(self, keeper, events):
        t = Failing(frame_keeper=keeper)
        with pytest.raises(KeyError):
            t.execute()
        assert t.result is None and keeper.transformations == []

    @pytest.mark.parametrize("kind", ["succeeds", "fails"])
    def test_names_follow_the_name_field_again_after_a_run(self, keeper, events, kind):
        t = (AddColumn if kind == "succeeds" else Failing)(frame_keeper=keeper)
        t.new_df_name_input.value = "during"
        try:
            t.execute()
        except KeyError:
            pass
        t.new_df_name_input.value = "after"
        assert t._get_new_df_name() == "after"
        assert t._get_old_df_name() == ("df" if kind == "fails" else keeper.get_penultimate_df_name())

    def test_failing_recording_leaves_the_record_unset(self, keeper, monkeypatch):
        t = AddColumn(frame_keeper=keeper)
        monkeypatch.setattr(t, "get_result_df", lambda: "not a frame")
        with pytest.raises(TabloomError):
            t.execute()
        assert t.result is None and keeper.transformations == []

    def test_failing_code_in_the_modal_is_escaped(self, keeper, monkeypatch, events):
        monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
        t = Failing(frame_keeper=keeper)
        window = Window()
        t.render_in(window)
        t.execute()
        (notice, _close) = window.error_modal_outlet.children
        # the exception's own text, escaped, framed in words without its class
        text = notice.value
        assert "no &#x27;missing &lt;column&gt;&#x27; was found" in text and "<column>" not in text
        assert "KeyError" not in text

    def test_code_binding_nothing(self, keeper):
        class BindsNothing(AddColumn):
            code = "x = 1"

        t = BindsNothing(frame_keeper=keeper)
        t.new_df_name_input.value = "other"
        with pytest.raises(KeyError):
            t.execute()

    def test_preview_selection(self, keeper):
        keeper.set_preview_columns_selection(["a"])

        class Resets(AddColumn):
            def reset_preview_columns_selection(self):
                return True

        r = Resets(frame_keeper=keeper)
        keep = AddColumn(frame_keeper=keeper)
        assert r.get_preview_columns_selection() is None and keep.get_preview_columns_selection() == ["a"]

    def test_insight_box_holds_the_insight(self, keeper):
        seen = {}

        class WithInsight(AddColumn):
            def get_transformation_insight(self):
                seen["frames"] = (keeper.get_penultimate_df().shape, keeper.get_current_df().shape)
                return widgets.HTML("insight")

        t = WithInsight(frame_keeper=keeper)
        t.execute()
        assert seen["frames"] == ((3, 2), (3, 3))
        assert [w.value for w in t._tbm_transformation_insight_outlet.children] == ["insight"]

    def test_failing_insight_still_records(self, keeper, events):
        class BadInsight(AddColumn):
            def get_transformation_insight(self):
                raise RuntimeError("no insight")

        t = BadInsight(frame_keeper=keeper)
        t.execute()
        assert keeper.transformations == [t] and len(t._tbm_transformation_insight_outlet.children) == 1

    @pytest.mark.parametrize("code, new_name, noted", [
        (f"{DF_NEW} = {DF_OLD}.sort_values('a')", "df", True),  # sorted already
        (f"{DF_NEW} = {DF_OLD}.replace(-5, 0)", "df", True),  # nothing matched
        (f"{DF_NEW} = {DF_OLD}.sort_values('a', ascending=False)", "df", False),  # rows reordered
        (f"{DF_NEW} = {DF_OLD}.astype({{'a': 'float64'}})", "df", False),  # same values, other type
        (f"{DF_NEW} = {DF_OLD}.copy()", "df2", False),  # a copy under a new name is a new frame
    ])
    def test_a_step_that_leaves_the_frame_as_it_was_says_so(self, step, keeper, code, new_name, noted):
        step.code = code
        step.new_df_name_input.value = new_name
        step.execute()
        assert keeper.transformations == [step]
        texts = [w.value for w in step._tbm_transformation_insight_outlet.children]
        assert len(texts) == noted
        assert all("This step did not change the dataframe: it holds the same rows" in t for t in texts)

    def test_the_unchanged_note_goes_once_the_step_changes_the_frame(self, step, keeper):
        step.code = f"{DF_NEW} = {DF_OLD}.replace(-5, 0)"
        step.execute()
        (note,) = step._tbm_transformation_insight_outlet.children
        step.code = AddColumn.code
        step.execute()
        assert step._tbm_transformation_insight_outlet.children == ()
        step.code = f"{DF_NEW} = {DF_OLD}.replace(-5, 0)"
        step.execute()
        assert step._tbm_transformation_insight_outlet.children == (note,)

    def test_eval_code_sees_a_copy(self, step, keeper, frame):
        assert step.eval_code(f"{DF_OLD}.shape") == (3, 2)
        step.eval_code(f"{DF_OLD}.insert(0, 'z', 1)")
        assert list(frame.columns) == ["a", "b"]

    def test_display_opens_the_main_window_with_the_step(self, step, keeper, main_window, monkeypatch):
        shown = []
        monkeypatch.setattr("IPython.display.display", lambda obj, **k: shown.append(obj))
        step._ipython_display_()
        (section,) = shown
        (window,) = section.tab_windows
        wrangler = window.viewable
        assert isinstance(wrangler, main_window) and window.tab.closable is False
        assert step.outlet is wrangler.side_window_outlet


# ---- Loader --------------------------------------------------------------------------


class CsvLoader(Loader):
    def render(self):
        self.set_title("Load")
        self.set_content(self.new_df_name_group, self.spacer, self.execute_button)

    def get_code(self):
        return f"""
            {DF_NEW} = pd.DataFrame({{"a": [1, 2]}})
            # {DF_OLD} stays
        """


class TestLoader:
    def test_name_input(self):
        class SampleLoader(CsvLoader):
            new_df_name_placeholder = "df"

        assert CsvLoader().new_df_name_input.value == "data"
        assert SampleLoader().new_df_name_input.value == "df"

    def test_final_code(self):
        loader = CsvLoader()
        loader.new_df_name_input.value = "  frame  "
        assert loader.get_final_code() == f'\nframe = pd.DataFrame({{"a": [1, 2]}})\n# {DF_OLD} stays\n'

    def test_own_namespace_and_box(self):
        a, b = CsvLoader(), CsvLoader()
        assert a.symbols is not b.symbols and a._parent_outlet is not b._parent_outlet
        given = {}
        assert CsvLoader(symbols=given).symbols is given

    @pytest.mark.parametrize("name", ["", "1a", "a b", "a-b"])
    def test_invalid_name(self, name, sync_calls):
        loader = CsvLoader()
        loader.new_df_name_input.value = name
        with pytest.raises(TabloomError) as err:
            loader.execute()
        assert err.value.message == "The name of the new dataframe <b>" + name + INVALID_NAME_TAIL
        assert loader.symbols == {}

    def test_binds_the_variable_and_opens_the_interface(self, main_window, sync_calls):
        loader = CsvLoader()
        loader.new_df_name_input.value = " frame "
        loader.execute("ignored", key=1)
        assert list(loader.symbols["frame"].columns) == ["a"]
        fk = loader.frame_keeper
        assert fk.get_current_df() is loader.symbols["frame"] and fk.get_current_df_name() == "frame"
        assert fk.symbols is loader.symbols and fk.setup_code == loader.get_final_code()
        (section,) = loader._parent_outlet.children
        first, second = section.tab_windows
        assert first.viewable is loader and isinstance(second.viewable, main_window)
        assert section.active_window is second and loader.outlet is first
        assert "tabloom-hidden" not in section.header._dom_classes

    def test_executing_twice_hands_on_the_initial_code(self, main_window, sync_calls, collect):
        loader = CsvLoader()
        loader.execute()
        first_fk = loader.frame_keeper
        first_fk.set_initial_user_code("df = load()")
        first_section = loader._parent_outlet.children[0]
        ref = weakref.ref(first_fk)
        loader.execute()
        assert loader.frame_keeper is not first_fk
        assert loader.frame_keeper.get_initial_user_code() == "df = load()"
        assert loader._parent_outlet.children[0] is not first_section
        del first_fk, first_section
        collect()
        assert ref() is None

    def test_errors_go_to_the_modal(self, main_window, monkeypatch):
        monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)

        class Broken(CsvLoader):
            def get_code(self):
                return "class = 1"

        loader = Broken()
        window = Window()
        loader.render_in(window)
        loader.execute()
        (notice, _close) = window.error_modal_outlet.children
        assert "This dialog could not run, Python cannot read its code: invalid syntax" in notice.value
        assert "SyntaxError" not in notice.value and loader.frame_keeper is None

    def test_display(self, monkeypatch):
        names = {"x": 1}
        shown = []
        monkeypatch.setattr("tabloom.setup.kernel_names.get_kernel_names", lambda: names)
        monkeypatch.setattr("IPython.display.display", lambda obj, **k: shown.append(obj))
        loader = CsvLoader()
        loader._ipython_display_()
        (outlet,) = shown
        assert loader.symbols is names and loader._parent_outlet is outlet and loader.outlet is outlet


# ---- the name of a new frame --------------------------------------------------------------


def clean(values):
    return values


class Helper:
    pass


# name, what the notebook binds to it (NOTHING: nothing), words of the refusal (None: allowed)
NOTHING = object()
FRAME_NAMES = [
    ("pd", pd, "the generated code uses it for pandas"),
    ("np", NOTHING, "the generated code uses it for numpy"),
    ("clean", clean, "in the notebook it names the function <b>clean</b>, which the new dataframe would replace"),
    ("m", math, "in the notebook it names the module <b>math</b>"),
    ("Helper", Helper, "in the notebook it names the class <b>Helper</b>"),
    ("limit", 5, "in the notebook it holds a value of the type <b>int</b> (not a dataframe)"),
    ("print", NOTHING, "it names Python's built-in function <b>print</b>, which the new dataframe would hide"),
    ("len", NOTHING, "it names Python's built-in function <b>len</b>"),
    ("for", NOTHING, "is invalid because it is a Python keyword"),
    ("other", pd.DataFrame({"z": [1]}), None),  # an existing frame is replaced, as before
    ("df", NOTHING, None),  # the step's own input frame
]


def notebook_with(frame, name, bound):
    names = {"df": frame}
    if bound is not NOTHING:
        names[name] = bound
    return names


@pytest.mark.usefixtures("sync_calls")
@pytest.mark.parametrize("name, bound, words", FRAME_NAMES)
def test_a_new_frame_name_that_hides_a_name_of_the_notebook_is_refused(frame, name, bound, words):
    names = notebook_with(frame, name, bound)
    before = dict(names)
    keeper = FrameKeeper(frame, symbols=names, df_name="df")
    step = AddColumn(frame_keeper=keeper)
    step.new_df_name_input.value = name
    if words is None:
        step.execute()
        assert len(keeper.transformations) == 1 and keeper.get_current_df_name() == name
        return
    with pytest.raises(TabloomError) as err:
        step.execute()
    message = err.value.message
    assert words in message and "Error" not in message
    if "keyword" not in words:
        assert "in the field <b>New dataframe name</b>" in message and f"e.g. <b>{name}_df</b>" in message
    assert keeper.transformations == [] and names == before


@pytest.mark.usefixtures("sync_calls")
@pytest.mark.parametrize("name, bound, words", [row for row in FRAME_NAMES if row[2] is not None])
def test_a_loader_refuses_the_same_names(frame, name, bound, words):
    names = notebook_with(frame, name, bound)
    before = dict(names)
    loader = CsvLoader(symbols=names)
    loader.new_df_name_input.value = name
    with pytest.raises(TabloomError) as err:
        loader.execute()
    assert words in err.value.message
    if "keyword" not in words:
        assert "in the field <b>Dataframe name</b>" in err.value.message
    assert names == before and loader.frame_keeper is None


# ---- TabSection and OutletManager ---------------------------------------------------------


@pytest.fixture
def section(keeper):
    return TabSection(keeper)


def open_tabs(section, n, **kwargs):
    views = [Counting(frame_keeper=section.frame_keeper, **kwargs) for _ in range(n)]
    for v in views:
        section.add_tab(v)
    return views


class TestTabSection:
    def test_new_section(self, section, ui_widgets):
        assert "tabloom-hidden" in section.header._dom_classes and section.active_window is None
        check, header, pool = section.children
        assert isinstance(check, ui_widgets.BrowserCheck) and header is section.header
        assert pool is section.main_outlet and "tabloom-ui" in section._dom_classes

    def test_header_shows_with_two_tabs(self, section):
        open_tabs(section, 1)
        assert "tabloom-hidden" in section.header._dom_classes
        open_tabs(section, 1)
        assert "tabloom-hidden" not in section.header._dom_classes
        assert section.header.children == tuple(w.tab for w in section.tab_windows)
        section.remove_tab(section.tab_windows[1])
        assert "tabloom-hidden" in section.header._dom_classes

    @pytest.mark.parametrize(
        "close,selected,expected",
        [(1, 1, 2), (3, 3, 2), (0, 2, 2), (3, 1, 1)],
        ids=["middle-selects-right", "rightmost-selects-left", "unselected", "unselected-rightmost"],
    )
    def test_selection_when_tabs_close(self, section, close, selected, expected):
        open_tabs(section, 4)
        windows = list(section.tab_windows)
        section.activate_tab(windows[selected])
        section.remove_tab(windows[close])
        assert section.active_window is windows[expected]
        assert windows[close] not in section.tab_windows and windows[close].outlet.children == ()
        assert "tabloom-hidden" not in windows[expected].outlet._dom_classes
        assert "tabloom-tab-active" in windows[expected].tab._dom_classes

    def test_tab_click_and_close_callbacks(self, section):
        open_tabs(section, 2)
        first, second = section.tab_windows
        first.tab._handle_message_from_js(first.tab, {"type": "on_click"})
        assert section.active_window is first
        first.tab._handle_message_from_js(first.tab, {"type": "on_close"})
        assert section.tab_windows == [second] and section.active_window is second

    def test_activation_order(self, section, monkeypatch):
        a, b = open_tabs(section, 2)
        seen = []
        monkeypatch.setattr(b, "tab_got_selected", lambda: seen.append(section.active_window))
        wa, wb = section.tab_windows
        section.activate_tab(wb)
        section.activate_tab(wb)
        assert seen == [wb, wb]
        section.activate_tab(wa)
        section.activate_tab(wb)
        assert seen[-1] is wa

    def test_show_ui(self, keeper):
        section = TabSection(keeper)
        section.show_ui()
        (v,) = open_tabs(section, 1)
        v.df_did_change()
        section.show_ui()
        assert v.renders == 2

    def test_df_did_change_reaches_every_tab(self, section, events):
        views = open_tabs(section, 3)
        views[0].fail = True
        section.df_did_change()
        assert all(v._df_is_outdated for v in views)

    def test_failing_tab_does_not_stop_the_others(self, section, events, main_window):
        wrangler = main_window(frame_keeper=section.frame_keeper, parent_tabs=section)
        broken = Counting(frame_keeper=section.frame_keeper)
        section.add_tab(broken)
        section.add_tab(wrangler, closable=False)
        later = Counting(frame_keeper=section.frame_keeper)
        section.add_tab(later)
        broken_window = section.tab_windows[0]
        broken.df_did_change = lambda: (_ for _ in ()).throw(RuntimeError("<boom>"))
        renders = wrangler.renders if hasattr(wrangler, "renders") else None
        section.df_did_change()
        assert later._df_is_outdated is True
        if renders is not None:
            assert wrangler.renders == renders + 1
        assert broken._df_is_outdated is True
        (notice, _close) = broken_window.error_modal_outlet.children
        assert "could not be updated to the current data, pandas said: &lt;boom&gt;" in notice.value
        assert "RuntimeError" not in notice.value
        assert any(e[0] == "error" for e in events)

    def test_failing_selection_redraw_is_shown_and_selection_moves(self, section, events):
        a, b = open_tabs(section, 2)
        b.fail = True
        b.df_did_change()
        wa, wb = section.tab_windows
        section.activate_tab(wa)
        section.activate_tab(wb)
        assert section.active_window is wb and b._df_is_outdated is True
        assert len(wb.error_modal_outlet.children) == 2

    def test_failed_render_leaves_no_ghost_tab(self, section):
        (ok,) = open_tabs(section, 1)
        window = section.tab_windows[0]
        with pytest.raises(RuntimeError):
            section.add_tab(Counting(frame_keeper=section.frame_keeper, fail=True))
        assert section.tab_windows == [window] and section.active_window is window
        assert section.header.children == (window.tab,)
        # the failed tab's box (the first of the second batch) is handed out again, and the
        # pool does not grow for it
        assert section.main_outlet.get_new_outlet() is section.main_outlet.outlets[2]
        assert len(section.main_outlet.outlets) == 4

    def test_remove_unknown_window(self, section, keeper):
        open_tabs(section, 2)
        stray = TabWindow(TabSection(keeper), Counting(), widgets.HBox(), widgets.VBox())
        before = list(section.tab_windows)
        section.remove_tab(stray)
        assert section.tab_windows == before and stray.outlet.children == ()

    def test_closed_interface_frees_its_frames(self, main_window, collect):
        df = pd.DataFrame({"a": range(5)})
        keeper = FrameKeeper(df, symbols={}, df_name="df")
        section = TabSection(keeper)
        section.add_tab(main_window(frame_keeper=keeper, parent_tabs=section), closable=False)
        open_tabs(section, 2)
        refs = [weakref.ref(keeper), weakref.ref(section)]
        section.close_interface()
        del keeper, section
        collect()
        assert [r() for r in refs] == [None, None]


class TestOutletManager:
    def test_pool_grows_in_chained_batches(self):
        # a batch is the box of the next tab and the host of the next batch: no box is made
        # for a tab that nobody has opened
        pool = OutletManager()
        assert len(pool.outlets) == 2 and list(pool.children) == pool.outlets
        got = []
        for _ in range(4):
            box = pool.get_new_outlet()
            box.children = [widgets.HTML()]
            got.append(pool.outlets.index(box))
        assert got == [0, 2, 4, 6]
        assert len(pool.outlets) == 8
        assert pool.outlets[1].children == tuple(pool.outlets[2:4])
        assert pool.outlets[3].children == tuple(pool.outlets[4:6])

    def test_a_box_is_handed_out_once_and_reused_when_freed(self):
        pool = OutletManager()
        first, second = pool.get_new_outlet(), pool.get_new_outlet()
        assert first is not second
        pool.release_outlet(first)
        assert pool.get_new_outlet() is first

    def test_closed_tab_frees_its_view(self, section, collect):
        open_tabs(section, 2)
        closed = section.tab_windows[1]
        closed.viewable.extra = widgets.HTML("held by the view")
        ref = weakref.ref(closed.viewable)
        section.remove_tab(closed)
        del closed
        collect()
        assert ref() is None

    def test_closed_tab_frees_its_box(self, section):
        open_tabs(section, 3)
        middle = section.tab_windows[1]
        box = middle.outlet
        section.remove_tab(middle)
        assert section.main_outlet.get_new_outlet() is box


def test_close_widget_tree_frees_what_widgets_reach(collect):
    from tabloom.helper import close_widget_tree

    df = pd.DataFrame({"a": [1]})
    inner = widgets.HTML()
    inner.frame = df
    outer = widgets.VBox([widgets.HBox([inner])])
    ref = weakref.ref(df)
    close_widget_tree(outer)
    del df, inner, outer
    collect()
    gc.collect()
    assert ref() is None


def test_close_widget_tree_leaves_the_shared_plain_layout_open():
    from tabloom.helper import Window, close_widget_tree

    own = widgets.HTML("own layout")
    window = Window(show_header=True)  # a window and its parts share the plain layout
    window.set_content(own)
    plain = window.layout
    assert plain is env._plain_layout and window.header.layout is plain
    close_widget_tree(window)
    assert window.comm is None and own.comm is None and own.layout.comm is None
    assert plain.comm is not None
    given = widgets.Layout(width="50%")
    other = Window(layout=given)
    assert other.layout is given  # a layout of its own stays the caller's
    close_widget_tree(other)


def test_viewable_mixes_with_a_widget_base(keeper):
    class Boxed(Viewable, widgets.VBox):
        def render(self):
            self.set_content()

    boxed = Boxed(frame_keeper=keeper)
    assert boxed.children == () and boxed.frame_keeper is keeper
