import importlib
import weakref

import ipywidgets as widgets
from ipywidgets.widgets.widget import _instances
import pandas as pd
import pytest

zavirozi = pytest.importorskip("tabloom.zavirozi")
if not hasattr(zavirozi, "Zavirozi"):
    pytest.skip("the view framework is not part of this build", allow_module_level=True)
for _module in ("tabloom.grid", "tabloom.frame_keeper"):
    pytest.importorskip(_module)
for _name in ("Button", "Multiselect", "CaretTarget", "TempColumnPicker"):
    if not hasattr(importlib.import_module("tabloom.widgets"), _name):
        pytest.skip(f"tabloom.widgets.{_name} is not part of this build", allow_module_level=True)

import tabloom._environment as environment  # noqa: E402
from tabloom.config import get_option, set_option  # noqa: E402
from tabloom.helper import DF_NEW, DF_OLD, TabViewable, Transformation, Viewable  # noqa: E402

# ---------------------------------------------------------------------------------------------
# helpers


def click(button):
    button.click()


def close_recursively(widget):
    if hasattr(widget, "close_interface"):
        widget.close_interface()
        return
    for child in list(getattr(widget, "children", ())):
        close_recursively(child)
    widget.close()


class Recorder:
    """Replaces a function of the main window module and keeps its calls."""

    def __init__(self, result=None):
        self.calls = []
        self.result = result

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.result


@pytest.fixture
def logged(monkeypatch):
    recorder = Recorder()
    monkeypatch.setattr(zavirozi, "log_action", recorder)
    return recorder


def positional_logs(recorder):
    return [args for args, kwargs in recorder.calls if len(args) == 3]


class ProbeView(Viewable):
    """A view that records how it was built and rendered."""

    instances = []

    def __init__(self, *args, **kwargs):
        super().__init__(**kwargs)
        self.args = args
        self.renders = 0
        type(self).instances.append(self)

    def render(self):
        self.renders += 1
        self.set_title("Probe")
        self.set_content(widgets.HTML("probe"))


class ProbeTab(TabViewable):
    instances = []

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        type(self).instances.append(self)

    def render(self):
        self.set_title("Probe tab")
        self.set_content(widgets.HTML("probe tab"))


@pytest.fixture(autouse=True)
def _fresh_probes():
    ProbeView.instances = []
    ProbeTab.instances = []


class HeadStep(Transformation):
    """Keeps the first two rows."""

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.head(2)"

    def get_description(self):
        return "Keep the first two rows"

    def render(self):
        self.set_title("Keep rows")
        self.set_content(widgets.HTML("keeps the first two rows"))


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "name": ["ann", "bob", "cid"],
            "age": [31, 42, 53],
            "joined": pd.to_datetime(["2020-01-01", "2021-06-30", "2022-12-31"]),
        }
    )


def build_ui(df, name="df"):
    symbols = {name: df}
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", symbols, name)
    return tab_section, tab_section.frame_keeper, tab_section.frame_keeper.zavirozi


@pytest.fixture
def ui(df):
    tab_section, frame_keeper, main = build_ui(df)
    yield tab_section, frame_keeper, main
    close_recursively(tab_section)


def execute_head_step(frame_keeper):
    step = HeadStep(frame_keeper=frame_keeper)
    frame_keeper.zavirozi.display_transformation(step)
    step.execute()
    return step


# ---------------------------------------------------------------------------------------------
# entry functions


def test_create_dataframe_ui_makes_the_main_window_the_first_tab(ui, df):
    tab_section, frame_keeper, main = ui
    assert isinstance(main, zavirozi.Zavirozi)
    assert main.parent_tabs is tab_section
    assert main.frame_keeper is frame_keeper
    assert frame_keeper.get_current_df() is df
    assert frame_keeper.get_current_df_name() == "df"
    assert len(tab_section.tab_windows) == 1


UNASSIGNED_SHOW = (
    "\n<p>tabloom does not work if the dataframe is not assigned to a variable. <b>Please assign the dataframe to a"
    " variable.</b></p>\n<br>\n<p>For example, maybe you typed something like:</p>\n"
    '<pre><code>    tbm.show(pd.read_csv("titanic.csv"))</code></pre>\n<br>\n<p>Please write it as follows:</p>\n'
    '<pre><code>    df = pd.read_csv("titanic.csv")\n    tbm.show(df)</code></pre>\n            '
)
UNASSIGNED_DISPLAY = (
    UNASSIGNED_SHOW.replace('    tbm.show(pd.read_csv("titanic.csv"))', '    pd.read_csv("titanic.csv")')
    .replace("    tbm.show(df)</code>", "    df</code>")
)


