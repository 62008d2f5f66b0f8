"""The plot creator's framework: the code record, the class hooks and families, the row block,
the property search, the outdated note, the result renderer, sampling and the hints."""
import html
import urllib.parse

import ipywidgets
import pandas as pd
import pytest

import tabloom._environment as environment
import tabloom.views.figure_settings as fs
from tabloom.config import get_option, set_option
from tabloom.frame_keeper import FrameKeeper

MODULE = "tabloom.views.figure_settings"


# ---- helpers ----------------------------------------------------------------------------------


def row_of(block):
    (row,) = block.children
    return row


def stderr_of(output):
    return "".join(o["text"] for o in output.outputs if o.get("name") == "stderr")


def class_of(config):
    return config if isinstance(config, type) else type(config)


class FakeType:
    """A figure type that requires and supports the given classes."""

    def __init__(self, name="Scatter", required=(), supported=()):
        self.name = name
        self.required = list(required)
        self.supported = list(supported)

    def supports_config(self, config):
        return class_of(config) in self.required + self.supported

    def requires_config(self, config):
        return class_of(config) in self.required

    def get_all_supported_configs(self):
        return self.required + self.supported

    def maybe_get_supported_config_class_from_same_family(self, config):
        for cls in self.get_all_supported_configs():
            if fs.config_classes_belong_to_same_family(cls, class_of(config)):
                return cls
        return None


class FakeBuilder:
    """The figure builder's side of the settings, recording what they ask of it."""

    def __init__(self, df=None, figure_type=None):
        df = pd.DataFrame({"a": [1, 2, 3]}) if df is None else df
        self.frame_keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
        self.figure_type = figure_type or FakeType()
        self.df_is_outdated = False
        self.calls = []
        self.selectable = None

    def get_figure_type(self):
        self.calls.append("get_figure_type")
        return self.figure_type

    def get_figure_type_name(self):
        return self.figure_type.name

    def config_can_be_selected_by_user(self, cls):
        return self.selectable is None or cls in self.selectable

    def __getattr__(self, name):
        if name in ("remove_config", "replace_config", "config_got_selected", "request_figure_update",
                    "force_figure_update", "refresh_ui"):
            return lambda *args: self.calls.append((name,) + args)
        raise AttributeError(name)


@pytest.fixture
def builder():
    return FakeBuilder()


class Plain(fs.Configuration):
    def render(self):
        self.set_content(ipywidgets.HTML("plain"))

    def get_code(self):
        return fs.Code(kwargs="plain=1")

    def is_valid(self):
        return True


# ---- code record ------------------------------------------------------------------------------


def test_code_records_have_their_own_lists_and_keep_given_lists():
    first, second = fs.Code(), fs.Code()
    assert first == fs.Code(kwargs=[], df_adjustments=[], figure_adjustments=[], imports=[])
    first.figure_adjustments.append("x")
    assert second.figure_adjustments == []
    given = ["a=1", "b=2"]
    record = fs.Code(kwargs=given, imports="import numpy as np")
    assert record.kwargs is given and record.imports == ["import numpy as np"]
    with pytest.raises(TypeError):
        fs.Code(["a=1"])


@pytest.mark.parametrize(
    "value, message",
    [
        ((1,), "Did expect a str or a list but got <class 'tuple'> instead."),
        (3, "Did expect a str or a list but got <class 'int'> instead."),
        (["a", 3], "All items have to be str but got <class 'int'> instead"),
    ],
)
@pytest.mark.parametrize("field", ["kwargs", "df_adjustments", "figure_adjustments", "imports"])
def test_code_records_refuse_what_is_no_list_of_texts(field, value, message):
    with pytest.raises(ValueError) as raised:
        fs.Code(**{field: value})
    assert str(raised.value) == message


# ---- class hooks and families -----------------------------------------------------------------


