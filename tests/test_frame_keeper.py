"""The frame keeper: chain of frames and steps, undo and redo, code export, notifications."""
import random
import weakref

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import tabloom._environment as env
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_NEW, DF_OLD, TabSection, TabViewable, Transformation, exec_code

pytestmark = pytest.mark.usefixtures("ui_widgets")


class CodeStep(Transformation):
    """A step whose code and result name are set by the test."""

    def __init__(self, code, description="step", new_name=None, **kwargs):
        super().__init__(**kwargs)
        self.code, self.description = code, description
        if new_name is not None:
            self.new_df_name_input.value = new_name

    def render(self):
        self.set_content()

    def get_code(self):
        return self.code

    def get_description(self):
        return self.description


class Section:
    """Counts df_did_change calls; may fail."""

    def __init__(self, fail=False):
        self.calls, self.fail = 0, fail

    def df_did_change(self):
        self.calls += 1
        if self.fail:
            raise RuntimeError("redraw failed")


@pytest.fixture(autouse=True)
def sync_calls(monkeypatch):
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)


@pytest.fixture
def frame():
    return pd.DataFrame({"a": [1, 2, 3], "b": [0.5, 1.5, 2.5]})


@pytest.fixture
def keeper(frame):
    return FrameKeeper(frame, symbols={"df": frame}, df_name="df")


def run(keeper, code, **kwargs):
    step = CodeStep(code, frame_keeper=keeper, **kwargs)
    step.execute()
    return step


class TestConstruction:
    def test_name_from_the_namespace_or_given(self, frame):
        assert FrameKeeper(frame, symbols={"mine": frame}).get_current_df_name() == "mine"
        assert FrameKeeper(frame).get_current_df_name() == "df"
        fk = FrameKeeper(frame, {"x": 1}, setup_code="code", df_name="data", initial_user_code="text")
        assert fk.get_current_df_name() == "data" and fk.setup_code == "code"
        assert fk.get_initial_user_code() == "text" and fk.symbols == {"x": 1}

    def test_needs_a_frame(self):
        with pytest.raises(ValueError):
            FrameKeeper([1, 2])

    def test_own_namespace_each(self, frame):
        assert FrameKeeper(frame).symbols is not FrameKeeper(frame).symbols


class TestStepsUndoRedo:
    def test_chain(self, keeper, frame):
        assert keeper.get_penultimate_df() is frame and not keeper.undo_is_possible()
        s1 = run(keeper, f"{DF_NEW} = {DF_OLD}.assign(c=1)", new_name="df2")
        s2 = run(keeper, f"{DF_NEW} = {DF_OLD}.head(2)")
        assert keeper.transformations == [s1, s2]
        assert keeper.get_current_df_name() == "df2" and keeper.get_penultimate_df_name() == "df2"
        assert keeper.get_penultimate_df() is s1.result["result_df"]
        keeper.undo()
        assert keeper.transformations == [s1] and keeper.redo_is_possible()
        assert keeper.get_current_df() is s1.result["result_df"]
        keeper.redo()
        assert keeper.transformations == [s1, s2] and not keeper.redo_is_possible()
        keeper.undo()
        run(keeper, f"{DF_NEW} = {DF_OLD}.tail(1)")
        assert not keeper.redo_is_possible() and len(keeper.transformations) == 2

    def test_undo_redo_on_empty(self, keeper, frame):
        keeper.undo()
        keeper.redo()
        assert keeper.get_current_df() is frame

    def test_every_section_hears_every_change(self, keeper):
        first, second = Section(), Section()
        keeper.register_tab_section(first)
        keeper.register_tab_section(second)
        keeper.register_tab_section(second)
        run(keeper, f"{DF_NEW} = {DF_OLD}")
        keeper.undo()
        keeper.redo()
        assert (first.calls, second.calls) == (3, 3)

    def test_failing_section_does_not_fail_the_step(self, keeper, monkeypatch):
        import tabloom.helper.utils as utils

        errors = []
        monkeypatch.setattr(utils, "log_error", lambda *a, **k: errors.append(a))
        bad, good = Section(fail=True), Section()
        keeper.register_tab_section(bad)
        keeper.register_tab_section(good)
        step = run(keeper, f"{DF_NEW} = {DF_OLD}")
        assert keeper.transformations == [step] and good.calls == 1 and len(errors) == 1

    def test_preview_selection_follows_the_frames(self, keeper):
        keeper.set_preview_columns_selection(["a"])
        run(keeper, f"{DF_NEW} = {DF_OLD}")
        assert keeper.get_preview_columns_selection() == ["a"]
        keeper.set_preview_columns_selection(["b"])
        keeper.undo()
        assert keeper.get_preview_columns_selection() == ["a"]
        keeper.redo()
        assert keeper.get_preview_columns_selection() == ["b"]

    def test_recorded_record_survives_a_later_rerun_elsewhere(self, keeper):
        step = run(keeper, f"{DF_NEW} = {DF_OLD}.assign(c=1)")
        run(keeper, f"{DF_NEW} = {DF_OLD}.assign(d=2)")
        step.execute()  # not the last step: a new step on the current frame
        assert len(keeper.transformations) == 3
        assert [list(r["result_df"].columns) for r in keeper.get_records()] == [
            ["a", "b", "c"], ["a", "b", "c", "d"], ["a", "b", "c", "d"],
        ]