@pytest.mark.parametrize("origin, message", [("tbm.show", UNASSIGNED_SHOW), ("ipython_display", UNASSIGNED_DISPLAY)])
def test_an_unassigned_frame_gets_an_error_notice_and_no_interface(monkeypatch, df, origin, message):
    notice = widgets.HTML("notice")
    notification = Recorder(result=notice)
    monkeypatch.setattr(zavirozi, "notification", notification)
    monkeypatch.setattr(zavirozi, "FrameKeeper", Recorder())
    assert zavirozi.create_dataframe_ui(df, origin=origin, symbols={}, df_name=None) is notice
    assert notification.calls == [((message,), {"type": "error"})]
    assert zavirozi.FrameKeeper.calls == []


TIP = (
    "<b>Pro Tip:</b> save the time writing <code>tbm.show(df)</code> and just write <code>df</code>. Enable this"
    " feature via <code>tbm.enable()</code> and disable via <code>tbm.disable()</code>"
)


def test_show_on_an_unassigned_frame_shows_the_tip_above_the_error(monkeypatch, df, logged):
    import tabloom.setup.kernel_names as kernel_names

    monkeypatch.setattr(kernel_names, "get_kernel_names", lambda: {"other": pd.DataFrame()})
    texts = []
    real_notification = zavirozi.notification

    def notification(text, **kwargs):
        texts.append((text, kwargs))
        return real_notification(text, **kwargs)

    monkeypatch.setattr(zavirozi, "notification", notification)
    box = zavirozi.show(df, {"df": df})  # the dictionary is never read
    assert isinstance(box, widgets.VBox) and len(box.children) == 2
    assert texts == [(UNASSIGNED_SHOW, {"type": "error"}), (TIP, {})]
    assert logged.calls == [((), {"category": "other", "view": "JupyterCell", "action": "tbm.show(df)"})]


def test_show_uses_the_notebook_namespace_and_the_first_name_of_the_frame(monkeypatch, df):
    import tabloom.setup.kernel_names as kernel_names
    import tabloom

    monkeypatch.setattr(kernel_names, "get_kernel_names", lambda: {"first": df, "second": df})
    box = tabloom.show(df)
    tab_section = box.children[1]
    try:
        assert tab_section.frame_keeper.get_current_df_name() == "first"
        assert isinstance(tab_section.frame_keeper.zavirozi, zavirozi.Zavirozi)
    finally:
        close_recursively(box)


# ---------------------------------------------------------------------------------------------
# layout and dimensions line


def test_main_window_layout(ui):
    tab_section, frame_keeper, main = ui
    assert main.history_line.zavirozi is main
    assert list(main.action_line.children[:2]) == [main.caret_target, main.search]
    assert list(main.dimensions_line.children[:2]) == [main.shape_label, main.preview_columns]
    assert "tabloom-wrangler-shape-label" in main.shape_label._dom_classes
    assert main.insight_outlet.children == ()


@pytest.mark.parametrize(
    "rows, columns, text",
    [
        (1000, 5, "1,000 rows \u00d7 5 columns - preview"),
        # one row or one column is named in the singular
        (1, 3, "1 row \u00d7 3 columns - preview"),
        (2, 1, "2 rows \u00d7 1 column - preview"),
        (0, 2, "0 rows \u00d7 2 columns - preview"),
    ],
)
def test_dimensions_line_text(rows, columns, text):
    frame = pd.DataFrame({f"c{i}": range(rows) for i in range(columns)})
    tab_section, frame_keeper, main = build_ui(frame)
    try:
        assert main.shape_label.value == text
    finally:
        close_recursively(tab_section)


@pytest.mark.parametrize(
    "n_columns, shown",
    [
        (100, list(range(100))),
        (101, list(range(50)) + list(range(51, 101))),
    ],
)
def test_wide_frames_preview_only_their_first_and_last_columns(n_columns, shown):
    frame = pd.DataFrame([list(range(n_columns))], columns=[f"c{i}" for i in range(n_columns)])
    tab_section, frame_keeper, main = build_ui(frame)
    try:
        assert main.preview_columns.value == shown
    finally:
        close_recursively(tab_section)


def test_update_button_stores_the_chosen_preview_columns(ui):
    tab_section, frame_keeper, main = ui
    main.preview_columns.multiselect.value = [2, 0]
    update_button = main.dimensions_line.children[2]
    click(update_button)
    assert frame_keeper.get_preview_columns_selection() == ["name", "joined"]
    # the next dimensions line starts from the stored selection
    main._rerender_dimensions_line()
    assert main.preview_columns.value == [0, 2]


# ---------------------------------------------------------------------------------------------
# search catalogue

