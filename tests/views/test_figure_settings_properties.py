"""Figure property settings: export, x-axis type and category order, shapes, per-axis settings,
layout statements and the candlestick trace."""
import os
import textwrap

import pandas as pd
import plotly.express as px
import plotly.graph_objs as go
import pytest

import tabloom.views.figure_settings as fs

pytestmark = pytest.mark.filterwarnings("error")


class Keeper:
    def __init__(self, df, name="df"):
        self.df, self.name, self.symbols = df, name, {}

    def get_current_df(self):
        return self.df

    def get_current_df_name(self):
        return self.name


class AnyType:
    def supports_config(self, config):
        return True

    def requires_config(self, config):
        return False


class Builder:
    """The part of the figure builder the property settings talk to."""

    def __init__(self, df=None, valid_similar=()):
        self.frame_keeper = Keeper(df if df is not None else pd.DataFrame({"a": [1, 2]}))
        self.valid_similar = set(valid_similar)
        self.updates = 0

    def request_figure_update(self):
        self.updates += 1

    def has_similar_and_valid_config(self, cls):
        return cls in self.valid_similar

    def maybe_get_similar_config(self, cls):
        return None  # a valid setting without a column to read

    def get_figure_type(self):
        return AnyType()

    def get_figure_type_name(self):
        return "Scatter"


def make(cls, builder=None):
    setting = cls(figure_builder=builder or Builder(), focus_after_init=False)
    setting.render()
    return setting


def code_of(setting):
    """The setting's one figure statement, with `fig` for the figure."""
    record = setting.get_code()
    assert record.kwargs == [] and record.df_adjustments == [] and record.imports == []
    (statement,) = record.figure_adjustments
    return statement.replace(fs.FIGURE, "fig")


def press_enter(text, value=None):
    if value is not None:
        text.value = value
    text._input._handle_message_from_js(text._input, {"type": "on_press_enter"})


def pick(select, value):
    select.value = value


@pytest.fixture
def prices():
    days = pd.date_range("2024-01-01", periods=40, freq="D")
    close = pd.Series(range(40), dtype="float64") + 100
    return pd.DataFrame({"Date": days, "Open": close - 1, "High": close + 2, "Low": close - 2, "Close": close})


def scatter():
    return px.scatter(pd.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0], "c": ["u", "v", "u"]}), x="a", y="b")


def scatter_3d():
    return px.scatter_3d(pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 60]}), x="a", y="b", z="c")


def run(statement, fig, **names):
    exec(statement, {"fig": fig, "go": go, "px": px, "pd": pd, **names})
    return fig


# --- single-line statements -------------------------------------------------------------------------
def typed(widget_name, value):
    def apply(setting):
        getattr(setting, widget_name).value = value

    return apply


untouched = None