def test_classes_are_named_by_the_hooks():
    class Nameless(fs.Configuration):
        pass

    class NamelessChild(Nameless):
        pass

    class Named(Nameless):
        name = "Named"
        description = "told"

    class NamedChild(Named):
        pass

    assert (Nameless.name, Nameless.description) == ("Nameless", "")
    # the first nameless ancestor's name is inherited, not the class's own name
    assert NamelessChild.name == "Nameless"
    assert (NamedChild.name, NamedChild.description) == ("Named", "told")
    assert (fs.Configuration.name, fs.Configuration.description) == (None, None)
    assert (fs.Sampling.name, fs.Sampling.description, fs.Sampling.show_in_config_selector) == ("Sampling", "", False)
    assert (fs.HTMLHint.name, fs.FakeDoorDemandTest.name, fs.TreemapHint.description) == (
        "HTMLHint", "FakeDoorDemandTest", "")
    assert [c.name for c in (fs.FigureBuilderBlock, fs.ResultRenderer, fs.DfOutdatedNote,
                             fs.ConfigurationSelector)] == ["TO BE OVERRIDEN"] * 3 + ["Add property"]


def test_every_class_of_the_module_is_its_own():
    classes = [v for v in vars(fs).values() if isinstance(v, type) and v.__module__ == MODULE]
    assert len(classes) > 15
    for cls in classes:
        assert cls.__qualname__ == cls.__name__
        assert getattr(fs, cls.__name__) is cls
    assert fs.Code is fs.PlotlyFigureCode
    assert fs.SHOW_CODE is False and fs.FIGURE == "figure__tabloom_template_name"


def test_families_are_named_after_their_family_class_and_members_run_no_further_hook():
    class Family(fs.ConfigFamily):
        pass

    class Member(Family, fs.Configuration):
        def apply_family_state(self, config):
            pass

    class DeeperMember(Member):
        pass

    assert fs.YAxisConfigFamily.config_family == MODULE + ".YAxisConfigFamily"
    assert fs.ConfigFamily.config_family is None and fs.ConfigFamilyInterface.config_family is None
    assert Family.config_family == Member.config_family == DeeperMember.config_family == f"{Family.__module__}.Family"
    # the family's do-nothing hook stands before the Configuration hook
    assert Member.name is None and Member.description is None


class Alone(fs.Configuration):
    config_family = "alone"  # no apply_family_state: no family


class NoFamily(fs.ConfigFamilyInterface):
    def apply_family_state(self, config):
        pass


class MemberA(fs.YAxisConfigFamily, Plain):
    name = "A"


class MemberB(fs.YAxisConfigFamily, Plain):
    name = "B"


class PlainChild(Plain):
    pass


@pytest.mark.parametrize(
    "cls, belongs",
    [(fs.YAxisConfigFamily, True), (MemberA, True), (fs.Configuration, False), (Alone, False), (NoFamily, False)],
)
def test_family_membership(cls, belongs):
    assert fs.config_class_belongs_to_any_family(cls) is belongs


@pytest.mark.parametrize(
    "cls, other, similar",
    [(Plain, Plain, True), (MemberA, MemberB, True), (MemberB, MemberA, True), (Plain, PlainChild, False),
     (PlainChild, Plain, False), (MemberA, Plain, False)],
)
def test_similarity_of_classes_and_settings(builder, cls, other, similar):
    assert cls.is_similar_to(other) is similar
    assert cls.is_similar_to(other(figure_builder=builder)) is similar


# ---- row block --------------------------------------------------------------------------------


def test_an_empty_row_holds_one_empty_content_box(builder):
    block = fs.FigureBuilderBlock(figure_builder=builder)
    block.set_content()
    (content,) = row_of(block).children
    assert content.children == () and "tabloom-overflow-visible" in content._dom_classes
    assert block.get_tags() == ["FigureBuilderBlock"]


def test_a_full_row_shows_its_parts_in_order_with_texts_escaped(html_of):
    builder = FakeBuilder(figure_type=FakeType(name="<b>Bar</b>"))

    class Odd(Plain):
        name = "<i>odd</i> & co"

    block = Odd(figure_builder=builder)
    block.show_needs_to_be_refreshed_label = True
    shown = ipywidgets.HTML("x")
    block.set_content(shown, show_name_label=True, show_delete_button=True, show_not_supported_label=True,
                      width="300px")
    name_label, content, delete, badge, not_supported = row_of(block).children
    assert (name_label, delete, badge) == (block.name_label, block.delete_button, block.needs_to_be_refreshed_label)
    assert name_label.value == "&lt;i&gt;odd&lt;/i&gt; &amp; co" and name_label.layout.width == "180px"
    assert content.children == (shown, block._problem_outlet) and content.layout.width == "300px"
    assert row_of(block).layout.width is None
    assert not_supported.value == "not supported by &lt;b&gt;Bar&lt;/b&gt;"
    assert "!" in html_of(badge)
    assert block.get_tags() == ["Odd", "Configuration"]


