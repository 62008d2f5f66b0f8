import os
import sys

import pytest

file_intake = pytest.importorskip("tabloom.views.file_intake")

from tabloom.views.file_intake import (  # noqa: E402
    CSVLoader,
    CSVOptions,
    ExcelLoader,
    ExcelOptions,
    FileChooser,
    LoaderOptionsSection,
    get_dir_contents,
    get_subpaths,
    has_parent,
    prepend_dir_icons,
)

FOLDER = "\N{FILE FOLDER} "


# ---------------------------------------------------------------------------------------------
# helpers


def make_tree(root, entries):
    """Folders end with a slash; everything else is an empty file."""
    for entry in entries:
        path = root / entry
        if entry.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("a,b\n1,2\n")
    return root


class Calls:
    def __init__(self):
        self.calls = []

    def __call__(self, **kwargs):
        self.calls.append(kwargs)


def labels(chooser):
    return [label for label, _ in chooser._folder_item_selector.options]


def choose(chooser, name):
    """The user clicks the entry with this name in the list."""
    chooser._folder_item_selector.value = name


def choose_folder_in_dropdown(chooser, path):
    chooser._path_dropdown.value = path


def press_enter(text):
    text._input._handle_message_from_js(text._input, {"type": "on_press_enter"})


def shown(widget):
    """The texts of the HTML widgets below a widget."""
    out = []
    stack = [widget]
    while stack:
        w = stack.pop()
        if hasattr(w, "value") and isinstance(w.value, str) and type(w).__name__ == "HTML":
            out.append(w.value)
        stack.extend(reversed(list(getattr(w, "children", ()))))
    return " ".join(out)


# ---------------------------------------------------------------------------------------------
# path functions


@pytest.mark.parametrize(
    "path, expected",
    [
        ("/srv/data/in", ["/srv/data/in", "/srv/data", "/srv", "/"]),
        ("/srv", ["/srv", "/"]),
        ("/", ["/"]),
    ],
)
def test_subpaths_are_the_folder_and_its_ancestors(path, expected):
    assert get_subpaths(path) == expected


def test_subpaths_of_a_file_start_at_its_folder(tmp_path):
    make_tree(tmp_path, ["in/a.csv"])
    assert get_subpaths(str(tmp_path / "in" / "a.csv"))[:2] == [str(tmp_path / "in"), str(tmp_path)]


def test_drive_roots_on_windows(monkeypatch):
    monkeypatch.setattr(sys, "platform", "win32")
    monkeypatch.setattr(os.path, "exists", lambda p: p in ("C:", "E:"))
    assert file_intake.get_drive_letters() == ["C:\\", "E:\\"]
    # the root of the path is among the drives: the others follow it
    monkeypatch.setattr(file_intake, "get_drive_letters", lambda: ["C:\\", "E:\\"])
    assert get_subpaths("/srv")[-1] == "/"  # a root that is no drive gets no drive roots


@pytest.mark.parametrize("path, expected", [("/srv/data", True), ("/", False), ("/srv/data/", False)])
def test_has_parent(path, expected):
    assert has_parent(path) is expected


def test_listing_order_hidden_entries_and_endings(tmp_path):
    make_tree(tmp_path, ["a/", "_x/", "B/", "2/", ".git/", ".env", "b.csv", "A.csv", "mycsv", "DATA.CSV",
                         "data.csv.bak", "notes.txt"])
    assert get_dir_contents(str(tmp_path), ["csv"]) == ["..", "2", "B", "_x", "a", "A.csv", "b.csv", "mycsv"]
    assert get_dir_contents(str(tmp_path), ["csv"], prepend_icons=True)[:5] == prepend_dir_icons(
        ["..", "2", "B", "_x", "a"])
    # without endings only folders are listed
    assert get_dir_contents(str(tmp_path)) == ["..", "2", "B", "_x", "a"]
    assert get_dir_contents(str(tmp_path / "missing"), ["csv"]) == []


def test_parent_entry_stays_first_beside_names_that_sort_before_it(tmp_path):
    make_tree(tmp_path, ["-x/", " y/", "(z)/", "a/"])
    assert get_dir_contents(str(tmp_path))[0] == ".."


# ---------------------------------------------------------------------------------------------
# the chooser


@pytest.fixture
def tree(tmp_path):
    return make_tree(tmp_path, ["data/in/sales.csv", "data/in/old.csv", "data/notes.txt", "data/top.csv",
                                "data/sub/", "data/.hidden.csv"])


def test_chooser_starts_in_the_folder_and_reports_it_once(tree):
    calls = Calls()
    start = str(tree / "data" / "in")
    chooser = FileChooser(calls, start + "//", ["csv"])
    assert chooser._path_dropdown.value == start
    assert [o[1] for o in chooser._path_dropdown.options][:3] == [start, str(tree / "data"), str(tree)]
    assert labels(chooser) == [FOLDER + "..", "old.csv", "sales.csv"]
    assert chooser._folder_item_selector.value is None
    assert calls.calls == [{"path": start + os.sep}]
    assert list(chooser.children) == [chooser._path_dropdown, chooser._folder_item_selector]