STATEMENTS = [
    (fs.XAxisType, typed("choice", "log"), "fig.update_xaxes(type='log')", scatter),
    (fs.XAxisType, untouched, "fig.update_xaxes(type='linear')", scatter),
    (fs.XAxisCategoryOrder, typed("choice", "total descending"), "fig.update_xaxes(categoryorder='total descending')",
     scatter),
    (fs.FigureAutoSize, untouched, "fig.update_layout(autosize=False)", scatter),
    (fs.FigureAutoSize, typed("input", True), "fig.update_layout(autosize=True)", scatter),
    (fs.XAxisRangeSlider, untouched, "fig.update_layout(xaxis_rangeslider_visible=True)", scatter),
    (fs.XAxisRangeSlider, typed("input", False), "fig.update_layout(xaxis_rangeslider_visible=False)", scatter),
    (fs.LegendTitle, untouched, "fig.update_layout(legend_title_text='Legend title')", scatter),
    (fs.LegendTitle, typed("input", "it's \"x\""), "fig.update_layout(legend_title_text='it\\'s \"x\"')", scatter),
    (fs.LegendTitle, typed("input", ""), "fig.update_layout(legend_title_text='')", scatter),
    (fs.XAxisTitle, untouched, "fig.update_xaxes(title_text='xAxis title')", scatter),
    (fs.YAxisAxisTitle, typed("input", ""), "fig.update_yaxes(title_text='')", scatter),
    (fs.ZAxisAxisTitle, untouched, "fig.update_scenes(zaxis_title_text='zAxis title')", scatter_3d),
    (fs.XAxisDistanceBetweenTicks, typed("input", "0.5"), "fig.update_xaxes(dtick=0.5)", scatter),
    (fs.YAxisDistanceBetweenTicks, typed("input", " 1e3 "), "fig.update_yaxes(dtick= 1e3 )", scatter),
    (fs.ZAxisDistanceBetweenTicks, typed("input", "10"), "fig.update_scenes(zaxis_dtick=10)", scatter_3d),
    (fs.XAxisLogScale, untouched, "fig.update_xaxes(type='log', tickformat='.1e')", scatter),
    (fs.YAxisLinearScale, untouched, "fig.update_yaxes(type='linear')", scatter),
    (fs.ZAxisLogScale, untouched, "fig.update_scenes(zaxis_type='log', zaxis_tickformat='.1e')", scatter_3d),
    (fs.ZAxisLinearScale, untouched, "fig.update_scenes(zaxis_type='linear')", scatter_3d),
    (fs.XAxisRotateAxisLabels, typed("input", "90"), "fig.update_xaxes(tickangle=90)", scatter),
    (fs.YAxisRotateAxisLabels, typed("input", "-45"), "fig.update_yaxes(tickangle=-45)", scatter),
    (fs.ZAxisRotateAxisLabels, typed("input", "-90"), "fig.update_scenes(zaxis_tickangle=-90)", scatter_3d),
]


@pytest.mark.parametrize("cls, change, expected, figure", STATEMENTS,
                         ids=[f"{c.__name__}-{i}" for i, (c, *_rest) in enumerate(STATEMENTS)])
def test_statement_text_and_run_on_a_real_figure(cls, change, expected, figure):
    setting = make(cls)
    if change:
        change(setting)
    assert setting.is_valid()
    statement = code_of(setting)
    assert statement == expected
    run(statement, figure())


def test_the_z_axis_statements_reach_the_scene_axis():
    fig = scatter_3d()
    for cls, value in [(fs.ZAxisAxisTitle, "depth"), (fs.ZAxisRotateAxisLabels, "30"), (fs.ZAxisDistanceBetweenTicks, "5")]:
        setting = make(cls)
        setting.input.value = value
        run(code_of(setting), fig)
    run(code_of(make(fs.ZAxisLogScale)), fig)
    z = fig.layout.scene.zaxis
    assert (z.title.text, z.tickangle, z.dtick, z.type, z.tickformat) == ("depth", 30, 5, "log", ".1e")


# --- multi-line statements --------------------------------------------------------------------------
def test_date_range_selectors_statement_and_figure(prices):
    setting = make(fs.XAxisDefaultDateRangeSelectors)
    statement = code_of(setting)
    assert statement == textwrap.dedent("""\
        fig.update_layout(xaxis_rangeselector_buttons=list([
                        dict(label="1m", count=1, step="month", stepmode="backward"),
                        dict(label="6m", count=6, step="month", stepmode="backward"),
                        dict(label="YTD", count=1, step="year", stepmode="todate"),
                        dict(label="1y", count=1, step="year", stepmode="backward"),
                        dict(step="all")
                    ]))""")
    fig = run(statement, px.line(prices, x="Date", y="Close"))
    assert [b.label or b.step for b in fig.layout.xaxis.rangeselector.buttons] == ["1m", "6m", "YTD", "1y", "all"]
    setting.input.value = False
    assert not setting.is_valid() and code_of(setting) == statement