CATALOGUE = [
    ("Select or drop columns", "tabloom.transformations", "SelectColumns"),
    ("Filter rows", "tabloom.transformations.row_sieve", "RowSieve"),
    ("Sort rows", "tabloom.transformations", "SortTransformer"),
    ("Group by and aggregate (default)", "tabloom.transformations.aggregate_step", "GroupbyWithMultiselect"),
    ("Group by and aggregate (with renaming)", "tabloom.transformations", "GroupbyWithRename"),
    ("Join / Merge dataframes", "tabloom.transformations", "JoinTransformation"),
    ("Change column data type", "tabloom.transformations.type_caster", "TypeCaster"),
    ("Clean column names", "tabloom.transformations.tidy_headers", "TidyHeaders"),
    ("To Integer", "tabloom.transformations.type_caster", "ToIntegerTransformer"),
    ("To Unsigned Integer", "tabloom.transformations.type_caster", "ToUnsignedIntegerTransformer"),
    ("To Float", "tabloom.transformations.type_caster", "ToFloatTransformer"),
    ("To Text/String", "tabloom.transformations.type_caster", "ToStringTransformer"),
    ("To Object", "tabloom.transformations.type_caster", "ToObjectTransformer"),
    ("To Datetime", "tabloom.transformations.type_caster", "ToDatetimeTransformer"),
    ("To Timedelta", "tabloom.transformations.type_caster", "ToTimedeltaTransformer"),
    ("To Category", "tabloom.transformations.type_caster", "ToCategoryTransformer"),
    ("To Boolean", "tabloom.transformations.type_caster", "ToBoolTransformer"),
    ("Rename columns", "tabloom.transformations.column_retitle", "RenameMultipleColumnsTransformation"),
    ("Find and replace (global)", "tabloom.transformations.value_swap_step", "ValueSwapStep"),
    ("Conditional replace (if else logic)", "tabloom.transformations", "SetValuesTransformation"),
    ("Change datetime frequency", "tabloom.transformations.resample_step", "ResampleStep"),
    ("Extract datetime property", "tabloom.transformations", "DatetimeAttributesTransformer"),
    ("Move column(s)", "tabloom.transformations", "MoveColumns"),
    ("Bin column", "tabloom.transformations.bucketize", "Bucketize"),
    ("Concatenate", "tabloom.transformations", "Concat"),
    ("Pivot/Spread", "tabloom.transformations.spread_step", "SpreadStep"),
    ("Unpivot/Melt", "tabloom.transformations.unpivot_step", "UnpivotStep"),
    ("OneHotEncoder", "tabloom.transformations.indicator_columns_step", "IndicatorColumnsStep"),
    ("CodeMapper", "tabloom.transformations.code_mapper", "CodeMapper"),
    ("Copy Dataframe", "tabloom.transformations.frame_clone", "FrameClone"),
    ("Copy Column", "tabloom.transformations.column_clone", "ColumnClone"),
    ("Drop missing values", "tabloom.transformations.blank_row_removal", "BlankRowRemoval"),
    ("Drop/Remove duplicates", "tabloom.transformations", "DropDuplicatesTransformer"),
    ("Find and replace missing values", "tabloom.transformations.gap_filler", "GapFiller"),
    ("New column formula", "tabloom.transformations.formula_column_step", "FormulaColumnStep"),
    ("Add Python Code", "tabloom.transformations.user_snippet", "UserSnippet"),
    ("Explore DataFrame", "tabloom.views.frame_insight", "FrameInsight"),
    ("Plot creator", "tabloom.views.figure_builder", "FigureBuilder"),
    ("Pivot table", "tabloom.views", "PivotTable"),
    ("Not found what you're looking for?", "tabloom.views", "RequestFeature"),
]


def available_catalogue():
    available = []
    for label, module, name in CATALOGUE:
        cls = None
        for source in ("tabloom.transformations", module):
            try:
                cls = getattr(importlib.import_module(source), name)
                break
            except (ImportError, AttributeError):
                continue
        if cls is not None:
            available.append((label, cls))
    return available


def is_plugin_entry(entry):
    bases = []
    try:
        from tabloom.plugins import TransformationPlugin, ViewPlugin

        bases = [TransformationPlugin, ViewPlugin]
    except ImportError:
        pass
    return any(isinstance(entry["value"], type) and issubclass(entry["value"], base) for base in bases)


@pytest.fixture
def hidden_options():
    before = get_option("plugins.hide_search_options")
    yield lambda names: set_option("plugins.hide_search_options", names)
    set_option("plugins.hide_search_options", before)


def test_catalogue_lists_the_available_entries_in_order(ui, hidden_options):
    hidden_options([])
    tab_section, frame_keeper, main = ui
    entries = [e for e in main.get_search_options() if not is_plugin_entry(e)]
    assert [(e["label"], e["value"]) for e in entries] == available_catalogue()
    if len(available_catalogue()) == len(CATALOGUE):
        assert len(entries) == 40
    outlets = {e["value"].__name__: e.get("outlet") for e in entries}
    for name in ("FrameInsight", "FigureBuilder", "PivotTable"):
        if name in outlets:
            assert outlets[name] is tab_section
    if "RequestFeature" in outlets:
        assert outlets["RequestFeature"] is main.side_window_outlet
    assert all("outlet" not in e for e in entries if e["value"].__module__.startswith("tabloom.transformations"))
    # the search field gets the entries without their outlets, in the same order
    assert [o["label"] for o in main.search.options] == [e["label"] for e in main.search_options]
    assert all(set(o) == {"label", "value", "description"} for o in main.search.options)