@pytest.mark.parametrize("name, shown", [
    ("Color: style for *discrete* value", "Color: style for <i>discrete</i> value"),
    ("a *<b>* and *", "a <i>&lt;b&gt;</i> and *"),
    ("2 ** 3", "2 ** 3"),
])
def test_a_name_shows_a_word_between_asterisks_in_italics(builder, name, shown):
    block = type("Named", (Plain,), {"name": name})(figure_builder=builder)
    assert block.name_label.value == shown
    assert block.delete_button.tooltip == "Remove this property"


def test_a_redrawn_row_closes_the_boxes_it_replaces_but_keeps_the_blocks_own_widgets(builder):
    block = Plain(figure_builder=builder)
    block.set_content(ipywidgets.HTML("1"), show_name_label=True, show_delete_button=True,
                      show_not_supported_label=True)
    old_row = row_of(block)
    block.set_content(ipywidgets.HTML("2"), show_name_label=True)
    assert old_row.comm is None and all(w.comm is None for w in old_row.children[1:2] + old_row.children[3:])
    assert block.name_label.comm is not None and block.delete_button.comm is not None


def test_the_delete_button_asks_the_builder_to_remove_its_block(builder):
    block = Plain(figure_builder=builder)
    block.delete_button.click()
    block.delete_button.click()
    assert builder.calls == [("remove_config", block)] * 2


@pytest.mark.parametrize(
    "required, supported, delete_shown, not_supported_shown",
    [(True, True, False, False), (False, True, True, False), (False, False, True, True)],
)
def test_setting_rows_decide_their_flags_from_the_figure_type(html_of, required, supported, delete_shown,
                                                               not_supported_shown):
    figure_type = FakeType(required=[Plain] if required else [], supported=[Plain] if supported else [])
    builder = FakeBuilder(figure_type=figure_type)
    setting = Plain(figure_builder=builder)
    setting.render()
    row = row_of(setting).children
    assert row[0] is setting.name_label
    assert (setting.delete_button in row) is delete_shown
    assert ("not supported by Scatter" in html_of(row_of(setting))) is not_supported_shown
    builder.calls.clear()
    setting.set_content(ipywidgets.HTML("x"), show_name_label=False, show_delete_button=False,
                        show_not_supported_label=False)
    assert builder.calls == [] and len(row_of(setting).children) == 1


# ---- property search and outdated note ----------------------------------------------------------


class Second(Plain):
    name = "*Second*"
    description = "the *second* one"  # the search shows names and descriptions as plain text


def test_the_property_search_lists_what_the_builder_admits_and_hands_over_one_choice():
    builder = FakeBuilder(figure_type=FakeType(supported=[Second, Plain, PlainChild]))
    builder.selectable = [Second, PlainChild]
    selector = fs.ConfigurationSelector(figure_builder=builder)
    selector.render()
    assert selector.config_type.options == [
        {"label": "Second", "value": Second, "description": "the second one"},
        {"label": "Plain", "value": PlainChild, "description": ""},
    ]
    assert row_of(selector).children[0].value == "Add property"
    selector.config_type.value = [PlainChild]
    assert selector.config_type.value == []
    assert [c for c in builder.calls if c[0] == "config_got_selected"] == [("config_got_selected", PlainChild)]


def test_the_outdated_note_offers_refresh_only_while_the_frame_is_outdated(html_of, builder):
    note = fs.DfOutdatedNote(figure_builder=builder)
    note.render()
    assert row_of(note).children[0].children == ()
    builder.df_is_outdated = True
    note.render()
    warning, button = row_of(note).children[0].children
    assert "The DataFrame did change" in html_of(warning) and button.description == "Refresh UI"
    button.click()
    assert builder.calls[-1] == ("refresh_ui",)


