"""The keyword settings of the plot creator: the keyword text each one writes, when it is valid,
the figure that the code draws, the family swaps, the options that follow the frame, and which
figure types offer them."""
import inspect
import types
import warnings

import pandas as pd
import plotly.express as px
import plotly.graph_objects as go
import pytest

import tabloom.views.figure_settings as fs
from tabloom.views import palette_table
from tabloom.views.figure_builder import FigureBuilder


class Keeper:
    """The frame keeper as the plot creator uses it: the current frame, its name and the symbols."""

    def __init__(self, df):
        self.df = df
        self.symbols = {"df": df}

    def get_current_df(self):
        return self.df

    def get_current_df_name(self):
        return "df"


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "a": [1, 2, 3, 4, 5, 6],
            "b": [2.0, 1.0, 4.0, 3.5, 5.0, 4.5],
            "c": ["x", "y", "x", "y", "x", "y"],
            "d": [10, 20, 10, 30, 20, 10],
        }
    )


# what a required setting of each keyword gets, so that the figure can be drawn
REQUIRED_CHOICES = {"x": "a", "y": "b", "z": "d", "names": "c", "path": ["c"]}


def builder_for(df, figure_type="Scatter"):
    builder = FigureBuilder(frame_keeper=Keeper(df))
    builder.render()
    builder.figure_type_select.value = figure_type
    for config in builder.required_configs:
        choice = REQUIRED_CHOICES[config.kwarg]
        if hasattr(config, "columns"):
            config.columns.value = choice if isinstance(choice, list) else [choice]
        else:
            config.singleselect.value = choice
    return builder


def add(builder, cls):
    builder.config_got_selected(cls)
    return builder.user_configs[-1]


def draw(builder):
    """Runs the figure code the way a notebook would, with warnings as errors."""
    namespace = {"df": builder.frame_keeper.get_current_df()}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(builder.get_code(), namespace)
    return namespace["fig"]


def set_input(config, value):
    if hasattr(config, "textfield"):
        config.textfield.value = value
    elif hasattr(config, "min_number"):
        config.min_number.value, config.max_number.value = value
    elif hasattr(config, "columns"):
        config.columns.value = value
    else:
        config.singleselect.value = value


