import random
import time

import ipywidgets as widgets
import pandas as pd
import pytest

output_choices = pytest.importorskip("tabloom.views.output_choices")
zavirozi = pytest.importorskip("tabloom.zavirozi")

from tabloom.frame_keeper import FrameKeeper  # noqa: E402
from tabloom.helper import DF_NEW, DF_OLD, FullParentModal, SideWindow, Transformation, Window  # noqa: E402
from tabloom.views import code_output  # noqa: E402
from tabloom.views.code_output import CodeOutputView  # noqa: E402
from tabloom.views.csv_saver import CsvSaverView  # noqa: E402
from tabloom.views.file_intake import CSVOptions  # noqa: E402
from tabloom.views.output_choices import OutputChoicesView  # noqa: E402
from tabloom.views.variable_saver import VariableSaverView  # noqa: E402

pytestmark = pytest.mark.usefixtures("run_directly")

# ---------------------------------------------------------------------------------------------
# helpers


class Recorder:
    def __init__(self):
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))


@pytest.fixture
def sleeps(monkeypatch):
    recorder = Recorder()
    monkeypatch.setattr(time, "sleep", recorder)
    return recorder


def content(outlet):
    """The widgets a view set as its content."""
    (box,) = outlet.content_outlet.children
    return list(box.children)


def texts(widget):
    out = []
    stack = [widget]
    while stack:
        w = stack.pop()
        if type(w).__name__ == "HTML":
            out.append(w.value)
        stack.extend(getattr(w, "children", ()))
    return " ".join(out)


class AddOne(Transformation):
    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(a={DF_OLD}['a'] + 1)"

    def get_description(self):
        return "Add one"

    def render(self):
        self.set_title("Add one")
        self.set_content(widgets.HTML("adds one"))


class DropFirst(Transformation):
    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.iloc[1:]"

    def get_description(self):
        return "Drop the first row"

    def render(self):
        self.set_title("Drop")
        self.set_content(widgets.HTML("drops"))


class Renamed(Transformation):
    """A step that writes its result under a new frame name."""

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.rename(columns={{'b': 'b2'}}).rename(columns={{'b2': 'b'}})"

    def get_description(self):
        return "Rename"

    def render(self):
        self.set_title("Rename")
        self.set_content(widgets.HTML("renames"))


def frame():
    return pd.DataFrame({"a": [1, 2, 3, 4], "b": ["w", "x", "y", "z"]})


@pytest.fixture
def keeper():
    df = frame()
    return FrameKeeper(df, {"df": df}, df_name="df")


def execute(step_class, keeper, new_name=None):
    step = step_class(frame_keeper=keeper)
    step.render_in(SideWindow())
    if new_name:
        step.new_df_name_input.value = new_name
    step.execute()
    return step


# ---------------------------------------------------------------------------------------------
# the menu


def test_menu_buttons_and_title(keeper):
    side = SideWindow()
    menu = OutputChoicesView(FullParentModal(), side, frame_keeper=keeper)
    menu.render_in(side)
    assert side.title_outlet.value == "Export options"
    (box,) = content(side)
    assert [b.description for b in box.children] == ["Export code", "Export to variable", "Export to CSV"]
    assert list(box.children) == menu.buttons


@pytest.mark.parametrize("by_keyword", [False, True])
def test_menu_takes_its_outlets_by_position_or_keyword(keeper, by_keyword):
    modal, side = FullParentModal(), SideWindow()
    if by_keyword:
        menu = OutputChoicesView(side_window_outlet=side, full_parent_modal_outlet=modal, frame_keeper=keeper)
    else:
        menu = OutputChoicesView(modal, side, frame_keeper=keeper)
    assert (menu.full_parent_modal_outlet, menu.side_window_outlet, menu.frame_keeper) == (modal, side, keeper)
    assert menu.kwargs == {}


def test_positional_arguments_meet_the_viewable_refusal(keeper):
    with pytest.raises(ValueError, match="OutputChoicesView"):
        OutputChoicesView(FullParentModal(), SideWindow(), "third", frame_keeper=keeper)
    with pytest.raises(ValueError, match="CodeOutputView"):
        CodeOutputView(keeper)