def test_candlestick_statement_and_figure(prices):
    builder = Builder(prices)
    setting = make(fs.CandlestickProperties, builder)
    assert setting.is_valid()
    assert setting.get_columns() == []
    df = fs.PLOTTED_FRAME
    assert code_of(setting) == (
        "fig.add_trace(go.Candlestick(\n"
        f"                x={df}['Date'], open={df}['Open'], high={df}['High'],\n"
        f"                low={df}['Low'], close={df}['Close']))")
    fig = run(code_of(setting).replace(df, "df"), go.Figure(), df=prices)
    (trace,) = fig.data
    assert trace.type == "candlestick" and list(trace.close) == list(prices["Close"])


RECTANGLE = (
    "fig.add_shape(type='rect', x0=0, x1=1, y0=0, y1=1, fillcolor='green',\n"
    "                   opacity=0.8, xref='x', yref='y', layer='below')")
RECTANGLE_LOOP = (
    "for row_idx, row_figs in enumerate(fig._grid_ref):\n"
    "    for col_idx, col_fig in enumerate(row_figs):\n"
    "        fig.add_shape(type='rect', x0=0, x1=1, y0=0, y1=1, fillcolor='green',\n"
    "                           opacity=0.8, xref='x', yref='y', layer='below', row=row_idx+1, col=col_idx+1)")
LINE = (
    "fig.add_shape(type='line', x0=0, x1=1, y0=0, y1=1, opacity=0.8,\n"
    "                    line=dict(color='green', width=1, dash='solid'),\n"
    "                    xref='x', yref='y', layer='above')")
LINE_LOOP = (
    "for row_idx, row_figs in enumerate(fig._grid_ref):\n"
    "    for col_idx, col_fig in enumerate(row_figs):\n"
    "        fig.add_shape(type='line', x0=0, x1=1, y0=0, y1=1, opacity=0.8,\n"
    "                            line=dict(color='green', width=1, dash='solid'),\n"
    "                            xref='x', yref='y', layer='above', row=row_idx+1, col=col_idx+1)")


@pytest.mark.parametrize("cls, facets, expected", [
    (fs.ShapeDrawRectangle, (), RECTANGLE),
    (fs.ShapeDrawRectangle, ("FacetRow",), RECTANGLE_LOOP),
    (fs.ShapeDrawLine, (), LINE),
    (fs.ShapeDrawLine, ("FacetColumn",), LINE_LOOP),
    (fs.ShapeDrawLine, ("FacetRow", "FacetColumn"), LINE_LOOP),
])
def test_shape_statements_and_figures(cls, facets, expected):
    setting = make(cls, Builder(valid_similar=[getattr(fs, name) for name in facets]))
    assert setting.is_valid()
    statement = code_of(setting)
    assert statement == expected
    df = pd.DataFrame({"a": [1, 2, 3, 4], "b": [1, 2, 3, 4], "r": ["p", "p", "q", "q"], "c": ["u", "v", "u", "v"]})
    keywords = {"FacetRow": {"facet_row": "r"}, "FacetColumn": {"facet_col": "c"}}
    fig = px.scatter(df, x="a", y="b", **{k: v for name in facets for k, v in keywords[name].items()})
    run(statement, fig)
    cells = (2 if "FacetRow" in facets else 1) * (2 if "FacetColumn" in facets else 1)
    assert len(fig.layout.shapes) == cells
    assert len({(s.xref, s.yref) for s in fig.layout.shapes}) == cells


def test_typed_shape_values_enter_as_typed():
    setting = make(fs.ShapeDrawLine)
    setting.x_from.value, setting.x_to.value = "'2024-01-01'", "'2024-02-01'"
    setting.color.value, setting.linewidth.value = "#DC143C", "3"
    setting.linestyle.value = "dashdot"
    assert "x0='2024-01-01', x1='2024-02-01'" in code_of(setting)
    assert "line=dict(color='#DC143C', width=3, dash='dashdot')" in code_of(setting)


