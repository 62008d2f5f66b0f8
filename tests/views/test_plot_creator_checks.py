"""Typed texts of the plot creator that cannot work: coordinates, colours, numbers and file names
are checked before the figure runs. A text that would fail (or draw something else) keeps its
setting out of the figure, which stays drawn, and the setting's row says what the field takes;
what works enters the code in the form plotly reads."""
import html
import json
import os
import re

import pandas as pd
import plotly.graph_objects as go
import pytest

import tabloom.views.figure_settings as fs
from tabloom.views.figure_builder import FigureBuilder

pytestmark = pytest.mark.filterwarnings("error")


@pytest.fixture
def frame():
    return pd.DataFrame({
        "when": pd.to_datetime(["2024-01-05", "2024-01-10", "2024-02-01", "2024-03-01"]),
        "stamp": pd.to_datetime(["2024-01-05 08:00", "2024-01-10 09:30", "2024-02-01 00:00", "2024-03-01 12:00"]).tz_localize("Europe/Oslo"),
        "sex": ["male", "female", "male", "female"],
        "age": [22.0, 38.0, 26.0, 35.0],
        "fare": [7.25, 71.3, 7.9, 53.1],
        "pclass": [3, 1, 3, 1],
        "survived": [0, 1, 1, 1],
    })


@pytest.fixture
def open_builder(monkeypatch, tmp_path, frame):
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: fn(*args))
    monkeypatch.chdir(tmp_path)  # the export settings write their files here

    def open_(figure_type="Scatter", x="age", y="fare", df=None):
        df = frame if df is None else df
        builder = FigureBuilder(df=df, symbols={"df": df})
        builder.render()
        builder.figure_type_select.value = figure_type
        for config in builder.required_configs:
            if type(config).__name__.startswith("XAxis"):
                config.singleselect.value = x
            elif hasattr(config, "singleselect"):
                config.singleselect.value = y
            else:
                config.columns.value = [y]
        builder.force_figure_update()
        return builder

    return open_


def add(builder, name):
    builder.config_got_selected(getattr(fs, name))
    return builder.user_configs[-1]


def press_enter(text, value):
    text.value = value
    text._input._handle_message_from_js(text._input, {"type": "on_press_enter"})


def text_of(widgets):
    return html.unescape(re.sub("<[^>]+>", "", "".join(widget.value for widget in widgets)))


def problem_of(setting):
    return text_of(setting._problem_outlet.children)


def copied_code(builder):
    (bar,) = [child for child in builder.result_renderer.code_outlet.children if hasattr(child, "children")]
    (copy,) = [child for child in bar.children if hasattr(child, "copy_string")]
    return copy.copy_string


def drawn(builder):
    figure = builder.result_renderer.result_object
    assert figure is not None, "the figure is not drawn"
    return figure


def run_copied(builder, frame):
    namespace = {"df": frame.copy()}
    exec(copied_code(builder), namespace)
    return namespace["fig"]


def rows_of(group, count):
    while len(group.get_selectors()) < count:
        group.add_selector_button.click()
    return group.get_selectors()


def fill_map(entries, pairs):
    for row, (key, value) in zip(rows_of(entries, len(pairs)), pairs):
        row.key_item.value = key
        if isinstance(value, list):  # an order of values
            for item, text in zip(rows_of(row.value_item, len(value)), value):
                item.item.value = text
        else:
            row.value_item.value = value