# (setting, figure type, input, keyword text); None as input leaves the setting as added
KEYWORD_CASES = [
    ("Trendline", "Scatter", "'ols'", "trendline='ols'"),
    ("Trendline", "Scatter", "'lowess'", "trendline='lowess'"),
    ("FigureShowDataPoints", "Box", False, "points=False"),
    ("FigureShowDataPoints", "Violin", "'outliers'", "points='outliers'"),
    ("FigureShowDataPoints", "Box", "'all'", "points='all'"),
    ("BoxNotchStyle", "Box", False, "notched=False"),
    ("FigureAddBoxPlotToViolinPlot", "Violin", True, "box=True"),
    ("HistogramNormalization", "Histogram", "'probability density'", "histnorm='probability density'"),
    ("BarNormalizeValues", "Histogram", "'percent'", "barnorm='percent'"),
    ("FigureNormalizeGroups", "Area", "'fraction'", "groupnorm='fraction'"),
    ("CumulativeSumOfValues", "Histogram", False, "cumulative=False"),
    ("HistogramAggregationFunction", "Density heatmap", "avg", "histfunc='avg'"),
    ("FigureMarginalDistribution", "Histogram", "rug", "marginal='rug'"),
    ("XAxisMarginalDistribution", "Scatter", "box", "marginal_x='box'"),
    ("FigureTheme", "Scatter", "none", "template='none'"),
    ("FigureTheme", "Pie", "ggplot2", "template='ggplot2'"),
    ("BarDisplayMode", "Bar", "group", "barmode='group'"),
    ("BarOrientation", "Bar", "h", "orientation='h'"),
    ("StripPlotColorGroupMode", "Strip", "overlay", "stripmode='overlay'"),
    ("BoxPlotColorGroupMode", "Box", "group", "boxmode='group'"),
    ("ViolinPlotColorGroupMode", "Violin", "overlay", "violinmode='overlay'"),
    ("LineShapeInterpolation", "Line", "spline", "line_shape='spline'"),
    ("FigureRenderMode", "Scatter", "svg", "render_mode='svg'"),
    ("TreemapSectorSizeDisplayMode", "Treemap", "'total'", "branchvalues='total'"),
    ("FigureHeight", "Scatter", None, "height=600"),
    ("FigureWidth", "Bar", "400", "width=400"),
    ("FigureNumberOfBins", "Histogram", "20", "nbins=20"),
    ("XAxisNumberOfBins", "Density heatmap", "5", "nbinsx=5"),
    ("YAxisNumberOfBins", "Density contour", "4", "nbinsy=4"),
    ("MarkMaxSize", "Scatter", None, "size_max=20"),
    ("FacetColumnWrap", "Histogram", None, "facet_col_wrap=3"),
    ("FacetRowSpacing", "Histogram", None, "facet_row_spacing=0.02"),
    ("TreemapMaxDepth", "Sunburst", None, "maxdepth=3"),
    ("ColorOpacity", "Scatter", "0.3", "opacity=0.3"),
    ("ColorContinuousThemeMidpoint", "Scatter", "3.5", "color_continuous_midpoint=3.5"),
    ("XAxisMinMaxRange", "Scatter", ("0", "12.2"), "range_x=(0, 12.2)"),
    ("YAxisMinMaxRange", "Line", ("5", "1"), "range_y=(5, 1)"),
    ("YAxisMinMaxRange", "Bar", (" 1", "5 "), "range_y=(1, 5)"),
    ("ZAxisMinMaxRange", "3D scatter", ("1e1", "4e1"), "range_z=(1e1, 4e1)"),
    ("ColorContinuousThemeRange", "Scatter", ("0", "10"), "range_color=(0, 10)"),
    ("FigureTitle", "Scatter", "Sales 'Q1' \"net\"", "title='Sales \\'Q1\\' \"net\"'"),
    ("TrendlineColor", "Scatter", "green", "trendline_color_override='green'"),
    ("Color", "Bar", "c", "color='c'"),
    ("MarkSize", "Scatter", "d", "size='d'"),
    ("MarkShape", "Line", "c", "symbol='c'"),
    ("LineType", "Line", "c", "line_dash='c'"),
    ("LineGroup", "Area", "c", "line_group='c'"),
    ("HoverTitle", "Pie", "a", "hover_name='a'"),
    ("MarkTextLabel", "Bar", "d", "text='d'"),
    ("FacetRow", "Box", "c", "facet_row='c'"),
    ("FacetColumn", "Histogram", "c", "facet_col='c'"),
    ("YAxisErrorBar", "Scatter", "d", "error_y='d'"),
    ("XAxisNegativeErrorBar", "Bar", "d", "error_x_minus='d'"),
    ("ZAxisErrorBar", "3D scatter", "a", "error_z='a'"),
    ("PiechartSectorValue", "Pie", "d", "values='d'"),
    ("TreemapSectorSize", "Treemap", "d", "values='d'"),
    ("FigureSelectColumns", "Scatter matrix", ["a", "b"], "dimensions=['a', 'b']"),
    ("HoverInfoColumns", "Scatter", ["c", "d"], "hover_data=['c', 'd']"),
    ("HoverInfoColumns", "Bar", [fs.ALL_COLUMNS, "c"], "hover_data=['a', 'b', 'c', 'd']"),
]


@pytest.mark.parametrize("cls_name, figure_type, value, keyword", KEYWORD_CASES)
def test_a_keyword_setting_writes_its_keyword_and_the_figure_draws(df, cls_name, figure_type, value, keyword):
    builder = builder_for(df, figure_type)
    config = add(builder, getattr(fs, cls_name))
    if value is not None:
        set_input(config, value)
    assert config.is_valid()
    assert config.get_code() == fs.Code(kwargs=[keyword])
    assert ", " + keyword in builder.get_code()
    assert isinstance(draw(builder), go.Figure)


