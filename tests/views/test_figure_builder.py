"""The plot creator: its figure types, the code it joins from its settings, the property
search, figure type changes, frame changes and the tab's lifetime."""
import weakref

import ipywidgets
import pandas as pd
import plotly.express as px
import pytest

import tabloom.views.figure_settings as fs
from tabloom.config import get_option, set_option
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_OLD, TabSection
from tabloom.views.figure_builder import FigureBuilder

FIGURE_TYPES = ["Scatter", "Line", "Area", "Bar", "Histogram", "Box", "Violin", "Strip", "Pie", "Treemap",
                "Sunburst", "Density heatmap", "Density contour", "3D scatter", "Scatter matrix", "Candlestick"]


# ---- test-only settings ------------------------------------------------------------------------


class Keyword(fs.Configuration):
    """Sets one keyword argument once its value is given."""

    name = "Keyword"
    text = ""

    def render(self):
        self.set_content(ipywidgets.HTML(self.text))

    def is_valid(self):
        return bool(self.text)

    def get_code(self):
        return fs.Code(kwargs=self.text)


class Required(Keyword):
    name = "Required"


class Statement(fs.Configuration):
    name = "Statement"
    can_be_added_multiple_times = True

    def render(self):
        self.set_content()

    def is_valid(self):
        return True

    def get_code(self):
        return fs.Code(kwargs="title='t'", df_adjustments=f".assign(c={DF_OLD}.a)",
                       figure_adjustments=f"{fs.FIGURE}.update_layout(meta={DF_OLD}.shape[0])")


class Hidden(Keyword):
    name = "Hidden"
    show_in_config_selector = False


class SingleY(fs.YAxisConfigFamily, Keyword):
    name = "y single"

    def apply_family_state(self, config):
        self.text = config.text


class ManyY(fs.YAxisConfigFamily, Keyword):
    name = "y many"

    def apply_family_state(self, config):
        self.text = config.text


@pytest.fixture
def offers(monkeypatch):
    """Lets a test say what the figure types offer (restored afterwards)."""

    def set_offers(name, required=(), supported=()):
        monkeypatch.setitem(fs._figure_type_offers, name, {"required": list(required), "supported": list(supported)})

    return set_offers


@pytest.fixture(autouse=True)
def synchronous(monkeypatch):
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: fn(*args))
    monkeypatch.setattr(fs, "SHOW_CODE", False)


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.5], "c": ["x", "y", "x"]})


@pytest.fixture
def tabs(df):
    keeper = FrameKeeper(df, symbols={"sales": df}, df_name="sales")
    section = TabSection(keeper)
    yield section
    section.close_interface()


def open_builder(tabs):
    builder = FigureBuilder(frame_keeper=tabs.frame_keeper, parent_tabs=tabs)
    builder.render_in(tabs)
    return builder


def choose(builder, name):
    builder.figure_type_select.value = name


# ---- figure types and code ------------------------------------------------------------------------


def test_the_figure_types_are_offered_in_order_with_their_calls():
    assert list(fs._figure_type_offers) == FIGURE_TYPES
    builder_types = FigureBuilder(df=pd.DataFrame({"a": [1]})).figure_types
    assert [t.name for t in builder_types] == FIGURE_TYPES
    for figure_type in builder_types[:-1]:
        assert callable(getattr(px, figure_type.call))
    assert builder_types[-1].call is None


def test_the_code_joins_the_valid_settings_with_the_frame_and_figure_names(tabs, offers):
    offers("Scatter", supported=[Keyword, Statement])
    builder = open_builder(tabs)
    assert builder.get_code() == "import plotly.express as px\n\nfig = px.scatter(sales)\nfig"
    builder.config_got_selected(Statement)
    builder.config_got_selected(Keyword)  # not valid yet: left out
    assert builder.get_code() == (
        "import plotly.express as px\n\n"
        "fig = px.scatter(sales.assign(c=sales.a), title='t')\n"
        "fig.update_layout(meta=sales.shape[0])\n"
        "fig")
    builder.user_configs[1].text = "x='a'"
    builder.request_figure_update()
    assert "title='t', x='a')" in builder.result_renderer.final_code
    figure = builder.result_renderer.result_object
    assert figure.layout.meta == 3 and list(figure.data[0].x) == [1, 2, 3]