def test_hide_option_removes_exactly_the_named_entries(ui, hidden_options):
    tab_section, frame_keeper, main = ui
    hidden_options([])
    everything = main.get_search_options()
    if not everything:
        pytest.skip("no catalogue entry is part of this build")
    hidden = everything[0]["value"].__name__
    hidden_options([hidden, "FrameInsight"])
    remaining = main.get_search_options()
    assert [e["value"] for e in remaining] == [
        e["value"] for e in everything if e["value"].__name__ not in (hidden, "FrameInsight")
    ]


def test_plugins_are_listed_between_transformations_and_views(ui, hidden_options):
    plugins = pytest.importorskip("tabloom.plugins")
    if not hasattr(plugins, "TransformationPlugin"):
        pytest.skip("the plugin bases are not part of this build")
    hidden_options([])
    tab_section, frame_keeper, main = ui

    class ProbeTransformationPlugin(plugins.TransformationPlugin):
        name = "Probe plugin"
        description = "A plugin of the tests"

    entries = main.get_plugins()
    entry = [e for e in entries if e["value"] is ProbeTransformationPlugin]
    assert entry == [{"label": "Probe plugin", "value": ProbeTransformationPlugin, "description": "A plugin of the tests"}]
    hidden_options(["ProbeTransformationPlugin"])  # other tests see the catalogue without it


def test_choosing_an_entry_renders_it_in_the_side_window_and_clears_the_search(ui):
    tab_section, frame_keeper, main = ui
    entry = {"label": "Probe", "value": ProbeView, "description": "records its renders"}
    main.search_options.append(entry)
    main.search.options = list(main.search.options) + [dict(entry)]
    main.search.value = [ProbeView]
    (view,) = ProbeView.instances
    assert view.frame_keeper is frame_keeper and view.kwargs == {"parent_tabs": tab_section}
    assert view.renders == 1 and view.outlet is main.side_window_outlet and view.is_displayed()
    assert list(main.search.value) == []


def test_choosing_a_catalogue_step_opens_it_in_the_side_window(ui):
    tab_section, frame_keeper, main = ui
    steps = [e for e in main.search_options if "outlet" not in e and not is_plugin_entry(e)]
    if not steps:
        pytest.skip("no catalogue step is part of this build")
    assert not main.side_window_outlet.is_visible()
    main.search.value = [steps[0]["value"]]
    assert main.side_window_outlet.is_visible()
    assert list(main.search.value) == []
    assert len(tab_section.tab_windows) == 1


def test_an_entry_with_the_tab_section_as_outlet_opens_a_new_tab(ui):
    tab_section, frame_keeper, main = ui
    entry = {"label": "Probe tab", "value": ProbeTab, "description": "", "outlet": tab_section}
    main.search_options.append(entry)
    main.search.options = list(main.search.options) + [{k: entry[k] for k in ("label", "value", "description")}]
    main.search.value = [ProbeTab]
    assert len(tab_section.tab_windows) == 2
    assert ProbeTab.instances[0].parent_tabs is tab_section
    assert list(main.search.value) == []


def test_make_button_opens_a_new_instance_on_every_click(ui):
    tab_section, frame_keeper, main = ui
    button = main.make_button("Probe", ProbeView)
    click(button)
    click(button)
    first, second = ProbeView.instances
    assert first is not second
    assert second.outlet is main.side_window_outlet and second.is_displayed()


# ---------------------------------------------------------------------------------------------
# grid messages


class ProbeHints(ProbeView):
    instances = []


class ProbeSummary(ProbeTab):
    instances = []


@pytest.fixture
def grid_views(monkeypatch):
    monkeypatch.setattr(zavirozi, "ColumnSummary", ProbeSummary, raising=False)
    monkeypatch.setattr(zavirozi, "TypeCaster", ProbeView, raising=False)
    monkeypatch.setattr(zavirozi, "TextRecipeHints", ProbeHints, raising=False)
    ProbeHints.instances = []
    ProbeSummary.instances = []


def test_grid_rendered_and_initial_user_code(ui, monkeypatch, logged):
    tab_section, frame_keeper, main = ui
    updates = Recorder()
    monkeypatch.setattr(frame_keeper, "update_live_code_export", updates)
    handler = main.create_tablo_callback_handler()
    handler({"type": "tbm_grid_rendered"})
    assert len(updates.calls) == 1
    handler({"type": "tbm_initial_user_code", "initial_user_code": "df = load()"})
    assert frame_keeper.get_initial_user_code() == "df = load()"
    assert logged.calls == [] and len(tab_section.tab_windows) == 1


@pytest.mark.parametrize("switched_on", [True, False])
def test_live_code_export_reaches_the_grid_only_while_switched_on(ui, run_directly, switched_on):
    tab_section, frame_keeper, main = ui
    frame_keeper.show_live_code_export = switched_on
    execute_head_step(frame_keeper)
    sent = []
    main.grid.send = sent.append  # the grid drawn after the step
    main.create_tablo_callback_handler()({"type": "tbm_grid_rendered"})
    expected = [{"type": "live_code_export", "code": "df = df.head(2)"}] if switched_on else []
    assert sent == expected


