"""The plugin bases: registry, default operations, and how the main window lists and opens plugins."""
import html

import ipywidgets as widgets
import pandas as pd
import pytest

from tabloom import plugins
from tabloom.config import get_option, set_option
from tabloom.helper import DF_NEW, DF_OLD, Loader, SideWindow, TabViewable, Transformation
from tabloom.plugins import LoaderPlugin, TransformationPlugin, ViewPlugin
from tabloom.zavirozi import create_dataframe_ui


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


@pytest.fixture
def ui(df):
    tab_section = create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    yield tab_section, tab_section.frame_keeper.zavirozi
    tab_section.close_interface()


@pytest.fixture
def hide(monkeypatch):
    before = get_option("plugins.hide_search_options")
    yield lambda names: set_option("plugins.hide_search_options", names)
    set_option("plugins.hide_search_options", before)


def texts(widget):
    """The texts of every HTML widget, the labels and the titles below widget, depth first."""
    found = []
    if isinstance(widget, widgets.HTML):
        found.append(widget.value)
    if isinstance(widget, widgets.Button):
        found.append(widget.description)
    for child in getattr(widget, "children", ()):
        found.extend(texts(child))
    return found


# ---- the registry ------------------------------------------------------------------------


def test_each_base_lists_only_its_own_plugins_in_definition_order():
    class FirstTransformation(TransformationPlugin):
        name = "First"

    class OneView(ViewPlugin):
        name = "View"

    class OneLoader(LoaderPlugin):
        name = "Loader"

    class SecondTransformation(TransformationPlugin):
        name = "Second"

    class DerivedFromAPlugin(FirstTransformation):
        name = "Derived"

    transformations = TransformationPlugin.get_plugins()
    assert [c for c in transformations if c.__module__ == __name__][-3:] == [
        FirstTransformation,
        SecondTransformation,
        DerivedFromAPlugin,
    ]
    assert OneView in ViewPlugin.get_plugins() and OneView not in transformations
    assert OneLoader in LoaderPlugin.get_plugins() and OneLoader not in ViewPlugin.get_plugins()
    for base in (TransformationPlugin, LoaderPlugin, ViewPlugin):
        assert all(c not in (TransformationPlugin, LoaderPlugin, ViewPlugin) for c in base.get_plugins())
    assert plugins.create_plugin_base_class is plugins._registry.create_plugin_base_class


def test_a_class_defined_again_replaces_the_earlier_one_at_its_place():
    namespace = {"TransformationPlugin": TransformationPlugin, "__name__": "notebook_cell"}
    cell = "class Cell(TransformationPlugin):\n    name = {!r}\n"
    exec(cell.format("first"), namespace)
    exec("class After(TransformationPlugin):\n    name = 'after'\n", namespace)
    exec(cell.format("second"), namespace)
    mine = [c for c in TransformationPlugin.get_plugins() if c.__module__ == "notebook_cell"]
    assert [c.name for c in mine] == ["second", "after"]
    assert mine[0] is namespace["Cell"]


def test_the_subclass_hook_passes_class_keywords_on():
    class Tagged(TransformationPlugin):
        def __init_subclass__(cls, tag=None, **kwargs):
            super().__init_subclass__(**kwargs)
            cls.tag = tag

    class Child(Tagged, tag="x"):
        pass

    assert Child.tag == "x" and Child in TransformationPlugin.get_plugins()
    with pytest.raises(TypeError):

        class Unknown(TransformationPlugin, unknown=1):
            pass


def test_bases_derive_from_the_view_framework_and_keep_its_construction(df):
    assert issubclass(TransformationPlugin, Transformation)
    assert issubclass(LoaderPlugin, Loader)
    assert issubclass(ViewPlugin, TabViewable)
    for base in (TransformationPlugin, LoaderPlugin, ViewPlugin):
        assert base.name is None and base.description == ""
        assert "Since this is a huge topic, please refer to the documentation at:" in base.__doc__
    with pytest.raises(ValueError, match="only accepts keyword arguments"):
        TransformationPlugin(df)


# ---- default operations ------------------------------------------------------------------


class Bare(TransformationPlugin):
    name = "Bare step"
    description = "does nothing"


class Unnamed(TransformationPlugin):
    pass


@pytest.mark.parametrize("extra", [((), {}), ((1, "x"), {"anything": 2})])
def test_default_operations_ignore_extra_arguments(df, extra):
    args, kwargs = extra
    step = Bare(df=df)
    assert step.get_description(*args, **kwargs) == "<b>Bare step</b>"
    assert Unnamed(df=df).get_description(*args, **kwargs) == "<b>None</b>"
    for plugin in (Bare(df=df), LoaderPlugin()):
        with pytest.raises(NotImplementedError) as info:
            plugin.get_code(*args, **kwargs)
        assert info.value.args == ()
    window = SideWindow()
    step.render_in(window)
    step.render(*args, **kwargs)
    assert window.title_outlet.value == "Bare step"
    assert [t for t in texts(window.content_outlet) if t] == ["Execute"]
    Unnamed(df=df).render_in(window)
    assert window.title_outlet.value == "None"