def test_the_drawn_figure_follows_the_keywords(df):
    builder = builder_for(df, "Scatter")
    set_input(add(builder, fs.Trendline), "'ols'")
    set_input(add(builder, fs.FigureTitle), "Sales 'Q1'")
    assert len(draw(builder).data) == 2  # the points and the trendline
    assert draw(builder).layout.title.text == "Sales 'Q1'"

    builder = builder_for(df, "Bar")
    set_input(add(builder, fs.Color), "c")
    set_input(add(builder, fs.BarDisplayMode), "group")
    theme = add(builder, fs.ColorContinuousTheme)
    set_input(theme, "viridis")
    theme.reverse_scale.value = True
    assert theme.get_code() == fs.Code(kwargs=["color_continuous_scale='viridis_r'"])
    fig = draw(builder)
    assert fig.layout.barmode == "group" and len(fig.data) == 2


@pytest.mark.parametrize(
    "cls_name, figure_type, value",
    [
        ("Trendline", "Scatter", None),
        ("HistogramNormalization", "Histogram", None),
        ("BarNormalizeValues", "Histogram", None),
        ("FigureNormalizeGroups", "Area", None),
        ("ColorContinuousTheme", "Scatter", None),
    ],
)
def test_a_choice_of_none_is_no_choice(df, cls_name, figure_type, value):
    builder = builder_for(df, figure_type)
    config = add(builder, getattr(fs, cls_name))
    assert not config.is_valid()
    set_input(config, value)
    assert not config.is_valid()
    assert getattr(fs, cls_name).kwarg not in builder.get_code()


def test_only_settings_with_a_start_value_are_valid_when_added(df):
    builder = builder_for(df, "Histogram")
    starts_valid = {"FigureHeight", "FacetColumnWrap", "FacetRowSpacing", "FacetColumnSpacing"}
    for name in ["FigureWidth", "FigureNumberOfBins", "ColorOpacity", "FigureTitle", "XAxisMinMaxRange",
                 "CumulativeSumOfValues", "BarDisplayMode", "Color", "HoverInfoColumns", "FigureHeight",
                 "FacetColumnWrap", "FacetRowSpacing", "FacetColumnSpacing"]:
        assert add(builder, getattr(fs, name)).is_valid() == (name in starts_valid), name


@pytest.mark.parametrize(
    "base, texts, valid",
    [
        ("FigureWidth", ["200", " 700 ", "1_000", "+500", "400", "250.5", "1e3"], True),
        ("FigureWidth", ["", "0", "-3", "7", "199.5", "abc", "007", "0x10", "nan", "inf", "1e999", "\u0663",
                         "\uff17", "7\u00a0", "5 # x"], False),
        ("ColorOpacity", ["0", "1", ".5", "0.30", "1e-1"], True),
        ("ColorOpacity", ["", "1.01", "-0.1", "nan", "inf", "abc", "\u0660.5"], False),
        ("ColorContinuousThemeMidpoint", ["0", "-2.5", "3.5", "1e3", " 4 "], True),
        ("ColorContinuousThemeMidpoint", ["", "abc", "nan", "-inf", "Infinity", "1e999", "07.5e", "1 2"], False),
        ("FigureTitle", [" ", "a", "nan"], True),
        ("FigureTitle", [""], False),
    ],
)
def test_a_typed_number_is_valid_only_as_a_finite_literal(df, base, texts, valid):
    config = add(builder_for(df, "Scatter"), getattr(fs, base))
    for text in texts:
        config.textfield.value = text
        assert config.is_valid() == valid, repr(text)
        assert config.textfield.value == text  # a refused text stays as typed