# (setting, field, typed text, x column of the scatter, the text in the code, or the row's notice)
CASES = [
    # shape coordinates: numbers and notebook expressions as typed, dates and categories as text
    ("ShapeDrawLine", "x_from", "3.5", "age", "x0=3.5", None),
    ("ShapeDrawLine", "x_from", "df['age'].mean()", "age", "x0=df['age'].mean()", None),
    ("ShapeDrawLine", "x_from", "'2024-01-10'", "when", "x0='2024-01-10'", None),
    ("ShapeDrawLine", "x_from", "2024-01-10", "when", "x0='2024-01-10'", None),
    ("ShapeDrawLine", "x_to", "2024-1-5", "when", "x1='2024-1-5'", None),
    ("ShapeDrawLine", "x_to", "2024-01-10 12:30", "when", "x1='2024-01-10 12:30'", None),
    ("ShapeDrawLine", "x_to", "Jan 5 2024", "when", "x1='2024-01-05'", None),
    ("ShapeDrawRectangle", "x_to", "female", "sex", "x1='female'", None),
    ("ShapeDrawLine", "x_from", "abc", "age", None, "x from: 'abc' is not accepted; it takes a number"),
    ("ShapeDrawLine", "x_from", "1,5", "age", None, "x from: '1,5' is not accepted"),
    ("ShapeDrawLine", "x_from", "nobody", "sex", None, "one of the values of the column sex"),
    ("ShapeDrawLine", "x_from", "2024-13-45", "when", None, "a date or time such as 2024-01-31"),
    ("ShapeDrawLine", "y_to", "", "age", None, "y to is empty"),
    # a date on an axis of categories or numbers would be computed as arithmetic (2024-1-5 is 2018)
    ("ShapeDrawLine", "x_to", "2024-1-5", "sex", None,
     "x to: '2024-1-5' is not accepted; it takes one of the values of the column sex"),
    ("ShapeDrawLine", "x_to", "2024-1-5", "sex", None, "The axis shows no dates; as code, 2024-1-5 would be computed"),
    ("ShapeDrawLine", "x_from", "2024-01-10", "age", None, "The axis shows no dates"),
    ("ShapeDrawRectangle", "y_to", "5/1/2024", "when", None, "y to: '5/1/2024' is not accepted; it takes a number"),
    ("ShapeDrawLine", "x_to", "2024-1-5", "stamp", "x1='2024-1-5'", None),
    # numbers enter the code as numbers, without the blanks typed around them
    ("ShapeDrawLine", "y_from", " 2 ", "age", "y0=2, y1=", None),
    ("ShapeDrawRectangle", "opacity", " 0.5 ", "age", "opacity=0.5, xref", None),
    ("ShapeDrawLine", "linewidth", " 3", "age", "width=3, dash", None),
    # colours and numbers out of plotly's range
    ("ShapeDrawLine", "color", "grean", "age", None, "color: 'grean' is not accepted; it takes a colour"),
    ("ShapeDrawLine", "color", "#DC143C", "age", "line=dict(color='#DC143C'", None),
    ("ShapeDrawRectangle", "fillcolor", "rgb(1, 2)", "age", None, "fillcolor: 'rgb(1, 2)' is not accepted"),
    ("ShapeDrawRectangle", "opacity", "7", "age", None, "opacity: '7' is not accepted; it takes a number from 0 to 1"),
    ("ShapeDrawLine", "linewidth", "-3", "age", None, "line width: '-3' is not accepted"),
    ("ShapeDrawLine", "linewidth", "2.5", "age", "width=2.5", None),
    ("TrendlineColor", "textfield", "grean", "age", None, "'grean' is not accepted; this field takes a colour"),
    ("TrendlineColor", "textfield", "green", "age", "trendline_color_override='green'", None),
    # number fields say what they take
    ("FigureWidth", "textfield", "abc", "age", None, "this field takes a number of pixels from 200 to 10000"),
    ("FigureWidth", "textfield", "-5", "age", None, "a number of pixels from 200 to 10000"),
    # no screen or image takes a figure this large: the code would disagree with the figure shown
    ("FigureWidth", "textfield", "1000000000", "age", None,
     "'1000000000' is not accepted; this field takes a number of pixels from 200 to 10000"),
    ("FigureHeight", "textfield", "10001", "age", None, "from 200 to 10000"),
    ("FigureWidth", "textfield", "10000", "age", "width=10000", None),
    ("FigureWidth", "textfield", "400", "age", "width=400", None),
    ("FigureWidth", "textfield", "  600 ", "age", "width=600)", None),
    ("FigureHeight", "textfield", "10", "age", None, "'10' is not accepted; this field takes a number of pixels from 200 to 10000"),
    ("FigureHeight", "textfield", "450.5", "age", "height=450.5", None),
    ("FigureNumberOfBins", "textfield", "2.5", "age", None, "a whole number greater than 0"),
    ("ColorOpacity", "textfield", "1.5", "age", None, "this field takes a number from 0 to 1"),
    ("ColorContinuousThemeMidpoint", "textfield", "mid", "age", None, "this field takes a number"),
    ("XAxisDistanceBetweenTicks", "input", "-10", "age", None, "a number greater than 0"),
    ("XAxisDistanceBetweenTicks", "input", "10", "age", "update_xaxes(dtick=10)", None),
    ("XAxisRotateAxisLabels", "input", "400", "age", None, "a whole number from -360 to 360"),
    ("XAxisMinMaxRange", "min_number", "low", "age", None, "min: 'low' is not accepted; it takes a number"),
    ("XAxisMinMaxRange", "min_number", " 5 ", "age", "range_x=(5, 50)", None),
    # a range on a date axis takes days and moments, as the shape fields do, with time zones too
    ("XAxisMinMaxRange", "min_number", "2024-01-05", "when", "range_x=('2024-01-05', '2024-03-01')", None),
    ("XAxisMinMaxRange", "min_number", "2024-01-05 12:30", "stamp", "range_x=('2024-01-05 12:30', '2024-03-01')",
     None),
    # plotly draws the Oslo times at their wall time there: a moment typed with an offset is met there
    ("XAxisMinMaxRange", "min_number", "2024-01-05 08:00Z", "stamp", "range_x=('2024-01-05 09:00:00', '2024-03-01')",
     None),
    ("XAxisMinMaxRange", "min_number", "2024-01-05T08:00+01:00", "stamp", "range_x=('2024-01-05 08:00:00', ", None),
    ("XAxisMinMaxRange", "min_number", "2024-01-05 08:00Z", "when", "range_x=('2024-01-05 08:00:00', ", None),
    ("ShapeDrawLine", "x_from", "2024-01-05 23:30-01:00", "stamp", "x0='2024-01-06 01:30:00'", None),
    ("XAxisMinMaxRange", "min_number", "2024-13-45", "when", None, "min: '2024-13-45' is not accepted; it takes a date"),
    ("XAxisMinMaxRange", "min_number", "2024-01-05", "age", None, "min: '2024-01-05' is not accepted; it takes a number"),
    # the spacing of facets leaves the facets room: the age gives 4 facet rows or columns
    ("FacetRowSpacing", "textfield", "0.6", "age", None,
     "'0.6' is not accepted; this field takes a number from 0 to less than 0.333: the figure has 4 facet rows"),
    ("FacetRowSpacing", "textfield", "0.2", "age", "facet_row_spacing=0.2", None),
    ("FacetColumnSpacing", "textfield", "0.5", "age", None, "less than 0.333: the figure has 4 facet columns"),
    ("FacetColumnSpacing", "textfield", "1.5", "age", None, "this field takes a number from 0 to 1"),
    # files: only formats the image engine writes, only folders that exist
    ("FigureExportAsStaticImage", "file_name", "fig.eps", "age", None, "fig.eps cannot be written"),
    ("FigureExportAsStaticImage", "file_name", "fig.svg", "age", "fig.write_image('fig.svg')", None),
    ("FigureExportAsStaticImage", "file_name", os.path.join("missing", "fig.png"), "age", None, "does not exist"),
    ("FigureExportAsJSON", "file_name", os.path.join("missing", "fig.json"), "age", None, "does not exist"),
]


