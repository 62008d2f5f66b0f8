"""The style settings of the plot creator: discrete colour theme and map, line type and mark
themes and maps, column labels and category orders."""
import html
import inspect

import pandas as pd
import plotly.express as px
import pytest

import tabloom.views.figure_settings as fs
from tabloom.views.figure_builder import FigureBuilder
from tabloom.views.marker_symbol_table import MARKERS



@pytest.fixture
def frame():
    return pd.DataFrame({
        "sex": ["Male", "Female", "Male", "Female"],
        "size": [1, 3, 3, 2],
        "tip": [1.0, 2.5, 3.0, 1.5],
        "when": pd.to_datetime(["2024-01-05", "2024-01-06", "2024-01-05", "2024-01-07"]),
        "total_bill": [10.0, 20.0, 30.0, 15.0],
    })


@pytest.fixture
def builder(frame, monkeypatch):
    monkeypatch.setattr(fs, "execute_asynchronously", lambda fn, *args: fn(*args))
    symbols = {"df": frame, "my_colors": {"Male": "red"}, "not_a_dict": [1, 2]}
    return FigureBuilder(df=frame, symbols=symbols)


def add(builder, cls):
    builder.config_got_selected(cls)
    return builder.user_configs[-1]


def fill_rows(group, count):
    while len(group.get_selectors()) < count:
        group.add_selector_button.click()
    return group.get_selectors()


def fill_map(entries, pairs):
    for row, (key, value) in zip(fill_rows(entries, len(pairs)), pairs):
        row.key_item.value = key
        row.value_item.value = value


def fill_list(list_input, values):
    for row, value in zip(fill_rows(list_input, len(values)), values):
        row.item.value = value


def fill_orders(entries, orders):
    for row, (column, values) in zip(fill_rows(entries, len(orders)), orders):
        row.key_item.value = column
        fill_list(row.value_item, values)


def notice_text(setting):
    return html.unescape("".join(child.value for child in setting.notice_outlet.children))


def kwarg(setting):
    code = setting.get_code()
    assert code.df_adjustments == [] and code.figure_adjustments == []
    assert len(code.kwargs) <= 1
    return code.kwargs[0] if code.kwargs else None  # an empty setting adds no keyword


# ---- keyword texts ------------------------------------------------------------------------

def set_orders(orders):
    return lambda s: fill_orders(s.category_orders, orders)


def set_map(attribute, pairs):
    return lambda s: fill_map(getattr(s, attribute), pairs)


def set_list(attribute, values):
    return lambda s: fill_list(getattr(s, attribute), values)


def set_color_variable(name):
    def fill(setting):
        setting.mode.value = fs.COLOR_MAP_BY_VARIABLE
        setting.variable.value = name
    return fill


def nothing(setting):
    pass


CASES = [
    (fs.FigureCategoryOrders, nothing, None),
    # a name that the frame lacks (plotly's own "variable" of a wide frame) stays as typed
    (fs.FigureCategoryOrders, set_orders([("continent", ["Asia", "", "Europe"]), ("", ["x"])]),
     "category_orders={'continent': ['Asia', 'Europe']}"),
    (fs.FigureCategoryOrders, set_orders([("sex", ["Male"]), ("continent", []), ("sex", ["Female", "Male"])]),
     "category_orders={'sex': ['Female', 'Male'], 'continent': []}"),
    (fs.FigureCategoryOrders, set_orders([("it's", ['say "hi"', "1"])]),
     "category_orders={\"it's\": ['say \"hi\"', '1']}"),
    (fs.FigureColumnLabels, nothing, None),
    (fs.FigureColumnLabels, set_map("labels", [("total_bill", "Bill"), ("tip", "Tip's"), ("", "x"), ("size", "")]),
     "labels={'total_bill': 'Bill', 'tip': \"Tip's\"}"),
    (fs.FigureColumnLabels, set_map("labels", [("tip", "a"), ("sex", "b"), ("tip", "c")]),
     "labels={'tip': 'c', 'sex': 'b'}"),
    (fs.MarkStyleForValue, nothing, None),
    (fs.MarkStyleForValue, set_map("symbol_map", [("Asia", "circle-open"), ("", "x"), ("Asia", "hash-dot")]),
     "symbol_map={'Asia': 'hash-dot'}"),
    (fs.LineTypeStyleForValue, set_map("line_dash_map", [("a", "dash"), ("b", "dot")]),
     "line_dash_map={'a': 'dash', 'b': 'dot'}"),
    (fs.MarkTheme, set_list("symbol_sequence", ["square", "x", "square"]),
     "symbol_sequence=['square', 'x', 'square']"),
    (fs.LineTypeTheme, set_list("line_dash_sequence", ["dash", "dot"]), "line_dash_sequence=['dash', 'dot']"),
    (fs.ColorStyleForDiscreteValue, nothing, None),
    (fs.ColorStyleForDiscreteValue,
     set_map("color_map", [("male", "red"), ("female", "blue"), ("x", ""), ("1", "green"), ("male", "#fff")]),
     "color_discrete_map={'male': '#fff', 'female': 'blue', '1': 'green'}"),
    (fs.ColorStyleForDiscreteValue, set_color_variable("my_colors"), "color_discrete_map=my_colors"),
]