def test_a_typed_number_enters_the_code_without_its_blanks(df):
    width = add(builder_for(df, "Bar"), fs.FigureWidth)
    width.textfield.value = " 700 "
    assert width.is_valid() and width.get_code() == fs.Code(kwargs=["width=700"])


@pytest.mark.parametrize(
    "pair, valid",
    [
        (("0", "12.2"), True),
        (("5", "1"), True),
        (("-1e3", " 2 "), True),
        (("1", ""), False),
        (("", "1"), False),
        (("nan", "1"), False),
        (("0", "inf"), False),
        (("01", "2"), False),
        (("a", "2"), False),
    ],
)
def test_a_range_needs_two_finite_numbers(df, pair, valid):
    builder = builder_for(df, "Scatter")
    config = add(builder, fs.XAxisMinMaxRange)
    set_input(config, pair)
    assert config.is_valid() == valid
    if valid:
        assert isinstance(draw(builder), go.Figure)


def test_a_valid_number_setting_never_breaks_the_figure(df):
    # every text accepted by a number rule draws: it reads in the code as the number it is
    builder = builder_for(df, "Histogram")
    bins = add(builder, fs.FigureNumberOfBins)
    for text in ["20", " 20 ", "2_0", "+20", "nan", "007", "inf"]:
        bins.textfield.value = text
        if bins.is_valid():
            assert draw(builder).data[0].nbinsx == 20, text


def test_typing_asks_for_no_figure_and_enter_asks_each_time(df, monkeypatch):
    builder = builder_for(df, "Scatter")
    config = add(builder, fs.FigureWidth)
    calls = []
    monkeypatch.setattr(builder, "request_figure_update", lambda: calls.append(1), raising=False)
    config.textfield.value = "400"
    assert calls == []
    for _ in range(2):
        config.textfield._input._handle_message_from_js(None, {"type": "on_press_enter"})
    assert len(calls) == 2
    range_config = add(builder, fs.XAxisMinMaxRange)
    calls.clear()
    range_config.max_number._input._handle_message_from_js(None, {"type": "on_press_enter"})
    assert len(calls) == 1


def test_line_add_markers_is_a_figure_statement(df):
    builder = builder_for(df, "Line")
    markers = add(builder, fs.LineAddMarkers)
    assert markers.is_valid()
    assert markers.get_code() == fs.Code(figure_adjustments=[fs.FIGURE + ".update_traces(mode='lines+markers')"])
    assert "\nfig.update_traces(mode='lines+markers')\n" in builder.get_code()
    assert draw(builder).data[0].mode == "lines+markers"
    markers.singleselect.value = False
    assert not markers.is_valid()
    assert "update_traces" not in builder.get_code()


@pytest.mark.parametrize("scale, type_name", [(fs.DISCRETE_COLOR_SCALE, "string"), (fs.CONTINUOUS_COLOR_SCALE, "float")])
def test_the_colour_scale_type_casts_the_colour_column(df, scale, type_name):
    builder = builder_for(df, "Scatter")
    scale_type = add(builder, fs.ColorScaleType)
    scale_type.singleselect.value = scale
    assert not scale_type.is_valid()  # no colour column yet
    color = add(builder, fs.Color)
    assert not scale_type.is_valid()
    color.singleselect.value = "d"
    assert scale_type.is_valid()
    assert scale_type.get_code() == fs.Code(df_adjustments=[".astype({'d': '%s'})" % type_name])
    assert "px.scatter(df.astype({'d': '%s'}), " % type_name in builder.get_code()
    fig = draw(builder)
    # discrete: one trace per value; continuous: one trace with a colour axis
    assert len(fig.data) == (3 if scale == fs.DISCRETE_COLOR_SCALE else 1)