# ---- frame changes and figure type changes ------------------------------------------------------


class Columns(fs.DataframeConfig, Plain):
    def init_configuration(self):
        self.updates = 0
        self.renders = 0

    def render(self):
        self.renders += 1
        super().render()

    def update_state_based_on_new_df(self):
        self.updates += 1


@pytest.mark.parametrize("cls, depends", [(Columns, True), (Plain, False)])
def test_only_frame_dependent_settings_show_the_badge_and_adjust(builder, cls, depends):
    setting = cls(figure_builder=builder)
    setting.render()
    before = row_of(setting)
    setting.df_did_change()
    assert setting._depends_on_df_state() is depends
    assert (setting.needs_to_be_refreshed_label in row_of(setting).children) is depends
    assert (row_of(setting) is before) is not depends
    setting.adjust_to_new_df()
    assert setting.needs_to_be_refreshed_label not in row_of(setting).children
    if depends:
        assert (setting.updates, setting.renders) == (1, 3)


class FamilyMember(fs.YAxisConfigFamily, Plain):
    name = "member"

    def init_configuration(self):
        self.state = None

    def apply_family_state(self, config):
        self.state = ("from", config.state)


class OtherFamilyMember(FamilyMember):
    name = "other member"


def test_an_unsupported_family_member_is_replaced_by_the_supported_one_with_its_state():
    builder = FakeBuilder(figure_type=FakeType(supported=[FamilyMember]))
    old = FamilyMember(figure_builder=builder)
    old.state = "chosen"
    builder.figure_type = FakeType(name="Line", supported=[OtherFamilyMember])
    old.figure_type_did_change()
    (call,) = [c for c in builder.calls if isinstance(c, tuple)]
    name, replaced, new = call
    assert (name, replaced) == ("replace_config", old)
    assert type(new) is OtherFamilyMember and new.state == ("from", "chosen") and new.focus_after_init is False
    assert row_of(new).children[0].value == "other member"


@pytest.mark.parametrize("supported", [[], [Second]])
def test_an_unsupported_setting_without_a_supported_family_member_says_so(html_of, supported):
    builder = FakeBuilder(figure_type=FakeType(supported=[FamilyMember]))
    setting = FamilyMember(figure_builder=builder)
    builder.figure_type = FakeType(name="Pie", supported=supported)
    setting.figure_type_did_change()
    assert [c for c in builder.calls if isinstance(c, tuple)] == []
    assert "not supported by Pie" in html_of(row_of(setting))


# ---- result renderer ----------------------------------------------------------------------------


class Jobs:
    """Stands in for execute_asynchronously: keeps the jobs until the test runs them."""

    def __init__(self):
        self.jobs = []

    def __call__(self, fn, *args):
        self.jobs.append((fn, args))

    def run_all(self):
        while self.jobs:
            fn, args = self.jobs.pop(0)
            fn(*args)


class Runs:
    """Stands in for exec_code: keeps the code of every run and can act during a run."""

    def __init__(self, during=None):
        self.codes = []
        self.during = during

    def __call__(self, code, symbols, result_name, manipulate_symbols):
        self.codes.append(code)
        if self.during:
            during, self.during = self.during, None
            during()
        assert symbols["df"] is not None and not manipulate_symbols
        namespace = dict(symbols)
        exec(code, namespace)
        return namespace[result_name]


@pytest.fixture
def jobs(monkeypatch):
    runner = Jobs()
    monkeypatch.setattr(fs, "execute_asynchronously", runner)
    return runner


@pytest.fixture
def show_code(monkeypatch):
    monkeypatch.setattr(fs, "SHOW_CODE", False)


@pytest.fixture
def renderer(builder, show_code):
    result = fs.ResultRenderer(figure_builder=builder)
    result.render()
    return result


def figure_code(title):
    return f"""
        import plotly.graph_objs as go
        fig = go.Figure(layout_title_text={title!r})
    """


def shown_title(renderer):
    (figure,) = renderer.result_outlet.children
    return figure.layout.title.text