# what the code of each setting holds, so that its absence shows that the setting was left out
MARKS = {"ShapeDrawLine": "add_shape", "ShapeDrawRectangle": "add_shape", "TrendlineColor": "trendline_color",
         "FigureWidth": "width=", "FigureNumberOfBins": "nbins=", "ColorOpacity": "opacity=",
         "ColorContinuousThemeMidpoint": "color_continuous_midpoint", "XAxisDistanceBetweenTicks": "dtick",
         "XAxisRotateAxisLabels": "tickangle", "XAxisMinMaxRange": "range_x", "FigureExportAsStaticImage": "write_",
         "FigureExportAsJSON": "write_", "FigureHeight": "height=", "FacetRowSpacing": "facet_row_spacing",
         "FacetColumnSpacing": "facet_col_spacing"}

# what each setting needs of the figure before the typed text
FACETS = {"FacetRowSpacing": "FacetRow", "FacetColumnSpacing": "FacetColumn"}


@pytest.mark.parametrize("setting_name, field, typed, x, code_text, notice", CASES)
def test_typed_text_enters_the_code_or_the_row_says_what_the_field_takes(open_builder, frame, setting_name, field,
                                                                         typed, x, code_text, notice):
    builder = open_builder(x=x)
    if setting_name in FACETS:
        add(builder, FACETS[setting_name]).singleselect.value = "age"
    setting = add(builder, setting_name)
    if setting_name == "XAxisMinMaxRange":
        setting.max_number.value = "2024-03-01" if x in ("when", "stamp") else "50"
    press_enter(getattr(setting, field), typed)
    if setting_name == "XAxisMinMaxRange":
        # the usage line asks for both ends until both are taken
        assert (setting.usage_info.layout.display == "none") == (notice is None)
    drawn(builder)
    code = copied_code(builder)
    if notice is None:
        assert code_text in code and problem_of(setting) == ""
        assert setting.is_valid()
        if setting_name.startswith("FigureExport"):
            return  # written by the plot creator itself; the copied code would write it again
        run_copied(builder, frame)
    else:
        assert notice in problem_of(setting)
        assert not setting.is_valid()
        assert MARKS[setting_name] not in code
        # mended, the row says nothing any more
        fixed = {"file_name": "fig.png", "color": "green", "fillcolor": "green", "opacity": "0.5", "linewidth": "1",
                 "min_number": "0"}.get(field, "1")
        fixed = {"TrendlineColor": "green", "ColorOpacity": "0.5", "FigureWidth": "400", "FigureHeight": "400",
                 "FacetRowSpacing": "0.1", "FacetColumnSpacing": "0.1"}.get(setting_name, fixed)
        fixed = {"stamp": "2024-01-01", "when": "2024-01-01"}.get(x, fixed) if field == "min_number" else fixed
        press_enter(getattr(setting, field), fixed)
        assert problem_of(setting) == "" and setting.is_valid()