def test_the_line_x_axis_sorts_the_frame_by_x_while_ticked(df):
    builder = builder_for(df, "Line")
    x = builder.required_configs[0]
    assert type(x) is fs.XAxisWithMaybeSortColumn and x.sort_column.value
    x.singleselect.value = "b"
    assert x.get_code() == fs.Code(kwargs=["x='b'"], df_adjustments=[".sort_values(by=['b'], ascending=[True])"])
    assert "px.line(df.sort_values(by=['b'], ascending=[True]), x='b', y='b')" in builder.get_code()
    assert list(draw(builder).data[0].x) == sorted(df["b"])
    x.sort_column.value = False
    assert x.get_code() == fs.Code(kwargs=["x='b'"])


def test_y_with_one_column_is_a_name_and_with_more_a_list(df):
    builder = builder_for(df, "Line")
    y = builder.required_configs[1]
    assert y.get_code() == fs.Code(kwargs=["y='b'"])
    y.columns.value = ["b", "d"]
    assert y.get_code() == fs.Code(kwargs=["y=['b', 'd']"])
    assert len(draw(builder).data) == 2
    y.columns.value = []
    assert not y.is_valid()


def test_hover_over_all_columns_follows_the_frame(df):
    builder = builder_for(df, "Scatter")
    hover = add(builder, fs.HoverInfoColumns)
    assert hover.columns.options[0] == ("[All columns in dataframe]", fs.ALL_COLUMNS)
    assert hover.get_code() == fs.Code()
    hover.columns.value = [fs.ALL_COLUMNS]
    builder.frame_keeper.df = df.assign(e=df["a"] * 2)
    assert hover.get_code() == fs.Code(kwargs=["hover_data=['a', 'b', 'c', 'd', 'e']"])
    assert fs.ALL_COLUMNS not in builder.get_code()
    assert isinstance(draw(builder), go.Figure)


def test_the_y_axis_swaps_between_one_and_several_columns(df):
    builder = builder_for(df, "Line")
    builder.required_configs[1].columns.value = ["d", "b"]
    builder.figure_type_select.value = "Density heatmap"
    y = builder.required_configs[1]
    assert type(y) is fs.YAxisWithSingleColumn and y.singleselect.value == "d"
    assert isinstance(draw(builder), go.Figure)
    builder.figure_type_select.value = "Area"
    y = builder.required_configs[1]
    assert type(y) is fs.YAxisWithMultipleColumns and y.columns.value == ["d"]
    x = builder.required_configs[0]
    assert type(x) is fs.XAxisWithMaybeSortColumn and x.singleselect.value == "a" and x.sort_column.value
    builder.figure_type_select.value = "3D scatter"
    assert type(builder.required_configs[0]) is fs.XAxis and builder.required_configs[0].singleselect.value == "a"


def test_an_empty_y_swaps_to_an_empty_single_y(df):
    builder = builder_for(df, "Scatter")
    builder.required_configs[1].columns.value = []
    builder.figure_type_select.value = "Density contour"
    y = builder.required_configs[1]
    assert type(y) is fs.YAxisWithSingleColumn and y.singleselect.value is None and not y.is_valid()


def test_the_family_state_passes_directly(df):
    builder = builder_for(df, "Scatter")
    single = fs.YAxisWithSingleColumn(figure_builder=builder)
    single.singleselect.value = "c"
    several = fs.YAxisWithMultipleColumns(figure_builder=builder)
    several.columns.value = ["b", "c"]
    single.apply_family_state(several)
    assert single.singleselect.value == "b"
    several.apply_family_state(types.SimpleNamespace(get_columns=lambda: ["d"]))
    assert several.columns.value == ["d"]
    single.apply_family_state(types.SimpleNamespace(get_columns=lambda: []))
    assert single.singleselect.value == "b"


def option_values(select):
    return list(select._option_values)


def test_column_options_follow_a_changed_frame(df):
    builder = builder_for(df, "Scatter")
    color = add(builder, fs.Color)
    hover = add(builder, fs.HoverInfoColumns)
    hover.columns.value = ["a", "c"]
    builder.frame_keeper.df = pd.DataFrame({"c": [1], "z": [2]})
    builder.df_did_change()
    assert color.show_needs_to_be_refreshed_label and option_values(color.singleselect) == ["a", "b", "c", "d"]
    builder.refresh_ui()
    assert not color.show_needs_to_be_refreshed_label
    assert option_values(color.singleselect) == ["c", "z"]
    assert option_values(hover.columns) == [fs.ALL_COLUMNS, "c", "z"]
    assert option_values(builder.required_configs[0].singleselect) == ["c", "z"]