class TestHelpers:
    def test_masked_symbols(self, keeper, frame):
        other = frame.head(1)
        masked = keeper.get_symbols_with_masked_df(other)
        assert masked["df"] is other and keeper.symbols["df"] is frame
        assert keeper.get_symbols_with_masked_df()["df"] is frame
        masked["new"] = 1
        assert "new" not in keeper.symbols

    def test_user_imported(self, keeper):
        assert not keeper.user_imported(np)
        keeper.symbols["np"] = np
        assert keeper.user_imported(np)

    @pytest.mark.parametrize(
        "description, shown",
        [
            ("<b>Keep rows</b> where age &gt; 20", "<b>Keep rows</b> where age &gt; 20"),
            ("<b>Rename column</b> 'a' to <i>b</i><br>", "<b>Rename column</b> 'a' to <i>b</i><br>"),
            ("a <script>alert(1)</script>", "a &lt;script&gt;alert(1)&lt;/script&gt;"),
            ('<b onclick="x">b</b>', '&lt;b onclick="x"&gt;b</b>'),
            ("x & y &amp; &#39; &#x27; &bogus", "x &amp; y &amp; &#39; &#x27; &amp;bogus"),
        ],
    )
    def test_render_steps_keeps_only_emphasis_markup(self, keeper, description, shown):
        run(keeper, f"{DF_NEW} = {DF_OLD}", description=description)
        assert f"<li>{shown}</li>" in keeper.render_steps().value

    def test_render_steps_empty(self, keeper):
        assert "No transformations" in keeper.render_steps().value

    def test_zavirozi(self, keeper):
        assert keeper.zavirozi is None
        window = object()
        keeper.register_zavirozi(window)
        assert keeper.zavirozi is window

    def test_live_code_export(self, keeper):
        got = []
        keeper.on_live_code_export(got.append)
        keeper.set_initial_user_code("df = make()\ndf")
        keeper.show_live_code_export = True
        run(keeper, f"{DF_NEW} = {DF_OLD}.head(1)")  # every change brings the export up to date
        keeper.undo()
        keeper.redo()
        keeper.show_live_code_export = False
        keeper.update_live_code_export()
        with_step, without = "df = make()\ndf\ndf = df.head(1)", "df = make()\ndf"
        assert got == [with_step, without, with_step, without]
        assert keeper.live_code_export == without

    def test_live_code_export_listeners(self, keeper, monkeypatch):
        import tabloom.helper.utils as utils

        errors, got = [], []
        monkeypatch.setattr(utils, "log_error", lambda *a, **k: errors.append(a))

        def failing(code):
            raise RuntimeError("listener broke")

        keeper.on_live_code_export(failing)
        keeper.on_live_code_export(got.append)
        keeper.on_live_code_export(got.append)  # registered once
        step = run(keeper, f"{DF_NEW} = {DF_OLD}.head(1)")
        assert keeper.transformations == [step] and got == ["df = df.head(1)"]
        assert len(errors) == 1 and "listener broke" in errors[0][2]
        keeper.on_live_code_export(got.append, remove=True)
        keeper.undo()
        assert got == ["df = df.head(1)"] and len(errors) == 2


STEPS = [
    f"{DF_NEW} = {DF_OLD}.assign(c={DF_OLD}['a'] * 2)",
    f"{DF_OLD}['a'] = {DF_OLD}['a'] + 1\n{DF_NEW} = {DF_OLD}",
    f"{DF_NEW} = {DF_OLD}.iloc[::2].reset_index(drop=True)",
    f"""
        {DF_NEW} = {DF_OLD}.copy()
        {DF_NEW}['b'] = {DF_NEW}['b'].round(0)
    """,
    f"{DF_NEW} = {DF_OLD}.rename(columns={{'a': 'a_'}}).rename(columns={{'a_': 'a'}})",
    f"{DF_NEW} = pd.concat([{DF_OLD}, {DF_OLD}], ignore_index=True)",
]