def test_a_colour_map_with_a_colour_plotly_does_not_know_stays_out(open_builder, frame):
    builder = open_builder()
    color = add(builder, "Color")
    color.singleselect.value = "sex"
    setting = add(builder, "ColorStyleForDiscreteValue")
    fill_map(setting.color_map, [("male", "red"), ("female", "bleu")])
    builder.request_figure_update()
    assert "'bleu'" in problem_of(setting) and not setting.is_valid()
    assert "color_discrete_map" not in copied_code(builder)
    drawn(builder)
    fill_map(setting.color_map, [("male", "red"), ("female", "blue")])
    builder.request_figure_update()
    assert problem_of(setting) == ""
    assert "color_discrete_map={'male': 'red', 'female': 'blue'}" in copied_code(builder)


@pytest.mark.parametrize("figure_type, note", [("Scatter", True), ("Line", False), ("Bar", True), ("Box", False)])
def test_the_continuous_scale_note_only_where_numbers_are_coloured_on_a_scale(open_builder, figure_type, note):
    builder = open_builder(figure_type, x="age", y="fare")
    color = add(builder, "Color")
    color.singleselect.value = "pclass"
    setting = add(builder, "ColorStyleForDiscreteValue")
    fill_map(setting.color_map, [("3", "red")])
    builder.request_figure_update()
    notice = text_of(setting.notice_outlet.children)
    assert ("continuous scale" in notice) == note


def test_a_range_on_a_log_axis_is_drawn_as_typed(open_builder, frame):
    builder = open_builder("Bar", x="sex", y="fare")
    add(builder, "YAxisLogScale")
    setting = add(builder, "YAxisMinMaxRange")
    setting.min_number.value = "1"
    press_enter(setting.max_number, "100000")
    figure = drawn(builder)
    # the axis shows 1 to 100000: plotly reads a log axis's range as powers of ten
    assert figure.layout.yaxis.type == "log" and list(figure.layout.yaxis.range) == pytest.approx([0, 5])
    copied = run_copied(builder, frame)
    assert list(copied.layout.yaxis.range) == pytest.approx([0, 5])
    # a log axis cannot reach 0
    press_enter(setting.min_number, "0")
    assert "greater than 0" in problem_of(setting) and "range_y" not in copied_code(builder)


# plotly draws no marginal plot along the direction of a facet: no row of them beside a facet row,
# no column of them beside a facet column; a column wrap leaves empty cells at the end of its grid
# (four ages wrapped by 3: six cells, four panels)
@pytest.mark.parametrize("facet, column, marginal, wrap, panels", [
    ("FacetColumn", "sex", "XAxisMarginalDistribution", None, 2),
    ("FacetColumn", "sex", None, None, 2),
    ("FacetRow", "sex", "XAxisMarginalDistribution", None, 2),
    ("FacetColumn", "sex", "YAxisMarginalDistribution", None, 2),
    ("FacetRow", "sex", "YAxisMarginalDistribution", None, 2),
    ("FacetColumn", "age", None, "3", 4),
    ("FacetColumn", "age", None, "2", 4),
    ("FacetColumn", "age", "XAxisMarginalDistribution", "3", 4),
])
def test_a_shape_on_a_faceted_figure_lies_once_on_each_facet_panel(open_builder, frame, facet, column, marginal,
                                                                   wrap, panels):
    builder = open_builder(x="age", y="fare")
    add(builder, facet).singleselect.value = column
    if marginal:
        add(builder, marginal).singleselect.value = "histogram"
    if wrap:
        add(builder, "FacetColumnWrap").textfield.value = wrap
    add(builder, "ShapeDrawRectangle")
    add(builder, "ShapeDrawLine")
    builder.request_figure_update()
    figure = drawn(builder)
    on_panels = {(trace.xaxis, trace.yaxis) for trace in figure.data if trace.type == "scatter"}
    assert len(on_panels) == panels
    for kind in ("rect", "line"):
        shapes = [shape for shape in figure.layout.shapes if shape.type == kind]
        assert sorted((shape.xref, shape.yref) for shape in shapes) == sorted(on_panels)
    assert json.loads(go.FigureWidget(run_copied(builder, frame)).to_json()) == json.loads(figure.to_json())
    assert json.loads(go.FigureWidget(run_copied(builder, frame)).to_json()) == json.loads(figure.to_json())