@pytest.mark.parametrize("cls, fill, expected", CASES)
def test_keyword_text(builder, cls, fill, expected):
    setting = add(builder, cls)
    fill(setting)
    assert setting.is_valid()
    assert kwarg(setting) == expected


def choose_theme(name, reverse=False):
    def fill(setting):
        setting.theme.value = name
        setting.reverse_scale.value = reverse
    return fill


def custom_colors(values, reverse=False):
    def fill(setting):
        setting.mode.value = fs.COLOR_SEQUENCE_CUSTOM_LIST
        fill_list(setting.color_list, values)
        setting.reverse_scale.value = reverse
    return fill


@pytest.mark.parametrize("fill, expected", [
    (choose_theme("px.colors.qualitative.Bold"), "color_discrete_sequence=px.colors.qualitative.Bold"),
    (choose_theme("px.colors.qualitative.Plotly", True), "color_discrete_sequence=px.colors.qualitative.Plotly[::-1]"),
    (custom_colors(["red", "", "#228b22"]), "color_discrete_sequence=['red', '#228b22']"),
    (custom_colors(["red", "#228b22"], True), "color_discrete_sequence=['red', '#228b22'][::-1]"),
])
def test_discrete_theme_text(builder, fill, expected):
    setting = add(builder, fs.ColorDiscreteTheme)
    fill(setting)
    assert setting.is_valid() and kwarg(setting) == expected


def test_discrete_theme_custom_list_needs_a_colour(builder):
    setting = add(builder, fs.ColorDiscreteTheme)
    assert setting.is_valid()  # the default theme
    setting.mode.value = fs.COLOR_SEQUENCE_CUSTOM_LIST
    fill_list(setting.color_list, ["", ""])
    assert not setting.is_valid()
    setting.color_list.get_selectors()[1].item.value = "green"
    assert setting.is_valid() and kwarg(setting) == "color_discrete_sequence=['green']"


# ---- two modes ----------------------------------------------------------------------------

def test_discrete_theme_modes_keep_their_inputs(builder):
    setting = add(builder, fs.ColorDiscreteTheme)
    setting.theme.value = "px.colors.qualitative.Set2"
    setting.reverse_scale.value = True
    assert setting.mode_outlet.children == (setting.theme,)
    setting.mode.value = fs.COLOR_SEQUENCE_CUSTOM_LIST
    assert setting.mode_outlet.children == (setting.color_list,)
    fill_list(setting.color_list, ["red"])
    setting.mode.value = fs.COLOR_SEQUENCE_DEFAULT_THEME
    assert kwarg(setting) == "color_discrete_sequence=px.colors.qualitative.Set2[::-1]"
    setting.mode.value = fs.COLOR_SEQUENCE_CUSTOM_LIST
    assert kwarg(setting) == "color_discrete_sequence=['red'][::-1]"