def test_default_renders_of_loader_and_view(df):
    loader = LoaderPlugin()
    window = SideWindow()
    loader.render_in(window)
    (box,) = window.content_outlet.children
    assert list(box.children) == [loader.new_df_name_group, loader.spacer, loader.execute_button]

    class EmptyView(ViewPlugin):
        name = "Empty view"

    tab_section = create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    view = EmptyView(frame_keeper=tab_section.frame_keeper, parent_tabs=tab_section)
    view.render_in(tab_section)
    assert view.outlet in tab_section.tab_windows
    (box,) = view.outlet.content_outlet.children
    assert list(box.children) == []
    tab_section.close_interface()


def test_execute_without_get_code_records_nothing(df, run_directly, ui):
    tab_section, main = ui
    frame_keeper = tab_section.frame_keeper
    step = Bare(frame_keeper=frame_keeper, parent_tabs=tab_section)
    main.display_transformation(step)
    with pytest.raises(NotImplementedError):
        step.execute()
    assert frame_keeper.get_records() == [] and frame_keeper.get_current_df() is df


# ---- the main window -----------------------------------------------------------------------


class AddColumn(TransformationPlugin):
    name = "Add a column"
    description = "adds the column c"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(c=1)"


class CountView(ViewPlugin):
    name = "Count rows"
    description = "shows the number of rows"

    def render(self):
        self.set_title(self.name)
        self.set_content(widgets.HTML(f"{len(self.get_df())} rows"))


def test_search_lists_plugins_between_transformations_and_views_and_honours_the_hide_option(ui, hide):
    hide([])
    tab_section, main = ui
    entries = main.get_search_options()
    values = [e["value"] for e in entries]
    t, v = values.index(AddColumn), values.index(CountView)
    assert t < v
    is_plugin = [issubclass(c, (TransformationPlugin, ViewPlugin)) for c in values]
    views = {"FrameInsight", "FigureBuilder", "PivotTable", "RequestFeature"}
    for i, entry in enumerate(entries):
        if entry["value"].__name__ in views:
            assert i > v
        elif not is_plugin[i]:
            assert i < t  # a built-in transformation
    plugin_rows = [e for e in entries if e["value"] in (AddColumn, CountView)]
    assert plugin_rows == [
        {"label": "Add a column", "value": AddColumn, "description": "adds the column c"},
        {"label": "Count rows", "value": CountView, "description": "shows the number of rows",
         "outlet": tab_section},
    ]
    assert list(plugin_rows[0]) == ["label", "value", "description"]
    hide(["AddColumn"])
    remaining = [e["value"] for e in main.get_search_options()]
    assert remaining == [c for c in values if c is not AddColumn]


def pick(main, cls):
    main.search_options = main.get_search_options()
    main.search.options = [{k: e[k] for k in ("label", "value", "description")} for e in main.search_options]
    main.search.value = [cls]


def test_picking_a_plugin_builds_it_with_the_frame_keeper_and_tabs_and_executes_as_a_step(descendants, ui, hide, run_directly):
    hide([])
    tab_section, main = ui
    frame_keeper = tab_section.frame_keeper
    pick(main, AddColumn)
    assert list(main.search.value) == []
    shown = [t for t in texts(main.side_window_outlet) if t]
    assert "Execute" in shown
    execute = next(w for w in descendants(main.side_window_outlet) if isinstance(w, widgets.Button)
                   and w.description == "Execute")
    execute.click()
    (record,) = frame_keeper.get_records()
    assert list(frame_keeper.get_current_df().columns) == ["a", "b", "c"]
    assert "<b>Add a column</b>" in str(record)

    pick(main, CountView)
    view_window = tab_section.tab_windows[-1]
    assert isinstance(view_window.viewable, CountView)
    assert view_window.viewable.frame_keeper is frame_keeper and view_window.viewable.parent_tabs is tab_section
    assert "3 rows" in texts(view_window.content_outlet)


class BrokenInit(TransformationPlugin):
    name = "Broken <init>"

    def __init__(self, **kwargs):
        raise RuntimeError("no <connection>")


class BrokenRender(ViewPlugin):
    name = "Broken view"

    def render(self):
        raise KeyError("missing")


@pytest.mark.parametrize(
    "cls, shown",
    [
        (BrokenInit, "The plugin <b>Broken &lt;init&gt;</b> could not be opened because it raised RuntimeError: "
                     "no &lt;connection&gt;"),
        (BrokenRender, "The plugin <b>Broken view</b> could not be opened because it raised KeyError: &#x27;missing&#x27;"),
    ],
)
def test_a_failing_plugin_shows_its_error_where_it_would_open(ui, hide, cls, shown):
    hide([])
    tab_section, main = ui
    tabs_before = len(tab_section.tab_windows)
    pick(main, cls)
    assert list(main.search.value) == []
    if cls is BrokenInit:
        where = main.side_window_outlet
        assert where.is_visible()
        assert len(tab_section.tab_windows) == tabs_before
    else:
        assert len(tab_section.tab_windows) == tabs_before + 1
        where = tab_section.tab_windows[-1]
    assert where.title_outlet.value == html.escape(cls.name)
    assert any(shown in t for t in texts(where))