def test_a_candlestick_is_an_empty_graph_objects_figure_with_its_statements(tabs, offers):
    offers("Candlestick", supported=[Statement])
    builder = open_builder(tabs)
    choose(builder, "Candlestick")
    builder.config_got_selected(Statement)
    assert builder.get_code() == ("import plotly.graph_objs as go\n\nfig = go.Figure()\n"
                                  "fig.update_layout(meta=sales.shape[0])\nfig")


def test_a_missing_required_setting_is_asked_for_instead_of_drawing(html_of, tabs, offers):
    offers("Scatter", required=[Required])
    builder = open_builder(tabs)
    (required,) = builder.required_configs
    assert required.delete_button not in required.children[0].children
    assert "Please set the required properties: Required" in html_of(builder.result_renderer.result_outlet)
    required.text = "x='a'"
    builder.request_figure_update()
    assert builder.result_renderer.result_object is not None


def test_an_unchanged_code_is_not_drawn_again_unless_forced(tabs, offers, monkeypatch):
    offers("Scatter")  # nothing required, so the figure is drawn at once
    builder = open_builder(tabs)
    runs = []
    monkeypatch.setattr(fs, "exec_code", lambda **kw: runs.append(kw) or px.scatter(kw["symbols"]["sales"]))
    builder.request_figure_update()
    assert runs == []
    builder.force_figure_update()
    assert len(runs) == 1


def test_a_setting_whose_code_fails_gives_a_notice(html_of, tabs, offers):
    class Broken(Keyword):
        def is_valid(self):
            return True

        def get_code(self):
            raise RuntimeError("no <code> today")

    offers("Scatter", supported=[Broken])
    builder = open_builder(tabs)
    builder.config_got_selected(Broken)
    text = html_of(builder.result_renderer.result_outlet)
    assert "The figure code cannot be built: no &lt;code&gt; today" in text


def test_the_builder_samples_a_frame_above_the_row_limit(html_of, tabs, df):
    before = get_option("plotly.row_limit")
    set_option("plotly.row_limit", 2)
    try:
        builder = open_builder(tabs)
        seed = get_option("global.random_seed")
        assert f"px.scatter(sales.sample(n=2, replace=False, random_state={seed}).sort_index())" in builder.get_code()
        assert "we randomly sampled 2 rows" in html_of(builder.sampling)
    finally:
        set_option("plotly.row_limit", before)


def module_settings():
    classes = [c for c in vars(fs).values() if isinstance(c, type) and issubclass(c, fs.Configuration)]
    bases = {b for c in classes for b in c.__mro__[1:]}
    return [c for c in classes if c not in bases and c.show_in_config_selector]


def test_every_setting_of_the_module_is_offered_where_it_belongs():
    offered = {}
    for type_name, offer in fs._figure_type_offers.items():
        for cls in offer["required"] + offer["supported"]:
            offered.setdefault(cls, set()).add(type_name)
    settings = module_settings()
    assert fs.Animation_DemandTest in settings and fs.HTMLHint not in settings
    for cls in settings:
        assert offered.get(cls), f"{cls.__name__} is offered by no figure type"
        if cls.__name__.startswith("ZAxis"):
            assert offered[cls] == {"3D scatter"}, cls.__name__
    if hasattr(fs, "CandlestickProperties"):
        assert offered[fs.CandlestickProperties] == {"Candlestick"}
    for offer in fs._figure_type_offers.values():
        classes = offer["required"] + offer["supported"]
        assert len(classes) == len(set(classes)) and fs.Sampling not in classes


# ---- property search -------------------------------------------------------------------------------