def test_a_request_shows_the_loading_state_and_the_code_bar_at_once(renderer, jobs):
    renderer.show_code_result(figure_code("one"), "fig")
    loading, spacer = renderer.result_outlet.children
    assert loading.value == "Loading ..." and spacer is renderer.big_spacer
    assert [w.value for w in spacer.children] == ["<br>"] * 20
    assert renderer.final_code == "import plotly.graph_objs as go\nfig = go.Figure(layout_title_text='one')"
    (bar,) = renderer.code_outlet.children
    copy, toggle = bar.children
    assert copy.copy_string == renderer.final_code and toggle.description == "Show code"
    assert row_of(renderer).children[0].layout.width == "100%"


def test_only_the_newest_of_quick_requests_runs_and_writes(renderer, jobs, monkeypatch):
    runs = Runs()
    monkeypatch.setattr(fs, "exec_code", runs)
    for title in ("one", "two", "three"):
        renderer.show_code_result(figure_code(title), "fig")
    assert len(jobs.jobs) == 1  # one worker for all three
    jobs.run_all()
    assert len(runs.codes) == 1 and shown_title(renderer) == "three"
    assert isinstance(renderer.result_object, ipywidgets.DOMWidget)


def test_a_request_overtaken_while_it_runs_does_not_write(renderer, jobs, monkeypatch):
    import comm

    # the figures whose models the pages are told of
    opened = []
    create = comm.create_comm
    monkeypatch.setattr(comm, "create_comm", lambda **kw: opened.append(kw["data"]["state"]) or create(**kw))
    runs = Runs(during=lambda: renderer.show_code_result(figure_code("second"), "fig"))
    monkeypatch.setattr(fs, "exec_code", runs)
    renderer.show_code_result(figure_code("first"), "fig")
    jobs.run_all()
    # the worker ran the first request to its end, dropped its figure and then ran the second
    assert [("'first'" in c, "'second'" in c) for c in runs.codes] == [(True, False), (False, True)]
    assert shown_title(renderer) == "second" and len(jobs.jobs) == 0
    # the dropped figure never reached the pages: a model closed while a page sets it up makes the
    # page report an error
    titles = [s["_widget_layout"]["title"]["text"] for s in opened if "_widget_layout" in s]
    assert titles == ["second"] and renderer.result_object.comm is not None


class Burst:
    """Stands in for the renderer's arrival event: `more` (the rest of a burst of changes) comes
    while the worker waits for quiet the first time; the next wait finds the page quiet."""

    def __init__(self, more):
        self.more = more
        self.waits = 0

    def set(self):
        pass

    def clear(self):
        pass

    def wait(self, timeout):
        self.waits += 1
        more, self.more = self.more, None
        if more:
            more()
            return True
        return False


def test_a_burst_of_changes_runs_its_first_and_its_last(renderer, jobs, monkeypatch):
    def changes(first, last):
        for k in range(first, last + 1):
            renderer.show_code_result(figure_code(f"change {k}"), "fig")

    # changes 2 to 10 arrive while the first one runs, 11 to 20 once that run has ended
    runs = Runs(during=lambda: changes(2, 10))
    monkeypatch.setattr(fs, "exec_code", runs)
    burst = Burst(lambda: changes(11, 20))
    renderer._request_arrived = burst
    changes(1, 1)
    jobs.run_all()
    assert ["'change 1'" in runs.codes[0], "'change 20'" in runs.codes[-1], len(runs.codes)] == [True, True, 2]
    assert shown_title(renderer) == "change 20" and burst.waits == 2


def test_a_new_worker_starts_once_the_previous_one_finished(renderer, jobs):
    renderer.show_code_result(figure_code("one"), "fig")
    jobs.run_all()
    renderer.show_code_result(figure_code("two"), "fig")
    assert len(jobs.jobs) == 1
    jobs.run_all()
    assert shown_title(renderer) == "two"


def test_the_running_newest_request_replaces_an_embeddable(renderer, jobs):
    renderer.show_code_result(figure_code("one"), "fig")
    note = ipywidgets.HTML("note")
    renderer.show_embeddable(note)
    assert renderer.result_outlet.children == (note,)
    jobs.run_all()
    assert shown_title(renderer) == "one"


FAILING = """
    import plotly.express as px
    fig = px.scatter(df, x="missing")
"""