def test_colour_map_modes_keep_their_inputs(builder):
    setting = add(builder, fs.ColorStyleForDiscreteValue)
    fill_map(setting.color_map, [("male", "red")])
    setting.mode.value = fs.COLOR_MAP_BY_VARIABLE
    assert setting.mode_outlet.children == (setting.variable_info, setting.variable)
    assert not setting.is_valid()  # no variable chosen
    setting.variable.value = "my_colors"
    setting.mode.value = fs.COLOR_MAP_BY_CUSTOM_DICT
    assert setting.mode_outlet.children == (setting.color_map,)
    assert kwarg(setting) == "color_discrete_map={'male': 'red'}"
    setting.mode.value = fs.COLOR_MAP_BY_VARIABLE
    assert kwarg(setting) == "color_discrete_map=my_colors"


def test_mode_change_asks_for_a_new_figure(builder, monkeypatch):
    setting = add(builder, fs.ColorStyleForDiscreteValue)
    calls = []
    monkeypatch.setattr(type(builder), "request_figure_update", lambda self: calls.append(self))
    setting.mode.value = fs.COLOR_MAP_BY_VARIABLE
    assert calls == [builder]


# ---- the variable mode offers dictionaries, read when the row is drawn -------------------

def test_variable_mode_offers_dictionaries_read_at_every_draw(builder):
    setting = add(builder, fs.ColorStyleForDiscreteValue)
    assert setting.variable.options == ["my_colors"]
    symbols = builder.frame_keeper.symbols
    symbols["later"] = {"Female": "blue"}
    symbols["_private"] = {}
    symbols["number"] = 3
    setting.render()
    assert setting.variable.options == ["my_colors", "later"]
    setting.mode.value = fs.COLOR_MAP_BY_VARIABLE
    setting.variable.value = "later"
    del symbols["later"]
    setting.render()
    assert setting.variable.options == ["my_colors"] and not setting.is_valid()


# ---- typed keys and values matched to the column -----------------------------------------

def with_column(builder, cls, column):
    setting = add(builder, cls)
    setting.singleselect.value = column
    return setting


MATCH_CASES = [
    # (column setting, column, style setting, widget attribute, typed pairs, keyword text, unmatched keys)
    ("MarkShape", "size", fs.MarkStyleForValue, "symbol_map", [("3", "x"), ("03", "square"), ("7", "circle")],
     "symbol_map={3: 'square', '7': 'circle'}", ["7"]),
    ("MarkShape", "tip", fs.MarkStyleForValue, "symbol_map", [("2.5", "x"), ("3", "square")],
     "symbol_map={2.5: 'x', 3.0: 'square'}", []),
    ("LineType", "when", fs.LineTypeStyleForValue, "line_dash_map", [("2024-01-06", "dot")],
     "line_dash_map={pd.Timestamp('2024-01-06 00:00:00'): 'dot'}", []),
    ("Color", "sex", fs.ColorStyleForDiscreteValue, "color_map", [("Male", "red"), ("male", "blue")],
     "color_discrete_map={'Male': 'red', 'male': 'blue'}", ["male"]),
]


@pytest.mark.parametrize("column_setting, column, cls, attribute, pairs, expected, unmatched", MATCH_CASES)
def test_map_keys_take_the_column_values(builder, column_setting, column, cls, attribute, pairs, expected,
                                         unmatched):
    builder.figure_type_select.value = "Line"
    with_column(builder, getattr(fs, column_setting), column)
    setting = add(builder, cls)
    fill_map(getattr(setting, attribute), pairs)
    code = setting.get_code()
    assert code.kwargs == [expected]
    assert code.imports == (["import pandas as pd"] if "pd." in expected else [])
    notice = notice_text(setting)
    for key in unmatched:
        assert repr(key) in notice
    assert bool(notice) == bool(unmatched)


def draw(builder, frame, x="tip", y="total_bill"):
    x_axis, y_axis = builder.required_configs
    x_axis.singleselect.value = x
    y_axis.columns.value = [y]
    namespace = {"df": frame}
    exec(builder.get_code(), namespace)
    return namespace["fig"]


