"""The loader of the sample data sets: dialog, code, execution and errors."""
import pandas as pd
import pytest

import tabloom as tbm
from tabloom.helper import TabloomError, Window
from tabloom.loaders import SampleTables
from tabloom.plugins import LoaderPlugin, Singleselect

INDENT = " " * 20


@pytest.fixture
def loader():
    loader = SampleTables(symbols={})
    yield loader
    section = loader._tab_section
    if section is not None:
        section.close_interface()


def test_the_loader_is_a_registered_plugin_with_two_data_sets(loader):
    assert SampleTables in LoaderPlugin.get_plugins()
    assert SampleTables.name == "Load dummy data" and SampleTables.description == ""
    assert loader.new_df_name_input.value == "df"
    assert isinstance(loader.dataset, Singleselect)
    assert loader.dataset.options == [
        {"label": "Titanic dataset", "value": "pd.read_csv(tbm.titanic_csv)",
         "description": "Each row is a passenger on the Titanic - often used for classifications"},
        {"label": "Sales dataset", "value": "pd.read_csv(tbm.sales_csv)",
         "description": "Timeseries dataset - each row is a monthly sales figure for various products"},
    ]
    assert loader.dataset.value == "pd.read_csv(tbm.titanic_csv)"
    with pytest.raises(TypeError):
        SampleTables({})


def test_render_shows_the_text_the_dropdown_the_name_and_execute(loader):
    window = Window()
    loader.render_in(window)
    assert window.title_outlet.value == "Load dummy data"
    (box,) = window.content_outlet.children
    html, dataset, group, execute = box.children
    assert html.value == "Load a dummy data set for testing tabloom"
    assert (dataset, group, execute) == (loader.dataset, loader.new_df_name_group, loader.execute_button)


@pytest.mark.parametrize(
    "label, name, expected",
    [("Titanic dataset", "df", "titanic_csv"), ("Sales dataset", "sales", "sales_csv")],
)
def test_the_final_code_imports_what_it_uses_and_runs_in_a_fresh_namespace(loader, label, name, expected):
    loader.dataset.value = next(o["value"] for o in loader.dataset.options if o["label"] == label)
    loader.new_df_name_input.value = f" {name} "
    code = loader.get_code()
    assert code == (f"\n{INDENT}import pandas as pd\n{INDENT}import tabloom as tbm\n{INDENT}{tbm.helper.DF_NEW}"
                    f" = pd.read_csv(tbm.{expected})\n" + " " * 16)
    final = loader.get_final_code()
    assert final == f"\nimport pandas as pd\nimport tabloom as tbm\n{name} = pd.read_csv(tbm.{expected})\n"
    namespace = {}
    exec(final, namespace)
    pd.testing.assert_frame_equal(namespace[name], pd.read_csv(getattr(tbm, expected)))


def test_execute_binds_the_variable_and_opens_loader_and_main_window_as_fixed_tabs(loader, run_directly):
    loader.execute()
    df = loader.symbols["df"]
    assert list(df.columns)[:2] == ["PassengerId", "Survived"] and len(df) == 891
    frame_keeper = loader.frame_keeper
    assert frame_keeper.get_current_df() is df and frame_keeper.get_current_df_name() == "df"
    assert frame_keeper.get_setup_code().strip().endswith("df = pd.read_csv(tbm.titanic_csv)")
    (section,) = loader._parent_outlet.children
    first, second = section.tab_windows
    assert first.viewable is loader and type(second.viewable).__name__ == "Zavirozi"
    assert second.viewable.frame_keeper is frame_keeper
    assert not first.tab.closable and not second.tab.closable


def test_the_setup_code_rebuilds_the_frame_in_a_fresh_namespace(loader, run_directly):
    loader.dataset.value = "pd.read_csv(tbm.sales_csv)"
    loader.new_df_name_input.value = "sales"
    loader.execute()
    namespace = {}
    exec(loader.frame_keeper.get_setup_code(), namespace)
    pd.testing.assert_frame_equal(namespace["sales"], loader.symbols["sales"])


@pytest.mark.parametrize("name", ["1st", "my df", ""])
def test_an_invalid_name_is_refused_before_any_code_runs(loader, run_directly, name):
    loader.new_df_name_input.value = name
    with pytest.raises(TabloomError, match="is invalid because it is not a valid name for a Python variable"):
        loader.execute()
    assert loader.symbols == {} and loader.frame_keeper is None


def test_a_cleared_choice_is_refused_and_runs_nothing(loader, run_directly):
    loader.dataset.value = None
    assert loader.dataset.value is None
    with pytest.raises(TabloomError, match="choose a data set"):
        loader.execute()
    assert "df" not in loader.symbols and loader.frame_keeper is None