def test_menu_in_the_side_window_pushes_each_view_at_once(keeper, sleeps):
    side = SideWindow()
    menu = OutputChoicesView(FullParentModal(), side, frame_keeper=keeper)
    menu.render_in(side)
    menu.buttons[0].click()
    menu.buttons[0].click()
    views = side._views
    assert views[0] is menu and [type(v) for v in views[1:]] == [CodeOutputView, CodeOutputView]
    assert views[1] is not views[2]
    assert side.is_visible() and sleeps.calls == []


@pytest.mark.parametrize("index, view_class", [(0, CodeOutputView), (1, VariableSaverView), (2, CsvSaverView)])
def test_menu_in_another_outlet_opens_the_view_in_the_side_window_and_hides_itself(keeper, sleeps, index,
                                                                                    view_class):
    side, other = SideWindow(), Window()
    menu = OutputChoicesView(FullParentModal(), side, frame_keeper=keeper)
    menu.render_in(other)
    menu.buttons[index].click()
    assert isinstance(side._views[-1], view_class) and side._views[-1].frame_keeper is keeper
    assert sleeps.calls == [((1,), {})]
    assert not other.is_visible() and side.is_visible()


def test_main_window_export_button_opens_the_menu(sleeps):
    df = frame()
    section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    main = section.frame_keeper.zavirozi
    try:
        main.history_line.export_button.click()
        menu = main.side_window_outlet._views[-1]
        assert isinstance(menu, OutputChoicesView)
        menu.buttons[0].click()
        assert isinstance(main.side_window_outlet._views[-1], CodeOutputView)
        assert ((1,), {}) not in sleeps.calls and main.side_window_outlet.is_visible()
    finally:
        section.close_interface()


# ---------------------------------------------------------------------------------------------
# the code view


def test_code_view_hint_without_steps(keeper):
    side = SideWindow()
    view = CodeOutputView(frame_keeper=keeper)
    view.render_in(side)
    assert side.title_outlet.value == "Export code"
    (hint,) = content(side)
    assert hint.value == "Currently, there is no code to export. Please add some transformations"
    assert view.code == "" and view.textarea.value == ""


def test_code_view_copy_text_and_usage_event(keeper, monkeypatch, sleeps):
    logged = Recorder()
    monkeypatch.setattr(code_output, "log_action", logged)
    execute(AddOne, keeper)
    side = SideWindow()
    view = CodeOutputView(frame_keeper=keeper)
    view.render_in(side)
    trigger, textarea = content(side)
    assert trigger is view.clipboard_trigger and textarea is view.textarea
    assert view.code == "df = df.assign(a=df['a'] + 1)"
    assert trigger.copy_string == textarea.value == view.code
    assert "tabloom-code-export" in textarea._dom_classes and textarea.layout.width == "auto"
    textarea.value = "edited"
    trigger.click()
    trigger.click()
    assert logged.calls == [(("export", view, "click copy code"), {})] * 2
    assert trigger.copy_string == view.code
    # a new render reads the steps recorded since
    execute(DropFirst, keeper)
    view.render_in(side)
    assert view.code.splitlines()[-1] == "df = df.iloc[1:]"


def run_exported(code, namespace):
    exec(compile(code, "<exported>", "exec"), namespace)
    return namespace


@pytest.mark.parametrize("seed", range(6))
def test_exported_code_gives_the_current_frame_after_random_steps(seed):
    rng = random.Random(seed)
    initial = frame()
    keeper = FrameKeeper(initial, {"df": initial}, df_name="df")
    for _ in range(rng.randrange(1, 9)):
        action = rng.choice(["add", "drop", "rename", "undo", "redo"])
        if action == "undo" and keeper.undo_is_possible():
            keeper.undo()
        elif action == "redo" and keeper.redo_is_possible():
            keeper.redo()
        elif action in ("add", "drop", "rename") and len(keeper.get_current_df()) > 1:
            step = {"add": AddOne, "drop": DropFirst, "rename": Renamed}[action]
            execute(step, keeper, "df_" + str(rng.randrange(3)) if action == "rename" else None)
    view = CodeOutputView(frame_keeper=keeper)
    view.render_in(SideWindow())
    namespace = run_exported(view.code, {"pd": pd, "df": frame()})
    expected = keeper.get_current_df()
    if view.code:
        pd.testing.assert_frame_equal(namespace[keeper.get_current_df_name()], expected)
    else:
        pd.testing.assert_frame_equal(frame(), expected)