def test_the_error_view_names_the_error_and_shows_the_code_and_the_trace(renderer, jobs):
    renderer.show_code_result(FAILING, "fig")
    jobs.run_all()
    (view,) = renderer.result_outlet.children
    text = stderr_of(view)
    head, rest = text.split("\n\n\n\n", 1)
    assert head.startswith("ValueError: ") and "missing" in head
    code_part, trace = rest.split("\n\n\n\nFull stack trace:\n" + "-" * 29 + "\n")
    assert code_part == "Code that produced the error:\n" + "-" * 29 + "\n" + renderer.final_code
    assert trace.startswith("Traceback") and "ValueError" in trace
    assert "tabloom-output-wrap-text" in view._dom_classes


def raising_hook(exception):
    raise RuntimeError("the hook failed")


@pytest.mark.parametrize(
    "hook, raw, shown",
    [
        (lambda e: ipywidgets.HTML("replacement"), False, "replacement"),
        (lambda e: ipywidgets.HTML("replacement"), True, "trace"),
        (lambda e: None, False, "trace"),
        (lambda e: "no widget", False, "trace"),
        (raising_hook, False, "trace"),
    ],
)
def test_the_error_hook_replaces_the_trace_only_with_a_widget(renderer, jobs, monkeypatch, hook, raw, shown):
    monkeypatch.setattr(environment, "SHOW_RAW_EXCEPTIONS", raw)
    renderer.show_code_result(FAILING, "fig", on_exception=hook)
    jobs.run_all()
    (view,) = renderer.result_outlet.children
    if shown == "replacement":
        assert view.value == "replacement"
        return
    text = stderr_of(view)
    # the trace is that of the figure code, also when the hook raised
    assert text.startswith("ValueError: ")
    trace = text.split("Full stack trace:\n")[1]
    assert "ValueError" in trace and "the hook failed" not in trace


def test_an_interrupted_run_says_so_and_the_next_request_gets_a_worker(html_of, renderer, jobs, monkeypatch):
    def interrupted(**kwargs):
        raise KeyboardInterrupt

    monkeypatch.setattr(fs, "exec_code", interrupted)
    renderer.show_code_result(figure_code("one"), "fig")
    with pytest.raises(KeyboardInterrupt):
        jobs.run_all()
    assert "interrupted" in html_of(renderer.result_outlet)
    monkeypatch.undo()
    monkeypatch.setattr(fs, "execute_asynchronously", jobs)
    renderer.show_code_result(figure_code("two"), "fig")
    jobs.run_all()
    assert shown_title(renderer) == "two"


def test_the_show_code_switch_is_shared_by_every_renderer(builder, renderer, jobs):
    other = fs.ResultRenderer(figure_builder=builder)
    for r in (renderer, other):
        r.show_code_result("  fig = 1\n", "fig")
    renderer.code_outlet.children[0].children[1].click()
    assert fs.SHOW_CODE is True
    bar, code_view = renderer.code_outlet.children
    assert bar.children[1].description == "Hide code"
    assert code_view.outputs[0]["data"]["text/markdown"] == "```python\nfig = 1\n```"
    assert len(other.code_outlet.children) == 1  # until its next request
    other.show_code_result("fig = 2", "fig")
    assert len(other.code_outlet.children) == 2
    renderer.code_outlet.children[0].children[1].click()
    assert fs.SHOW_CODE is False and len(renderer.code_outlet.children) == 1


def test_the_code_runs_on_a_copy_of_the_namespace_with_the_current_frame(renderer, jobs, builder):
    symbols = builder.frame_keeper.symbols
    symbols["unrelated"] = 1
    renderer.show_code_result("import plotly.graph_objs as go\nfig = go.Figure(layout_title_text=str(len(df)))\n"
                              "leaked = 1", "fig")
    jobs.run_all()
    assert shown_title(renderer) == "3" and "leaked" not in symbols and "fig" not in symbols


# ---- sampling ---------------------------------------------------------------------------------------


@pytest.fixture
def row_limit():
    before = get_option("plotly.row_limit")
    set_option("plotly.row_limit", 4)
    yield 4
    set_option("plotly.row_limit", before)


def frame(rows):
    return pd.DataFrame({"a": range(rows)})