@pytest.mark.parametrize("cls, field", [
    (fs.ShapeDrawRectangle, "x_from"), (fs.ShapeDrawRectangle, "y_to"), (fs.ShapeDrawRectangle, "opacity"),
    (fs.ShapeDrawLine, "x_to"), (fs.ShapeDrawLine, "y_from"), (fs.ShapeDrawLine, "linewidth"),
])
@pytest.mark.parametrize("empty", ["", "  "])
def test_a_half_typed_shape_gives_no_code(cls, field, empty):
    setting = make(cls)
    getattr(setting, field).value = empty
    assert not setting.is_valid()


def test_a_subclass_changes_the_start_opacity():
    Faint = type("Faint", (fs.ShapeDrawRectangle,), {"default_opacity": 0.25})
    assert "opacity=0.25," in code_of(make(Faint))


# --- class hooks and validity tables ---------------------------------------------------------------
LEAVES = [
    ("RotateAxisLabels", ["XAxisRotateAxisLabels", "YAxisRotateAxisLabels", "ZAxisRotateAxisLabels"],
     ": rotate axis labels"),
    ("LinearScale", ["XAxisLinearScale", "YAxisLinearScale", "ZAxisLinearScale"], ": linear scale"),
    ("LogScale", ["XAxisLogScale", "YAxisLogScale", "ZAxisLogScale"], ": log scale"),
    ("DistanceBetweenTicks", ["XAxisDistanceBetweenTicks", "YAxisDistanceBetweenTicks", "ZAxisDistanceBetweenTicks"],
     ": distance between ticks"),
    ("Title", ["XAxisTitle", "YAxisAxisTitle", "ZAxisAxisTitle"], ": title"),
]


@pytest.mark.parametrize("base_suffix, leaves, suffix", LEAVES)
def test_axis_names_made_by_the_class_hooks(base_suffix, leaves, suffix):
    base = getattr(fs, "AnyAxis" + base_suffix)
    assert base.name == "AnyAxis" + base_suffix and not hasattr(base, "axis_name")
    for leaf_name, axis in zip(leaves, ["xAxis", "yAxis", "zAxis"]):
        leaf = getattr(fs, leaf_name)
        assert leaf.__bases__ == (base,) and leaf.__module__ == "tabloom.views.figure_settings"
        assert (leaf.name, leaf.description) == (axis + suffix, base.description)
        if base_suffix == "Title":
            assert leaf.default_value == axis + " title"
    # a subclass written in Python is named the same way
    own = type("WAxis", (base,), {"axis_name": "wAxis", "axis_code": "xaxes"})
    assert own.name == "wAxis" + suffix
    with pytest.raises(AttributeError):
        type("NoAxis", (base,), {})


@pytest.mark.parametrize("text, valid", [
    ("", False), ("90", True), ("-90", True), ("-360", True), ("360", True), (" 45 ", True),
    ("361", False), ("-361", False), ("90.5", False), ("abc", False), ("1e2", False),
])
def test_rotation_validity(text, valid):
    setting = make(fs.XAxisRotateAxisLabels)
    setting.input.value = text
    assert setting.is_valid() is valid


@pytest.mark.parametrize("text, valid", [
    ("", False), ("100", True), ("0.1", True), ("1e3", True), (" 2 ", True), ("abc", False), ("   ", False),
])
def test_tick_distance_validity(text, valid):
    setting = make(fs.YAxisDistanceBetweenTicks)
    setting.input.value = text
    assert setting.is_valid() is valid


@pytest.mark.parametrize("cls", [fs.XAxisLogScale, fs.YAxisLinearScale, fs.XAxisDefaultDateRangeSelectors])
def test_unticked_box_makes_the_setting_invalid_and_keeps_its_statement(cls):
    builder = Builder()
    setting = make(cls, builder)
    statement = code_of(setting)
    setting.input.value = False
    assert not setting.is_valid() and code_of(setting) == statement and builder.updates == 1
    setting.input.value = True
    assert setting.is_valid() and builder.updates == 2