def test_a_click_on_a_column_name_opens_a_summary_tab_each_time(ui, grid_views, logged):
    tab_section, frame_keeper, main = ui
    handler = main.create_tablo_callback_handler()
    handler({"type": "tbm_column_retitle", "field": "age"})
    handler({"type": "tbm_column_retitle", "field": "age"})
    assert len(tab_section.tab_windows) == 3
    assert [s.kwargs for s in ProbeSummary.instances] == [{"column": "age"}, {"column": "age"}]
    assert all(s.parent_tabs is tab_section for s in ProbeSummary.instances)
    assert positional_logs(logged) == [("general", "DfGrid", "click column name")] * 2


def test_a_click_on_a_column_dtype_pushes_the_conversion_step(ui, grid_views, logged):
    tab_section, frame_keeper, main = ui
    below = ProbeHints(frame_keeper=frame_keeper)
    below.render_in(main.side_window_outlet)
    main.create_tablo_callback_handler()({"type": "tbm_change_dtype", "field": "joined"})
    (step,) = ProbeView.instances
    assert step.frame_keeper is frame_keeper and step.kwargs == {"column": "joined"}
    assert step.is_displayed() and step.outlet is main.side_window_outlet
    assert positional_logs(logged) == [("general", "DfGrid", "click column dtype")]


@pytest.mark.parametrize("column_index", [1, "1"])
def test_a_text_selection_in_a_text_column_opens_recipe_hints(ui, grid_views, logged, column_index):
    tab_section, frame_keeper, main = ui
    main.create_tablo_callback_handler()(
        {"type": "tbm_cell_text_selection", "column_index": column_index, "selected_text": "nn"}
    )
    (hints,) = ProbeHints.instances
    assert hints.args == (main.side_window_outlet, "name", "nn")
    assert hints.frame_keeper is frame_keeper and hints.is_displayed()
    assert logged.calls == []


@pytest.mark.parametrize(
    "message",
    [
        {"type": "tbm_cell_text_selection", "column_index": 2, "selected_text": "4"},  # numbers
        {"type": "tbm_cell_text_selection", "column_index": 3, "selected_text": "20"},  # dates
        {"type": "tbm_cell_text_selection", "column_index": 0, "selected_text": "a"},
        {"type": "tbm_cell_text_selection", "column_index": -1, "selected_text": "a"},
        {"type": "tbm_cell_text_selection", "column_index": 4, "selected_text": "a"},
        {"type": "tbm_cell_text_selection", "column_index": "first", "selected_text": "a"},
        {"type": "tbm_cell_text_selection", "column_index": 1.5, "selected_text": "a"},
        {"type": "tbm_unknown", "field": "name"},
        {"field": "name"},
    ],
)
def test_other_grid_messages_open_and_log_nothing(ui, grid_views, logged, message):
    tab_section, frame_keeper, main = ui
    main.create_tablo_callback_handler()(message)
    assert ProbeHints.instances == [] and ProbeView.instances == [] and ProbeSummary.instances == []
    assert len(tab_section.tab_windows) == 1
    assert logged.calls == []


# ---------------------------------------------------------------------------------------------
# history line

STEP_BUTTONS = ("edit_icon_button", "undo_button", "undo_icon_button", "redo_button", "redo_icon_button")


def disabled(history_line):
    return {name: getattr(history_line, name).disabled for name in STEP_BUTTONS}


def export_view_installed():
    try:
        from tabloom.views.output_choices import OutputChoicesView  # noqa: F401
    except ImportError:
        return False
    return True


def test_history_line_row_and_its_starting_state(ui):
    tab_section, frame_keeper, main = ui
    line = main.history_line
    assert list(line.children) == [line.header]
    # Export opens the export view: without it the button would do nothing, so it is left out
    export = [line.export_button] if export_view_installed() else []
    assert list(line.header.children) == [
        line.edit_icon_button,
        line.undo_icon_button,
        line.redo_icon_button,
        line.show_steps_button,
        *export,
        line.live_code_export_checkbox,
    ]
    assert line.show_steps_button.description == "History"
    assert line.undo_button.description == "Undo last step" and line.redo_button.description == "Recover last step"
    assert all(disabled(line).values())
    assert not line.show_steps_button.disabled and not line.export_button.disabled


