import pandas as pd
import pytest

file_loaders = pytest.importorskip("tabloom.loaders.file_loaders")

import tabloom._environment as environment  # noqa: E402
from tabloom.helper import TabloomError, WindowWithLoaderAndErrorModal  # noqa: E402
from tabloom.loaders import CSVFileLoader, ExcelFileLoader  # noqa: E402
from tabloom.views import file_intake  # noqa: E402
from tabloom.views.code_output import CodeOutputView  # noqa: E402
from tabloom.helper import SideWindow  # noqa: E402


@pytest.fixture
def folder(tmp_path, monkeypatch):
    (tmp_path / "in").mkdir()
    pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]}).to_csv(tmp_path / "in" / "sales.csv", index=False)
    monkeypatch.setattr(file_intake, "_DEFAULT_PATH", str(tmp_path))
    return tmp_path


@pytest.fixture
def direct(monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)


def shown_loader(loader_class, namespace):
    outlet = WindowWithLoaderAndErrorModal()
    loader = loader_class(symbols=namespace, parent_outlet=outlet)
    loader.render_in(outlet)
    return loader, outlet


def open_file(loader, name, *folders_then_file, click=True):
    chooser = loader.loader_box.file_chooser
    for entry in folders_then_file:
        chooser._folder_item_selector.value = entry
    (options,) = loader.loader_box.options_section.children
    options.df_name_input.value = name
    button = getattr(options, "open_csv_button", None) or options.open_excel_button
    if click:
        button.click()
    else:  # as the click would, but an error reaches the caller instead of the widget log
        (getattr(options, "_open_csv_file", None) or options._open_excel_file)(button)


def test_csv_loader_binds_the_frame_and_opens_its_interface(folder, direct):
    namespace = {}
    loader, outlet = shown_loader(CSVFileLoader, namespace)
    assert outlet.title_outlet.value == "Load CSV file"
    open_file(loader, " sales ", "in", "sales.csv")
    read = f"import pandas as pd\nsales = pd.read_csv(r'{folder}/in/sales.csv', sep=',', decimal='.')"
    assert namespace["sales"]["b"].tolist() == ["x", "y", "z"]
    keeper = loader.frame_keeper
    assert keeper.setup_code == read and keeper.df_name == "sales"
    (section,) = outlet.children
    assert len(section.tab_windows) == 2 and section.active_window.viewable is keeper.zavirozi
    # the exported code starts with its import and the read line and gives the frame in a
    # namespace that holds nothing
    view = CodeOutputView(frame_keeper=keeper)
    view.render_in(SideWindow())
    assert view.code == read
    fresh = {}
    exec(view.code, fresh)
    pd.testing.assert_frame_equal(fresh["sales"], keeper.get_current_df())
    # opening again from the loader's tab replaces the interface
    open_file(loader, "again", "in", "sales.csv")
    assert "again" in namespace and loader.frame_keeper is not keeper
    outlet.children[0].close_interface()


@pytest.mark.parametrize("name, reason", [("class", "it is a Python keyword"), ("1x", "it is not a valid name"),
                                          ("a b", "it is not a valid name"), ("", "it is not a valid name")])
def test_a_bad_frame_name_binds_nothing(folder, direct, name, reason):
    namespace = {}
    loader, outlet = shown_loader(CSVFileLoader, namespace)
    with pytest.raises(TabloomError, match="is invalid because " + reason):
        open_file(loader, name, "in", "sales.csv", click=False)
    assert [k for k in namespace if not k.startswith("__") and k not in ("pd", "np")] == []
    assert loader.frame_keeper is None


def test_through_the_loading_wrapper_a_bad_name_is_a_notice(folder):
    namespace = {}
    loader, outlet = shown_loader(CSVFileLoader, namespace)
    open_file(loader, "for", "in", "sales.csv")
    (message, close) = outlet.error_modal_outlet.children
    assert "<b>for</b> is invalid because it is a Python keyword" in message.value
    assert "for" not in namespace


def test_a_file_that_fails_to_read_is_a_notice(folder, monkeypatch):
    (folder / "in" / "broken.csv").write_bytes(b'a,b\n"1,2\n')
    namespace = {}
    loader, outlet = shown_loader(CSVFileLoader, namespace)
    open_file(loader, "broken", "in", "broken.csv")
    assert outlet.error_modal_outlet.children
    assert "broken" not in namespace


def test_excel_loader_reads_the_first_sheet(folder, direct):
    pytest.importorskip("openpyxl")
    pd.DataFrame({"n": [1, 2]}).to_excel(folder / "book.xlsx", index=False)
    namespace = {}
    loader, outlet = shown_loader(ExcelFileLoader, namespace)
    assert outlet.title_outlet.value == "Load Excel file"
    open_file(loader, "book", "book.xlsx")
    assert namespace["book"]["n"].tolist() == [1, 2]
    assert loader.frame_keeper.setup_code == f"import pandas as pd\nbook = pd.read_excel(r'{folder}/book.xlsx')"
    outlet.children[0].close_interface()