def test_a_multiple_column_setting_writes_a_list_whatever_sequence_it_holds(df):
    builder = builder_for(df, "Scatter matrix")
    dimensions = add(builder, fs.FigureSelectColumns)
    dimensions.columns = types.SimpleNamespace(value=("a", "b"))
    assert dimensions.get_code() == fs.Code(kwargs=["dimensions=['a', 'b']"])
    y = fs.YAxisWithMultipleColumns(figure_builder=builder)
    y.columns = types.SimpleNamespace(value=("a", "b"))
    assert y.get_code() == fs.Code(kwargs=["y=['a', 'b']"])


@pytest.fixture
def odd_labels():
    """A frame whose column labels are a number, a timestamp and a float."""
    stamp = pd.Timestamp("2024-01-31")
    return pd.DataFrame({3: [1, 2, 3, 4], stamp: [4.0, 1.0, 3.0, 2.0], 1.5: ["u", "v", "u", "v"]}), stamp


def test_labels_that_are_no_text_enter_the_code_as_their_literals(odd_labels):
    frame, stamp = odd_labels
    builder = builder_for(frame, "Line")
    x, y = builder.required_configs
    x.singleselect.value = stamp
    y.columns.value = [3]
    assert x.get_code().df_adjustments == [".sort_values(by=[pd.Timestamp('2024-01-31 00:00:00')], ascending=[True])"]
    assert "import pandas as pd" in x.get_code().imports
    assert y.get_code() == fs.Code(kwargs=["y=3"])
    set_input(add(builder, fs.Color), 1.5)
    set_input(add(builder, fs.HoverInfoColumns), [fs.ALL_COLUMNS])
    code = builder.get_code()
    assert "color=1.5" in code and "hover_data=[3, pd.Timestamp('2024-01-31 00:00:00'), 1.5]" in code
    assert isinstance(draw(builder), go.Figure)

    builder = builder_for(frame, "Scatter")
    builder.required_configs[0].singleselect.value = 3
    builder.required_configs[1].columns.value = [stamp]
    set_input(add(builder, fs.Color), 3)
    set_input(add(builder, fs.ColorScaleType), fs.DISCRETE_COLOR_SCALE)
    assert "px.scatter(df.astype({3: 'string'}), x=3, y=pd.Timestamp('2024-01-31 00:00:00'), " in builder.get_code()
    assert isinstance(draw(builder), go.Figure)


EXPRESS_CALLS = {
    "Scatter": px.scatter, "Line": px.line, "Area": px.area, "Bar": px.bar, "Histogram": px.histogram,
    "Box": px.box, "Violin": px.violin, "Strip": px.strip, "Pie": px.pie, "Treemap": px.treemap,
    "Sunburst": px.sunburst, "Density heatmap": px.density_heatmap, "Density contour": px.density_contour,
    "3D scatter": px.scatter_3d, "Scatter matrix": px.scatter_matrix,
}
# the keyword of the settings that write their code themselves
OWN_KEYWORDS = {"ColorContinuousTheme": "color_continuous_scale", "ColorScaleType": "color", "LineAddMarkers": "markers"}
KEYWORD_BASES = (fs.SingleselectKwarg, fs.TextfieldKwarg, fs.AnyDimensionMinMaxRangeKwarg, fs.MultipleDataframeColumnsKwarg)


def keyword_of(cls):
    return OWN_KEYWORDS.get(cls.__name__, cls.kwarg)