@pytest.mark.parametrize("setup, code, imports", [
    (None, f"{DF_NEW} = {DF_OLD}.assign(c=np.nan)", ["import numpy as np"]),
    (None, f"{DF_NEW} = pd.concat([{DF_OLD}, {DF_OLD}.assign(c=np.where({DF_OLD}['a'] > 1, 1, 0))])",
     ["import numpy as np", "import pandas as pd"]),
    # names inside texts, attributes of other objects and names the code binds need nothing
    (None, f"{DF_NEW} = {DF_OLD}.assign(c='np.nan pd.x')", []),
    (None, f"{DF_NEW} = {DF_OLD}.assign(c={DF_OLD}['a'].np if False else 1)", []),
    ("import pandas as pd\nimport numpy as np\ndf = pd.DataFrame({'a': [1, 2, 3], 'b': [0.5, 1.5, 2.5]})",
     f"{DF_NEW} = {DF_OLD}.assign(c=np.nan)", ["import pandas as pd", "import numpy as np"]),
    ("import pandas as pd\ndf = pd.DataFrame({'a': [1, 2, 3], 'b': [0.5, 1.5, 2.5]})",
     f"{DF_NEW} = {DF_OLD}.assign(c=np.nan)", ["import numpy as np", "import pandas as pd"]),
    # a use before the code's own import
    (None, f"{DF_NEW} = {DF_OLD}.assign(c=np.nan)\nimport numpy as np", ["import numpy as np", "import numpy as np"]),
])
def test_the_full_code_starts_with_the_imports_it_uses(frame, setup, code, imports):
    keeper = FrameKeeper(frame, symbols={"df": frame}, setup_code=setup, df_name="df")
    run(keeper, code)
    full = keeper.get_full_code()
    assert [line for line in full.splitlines() if line.startswith("import ")] == imports
    assert full.startswith(imports[0] + "\n") if imports else not full.startswith("import ")
    namespace = {} if setup else {"df": frame.copy()}
    exec(full, namespace)
    pd.testing.assert_frame_equal(namespace["df"], keeper.get_current_df())


@pytest.mark.parametrize("seed", range(12))
def test_exported_code_reproduces_the_current_frame(seed, main_window):
    rng = random.Random(seed)
    base = pd.DataFrame({"a": range(6), "b": np.linspace(0, 1, 6)})
    setup = "df = pd.DataFrame({'a': range(6), 'b': np.linspace(0, 1, 6)})"
    keeper = FrameKeeper(base, symbols={"df": base}, setup_code=setup, df_name="df")
    untouched = base.copy()
    open_step = None
    for _ in range(14):
        action = rng.choice(["execute", "execute", "rerun", "undo", "redo"])
        if action == "execute":
            name = rng.choice(["df", "df", "df2"])
            open_step = run(keeper, rng.choice(STEPS), new_name=name)
        elif action == "rerun" and open_step is not None:
            open_step.code = rng.choice(STEPS)
            open_step.execute()
        elif action == "undo":
            keeper.undo()
        elif action == "redo":
            keeper.redo()
    namespace = {}
    exec_code(keeper.get_full_code(), symbols=namespace, manipulate_symbols=True)
    pd.testing.assert_frame_equal(namespace[keeper.get_current_df_name()], keeper.get_current_df())
    pd.testing.assert_frame_equal(base, untouched)


def test_steps_share_unchanged_data():
    df = pd.DataFrame({"a": np.arange(1000.0), "b": np.arange(1000.0)})
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    run(keeper, f"{DF_OLD}['c'] = 1.0\n{DF_NEW} = {DF_OLD}")
    result = keeper.get_current_df()
    # with copy-on-write (pandas 3) a step's frame shares the columns it leaves unchanged;
    # without it (pandas 2's default) each step works on a full copy, so that no step can
    # change the frame of another one in place
    copy_on_write = pd.__version__[0] >= "3" or pd.get_option("mode.copy_on_write") is True
    assert np.shares_memory(result["a"].to_numpy(), df["a"].to_numpy()) == copy_on_write
    assert "c" not in df.columns


class Panel(TabViewable):
    def render(self):
        self.set_title("Panel")
        self.set_content(widgets.HTML(str(self.get_df().shape)))


def test_closed_interface_and_its_frames_are_freed(main_window, collect):
    df = pd.DataFrame({"a": range(100)})
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    section = TabSection(keeper)
    section.add_tab(main_window(frame_keeper=keeper, parent_tabs=section), closable=False)
    section.add_tab(Panel(frame_keeper=keeper))
    run(keeper, f"{DF_NEW} = {DF_OLD}.assign(b=1)")
    result = weakref.ref(keeper.get_current_df())
    keeper_ref = weakref.ref(keeper)
    section.close_interface()
    del keeper, section
    collect()
    assert keeper_ref() is None and result() is None