def test_undo_and_redo_follow_the_frame_keeper(ui, run_directly, logged, df):
    tab_section, frame_keeper, main = ui
    line = main.history_line
    step = execute_head_step(frame_keeper)
    assert len(frame_keeper.get_current_df()) == 2
    assert main.shape_label.value == "2 rows \u00d7 3 columns - preview"
    assert main.insight_outlet.children == (step._tbm_transformation_insight_outlet,)
    assert disabled(line) == {
        "edit_icon_button": False,
        "undo_button": False,
        "undo_icon_button": False,
        "redo_button": True,
        "redo_icon_button": True,
    }

    click(line.undo_icon_button)
    assert frame_keeper.get_current_df() is df
    assert main.shape_label.value == "3 rows \u00d7 3 columns - preview"
    assert main.insight_outlet.children == ()
    assert not line.redo_button.disabled and not line.redo_icon_button.disabled
    assert line.undo_button.disabled == (not frame_keeper.undo_is_possible())
    assert line.edit_icon_button.disabled == line.undo_button.disabled

    click(line.redo_button)
    assert len(frame_keeper.get_current_df()) == 2
    assert line.redo_button.disabled and line.redo_icon_button.disabled
    assert positional_logs(logged)[-2:] == [
        ("general", "Zavirozi", "click undo button"),
        ("general", "HistoryView", "click redo button"),
    ]


def test_the_history_view_shows_the_lines_own_buttons(ui, run_directly, logged):
    tab_section, frame_keeper, main = ui
    line = main.history_line
    click(line.show_steps_button)
    view = line.history_view
    assert view.is_displayed() and view.outlet is main.side_window_outlet
    assert list(view._buttons.children) == [line.undo_button, line.redo_button]
    assert positional_logs(logged) == [("general", "Zavirozi", "click history button")]
    execute_head_step(frame_keeper)
    # the open view is redrawn; its buttons are the line's, which are enabled now
    assert not view._buttons.children[0].disabled


def test_a_second_interface_on_the_same_frame_keeper_keeps_the_first_one_working(ui, run_directly):
    tab_section, frame_keeper, main = ui
    second_section = zavirozi.TabSection(frame_keeper)
    second = zavirozi.Zavirozi(frame_keeper=frame_keeper, parent_tabs=second_section)
    second_section.add_tab(second, closable=False)
    try:
        click(main.history_line.show_steps_button)
        assert list(main.history_line.history_view._buttons.children) == [
            main.history_line.undo_button,
            main.history_line.redo_button,
        ]
        execute_head_step(frame_keeper)
        for window in (main, second):
            assert window.shape_label.value == "2 rows \u00d7 3 columns - preview"
            assert not window.history_line.undo_icon_button.disabled
    finally:
        close_recursively(second_section)


def test_edit_reopens_the_last_step_itself(ui, run_directly, logged):
    tab_section, frame_keeper, main = ui
    step = execute_head_step(frame_keeper)
    other = ProbeView(frame_keeper=frame_keeper)
    other.render_in(main.side_window_outlet)
    click(main.history_line.edit_icon_button)
    assert step.is_displayed() and step.outlet is main.side_window_outlet
    assert positional_logs(logged)[-1] == ("general", "Zavirozi", "click edit button")


@pytest.mark.parametrize("value, action", [(True, "enable live code export"), (False, "disable live code export")])
def test_live_code_export_checkbox(ui, monkeypatch, logged, value, action):
    tab_section, frame_keeper, main = ui
    before = get_option("global.show_live_code_export")
    checkbox = main.history_line.live_code_export_checkbox
    updates = Recorder()
    monkeypatch.setattr(frame_keeper, "update_live_code_export", updates)
    try:
        checkbox.value = not value  # start from the other state
        logged.calls.clear()
        updates.calls.clear()
        checkbox.value = value
        assert positional_logs(logged) == [("general", "Zavirozi", action)]
        assert get_option("global.show_live_code_export") is value
        assert frame_keeper.show_live_code_export is value
        assert len(updates.calls) == 1
    finally:
        set_option("global.show_live_code_export", before)


def test_a_new_history_line_starts_from_the_frame_keepers_flag(ui):
    tab_section, frame_keeper, main = ui
    before = get_option("global.show_live_code_export")
    try:
        set_option("global.show_live_code_export", False)
        frame_keeper.show_live_code_export = True
        line = zavirozi.HistoryLine(main)
        assert line.live_code_export_checkbox.value is True
        close_recursively(line)
    finally:
        set_option("global.show_live_code_export", before)


def test_export_button_opens_the_export_options_in_the_side_window(ui, logged):
    pytest.importorskip("tabloom.views.output_choices")
    tab_section, frame_keeper, main = ui
    click(main.history_line.export_button)
    assert positional_logs(logged)[0] == ("general", "Zavirozi", "click export button")
    assert main.side_window_outlet.is_visible()


# ---------------------------------------------------------------------------------------------
# lifetime


def test_a_closed_interface_frees_its_frame_keeper_and_frame(collect, run_directly):
    frame = pd.DataFrame({"a": [1, 2, 3]})
    tab_section, frame_keeper, main = build_ui(frame)
    HeadStep(frame_keeper=frame_keeper).execute()
    click(main.history_line.show_steps_button)
    click(main.history_line.undo_icon_button)  # the open history view is redrawn
    keeper_ref, frame_ref, main_ref = weakref.ref(frame_keeper), weakref.ref(frame), weakref.ref(main)
    close_recursively(tab_section)
    del tab_section, frame_keeper, main, frame
    collect()
    assert keeper_ref() is None and main_ref() is None and frame_ref() is None