def test_exported_code_of_a_loaded_frame_starts_with_the_read_line(tmp_path):
    path = tmp_path / "sales.csv"
    frame().to_csv(path, index=False)
    read = f"sales = pd.read_csv(r'{path}', sep=',', decimal='.')"
    df = eval(read.split(" = ", 1)[1], {"pd": pd})
    keeper = FrameKeeper(df, {"sales": df}, setup_code=read, df_name="sales")
    execute(AddOne, keeper)
    view = CodeOutputView(frame_keeper=keeper)
    view.render_in(SideWindow())
    assert view.code.splitlines()[:2] == ["import pandas as pd", read]
    namespace = run_exported(view.code, {})
    pd.testing.assert_frame_equal(namespace["sales"], keeper.get_current_df())


def integer_codes(keeper):
    from tabloom.transformations.code_mapper import CodeMapper

    step = CodeMapper(frame_keeper=keeper)
    step.columns.value = ["b"]
    step.na_sentinel.value = "9"  # np.where for the missing values
    return step


def counted_bins(keeper):
    from tabloom.transformations import bucketize as bz

    step = bz.Bucketize(frame_keeper=keeper, column="a")
    step.binning_type.value = bz.FIXED_INTERVAL_BINS
    step.bin_provider.bin_width.value = "2"
    step.label_config.labels_type.value = bz.ASCENDING_COUNT_LABELS  # np.arange
    step.new_column_name_input.value = "a_bin"
    return step


@pytest.mark.parametrize("make_step", [integer_codes, counted_bins])
def test_exported_steps_run_in_a_namespace_that_holds_only_the_frame(make_step):
    df = frame().astype({"b": object})
    df.loc[1, "b"] = None
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    make_step(keeper).execute()
    view = CodeOutputView(frame_keeper=keeper)
    view.render_in(SideWindow())
    namespace = run_exported(view.code, {"df": df.copy()})
    pd.testing.assert_frame_equal(namespace["df"], keeper.get_current_df())


# ---------------------------------------------------------------------------------------------
# export to a variable


def test_export_to_variable_binds_a_copy(keeper):
    execute(DropFirst, keeper)
    side = SideWindow()
    view = VariableSaverView(frame_keeper=keeper)
    view.add_to(side)
    assert side.title_outlet.value == "Export to variable"
    assert view.name_input.description == "Variable name"
    view.name_input.value = " result "
    view.export_button.click()
    result = keeper.symbols["result"]
    pd.testing.assert_frame_equal(result, keeper.get_current_df())
    result.loc[result.index[0], "a"] = 99
    assert keeper.get_current_df()["a"].tolist() == [2, 3, 4]
    assert "result" in texts(view.message_outlet) and "success" in texts(view.message_outlet)


NOT_A_NAME = "is invalid because it is not a valid name for a Python variable"
KEYWORD = "is invalid because it is a Python keyword"
HIDES = "in the field <b>Variable name</b> cannot name the new dataframe: "


@pytest.mark.parametrize("name, reason", [("", NOT_A_NAME), ("1x", NOT_A_NAME), ("a b", NOT_A_NAME),
                                          ("a-b", NOT_A_NAME), ("<b>x</b>", NOT_A_NAME), ("class", KEYWORD),
                                          ("None", KEYWORD), ("pd", HIDES + "the generated code uses it for pandas"),
                                          ("print", HIDES + "it names Python's built-in function <b>print</b>"),
                                          ("note", HIDES + "in the notebook it holds a value of the type <b>str</b> (not a dataframe)")])
def test_export_to_variable_refuses_bad_names(keeper, name, reason):
    keeper.symbols["note"] = "kept"
    before = dict(keeper.symbols)
    view = VariableSaverView(frame_keeper=keeper)
    view.render_in(SideWindow())
    view.name_input.value = name
    view.export_button.click()
    assert keeper.symbols == before
    message = texts(view.message_outlet)
    assert reason in message
    assert "<b>x</b>" not in message