@pytest.mark.parametrize("figure_type", list(fs._figure_type_offers))
def test_a_keyword_setting_is_offered_only_where_the_call_takes_its_keyword(figure_type):
    offers = fs._figure_type_offers[figure_type]
    mine = [cls for cls in offers["required"] + offers["supported"] if issubclass(cls, KEYWORD_BASES)]
    if figure_type == "Candlestick":
        assert mine == []
        return
    accepted = inspect.signature(EXPRESS_CALLS[figure_type]).parameters
    assert all(keyword_of(cls) in accepted for cls in mine), figure_type
    # one member of each family, and the keywords the call needs are required
    for family in ("xaxis", fs.YAxisConfigFamily.config_family):
        assert sum(1 for cls in mine if getattr(cls, "config_family", None) == family) <= 1
    required = {keyword_of(cls) for cls in offers["required"] if issubclass(cls, KEYWORD_BASES)}
    assert required == {
        "Scatter": {"x", "y"}, "Line": {"x", "y"}, "Area": {"x", "y"}, "Bar": {"x", "y"}, "Histogram": {"x"},
        "Box": {"y"}, "Violin": {"y"}, "Strip": {"y"}, "Pie": {"names"}, "Treemap": {"path"},
        "Sunburst": {"path"}, "Density heatmap": {"x", "y"}, "Density contour": {"x", "y"},
        "3D scatter": {"x", "y", "z"}, "Scatter matrix": set(),
    }[figure_type]


def test_z_pie_treemap_and_dimension_settings_belong_to_their_types():
    offered = {name: set(map(lambda c: c.__name__, o["required"] + o["supported"]))
               for name, o in fs._figure_type_offers.items()}
    assert {t for t, names in offered.items() if "ZAxis" in names} == {"3D scatter"}
    assert {t for t, names in offered.items() if "FigureSelectColumns" in names} == {"Scatter matrix"}
    assert {t for t, names in offered.items() if "TreemapHierarchy" in names} == {"Treemap", "Sunburst"}
    assert {t for t, names in offered.items() if {"PiechartSectorValue", "PiechartSectorLabel"} <= names} == {"Pie"}
    assert {t for t, names in offered.items() if "YAxisWithSingleColumn" in names} == {
        "Density heatmap", "Density contour", "3D scatter"}


def test_the_colour_tables():
    qualitative, continuous = palette_table.QUALITATIVE_SEQUENCES, palette_table.CONTINUOUS_SCALES
    assert len(qualitative) == len(set(qualitative)) == 19
    assert len(continuous) == len(set(continuous)) == 92
    assert qualitative[0] == "px.colors.qualitative.Alphabet" and continuous[0] == "aggrnyl"
    assert qualitative == sorted(qualitative) and continuous == sorted(continuous)
    for entry in qualitative:
        assert isinstance(eval(entry, {"px": px}), list)
    assert set(continuous) <= set(px.colors.named_colorscales())
    assert fs.ColorContinuousTheme.get_options(None) is continuous


def test_the_group_modes_share_name_and_options():
    modes = [fs.StripPlotColorGroupMode, fs.BoxPlotColorGroupMode, fs.ViolinPlotColorGroupMode]
    assert {cls.name for cls in modes} == {"Color: group mode"}
    assert [cls.kwarg for cls in modes] == ["stripmode", "boxmode", "violinmode"]
    assert all(cls.description == "" for cls in modes)


def test_a_dropdown_setting_made_in_python_takes_its_options_from_its_own_get_options(df):
    class Subtitle(fs.SingleselectStringKwarg):
        name = "Figure: subtitle"
        kwarg = "title"

        def get_options(self):
            return ["Q1", "Q2"]

    class NoOptions(fs.SingleselectKwarg):
        kwarg = "title"

    builder = builder_for(df, "Scatter")
    config = add(builder, Subtitle)
    assert Subtitle.description == "" and config.singleselect.options == ["Q1", "Q2"]
    config.singleselect.value = "Q2"
    assert config.get_code() == fs.Code(kwargs=["title='Q2'"])
    with pytest.raises(NotImplementedError):
        NoOptions(figure_builder=builder)