def test_updates_follow_enter_choices_and_boxes_not_typing_or_rendering():
    builder = Builder()
    title, rect, order, autosize = (make(c, builder) for c in
                                    (fs.LegendTitle, fs.ShapeDrawRectangle, fs.XAxisCategoryOrder, fs.FigureAutoSize))
    title.input.value = "typed"
    rect.x_to.value = "5"
    for s in (title, rect, order, autosize):
        s.render()
    assert builder.updates == 0
    assert "'typed'" in code_of(title)  # typed text is used by the next update, whatever causes it
    press_enter(title.input)
    press_enter(rect.x_to)
    pick(order.choice, "category descending")
    autosize.input.value = True
    assert builder.updates == 4


def test_catalogue_attributes():
    assert [c for c in vars(fs).values() if isinstance(c, type) and issubclass(c, fs.Configuration)
            and c.can_be_added_multiple_times and c.__name__ in CATALOGUE] == \
        [fs.FigureExportAsStaticImage, fs.ShapeDrawRectangle, fs.ShapeDrawLine]
    assert fs.ShapeDrawLine.default_opacity == 0.8 and isinstance(fs.ShapeDrawRectangle.default_opacity, float)
    assert fs.CandlestickProperties.__bases__ == (fs.DataframeConfig, fs.Configuration)
    assert fs.CandlestickProperties.description == ""
    assert fs.FigureExportAsPlotlyFile.__bases__ == (fs.FigureExportAsJSON,)
    assert (fs.FigureExportAsPlotlyFile.name, fs.FigureExportAsPlotlyFile._file_extension) == \
        ("Figure: export as .plotly file", ".plotly")
    for name in ("init_configuration", "render", "get_code", "is_valid"):
        assert name not in vars(fs.FigureExportAsPlotlyFile)


CATALOGUE = [
    "FigureExportAsStaticImage", "FigureExportAsJSON", "FigureExportAsPlotlyFile", "XAxisCategoryOrder", "XAxisType",
    "ShapeDrawRectangle", "ShapeDrawLine", *[leaf for _b, leaves, _s in LEAVES for leaf in leaves],
    "FigureAutoSize", "LegendTitle", "XAxisRangeSlider", "XAxisDefaultDateRangeSelectors", "CandlestickProperties",
]


# --- candlestick on any frame ----------------------------------------------------------------------
@pytest.mark.parametrize("df", [
    pd.DataFrame({"a": [1], "b": [2]}),
    pd.DataFrame({0: [1], 1: [2]}),
    pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("Date", "x"), ("Open", "y")])),
    pd.DataFrame(),
    pd.DataFrame({"Date": [1], "open": [1], "High": [1], "Low": [1], "Close": [1]}),
], ids=["other names", "numbers", "two-level header", "no columns", "one name missing"])
def test_candlestick_on_a_frame_without_its_columns_starts_without_choice(df):
    setting = make(fs.CandlestickProperties, Builder(df))
    assert not setting.is_valid()
    present = [n for n in ("Date", "Open", "High", "Low", "Close") if n in list(df.columns)]
    chosen = [s.value for s in (setting.date_column, setting.open_column, setting.high_column, setting.low_column,
                                setting.close_column)]
    assert [v for v in chosen if v is not None] == present


def test_candlestick_follows_a_new_frame(prices):
    builder = Builder(pd.DataFrame({"x": [1]}))
    setting = make(fs.CandlestickProperties, builder)
    builder.frame_keeper.df = prices
    setting.update_state_based_on_new_df()
    for select in (setting.date_column, setting.open_column, setting.high_column, setting.low_column,
                   setting.close_column):
        assert [o["value"] if isinstance(o, dict) else o for o in select.options] == list(prices.columns)
    for select, name in zip((setting.date_column, setting.open_column, setting.high_column, setting.low_column,
                             setting.close_column), prices.columns):
        pick(select, name)
    assert setting.is_valid()


