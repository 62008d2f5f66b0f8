"""The plot creator end to end, on the sample data: every figure type opens, takes its required
settings and draws; every setting it offers can be added and removed; and the code that "Copy
code" gives, run in a fresh notebook namespace with the frame, draws the figure shown."""
import json

import plotly.graph_objects as go
import pytest

import tabloom.views.figure_settings as fs
from tabloom.config import get_option, set_option
from tabloom.datasets import get_titanic_df
from tabloom.views.figure_builder import FigureBuilder

FIGURE_TYPES = list(fs._figure_type_offers)

# What the required settings of each figure type get, by class.
REQUIRED = {
    "XAxis": "Age",
    "XAxisWithMaybeSortColumn": "PassengerId",
    "YAxisWithSingleColumn": "Fare",
    "YAxisWithMultipleColumns": ["Fare"],
    "ZAxis": "Pclass",
    "PiechartSectorLabel": "Embarked",
    "TreemapHierarchy": ["Sex", "Pclass"],
}


@pytest.fixture
def titanic():
    return get_titanic_df()


@pytest.fixture
def open_builder(monkeypatch, tmp_path, titanic):
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: fn(*args))
    monkeypatch.chdir(tmp_path)  # the export settings write their files here

    def open_(figure_type, **symbols):
        builder = FigureBuilder(df=titanic, symbols={"df": titanic, **symbols})
        builder.render()
        builder.figure_type_select.value = figure_type
        for config in builder.required_configs:
            fill_required(config)
        builder.force_figure_update()
        return builder

    return open_


def fill_required(config):
    name = type(config).__name__
    if name == "CandlestickProperties":
        config.date_column.value = "PassengerId"
        for attribute in ("open_column", "high_column", "low_column", "close_column"):
            getattr(config, attribute).value = "Fare"
    elif hasattr(config, "singleselect"):
        config.singleselect.value = REQUIRED[name]
    else:
        config.columns.value = REQUIRED[name]


@pytest.fixture
def assert_round_trip(shown_figure, copied_code):
    """Draws the builder's figure anew and checks that its copied code, run on a copy of the frame
    with the symbols, draws the figure shown."""

    def check(builder, frame, **symbols):
        builder.force_figure_update()
        shown = shown_figure(builder)
        namespace = {"df": frame.copy(), **symbols}
        exec(copied_code(builder), namespace)
        copied = namespace[builder.result_renderer.result_name]
        # the result renderer shows the figure as a FigureWidget, which drops empty properties
        assert json.loads(go.FigureWidget(copied).to_json()) == json.loads(shown.to_json())

    return check


@pytest.mark.parametrize("figure_type", FIGURE_TYPES)
def test_every_figure_type_draws_and_takes_every_setting_it_offers(open_builder, titanic, assert_round_trip,
                                                                   shown_figure, figure_type):
    builder = open_builder(figure_type)
    assert_round_trip(builder, titanic)
    figure_type_object = builder.get_figure_type()
    for cls in figure_type_object.get_all_supported_configs():
        if figure_type_object.requires_config(cls):
            continue
        kept = builder.maybe_get_similar_config(cls)
        if kept is not None:  # a setting that the previous figure type required stays
            builder.remove_config(kept)
        assert builder.config_can_be_selected_by_user(cls), cls.__name__
        builder.config_got_selected(cls)
        config = builder.user_configs[-1]
        assert type(config) is cls and config in builder.configs_outlet.children
        builder.force_figure_update()
        shown_figure(builder)  # a setting just added, as it starts, never breaks the figure
        builder.remove_config(config)
        assert config not in builder.user_configs and config not in builder.configs_outlet.children
        assert builder.config_can_be_selected_by_user(cls)


# ---- combinations of settings: (setting class, how it is filled) -------------------------

def choose(attribute, value):
    def fill(config):
        getattr(config, attribute).value = value
    return fill


def column(value):
    return choose("singleselect", value)


def several(*fills):
    def fill(config):
        for f in fills:
            f(config)
    return fill


def rows(attribute, pairs):
    def fill(config):
        group = getattr(config, attribute)
        while len(group.get_selectors()) < len(pairs):
            group.add_selector_button.click()
        for row, (key, value) in zip(group.get_selectors(), pairs):
            row.key_item.value = key
            if isinstance(value, list):
                items = row.value_item
                while len(items.get_selectors()) < len(value):
                    items.add_selector_button.click()
                for item, text in zip(items.get_selectors(), value):
                    item.item.value = text
            else:
                row.value_item.value = value
    return fill


def items(attribute, values):
    def fill(config):
        group = getattr(config, attribute)
        while len(group.get_selectors()) < len(values):
            group.add_selector_button.click()
        for row, value in zip(group.get_selectors(), values):
            row.item.value = value
    return fill


def as_is(config):
    pass