def test_colour_keys_follow_the_scale_type(builder, frame):
    with_column(builder, fs.Color, "size")
    setting = add(builder, fs.ColorStyleForDiscreteValue)
    fill_map(setting.color_map, [("3", "red")])
    # a numeric colour column is drawn on a continuous scale, where the map does nothing
    assert kwarg(setting) == "color_discrete_map={3: 'red'}"
    assert "continuous scale" in notice_text(setting)
    scale = add(builder, fs.ColorScaleType)
    scale.singleselect.value = fs.DISCRETE_COLOR_SCALE
    # the column is then cast to text before plotting, and the keys are texts too
    assert kwarg(setting) == "color_discrete_map={'3': 'red'}" and notice_text(setting) == ""
    colours = {trace.name: trace.marker.color for trace in draw(builder, frame).data}
    assert colours["3"] == "red"


def test_matched_keys_reach_the_figure(builder, frame):
    with_column(builder, fs.MarkShape, "size")
    setting = add(builder, fs.MarkStyleForValue)
    fill_map(setting.symbol_map, [("3", "x")])
    symbols = {trace.name: trace.marker.symbol for trace in draw(builder, frame).data}
    assert symbols["3"] == "x"


def test_map_without_its_column_says_so(builder):
    setting = add(builder, fs.MarkStyleForValue)
    setting.render()
    assert kwarg(setting) is None and setting.notice_outlet.children == ()
    fill_map(setting.symbol_map, [("3", "x")])
    assert kwarg(setting) == "symbol_map={'3': 'x'}"
    assert "Mark: shape" in notice_text(setting)
    with_column(builder, fs.MarkShape, "size")
    assert kwarg(setting) == "symbol_map={3: 'x'}" and setting.notice_outlet.children == ()


def test_category_order_values_take_the_column_values(builder):
    setting = add(builder, fs.FigureCategoryOrders)
    fill_orders(setting.category_orders, [("size", ["3", "1", "9"]), ("sex", ["Female", "nobody"]),
                                          ("when", ["2024-01-07"])])
    code = setting.get_code()
    assert code.kwargs == ["category_orders={'size': [3, 1, '9'], 'sex': ['Female', 'nobody'], "
                           "'when': [pd.Timestamp('2024-01-07 00:00:00')]}"]
    assert code.imports == ["import pandas as pd"]
    notice = notice_text(setting)
    assert "size</b>: '9'" in notice and "sex</b>: 'nobody'" in notice and "2024" not in notice


# ---- tables and offers --------------------------------------------------------------------

def test_style_dropdowns_offer_their_tables(builder):
    marks = add(builder, fs.MarkStyleForValue).symbol_map.get_selectors()[0].value_item
    builder.figure_type_select.value = "Line"
    dashes = add(builder, fs.LineTypeTheme).line_dash_sequence.get_selectors()[0].item
    assert marks.options == MARKERS and len(marks.options) == 158
    assert dashes.options == ["solid", "dot", "dash", "longdash", "dashdot", "longdashdot"]


KEYWORD_OF = {
    "ColorDiscreteTheme": "color_discrete_sequence",
    "ColorStyleForDiscreteValue": "color_discrete_map",
    "LineTypeTheme": "line_dash_sequence",
    "LineTypeStyleForValue": "line_dash_map",
    "MarkTheme": "symbol_sequence",
    "MarkStyleForValue": "symbol_map",
    "FigureColumnLabels": "labels",
    "FigureCategoryOrders": "category_orders",
}


def test_offered_where_plotly_express_takes_the_keyword(builder):
    for figure_type in builder.figure_types:
        offered = {cls.__name__ for cls in figure_type.get_all_supported_configs()}
        accepted = set(inspect.signature(getattr(px, figure_type.call)).parameters) if figure_type.call else set()
        for name, keyword in KEYWORD_OF.items():
            assert (name in offered) == (keyword in accepted), (figure_type.name, name)