def test_the_search_offers_what_can_still_be_added_in_the_order_offered(tabs, offers):
    offers("Scatter", required=[Required], supported=[Statement, Hidden, Keyword])
    builder = open_builder(tabs)
    labels = lambda: [o["label"] for o in builder.config_selector.config_type.options]  # noqa: E731
    assert labels() == ["Statement", "Keyword"]
    builder.config_selector.config_type.value = [Keyword]
    assert [type(c) for c in builder.user_configs] == [Keyword] and builder.user_configs[0].focus_after_init
    assert labels() == ["Statement"]
    builder.config_selector.config_type.value = [Statement]
    builder.config_selector.config_type.value = [Statement]
    assert [type(c) for c in builder.user_configs] == [Keyword, Statement, Statement]
    assert list(builder.configs_outlet.children) == builder.required_configs + builder.user_configs
    removed = builder.user_configs[0]
    removed.delete_button.click()
    assert removed not in builder.user_configs and removed.comm is None and "Keyword" in labels()


class Other(Keyword):
    name = "Other"


@pytest.mark.parametrize("picked", ["Other", "Statement"])
def test_a_pick_made_before_the_page_heard_of_the_last_addition_adds_what_was_picked(tabs, offers, picked):
    # the page sends the next pick among the options it showed, before the kernel's new
    # options of the previous addition reached it (a busy kernel, a slow page)
    offers("Scatter", supported=[Statement, Keyword, Other])
    builder = open_builder(tabs)
    search = builder.config_selector.config_type
    row = list(builder.config_selector.children)
    shown = search._options_version
    labels = [o["label"] for o in search.options]
    search.set_state({"_indices": [labels.index("Keyword")], "_choice_version": shown})
    assert "Keyword" not in [o["label"] for o in search.options]
    search.set_state({"_indices": [labels.index(picked)], "_choice_version": shown})
    assert [type(c).__name__ for c in builder.user_configs] == ["Keyword", picked]
    # the search keeps its row (and with it its view in the page, and what is typed there)
    assert list(builder.config_selector.children) == row and search.value == []


def test_similar_settings_are_found_by_class_or_family(tabs, offers):
    offers("Scatter", supported=[SingleY, Keyword])
    builder = open_builder(tabs)
    builder.config_got_selected(SingleY)
    assert builder.maybe_get_similar_config(ManyY) is builder.user_configs[0]
    assert not builder.has_similar_and_valid_config(ManyY)
    builder.user_configs[0].text = "y='b'"
    assert builder.has_similar_and_valid_config(ManyY) and builder.maybe_get_similar_config(Keyword) is None
    assert not builder.config_can_be_selected_by_user(ManyY)


# ---- figure type changes ------------------------------------------------------------------------------


def test_a_type_change_replaces_a_family_member_and_keeps_the_rest(html_of, tabs, offers):
    offers("Scatter", supported=[SingleY, Keyword])
    offers("Line", supported=[ManyY])
    builder = open_builder(tabs)
    builder.config_got_selected(SingleY)
    builder.config_got_selected(Keyword)
    single, keyword = builder.user_configs
    single.text = "y='b'"
    choose(builder, "Line")
    many, kept = builder.user_configs
    assert type(many) is ManyY and many.text == "y='b'" and single.comm is None
    assert kept is keyword and "not supported by Line" in html_of(keyword)
    assert builder.get_figure_type_name() == "Line" and "px.line(sales, y='b')" in builder.get_code()


def test_a_type_change_creates_or_takes_over_the_required_settings(html_of, tabs, offers):
    offers("Scatter", supported=[Required])
    offers("Bar", required=[Required])
    offers("Pie", required=[ManyY])
    builder = open_builder(tabs)
    builder.config_got_selected(Required)
    present = builder.user_configs[0]
    choose(builder, "Bar")
    assert builder.required_configs == [present] and builder.user_configs == []
    assert present.delete_button not in present.children[0].children
    choose(builder, "Pie")
    (created,) = builder.required_configs
    assert type(created) is ManyY and builder.user_configs == [present]
    assert "not supported by Pie" in html_of(present)