@pytest.mark.parametrize("name, said", [
    ("df", " and holds the dataframe that this interface started from"),  # the source frame
    ("other", ""),
])
def test_export_to_an_existing_variable_asks_first(keeper, name, said):
    execute(DropFirst, keeper)
    keeper.symbols["other"] = pd.DataFrame({"kept": [1]})
    before = keeper.symbols[name]
    view = VariableSaverView(frame_keeper=keeper)
    view.render_in(SideWindow())
    view.name_input.value = name
    view.export_button.click()
    assert keeper.symbols[name] is before
    question, replace = view.message_outlet.children
    assert f"The variable <b>{name}</b> already exists{said}. Do you want to replace it?" in question.value
    assert "warning" in question.value and replace.description == "Replace variable"
    # a new export asks again; only the button replaces the variable
    view.export_button.click()
    assert keeper.symbols[name] is before
    view.message_outlet.children[1].click()
    pd.testing.assert_frame_equal(keeper.symbols[name], keeper.get_current_df())
    assert "success" in texts(view.message_outlet)


# ---------------------------------------------------------------------------------------------
# export to a CSV file


def read_back(path, sep):
    opened = Recorder()
    options = CSVOptions(str(path), lambda **kw: opened(**kw))
    options.column_separator_input.value = sep
    options.open_csv_button.click()
    return eval(opened.calls[0][1]["code"], {"pd": pd})


@pytest.mark.parametrize("sep", [",", ";", "\\t", "|"])
def test_export_to_csv_writes_what_the_loader_reads_back(keeper, tmp_path, monkeypatch, sep):
    execute(DropFirst, keeper)
    monkeypatch.chdir(tmp_path)
    side = SideWindow()
    view = CsvSaverView(frame_keeper=keeper)
    view.add_to(side)
    assert side.title_outlet.value == "Export to CSV"
    assert (view.path_input.description, view.separator_input.description) == ("File path", "CSV value separator")
    view.path_input.value = "out.csv"
    view.separator_input.value = sep
    view.export_button.click()
    written = tmp_path / "out.csv"
    assert str(written) in texts(view.message_outlet)
    back = read_back(written, sep)
    pd.testing.assert_frame_equal(back, keeper.get_current_df().reset_index(drop=True))


def test_export_to_csv_asks_before_replacing_a_file(keeper, tmp_path):
    target = tmp_path / "out.csv"
    target.write_text("keep me\n")
    view = CsvSaverView(frame_keeper=keeper)
    view.render_in(SideWindow())
    view.path_input.value = str(target)
    view.export_button.click()
    assert target.read_text() == "keep me\n"
    notice, replace = view.message_outlet.children
    assert "already exists" in notice.value and replace.description == "Replace file"
    # the confirmation holds for that path only
    view.path_input.value = str(tmp_path / "other.csv")
    (tmp_path / "other.csv").write_text("other\n")
    replace.click()
    assert (tmp_path / "other.csv").read_text() == "other\n"
    view.path_input.value = str(target)
    view.export_button.click()
    view.message_outlet.children[1].click()
    assert target.read_text().splitlines()[0] == "a,b"


@pytest.mark.parametrize(
    "path, sep, fragment",
    [
        ("missing/folder/out.csv", ",", "does not exist"),
        ("", ",", "Please enter the path"),
        (".", ",", "is a folder"),
        ("out.csv", ";;", "The field <b>CSV value separator</b> takes exactly one character"),
        ("out.csv", "", "The field <b>CSV value separator</b> takes exactly one character"),
    ],
)
def test_export_to_csv_failures_are_notices(keeper, tmp_path, monkeypatch, path, sep, fragment):
    monkeypatch.chdir(tmp_path)
    view = CsvSaverView(frame_keeper=keeper)
    view.render_in(SideWindow())
    view.path_input.value = path
    view.separator_input.value = sep
    view.export_button.click()
    assert fragment in texts(view.message_outlet)
    assert [p.name for p in tmp_path.iterdir()] == []


def test_a_failed_replacement_keeps_the_earlier_file(keeper, tmp_path, monkeypatch):
    def fails(*args, **kwargs):
        raise OSError("disk full")

    target = tmp_path / "out.csv"
    target.write_text("keep me\n")
    view = CsvSaverView(frame_keeper=keeper)
    view.render_in(SideWindow())
    view.path_input.value = str(target)
    monkeypatch.setattr(pd.DataFrame, "to_csv", fails)
    view.export_button.click()
    view.message_outlet.children[1].click()
    assert "could not be written" in texts(view.message_outlet)
    assert target.read_text() == "keep me\n" and [p.name for p in tmp_path.iterdir()] == ["out.csv"]