def test_default_start_folder_is_the_working_folder_at_import(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    chooser = FileChooser()
    assert chooser._path_dropdown.value == file_intake._DEFAULT_PATH != str(tmp_path)


def test_navigation_into_a_folder_up_and_by_dropdown(tree):
    calls = Calls()
    chooser = FileChooser(calls, str(tree / "data"), ["csv"])
    assert labels(chooser) == [FOLDER + "..", FOLDER + "in", FOLDER + "sub", "top.csv"]
    choose(chooser, "in")
    assert chooser._path_dropdown.value == str(tree / "data" / "in")
    assert calls.calls[-1] == {"path": str(tree / "data" / "in") + os.sep}
    choose(chooser, "..")
    assert chooser._path_dropdown.value == str(tree / "data")
    assert chooser._folder_item_selector.value is None
    choose_folder_in_dropdown(chooser, str(tree))
    assert labels(chooser) == [FOLDER + "..", FOLDER + "data"]
    assert [o[1] for o in chooser._path_dropdown.options][0] == str(tree)
    choose_folder_in_dropdown(chooser, "/")
    assert [o[1] for o in chooser._path_dropdown.options] == ["/"]
    assert FOLDER + ".." not in labels(chooser)


def test_choosing_a_file_selects_it_and_lists_the_folder_again(tree):
    calls = Calls()
    chooser = FileChooser(calls, str(tree / "data" / "in"), ["csv"])
    (tree / "data" / "in" / "new.csv").write_text("x\n")
    choose(chooser, "sales.csv")
    assert chooser._folder_item_selector.value == "sales.csv"
    assert calls.calls[-1] == {"path": str(tree / "data" / "in" / "sales.csv")}
    assert "new.csv" in labels(chooser)
    # an entry deleted after the listing does nothing when chosen
    n = len(calls.calls)
    (tree / "data" / "in" / "old.csv").unlink()
    choose(chooser, "old.csv")
    assert len(calls.calls) == n


def test_folder_reached_through_a_link_shows_under_its_target(tree):
    os.symlink(tree / "data" / "in", tree / "link")
    chooser = FileChooser(None, str(tree), ["csv"])
    choose(chooser, "link")
    assert chooser._path_dropdown.value == str(tree / "data" / "in")


def test_a_file_named_like_a_folder_label_is_never_taken_for_the_folder(tmp_path):
    make_tree(tmp_path, ["a.csv/inner.csv", FOLDER + "a.csv"])
    calls = Calls()
    chooser = FileChooser(calls, str(tmp_path), ["csv"])
    assert labels(chooser) == [FOLDER + "..", FOLDER + "a.csv", FOLDER + "a.csv"]
    choose(chooser, FOLDER + "a.csv")  # the file
    assert calls.calls[-1] == {"path": str(tmp_path / (FOLDER + "a.csv"))}
    assert chooser._path_dropdown.value == str(tmp_path)
    choose(chooser, "a.csv")  # the folder
    assert chooser._path_dropdown.value == str(tmp_path / "a.csv")
    assert labels(chooser) == [FOLDER + "..", "inner.csv"]


def test_a_listing_error_shows_a_notice_and_the_chooser_goes_on(tree, monkeypatch):
    calls = Calls()
    chooser = FileChooser(calls, str(tree / "data"), ["csv"])
    real_listdir = os.listdir
    locked = str(tree / "data" / "in")

    def listdir(path):
        if str(path) == locked:
            raise PermissionError(13, "Permission denied", path)
        return real_listdir(path)

    monkeypatch.setattr(os, "listdir", listdir)
    choose(chooser, "in")
    assert "Permission denied" in shown(chooser) and "could not be opened" in shown(chooser)
    assert chooser._path_dropdown.value == str(tree / "data")  # still where it was
    assert chooser._folder_item_selector.value is None
    choose(chooser, "sub")  # the next choice works, and the notice goes
    assert chooser._path_dropdown.value == str(tree / "data" / "sub")
    assert len(chooser.children) == 2
    # the same through the dropdown: the chooser stays in the folder it showed
    locked = str(tree / "data")
    choose_folder_in_dropdown(chooser, locked)
    assert "could not be opened" in shown(chooser)
    assert chooser._path_dropdown.value == str(tree / "data" / "sub")
    monkeypatch.setattr(os, "listdir", real_listdir)
    choose(chooser, "..")
    choose(chooser, "top.csv")
    assert calls.calls[-1] == {"path": str(tree / "data" / "top.csv")}


def test_a_failing_callback_shows_a_notice_and_the_handlers_stay(tree):
    fails = [True]

    def callback(path):
        if fails[0]:
            raise RuntimeError("boom")

    chooser = FileChooser(None, str(tree / "data"), ["csv"])
    chooser.on_update_selected_path = callback
    choose(chooser, "top.csv")
    assert "boom" in shown(chooser)
    fails[0] = False
    choose(chooser, "in")
    assert chooser._path_dropdown.value == str(tree / "data" / "in")
    assert len(chooser.children) == 2


def test_an_unreadable_start_folder_gives_an_empty_chooser_with_a_notice(tree, monkeypatch):
    monkeypatch.setattr(os, "listdir", lambda path: (_ for _ in ()).throw(PermissionError(13, "Permission denied")))
    chooser = FileChooser(None, str(tree / "data"), ["csv"])
    assert labels(chooser) == [] and "Permission denied" in shown(chooser)


def test_undecodable_file_name_is_shown_readably_and_reported_exactly(tmp_path):
    name = os.fsdecode(b"caf\xe9.csv")
    (tmp_path / name).write_text("a\n1\n")
    calls = Calls()
    chooser = FileChooser(calls, str(tmp_path), ["csv"])
    assert labels(chooser)[-1] == "caf\\xe9.csv"
    choose(chooser, name)
    assert calls.calls[-1] == {"path": os.path.join(str(tmp_path), name)}


# ---------------------------------------------------------------------------------------------
# options section and loaders


def test_options_section_states(tree):
    section = LoaderOptionsSection(CSVOptions, Calls())
    assert "Please click on a file to select it." in shown(section)
    section.path_changed(path=str(tree / "data" / "top.csv"))
    (options,) = section.children
    assert isinstance(options, CSVOptions) and options.df_name_input.value == "df"
    assert (options.column_separator_input.value, options.decimal_separator_input.value) == (",", ".")
    section.path_changed(path=str(tree / "data") + os.sep)
    assert "Please click on a file" in shown(section)
    section.path_changed(path=str(tree / "gone.csv"))
    assert "neither a folder nor a file" in shown(section)


def test_a_file_that_may_not_be_read_shows_access_denied(tree, monkeypatch):
    monkeypatch.setattr(os, "access", lambda path, mode: False)
    section = LoaderOptionsSection(CSVOptions, Calls())
    section.path_changed(path=str(tree / "data" / "top.csv"))
    assert "<b>Access Denied:</b> File cannot be read. Please choose a different file" in shown(section)


def test_csv_loader_walk_and_every_way_of_opening(tree, monkeypatch):
    monkeypatch.setattr(file_intake, "_DEFAULT_PATH", str(tree / "data"))
    opened = Calls()
    loader = CSVLoader(CSVOptions, opened)
    assert loader.children == (loader.file_chooser, loader.options_section)
    assert loader.file_chooser.layout.width == "50%" and loader.file_chooser.layout.margin == "0 16px 0 0"
    assert loader.options_section.layout.width is None
    choose(loader.file_chooser, "in")
    choose(loader.file_chooser, "sales.csv")
    (options,) = loader.options_section.children
    options.df_name_input.value = "sales"
    code = f"pd.read_csv(r'{tree}/data/in/sales.csv', sep=',', decimal='.')"
    for fire in (lambda: options.open_csv_button.click(), lambda: press_enter(options.df_name_input),
                 lambda: press_enter(options.column_separator_input),
                 lambda: press_enter(options.decimal_separator_input)):
        fire()
        assert opened.calls[-1] == {"df_name": "sales", "code": code}
    assert len(opened.calls) == 4
    # another file: the fields start again
    choose(loader.file_chooser, "old.csv")
    assert loader.options_section.children[0].df_name_input.value == "df"


def test_excel_loader_code_layout_and_endings(tree, monkeypatch):
    make_tree(tree, ["book.xlsx", "macro.xlsm", "Book.XLSX", "sheet.csv"])
    monkeypatch.setattr(file_intake, "_DEFAULT_PATH", str(tree))
    opened = Calls()
    loader = ExcelLoader(ExcelOptions, opened)
    assert loader.options_section.layout.width == "50%"
    assert labels(loader.file_chooser)[-2:] == ["book.xlsx", "macro.xlsm"]
    choose(loader.file_chooser, "book.xlsx")
    (options,) = loader.options_section.children
    press_enter(options.df_name_input)
    assert opened.calls == [{"df_name": "df", "code": f"pd.read_excel(r'{tree}/book.xlsx')"}]


def test_the_example_read_codes():
    opened = Calls()
    CSVOptions("/data/sales.csv", opened).open_csv_button.click()
    ExcelOptions("/data/book.xlsx", opened, extra="ignored").open_excel_button.click()
    assert [c["code"] for c in opened.calls] == [
        "pd.read_csv(r'/data/sales.csv', sep=',', decimal='.')",
        "pd.read_excel(r'/data/book.xlsx')",
    ]


def test_a_loader_takes_exactly_two_arguments():
    with pytest.raises(TypeError):
        CSVLoader(CSVOptions, Calls(), "third")


@pytest.mark.parametrize(
    "address, sentence",
    [("", False), ("team+data@example.org", True), ('a"b@example.org', True)],
)
def test_excel_notice_and_its_contact_link(monkeypatch, address, sentence):
    from tabloom.config import get_option, set_option

    before = get_option("deployment.contact_email")
    set_option("deployment.contact_email", address)
    try:
        notice = ExcelOptions("/data/book.xlsx", Calls()).user_notification.value
    finally:
        set_option("deployment.contact_email", before)
    assert "This feature expects the data you want to read to be stored like this:" in notice
    assert "<li>the data table starts in cell A1</li>" in notice
    assert ("please reach out to us via" in notice) is sentence
    if sentence:
        from urllib.parse import quote

        assert 'href="mailto:' + quote(address, safe="@").replace("&", "&amp;") in notice
        assert '"b@' not in notice


# ---------------------------------------------------------------------------------------------
# hostile paths and separators


class RecordingPandas:
    def __init__(self):
        self.calls = []

    def read_csv(self, *args, **kwargs):
        self.calls.append(("read_csv", args, kwargs))

    def read_excel(self, *args, **kwargs):
        self.calls.append(("read_excel", args, kwargs))


def run_read_code(code):
    pd = RecordingPandas()
    eval(compile(code, "<read code>", "eval"), {"pd": pd, "__builtins__": {}})
    (call,) = pd.calls
    return call


HOSTILE_PATHS = [
    "/data/sales.csv",
    "C:\\Users\\demo\\sales.csv",
    "/data/it's.csv",
    "/data/a\"b'c.csv",
    "/data/line\nbreak.csv",
    "/data/carriage\rreturn.csv",
    "/data/ends-with\\",
    "/data/quote-end'",
    "/data/" + os.fsdecode(b"caf\xe9.csv"),
    "/data/tab\there.csv",
    "/data/ümlaut €.csv",
    "/data/'), __import__('os').system('x'), ('.csv",
]

HOSTILE_SEPARATORS = [
    (",", ","),
    (";", ";"),
    ("\\t", "\t"),
    ("\\\\s+", "\\s+"),
    ("\\s+", "\\s+"),
    ("'", "'"),
    ("', engine='python", "', engine='python"),
    ("\\", "\\"),
    ("\\'", "'"),
    ('"', '"'),
    ("\\x3b", ";"),
    ("|", "|"),
]


@pytest.mark.parametrize("path", HOSTILE_PATHS)
def test_the_read_code_names_exactly_the_chosen_path(path):
    opened = Calls()
    CSVOptions(path, opened).open_csv_button.click()
    ExcelOptions(path, opened).open_excel_button.click()
    csv_code, excel_code = (c["code"] for c in opened.calls)
    assert run_read_code(csv_code) == ("read_csv", (path,), {"sep": ",", "decimal": "."})
    assert run_read_code(excel_code) == ("read_excel", (path,), {})
    assert "\n" not in csv_code
    simple = path.isprintable() and "'" not in path and not path.endswith("\\")
    assert excel_code.startswith("pd.read_excel(r'") is simple


@pytest.mark.parametrize("typed, meant", HOSTILE_SEPARATORS)
def test_typed_separators_enter_the_code_only_as_literals(typed, meant):
    opened = Calls()
    options = CSVOptions("/data/sales.csv", opened)
    options.column_separator_input.value = typed
    options.decimal_separator_input.value = typed
    options.open_csv_button.click()
    name, args, kwargs = run_read_code(opened.calls[0]["code"])
    assert args == ("/data/sales.csv",) and kwargs == {"sep": meant, "decimal": meant}


def test_read_code_compiles_without_warnings():
    import warnings

    opened = Calls()
    options = CSVOptions("C:\\new\\data.csv", opened)
    options.column_separator_input.value = "\\s+"
    options.open_csv_button.click()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        compile(opened.calls[0]["code"], "<read code>", "eval")


def test_the_read_code_reads_the_file(tmp_path):
    import pandas as pd

    path = tmp_path / "it's; odd.csv"
    pd.DataFrame({"a": [1.5, 2.25], "b": ["x", "y"]}).to_csv(path, sep=";", decimal=",", index=False)
    opened = Calls()
    options = CSVOptions(str(path), opened)
    options.column_separator_input.value = ";"
    options.decimal_separator_input.value = ","
    options.open_csv_button.click()
    frame = eval(opened.calls[0]["code"], {"pd": pd})
    assert frame.to_dict("list") == {"a": [1.5, 2.25], "b": ["x", "y"]}