# ---------------------------------------------------------------------------------------------
# focus and grid refresh


def test_closing_the_side_window_refreshes_the_grid_and_focuses_without_blocking_the_kernel(ui, monkeypatch):
    tab_section, frame_keeper, main = ui
    events = []

    class Clock:
        @staticmethod
        def sleep(seconds):
            events.append(("sleep", seconds))

    monkeypatch.setattr(zavirozi, "time", Clock)
    monkeypatch.setattr(main.grid, "refresh_grid", lambda: events.append("refresh"))
    monkeypatch.setattr(main.caret_target, "focus", lambda: events.append("focus"))
    main.side_window_outlet.hide()
    # the view waits for the page to be drawn; the kernel's thread never pauses for it
    assert events == ["refresh", "focus"]
    events.clear()
    main.tab_got_selected()
    assert events == ["refresh", "focus"]
    events.clear()
    main.df_did_change()  # a changed frame focuses at once
    assert events == ["focus"]


# ---------------------------------------------------------------------------------------------
# parts made on first use: what lies behind a click is made when it is first opened


def open_history(main):
    click(main.history_line.show_steps_button)
    view = main.history_line.history_view
    assert view.is_displayed() and view.outlet is main.side_window_outlet
    assert list(view._buttons.children) == [main.history_line.undo_button, main.history_line.redo_button]
    # the view's buttons follow the frame keeper from the start
    assert main.history_line.undo_button.disabled == (not main.frame_keeper.undo_is_possible())


def open_a_step(main):
    main.search.value = [zavirozi.RowSieve]
    assert main.side_window_outlet.is_visible()
    assert isinstance(main.side_window_outlet._views[-1], zavirozi.RowSieve)


def open_the_export_menu(main):
    if not export_view_installed():
        pytest.skip("the export view is not part of this build")
    click(main.history_line.export_button)
    assert main.side_window_outlet.is_visible()
    assert type(main.side_window_outlet._views[-1]).__name__ == "OutputChoicesView"


def open_the_column_chooser(main):
    picker = main.preview_columns
    assert list(picker.children) == [picker.toggle]
    picker.toggle.value = True
    assert list(picker.children) == [picker.toggle, picker.multiselect]
    assert "tabloom-hidden" not in picker.multiselect._dom_classes
    assert list(picker.multiselect.value) == list(picker.value)
    picker.multiselect.value = [0]
    assert picker.value == [0] and picker.toggle.description == "1 of 3 columns"
    picker.toggle.value = False
    assert "tabloom-hidden" in picker.multiselect._dom_classes


def open_a_new_tab(main):
    click(main.explore_df_button)
    assert len(main.parent_tabs.tab_windows) == 2
    assert main.parent_tabs.active_window.viewable is not main


@pytest.mark.parametrize(
    "open_it", [open_history, open_a_step, open_the_export_menu, open_the_column_chooser, open_a_new_tab]
)
def test_what_opens_on_a_click_works_when_made_on_first_use(ui, run_directly, open_it):
    tab_section, frame_keeper, main = ui
    side = main.side_window_outlet
    assert list(side.children) == [side.content_outlet]  # the side window is not drawn yet
    if open_it is not open_a_new_tab:
        execute_head_step(frame_keeper)  # the frame changed before the first opening
    open_it(main)
    if side.is_visible():
        # shown, the side window has its header with the view's title and a working close
        assert list(side.children)[0] is side.header and "tabloom-hidden" not in side.header._dom_classes
        assert side.title_outlet.value
        click(side.close_button)
        assert not side.is_visible()
    # the main window redraws as before after the opening
    execute_head_step(frame_keeper)
    assert main.shape_label.value == "2 rows \u00d7 3 columns - preview"


@pytest.fixture
def main_column(descendants):
    """The column of the main window that holds the history line."""
    return lambda main: next(
        w for w in descendants(main.wrangle_window) if main.history_line in getattr(w, "children", ())
    )


def test_the_modal_outlet_is_made_on_first_use_under_the_grid_and_shows_a_view(main_column, ui):
    tab_section, frame_keeper, main = ui
    assert "_full_parent_modal_outlet" not in vars(main)
    assert list(main_column(main).children)[-1] is main.grid  # nothing drawn for it yet
    modal = main.full_parent_modal_outlet
    assert main.full_parent_modal_outlet is modal  # made once
    assert list(main_column(main).children)[-2:] == [main.grid, modal]
    assert isinstance(modal, zavirozi.FullParentModal) and not modal.is_visible()
    ProbeView(frame_keeper=frame_keeper).render_in(modal)
    assert modal.is_visible() and modal.title_outlet.value == "Probe"
    click(modal.close_button)
    assert not modal.is_visible()
    close_recursively(tab_section)
    assert modal.comm is None  # closed with the interface


