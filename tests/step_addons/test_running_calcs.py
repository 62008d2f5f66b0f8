"""Running calculations: proposed names, code with and without groups, results and messages."""
import pandas as pd
import pytest

from tabloom.helper import SideWindow, TabloomError
from tabloom.plugins import TransformationPlugin
from tabloom.step_addons.running_calcs import CumulativeProduct, CumulativeSum, NumericTransformation, PercentageChange

pytestmark = pytest.mark.usefixtures("run_directly")

CALCS = [CumulativeSum, CumulativeProduct, PercentageChange]


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "region": ["n", "s", "n", "s"],
            "it's": ["a", "a", "b", "b"],
            "price": [1.0, 2.0, 3.0, 4.0],
            3: [2, 2, 2, 2],
        }
    )


def test_registered_with_names_and_descriptions():
    plugins = list(TransformationPlugin.get_plugins())
    assert all(cls in plugins and cls.__mro__[1] is NumericTransformation for cls in CALCS)
    assert [cls.name for cls in CALCS] == ["Cumulative sum", "Cumulative product", "Percentage change"]
    assert CumulativeSum.description == "Window function: calculate the cumulative sum, optionally within groups."


@pytest.mark.parametrize("cls", CALCS)
def test_without_numeric_columns_only_the_notice_shows(cls):
    step = cls(df=pd.DataFrame({"a": ["x"]}))
    assert not hasattr(step, "value_column_input")
    window = SideWindow()
    step.render_in(window)
    assert len(window.content_outlet.children) == 1
    assert window.title_outlet.value in ("", None)


@pytest.mark.parametrize(
    "cls, column, name",
    [(CumulativeSum, "price", "price_cumsum"), (CumulativeProduct, 3, "3_cumprod"),
     (PercentageChange, "price", "price_pct_change")],
)
def test_picking_a_column_proposes_the_new_name(df, cls, column, name):
    step = cls(df=df)
    assert step.value_column_input.value is None and step.new_column_name_input.value == ""
    assert [o["value"] for o in step.value_column_input.options] == ["price", 3]
    assert [o["value"] for o in step.groupby_columns_input.options] == ["region", "it's", "price", 3]
    step.new_column_name_input.value = "typed"
    step.value_column_input.value = column
    assert step.new_column_name_input.value == name
    step.value_column_input.value = None
    assert step.new_column_name_input.value == ""


CODES = [
    (CumulativeSum, "price", [], "df['price_cumsum'] = df['price'].cumsum()", [1.0, 3.0, 6.0, 10.0]),
    (CumulativeSum, "price", ["region"], "df['price_cumsum'] = df.groupby(['region'], dropna=False)['price'].cumsum()",
     [1.0, 2.0, 4.0, 6.0]),
    (CumulativeProduct, 3, ["region", "it's"],
     "df['3_cumprod'] = df.groupby(['region', \"it's\"], dropna=False)[3].cumprod()", [2, 2, 2, 2]),
    (PercentageChange, "price", [], "df['price_pct_change'] = df['price'].transform('pct_change', fill_method=None)",
     [None, 1.0, 0.5, 1 / 3]),
    (PercentageChange, "price", ["region"],
     "df['price_pct_change'] = df.groupby(['region'], dropna=False)['price'].transform('pct_change', fill_method=None)", [None, None, 2.0, 1.0]),
]


@pytest.mark.parametrize("cls, column, groups, code, values", CODES)
def test_code_and_result(run, df, cls, column, groups, code, values):
    step = cls(df=df)
    step.value_column_input.value = column
    step.groupby_columns_input.value = groups
    assert step.get_final_code() == code
    result = run(step, df)
    got = [None if pd.isna(v) else v for v in result[step.new_column_name_input.value]]
    assert got == pytest.approx(values, nan_ok=True) if None not in values else got[0] is None


@pytest.mark.parametrize(
    "cls, words",
    [(CumulativeSum, "calculate the cumulative sum."), (CumulativeProduct, "calculate the cumulative product."),
     (PercentageChange, "calculate the percentage change.")],
)
def test_execute_without_a_column_is_refused_with_the_plugin_message(df, cls, words):
    step = cls(df=df)
    with pytest.raises(TabloomError) as raised:
        step.is_valid_transformation()
    message = str(raised.value)
    assert "You haven't specified the column for which you want to " + words in message
    assert "Please select a column." in message


def test_dialog_title_and_content(df):
    step = CumulativeSum(df=df)
    window = SideWindow()
    step.render_in(window)
    assert window.title_outlet.value == "Calculate cumulative sum"
    (frame,) = window.content_outlet.children
    children = list(frame.children[0].children)
    assert children[0].value == "Calculate cumulative sum of" and children[1] is step.value_column_input
    assert children[2].value == "For each group in - optional" and children[3] is step.groupby_columns_input
    assert children[4] is step.column_retitle_group


def test_an_emptied_name_passes_and_the_step_is_recorded(df):
    from tabloom.zavirozi import create_dataframe_ui

    ui = create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    try:
        keeper = ui.frame_keeper
        step = CumulativeSum(frame_keeper=keeper, parent_tabs=ui)
        keeper.zavirozi.display_transformation(step)
        step.value_column_input.value = "price"
        step.execute()
        assert list(keeper.get_current_df()["price_cumsum"]) == [1.0, 3.0, 6.0, 10.0]
        assert step.get_description() == "<b>Cumulative sum</b>"
    finally:
        ui.close_interface()