@pytest.mark.parametrize("filled, kept", [("", False), ("x='a'", True)])
def test_a_required_setting_the_builder_placed_goes_with_its_type_when_left_empty(tabs, offers, filled, kept):
    offers("Scatter", required=[Required], supported=[Keyword])
    offers("Pie", supported=[Keyword])
    builder = open_builder(tabs)
    (placed,) = builder.required_configs
    placed.text = filled
    builder.config_got_selected(Keyword)
    mine = builder.user_configs[0]
    choose(builder, "Pie")
    assert builder.required_configs == []
    assert builder.user_configs == ([placed, mine] if kept else [mine])
    assert (placed.comm is None) is not kept and mine.comm is not None
    # back to the type that requires it: a new one is placed, or the filled one is taken again
    choose(builder, "Scatter")
    (required,) = builder.required_configs
    assert (required is placed) is kept and builder.user_configs == [mine]


# ---- frame changes and the tab ------------------------------------------------------------------------


class Columns(fs.DataframeConfig, Keyword):
    name = "Columns"
    text = "x='a'"

    def init_configuration(self):
        self.columns = list(self.figure_builder.frame_keeper.get_current_df().columns)

    def update_state_based_on_new_df(self):
        self.init_configuration()


def test_a_frame_change_marks_the_builder_outdated_until_refresh(descendants, html_of, tabs, offers, df):
    offers("Scatter", supported=[Columns])
    builder = open_builder(tabs)
    builder.config_got_selected(Columns)
    setting = builder.user_configs[0]
    keeper = tabs.frame_keeper
    smaller = df[["a"]].head(2)
    keeper.get_current_df = lambda: smaller
    tabs.df_did_change()
    assert builder.df_is_outdated
    assert "The DataFrame did change" in html_of(builder.df_outdated_note)
    assert setting.needs_to_be_refreshed_label in setting.children[0].children
    assert len(builder.result_renderer.result_object.data[0].x) == 3  # the old figure stays until refresh
    refresh = [w for w in descendants(builder.df_outdated_note) if getattr(w, "description", "") == "Refresh UI"]
    refresh[0].click()
    assert not builder.df_is_outdated and setting.columns == ["a"]
    assert setting.needs_to_be_refreshed_label not in setting.children[0].children
    assert html_of(builder.df_outdated_note) == ""
    assert len(builder.result_renderer.result_object.data[0].x) == 2


def test_a_closed_plot_creator_tab_frees_the_builder_and_its_settings(tabs, offers, collect):
    offers("Scatter", supported=[Keyword])
    builder = open_builder(tabs)
    builder.config_got_selected(Keyword)
    window = tabs.tab_windows[-1]
    assert window.viewable is builder and window.tab.title == "Plot creator"
    setting_ref, builder_ref = weakref.ref(builder.user_configs[0]), weakref.ref(builder)
    tabs.remove_tab(window)
    del builder, window
    collect()
    assert setting_ref() is None and builder_ref() is None
    tabs.df_did_change()  # nobody left to tell



def test_the_main_window_opens_the_plot_creator_from_its_button_and_its_search(df):
    zavirozi = pytest.importorskip("tabloom.zavirozi")
    section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    try:
        main = section.frame_keeper.zavirozi
        assert main.plot_button.description == "Create plot"
        main.plot_button.click()
        (entry,) = [o for o in main.search.options if o["label"] == "Plot creator"]
        assert entry["description"] == "Visualize your data by creating custom plotly figures"
        main.search.value = [entry["value"]]
        opened = [w for w in section.tab_windows if isinstance(w.viewable, FigureBuilder)]
        assert len(opened) == 2 and all(w.tab.title == "Plot creator" for w in opened)
        assert section.active_window is opened[-1]
        assert opened[0].viewable.frame_keeper is section.frame_keeper
    finally:
        section.close_interface()