COMBINATIONS = [
    ("Scatter", [
        ("Color", column("Sex")),
        ("ColorStyleForDiscreteValue", rows("color_map", [("male", "#228b22"), ("female", "orange")])),
        ("MarkShape", column("Embarked")),
        ("MarkStyleForValue", rows("symbol_map", [("S", "circle-open"), ("Q", "x")])),
        ("ColorDiscreteTheme", choose("theme", "px.colors.qualitative.Bold")),
        ("FigureCategoryOrders", rows("category_orders", [("Sex", ["male", "female"])])),
        ("FigureColumnLabels", rows("labels", [("Fare", "Ticket's fare"), ("Age", "Age in years")])),
        ("Trendline", column("'ols'")),
        ("XAxisLogScale", choose("input", True)),
        ("ShapeDrawRectangle", several(choose("x_from", "10"), choose("x_to", "20"), choose("y_from", "0"),
                                       choose("y_to", "100"), choose("fillcolor", "yellow"))),
        ("FigureTitle", choose("textfield", 'The "Titanic"')),
        ("HoverInfoColumns", choose("columns", ["Name", "Ticket"])),
    ]),
    ("Scatter", [
        ("Color", column("Pclass")),
        ("ColorScaleType", column("discrete")),
        ("ColorStyleForDiscreteValue", rows("color_map", [("1", "red"), ("3", "blue")])),
        ("MarkShape", column("Pclass")),
        ("MarkStyleForValue", rows("symbol_map", [("2", "square")])),
        ("MarkTheme", items("symbol_sequence", ["diamond", "cross"])),
        ("FacetColumn", column("Sex")),
        ("XAxisMinMaxRange", several(choose("min_number", "0"), choose("max_number", "80"))),
    ]),
    ("Line", [
        ("Color", column("Embarked")),
        ("LineType", column("Pclass")),
        ("LineTypeTheme", items("line_dash_sequence", ["dash", "dot", "longdash"])),
        ("LineTypeStyleForValue", rows("line_dash_map", [("1", "dashdot")])),
        ("FigureCategoryOrders", rows("category_orders", [("Pclass", ["3", "2", "1"])])),
        ("ShapeDrawLine", several(choose("x_from", "1"), choose("x_to", "800"), choose("y_from", "50"),
                                  choose("y_to", "50"))),
        ("LegendTitle", choose("input", "Class")),
        ("XAxisRangeSlider", choose("input", True)),
        ("FigureHeight", choose("textfield", "500")),
    ]),
    ("Bar", [
        ("Color", column("Sex")),
        ("ColorDiscreteTheme", several(choose("mode", fs.COLOR_SEQUENCE_CUSTOM_LIST),
                                       items("color_list", ["#1f77b4", "crimson"]), choose("reverse_scale", True))),
        ("XAxisType", choose("choice", "category")),
        ("XAxisCategoryOrder", choose("choice", "total descending")),
        ("XAxisTitle", choose("input", "Age")),
        # last: the export writes its file at the next draw, and a file that exists waits for Enter
        ("FigureExportAsJSON", choose("file_name", "bar.json")),
    ]),
    ("Pie", [
        ("PiechartSectorValue", column("Fare")),
        ("ColorStyleForDiscreteValue", several(choose("mode", fs.COLOR_MAP_BY_VARIABLE),
                                               choose("variable", "port_colours"))),
        ("FigureColumnLabels", rows("labels", [("Embarked", "Port")])),
    ]),
    ("Treemap", [
        ("TreemapHint", as_is),
        ("Color", column("Sex")),
        ("ColorDiscreteTheme", several(choose("theme", "px.colors.qualitative.Pastel"), choose("reverse_scale", True))),
    ]),
    ("Histogram", [
        ("Color", column("Survived")),
        ("ColorScaleType", column("discrete")),
        ("FigureNumberOfBins", choose("textfield", "20")),
        ("BarDisplayMode", column("group")),
    ]),
    ("3D scatter", [
        ("MarkShape", column("Sex")),
        ("MarkStyleForValue", rows("symbol_map", [("male", "diamond-open")])),
        ("Color", column("Embarked")),
        ("ColorDiscreteTheme", as_is),
    ]),
    ("Candlestick", [
        ("XAxisRangeSlider", choose("input", False)),
        ("FigureAutoSize", choose("input", True)),
    ]),
]


@pytest.mark.parametrize("figure_type, settings", COMBINATIONS,
                         ids=[f"{t}-{i}" for i, (t, _) in enumerate(COMBINATIONS)])
def test_copied_code_draws_the_figure_shown(open_builder, titanic, assert_round_trip, copied_code, add_setting,
                                            figure_type, settings):
    symbols = {"port_colours": {"S": "navy", "C": "gold", "Q": "teal"}}
    builder = open_builder(figure_type, **symbols)
    added = []
    for name, fill in settings:
        config = add_setting(builder, name)
        fill(config)
        assert config.is_valid(), name
        added.append(config)
    assert_round_trip(builder, titanic, **symbols)
    # and every setting took part in it
    code = copied_code(builder)
    for config in added:
        record = config.get_code()
        for text in record.kwargs + record.figure_adjustments:
            for line in text.replace(fs.FIGURE, "fig").splitlines():
                assert line.strip() in code, text


@pytest.fixture
def row_limit():
    old = get_option("plotly.row_limit")
    set_option("plotly.row_limit", 300)
    yield
    set_option("plotly.row_limit", old)


def test_copied_code_of_a_sampled_figure(open_builder, titanic, row_limit, assert_round_trip, copied_code, add_setting):
    builder = open_builder("Scatter")
    assert ".sample(n=300" in copied_code(builder)
    config = add_setting(builder, "MarkShape")
    config.singleselect.value = "Sex"
    assert_round_trip(builder, titanic)


def test_a_setting_the_new_figure_type_lacks_stays_out_of_its_code(open_builder, titanic, assert_round_trip,
                                                                    copied_code, add_setting):
    builder = open_builder("Line")
    dashes = add_setting(builder, "LineTypeTheme")
    builder.figure_type_select.value = "Bar"
    assert dashes in builder.user_configs
    assert "not supported by Bar" in str(dashes.children)
    assert "line_dash_sequence" not in copied_code(builder)
    assert_round_trip(builder, titanic)
    builder.figure_type_select.value = "Line"
    assert "line_dash_sequence=['solid']" in copied_code(builder)