@pytest.mark.parametrize("figure_type, x, y, note", [
    ("Scatter", "age", "fare", "The DataFrame has no rows"),
    ("Scatter", "age", "cabin", "The column cabin has no values (every value is missing)"),
    ("Histogram", "cabin", "fare", "The column cabin has no values"),
    ("Scatter", "age", "fare", ""),
])
def test_the_figure_says_when_it_has_nothing_to_show(open_builder, frame, figure_type, x, y, note):
    frame = frame.assign(cabin=pd.Series([None] * len(frame), dtype="object"))
    df = frame.iloc[:0] if "no rows" in note else frame
    builder = open_builder(figure_type, x=x, y=y, df=df)
    drawn(builder)
    shown = text_of(builder.frame_note_outlet.children)
    assert (note in shown) if note else shown == ""


def test_category_orders_flag_a_column_the_frame_lacks_as_they_flag_a_value(open_builder, frame):
    builder = open_builder()
    setting = add(builder, "FigureCategoryOrders")
    fill_map(setting.category_orders, [("sexx", ["male"]), ("sex", ["mail", "female"])])
    builder.request_figure_update()
    notice = text_of(setting.notice_outlet.children)
    assert "These columns fit no column of the DataFrame df: 'sexx'" in notice
    assert "These values fit no value of the column sex: 'mail'" in notice
    # still in the code as typed: plotly may name columns of its own (the "variable" of several y columns)
    assert "category_orders={'sexx': ['male'], 'sex': ['mail', 'female']}" in copied_code(builder)
    fill_map(setting.category_orders, [("sex", ["female", "male"]), ("pclass", ["1", "3"])])
    builder.request_figure_update()
    assert text_of(setting.notice_outlet.children) == ""


def test_a_y_column_kept_for_a_histogram_says_that_it_is_summed(open_builder, frame):
    builder = open_builder("Scatter", x="age", y="fare")
    builder.figure_type_select.value = "Histogram"
    (y_axis,) = [c for c in builder.user_configs + builder.required_configs if type(c).__name__ == "YAxisWithMultipleColumns"]
    assert "the histogram shows the sum of fare in each bin" in problem_of(y_axis)
    assert y_axis.is_valid() and "y='fare'" in copied_code(builder)
    function = add(builder, "HistogramAggregationFunction")
    function.singleselect.value = "avg"
    assert problem_of(y_axis) == ""


def test_export_notices_name_the_typed_file(open_builder, tmp_path):
    builder = open_builder()
    setting = add(builder, "FigureExportAsJSON")
    press_enter(setting.file_name, "fig.json")
    target = tmp_path / "fig.json"
    written = f"The figure was written to {target}."
    assert target.exists() and text_of(setting.notice_outlet.children) == written
    # the same name again keeps the notice, and writes the file anew once it went
    press_enter(setting.file_name, "fig.json")
    assert text_of(setting.notice_outlet.children) == written
    target.unlink()
    press_enter(setting.file_name, "fig.json")
    assert target.exists() and text_of(setting.notice_outlet.children) == written
    # a folder that goes before the writing: the message names the file asked for
    (tmp_path / "out").mkdir()
    press_enter(setting.file_name, os.path.join("out", "fig.json"))
    (tmp_path / "out" / "fig.json").unlink()
    (tmp_path / "out").rmdir()
    setting.write_figure_file(drawn(builder))
    message = text_of(setting.notice_outlet.children)
    assert message.startswith(f"The file {tmp_path / 'out' / 'fig.json'} could not be written: FileNotFoundError")
    assert ".tmp" not in message