def test_the_visualization_window_is_made_on_first_use_and_takes_the_main_layouts_place(ui, monkeypatch):
    tab_section, frame_keeper, main = ui
    content = main.outlet.content_outlet.children[0]
    assert "_visualization_window" not in vars(main) and list(content.children) == [main.wrangle_window]
    events = []
    monkeypatch.setattr(main.grid, "refresh_grid", lambda: events.append("refresh"))
    monkeypatch.setattr(main.caret_target, "focus", lambda: events.append("focus"))
    window = main.visualization_window
    assert list(content.children) == [main.wrangle_window, window] and main.visualization_window is window
    # made hidden, without a hide's callbacks: the main layout stays as it is
    assert not window.is_visible() and "tabloom-hidden" in window._dom_classes
    assert main.wrangle_window.is_visible() and events == []
    ProbeView(frame_keeper=frame_keeper).render_in(window)
    assert window.is_visible() and not main.wrangle_window.is_visible()
    window.hide()
    assert main.wrangle_window.is_visible() and events == ["refresh", "focus"]


def test_a_new_render_makes_the_deferred_outlets_anew(main_column, ui):
    tab_section, frame_keeper, main = ui
    modal, window = main.full_parent_modal_outlet, main.visualization_window
    main.render()
    assert "_full_parent_modal_outlet" not in vars(main) and "_visualization_window" not in vars(main)
    assert main.full_parent_modal_outlet is not modal and main.visualization_window is not window
    assert list(main_column(main).children)[-1] is main.full_parent_modal_outlet


def layout_settings(layout):
    return {name: getattr(layout, name) for name in layout.keys
            if not name.startswith("_") and getattr(layout, name) is not None}


@pytest.mark.parametrize(
    "open_it", [open_history, open_a_step, open_the_export_menu, open_the_column_chooser, open_a_new_tab]
)
def test_the_shared_plain_layout_stays_unset_and_open_while_the_interface_is_used(run_directly, df, open_it):
    tab_section, frame_keeper, main = build_ui(df)
    plain = environment._plain_layout
    # the main window's boxes, labels and buttons share it; the grid keeps a layout of its own
    assert main.action_line.layout is plain and main.shape_label.layout is plain
    assert main.history_line.undo_icon_button.layout is plain and main.wrangle_window.layout is plain
    assert main.grid.layout is not plain
    execute_head_step(frame_keeper)  # the dimensions line is rebuilt: its old widgets closed
    open_it(main)
    ProbeView(frame_keeper=frame_keeper).render_in(main.full_parent_modal_outlet)
    ProbeView(frame_keeper=frame_keeper).render_in(main.visualization_window)
    main.visualization_window.hide()
    execute_head_step(frame_keeper)
    close_recursively(tab_section)
    assert plain.comm is not None and layout_settings(plain) == {}
    # a later interface shares the same one
    tab_section, frame_keeper, main = build_ui(df)
    try:
        assert main.action_line.layout is plain
    finally:
        close_recursively(tab_section)


def test_a_closed_plain_layout_is_replaced_by_a_new_one(df):
    tab_section, frame_keeper, main = build_ui(df)
    old = environment._plain_layout
    old.close()  # e.g. Widget.close_all()
    close_recursively(tab_section)
    tab_section, frame_keeper, main = build_ui(df)
    try:
        assert main.action_line.layout is environment._plain_layout is not old
        assert environment._plain_layout.comm is not None
    finally:
        close_recursively(tab_section)


def test_the_new_version_notice_heads_the_main_column(main_column, monkeypatch, df):
    notice = widgets.HTML("new version")
    monkeypatch.setattr(zavirozi, "maybe_show_new_version_notification", lambda: notice, raising=False)
    tab_section, frame_keeper, main = build_ui(df)
    try:
        column = main_column(main)
        assert list(column.children[:3]) == [notice, main.history_line, main.insight_outlet]
    finally:
        close_recursively(tab_section)


class RowsNote(Viewable):
    """A plain view that takes over the side window; its label is reused across renders."""

    def render(self):
        if not hasattr(self, "label"):
            self.label = widgets.HTML("rows")
        self.set_title("Note")
        self.set_content(self.label)


def test_replacing_the_side_windows_content_closes_only_the_replaced_wrapper(ui):
    tab_section, frame_keeper, main = ui
    outlet = main.side_window_outlet
    first = RowsNote(frame_keeper=frame_keeper)
    first.render_in(outlet)
    (wrapper,) = outlet.content_outlet.children
    RowsNote(frame_keeper=frame_keeper).render_in(outlet)
    assert wrapper.comm is None and wrapper not in _instances.values()
    assert first.label.comm is not None  # still the view's own widget
    first.render_in(outlet)  # a view shown again reuses its widgets
    (again,) = outlet.content_outlet.children
    assert again is not wrapper and again.children == (first.label,)
    first.render_in(outlet)
    assert again.comm is None and outlet.content_outlet.children[0].comm is not None
    assert first.label.comm is not None