# --- export -----------------------------------------------------------------------------------------
@pytest.mark.parametrize("cls, name, expected", [
    (fs.FigureExportAsStaticImage, "fig.png", "fig.write_image('fig.png')"),
    # without an extension the code names the format the plot creator writes the file in
    (fs.FigureExportAsStaticImage, "figure_without_extension", "fig.write_image('figure_without_extension', format='png')"),
    (fs.FigureExportAsJSON, "fig.json", "import plotly.io as pio\npio.write_json(fig, 'fig.json')"),
    (fs.FigureExportAsJSON, "fig", "import plotly.io as pio\npio.write_json(fig, 'fig')"),
    (fs.FigureExportAsPlotlyFile, "it's.plotly", "import plotly.io as pio\npio.write_json(fig, \"it's.plotly\")"),
])
def test_export_code(cls, name, expected, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    setting = make(cls)
    assert not setting.is_valid()
    setting.file_name.value = name
    assert setting.is_valid()
    assert code_of(setting) == expected


def test_export_texts():
    plotly_file, image = make(fs.FigureExportAsPlotlyFile), make(fs.FigureExportAsStaticImage)
    assert plotly_file.info.value == "The file should end with .plotly"
    assert plotly_file.file_name._input.placeholder == "File name e.g. fig.plotly"
    # the formats of the installed image engine (kaleido 1 writes no EPS)
    assert image.info.value == "Supported file types are png, jpg, jpeg, webp, svg, pdf"
    assert image.file_name._input.placeholder == "File name e.g. fig.png"
    assert image.file_name._input.focus_after_init and image.info_enter.value == "Press ENTER button to execute"


def test_a_file_of_somebody_else_is_replaced_only_after_a_second_enter(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "notes.json").write_text("precious")
    builder = Builder()
    setting = make(fs.FigureExportAsJSON, builder)
    press_enter(setting.file_name, "notes.json")
    assert not setting.is_valid() and builder.updates == 1
    assert "exists" in setting.notice_outlet.children[0].value
    press_enter(setting.file_name, "other.json")  # a new name is free
    assert setting.is_valid() and setting.notice_outlet.children == ()
    press_enter(setting.file_name, "notes.json")
    assert not setting.is_valid()
    press_enter(setting.file_name, "notes.json")
    assert setting.is_valid() and builder.updates == 4
    setting.write_figure_file(scatter())
    assert (tmp_path / "notes.json").read_text().startswith("{")


def test_a_file_the_plot_creator_wrote_is_rewritten_without_asking(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    builder = Builder()
    first = make(fs.FigureExportAsJSON, builder)
    first.file_name.value = "fig.json"
    first.write_figure_file(scatter())
    second = make(fs.FigureExportAsJSON, builder)  # e.g. the setting removed and added again
    second.file_name.value = "fig.json"
    assert second.is_valid()
    assert not make(fs.FigureExportAsJSON, Builder()).file_name.value  # another plot creator starts empty
    other = make(fs.FigureExportAsJSON, Builder())
    other.file_name.value = "fig.json"
    assert not other.is_valid()


def test_a_failing_write_keeps_the_earlier_file_and_leaves_no_temporary_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    setting = make(fs.FigureExportAsStaticImage)
    setting.file_name.value = "fig.txt"  # no image format
    (tmp_path / "fig.txt").write_text("earlier")
    fs._exported_files[setting.figure_builder] = {str(tmp_path / "fig.txt")}
    setting.write_figure_file(scatter())
    assert (tmp_path / "fig.txt").read_text() == "earlier"
    assert sorted(os.listdir(tmp_path)) == ["fig.txt"]
    assert "could not be written" in setting.notice_outlet.children[0].value


@pytest.mark.parametrize("cls, name, check", [
    (fs.FigureExportAsJSON, "fig.json", lambda p: p.read_text().startswith("{")),
    (fs.FigureExportAsPlotlyFile, "fig.plotly", lambda p: p.read_text().startswith("{")),
    (fs.FigureExportAsStaticImage, "fig.png", lambda p: p.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"),
])
def test_real_files_are_written(cls, name, check, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    setting = make(cls)
    setting.file_name.value = name
    setting.write_figure_file(scatter())
    assert check(tmp_path / name)
    assert sorted(os.listdir(tmp_path)) == [name]
    assert "written" in setting.notice_outlet.children[0].value


def test_the_copied_code_writes_an_image_without_extension_as_the_creator_does(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    setting = make(fs.FigureExportAsStaticImage)
    setting.file_name.value = "shown"
    setting.write_figure_file(scatter())
    setting.file_name.value = "copied"
    exec(code_of(setting), {"fig": scatter()})
    for name in ("shown", "copied"):
        assert (tmp_path / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


# --- in the real figure builder ---------------------------------------------------------------------
@pytest.fixture
def jobs(monkeypatch):
    """Background work kept until the test runs it, in order."""
    waiting = []
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: waiting.append((fn, args)))

    def run_all():
        while waiting:
            fn, args = waiting.pop(0)
            fn(*args)

    return run_all


def figure_builder(df, figure_type):
    from tabloom.frame_keeper import FrameKeeper
    from tabloom.views.figure_builder import FigureBuilder

    builder = FigureBuilder(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    builder.render()
    builder.figure_type_select.value = figure_type
    return builder


def add(builder, cls):
    builder.config_got_selected(cls)
    return builder.user_configs[-1]


def test_the_candlestick_reads_the_sampled_frame(jobs, monkeypatch, prices):
    limits = {"plotly.row_limit": 25, "global.random_seed": 7}
    monkeypatch.setattr(fs, "get_option", limits.__getitem__)
    builder = figure_builder(prices, "Candlestick")
    code = builder.get_code()
    assert "df_plotted = df.sample(n=25, replace=False, random_state=7).sort_index()\n" in code
    assert "x=df_plotted['Date'], open=df_plotted['Open']" in code and "df[" not in code
    jobs()
    (trace,) = builder.result_renderer.result_object.data
    assert len(trace.x) == 25


def test_a_small_frame_is_drawn_as_it_is(jobs, prices):
    code = figure_builder(prices, "Candlestick").get_code()
    assert "_plotted" not in code and "x=df['Date']" in code


def test_a_shape_on_a_faceted_figure_in_the_builder(jobs):
    df = pd.DataFrame({"a": [1, 2, 3, 4], "b": [4, 3, 2, 1], "c": ["u", "v", "u", "v"]})
    builder = figure_builder(df, "Scatter")
    builder.required_configs[0].singleselect.value = "a"
    builder.required_configs[1].columns.value = ["b"]
    add(builder, fs.FacetColumn).singleselect.value = "c"
    add(builder, fs.ShapeDrawRectangle)
    assert "for row_idx, row_figs in enumerate(fig._grid_ref):" in builder.get_code()
    jobs()
    assert len(builder.result_renderer.result_object.layout.shapes) == 2


def test_export_writes_only_from_the_newest_run(jobs, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]})
    builder = figure_builder(df, "Scatter")
    builder.required_configs[0].singleselect.value = "a"
    builder.required_configs[1].columns.value = ["b"]
    legend = add(builder, fs.LegendTitle)
    export = add(builder, fs.FigureExportAsJSON)
    press_enter(export.file_name, "fig.json")
    assert "pio.write_json(fig, 'fig.json')" in builder.get_code()
    exists_at_each_run = []
    real_exec = fs.exec_code

    def exec_code(code, **kwargs):
        exists_at_each_run.append(os.path.exists("fig.json"))
        assert "write_json" not in code  # the plot creator writes the file itself
        figure = real_exec(code, **kwargs)
        if len(exists_at_each_run) == 1:
            press_enter(legend.input, "newer")  # supersedes this run while it runs
        return figure

    monkeypatch.setattr(fs, "exec_code", exec_code)
    jobs()
    assert exists_at_each_run == [False, False]
    written = pio_read(tmp_path / "fig.json")
    assert written.layout.legend.title.text == "newer"
    assert sorted(os.listdir(tmp_path)) == ["fig.json"]


def pio_read(path):
    import plotly.io as pio

    return pio.read_json(str(path))