SAMPLE = ".sample(n=4, replace=False, random_state={seed}).sort_index()"


@pytest.mark.parametrize("rows, sampled", [(4, False), (5, True)])
def test_sampling_starts_above_the_row_limit(html_of, row_limit, rows, sampled):
    builder = FakeBuilder(frame(rows))
    sampling = fs.Sampling(figure_builder=builder)
    sampling.render()
    (content,) = row_of(sampling).children
    assert len(row_of(sampling).children) == 1 and sampling.is_valid()
    if not sampled:
        assert content.children[0].children == () and sampling.get_code() == fs.Code()
        return
    warning, button, _ = content.children[0].children
    assert html_of(warning).count("4") == 2 and "we randomly sampled 4 rows" in html_of(warning)
    seed = get_option("global.random_seed")
    assert sampling.get_code() == fs.Code(df_adjustments=SAMPLE.format(seed=seed))
    button.click()
    assert builder.calls[-1] == ("force_figure_update",)
    assert row_of(sampling).children[0].children[0].children == () and sampling.get_code() == fs.Code()
    builder.frame_keeper.get_current_df = lambda: frame(50)
    sampling.render()
    assert row_of(sampling).children[0].children[0].children == () and sampling.get_code() == fs.Code()


@pytest.mark.parametrize("start, now, sampled", [(3, 50, True), (50, 3, False)])
def test_the_sampling_code_follows_the_current_frame(row_limit, start, now, sampled):
    builder = FakeBuilder(frame(start))
    sampling = fs.Sampling(figure_builder=builder)
    sampling.render()
    builder.frame_keeper.get_current_df = lambda: frame(now)
    # no drawing in between: a grown frame is sampled, a shrunk one never asks for more rows than it has
    assert bool(sampling.get_code().df_adjustments) is sampled


# ---- hints and demand tests --------------------------------------------------------------------------


@pytest.fixture
def contact():
    before = get_option("deployment.contact_email")

    def set_address(address):
        set_option("deployment.contact_email", address)

    yield set_address
    set_option("deployment.contact_email", before)


def test_hints_show_their_html_and_add_no_code(html_of, builder):
    class Unset(fs.HTMLHint):
        pass

    for cls, text in ((Unset, "TO BE OVERRIDEN"), (fs.TreemapHint, "row count for each cluster")):
        hint = cls(figure_builder=builder)
        hint.render()
        assert text in html_of(row_of(hint)) and hint.is_valid() and hint.get_code() == fs.Code()
    assert fs.TreemapHint.html.startswith("\n        <p>Per default") and fs.TreemapHint.html.endswith("</p>\n    ")


def test_the_demand_test_links_a_request_mail(builder, contact):
    contact("help@example.org")
    hint = fs.Animation_DemandTest(figure_builder=builder)
    name = "Figure: add animation"
    subject = urllib.parse.quote(f"Feature request '{name}'", safe="")
    body = urllib.parse.quote(f"Hi, I would like to request the plotting feature '{name}'. It is important to me "
                              "because ...", safe="")
    href = html.escape(f"mailto:help@example.org?subject={subject}&body={body}")
    assert hint.html == (f"Currently, '<b>{name}</b>' is not yet supported.<br>\n"
                         "        If you need this feature, please contact us via<br>\n"
                         f'        <a href="{href}" target="_blank">help@example.org</a>')
    assert hint.get_code() == fs.Code() and hint.is_valid()


def test_the_demand_test_escapes_the_name_and_leaves_the_link_out_without_an_address(builder, contact):
    class Odd(fs.FakeDoorDemandTest):
        name = "<script>x</script> & 'y'"

    contact("a&b@example.org")
    hint = Odd(figure_builder=builder)
    assert "<script>" not in hint.html and "&lt;script&gt;" in hint.html
    href = hint.html.split('href="')[1].split('"')[0]
    assert "&amp;" in href and " " not in html.unescape(href) and "'y'" not in html.unescape(href)
    assert ">a&amp;b@example.org</a>" in hint.html
    contact("")
    assert Odd(figure_builder=builder).html == "Currently, '<b>&lt;script&gt;x&lt;/script&gt; &amp; &#x27;y&#x27;</b>' is not yet supported."
