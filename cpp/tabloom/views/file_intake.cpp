// The folder browser of the file loaders and the CSV and Excel loader boxes.
//
//   FileChooser           VBox: a dropdown of the current folder and its ancestors above a list
//                         of its subfolders and of the files with one of the wanted endings;
//                         reports the selected path to a callback after every update.
//   LoaderOptionsSection  VBox: a hint, an error notice or the options widget of a chosen file.
//   CSVOptions            VBox: frame name and separators, then "Open CSV file".
//   ExcelOptions          VBox: a notice on the expected layout, frame name, "Open Excel file".
//   CSVLoader             HBox: chooser left, options section right.
//   ExcelLoader           HBox: the same for Excel workbooks.
//
// The loaders only build read code (one pandas expression) and hand it with the typed frame
// name to their `on_open_file` callback; running it is the caller's business.
//
// Each entry of the list carries its entry name as its value and its label (a folder gets the
// folder prefix) as its text: a file whose name looks like a folder label is never mistaken for
// that folder, and a name that is not valid UTF-8 is shown readably and still opened exactly.
#include "tbm/tbm.h"

#include <string>

namespace {

constexpr const char* kMod = "tabloom.views.file_intake";
constexpr const char* kFolderPrefix = "\xF0\x9F\x93\x81 ";  // U+1F4C1 FILE FOLDER and a blank

py::module_ self_module() { return tbm::import_module(kMod); }
py::module_ os_module() { return tbm::import_module("os"); }
py::object os_path() { return os_module().attr("path"); }
// Looked up on the Python module at each call, so a function or default replaced there takes
// effect here as well.
py::object mod_attr(const char* name) { return self_module().attr(name); }

bool is_dir(py::handle path) { return tbm::truthy(os_path().attr("isdir")(path)); }
bool is_file(py::handle path) { return tbm::truthy(os_path().attr("isfile")(path)); }

// A text as the front end can show it: a name that is not valid UTF-8 (the undecodable bytes
// of the file system arrive as lone surrogates) has those bytes written as \xNN.
py::str display_text(py::handle text) {
  py::str s = py::reinterpret_borrow<py::object>(text);
  try {
    // The encoded bytes are thrown away; the call just tests whether the text holds lone
    // surrogates.
    s.attr("encode")("utf-8");
    return s;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_UnicodeError)) throw;
    // surrogateescape turns the surrogates back into the original bytes, and backslashreplace then
    // spells out those that don't decode: the byte FF arrives as U+DCFF and is shown as \xff. The
    // result is for display and can't be used to open the file.
    return s.attr("encode")("utf-8", "surrogateescape").attr("decode")("utf-8", "backslashreplace");
  }
}

// ---- path functions ------------------------------------------------------------------

py::list get_drive_letters() {
  // Roots are given with their backslash, as in C:\, which is the form that splitting a Windows
  // path ends on; get_subpaths relies on that to find the current drive in this list.
  py::list drives;
  if (tbm::to_str(tbm::import_attr("sys", "platform")) != "win32") return drives;
  py::object exists = os_path().attr("exists");
  std::string letters = tbm::to_str(tbm::import_attr("string", "ascii_uppercase"));
  for (char letter : letters) {
    std::string drive = std::string(1, letter) + ":";
    if (tbm::truthy(exists(drive))) drives.append(drive + "\\");
  }
  return drives;
}

py::list prepend_dir_icons(py::iterable dir_list) {
  py::list out;
  py::str prefix(kFolderPrefix);
  for (auto name : dir_list) out.append(prefix + py::str(name));
  return out;
}

// The base name is empty for a root, so "/data" has a parent and "/" has none. "/data/" has an
// empty base name too, so trailing separators must be gone before a path gets here;
// file_chooser_init strips them.
bool has_parent(py::object path) { return py::len(os_path().attr("basename")(path)) > 0; }

// The folders (".." first where the folder has a parent) and the matching files of a folder,
// each sorted by code point. A folder that cannot be listed raises the listing's error.
std::pair<py::list, py::list> folder_entries(py::object path, py::object file_formats) {
  py::list folders, files;
  py::object p = os_path();
  // A path that isn't a folder gives two empty lists, not an error. Errors come from listdir
  // below, for instance when permission is denied.
  if (!tbm::truthy(p.attr("isdir")(path))) return {folders, files};
  py::object join = p.attr("join");
  py::object isdir = p.attr("isdir");
  // endswith accepts a tuple of endings. They are plain, case-sensitive suffixes: csv fits a.csv
  // but not A.CSV. file_formats must be a list or similar, since a bare string "csv" would fall
  // apart into c, s and v.
  py::tuple endings = tbm::builtin("tuple")(file_formats);
  bool any_ending = py::len(endings) > 0;
  py::list names = os_module().attr("listdir")(path);
  for (auto item : names) {
    py::object name = py::reinterpret_borrow<py::object>(item);
    // The type test comes first because listdir gives bytes names for a bytes path, and the
    // character access below needs a text.
    if (PyUnicode_Check(name.ptr()) && PyUnicode_GetLength(name.ptr()) > 0 &&
        PyUnicode_ReadChar(name.ptr(), 0) == '.') {
      continue;  // hidden entry
    }
    // The listing holds bare names, so each is joined to the folder; otherwise isdir would look in
    // the working directory.
    py::object full = join(path, name);
    if (tbm::truthy(isdir(full))) {
      folders.append(name);
    } else if (any_ending && tbm::truthy(full.attr("endswith")(endings))) {
      files.append(name);
    }
  }
  if (has_parent(path)) folders.insert(0, py::str(".."));
  folders.attr("sort")();
  // ".." stays on top even beside names that sort before it (" x", "-x", "(x)")
  if (folders.contains(py::str(".."))) {
    folders.attr("remove")(py::str(".."));
    folders.insert(0, py::str(".."));
  }
  files.attr("sort")();
  return {folders, files};
}

// Without the prefix, out is the folder list itself and grows in place, which is fine because
// entries belongs to this call. With it, ".." is labelled like any other folder, while file names
// stay bare.
py::list get_dir_contents(py::object path, py::object file_formats, bool prepend_icons) {
  auto entries = folder_entries(path, file_formats);
  py::list out = prepend_icons ? prepend_dir_icons(entries.first) : entries.first;
  for (auto f : entries.second) out.append(f);
  return out;
}

// The first entry is the folder itself and the rest go upwards: "/a/b" gives "/a/b", "/a", "/".
// path_dropdown_update depends on the folder being among the entries.
py::list get_subpaths(py::object path) {
  py::object p = os_path();
  if (tbm::truthy(p.attr("isfile")(path))) path = p.attr("dirname")(path);
  py::list result;
  result.append(path);
  py::tuple parts = p.attr("split")(path);
  // Splitting a root gives an empty second part, which ends the loop. A trailing separator would
  // do the same at once and lose the ancestors.
  while (py::len(parts[1]) > 0) {
    result.append(parts[0]);
    parts = p.attr("split")(parts[0]);
  }
  py::list drives = mod_attr("get_drive_letters")();
  try {
    // The last entry is the root that was reached. Removing it from the drives keeps it from
    // appearing twice. If it isn't among them, as on systems where the drive list is empty, remove
    // raises ValueError and no drives are added.
    drives.attr("remove")(result[py::len(result) - 1]);
    for (auto d : drives) result.append(d);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
  }
  return result;
}

// ---- FileChooser -----------------------------------------------------------------------

py::object selector(py::object self) { return self.attr("_folder_item_selector"); }
py::object dropdown(py::object self) { return self.attr("_path_dropdown"); }

// traitlets refuses to remove a handler that is not attached; here that simply means done
void unobserve(py::object widget, py::object handler) {
  try {
    widget.attr("unobserve")(handler, py::arg("names") = "value");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
  }
}

// Must come before the code sets options or values on the two widgets: each such change would
// otherwise call the handlers as if the user had made it, and start another update.
void detach(py::object self) {
  unobserve(dropdown(self), tbm::bound(self, "_selected_path_in_dropdown"));
  unobserve(selector(self), tbm::bound(self, "_selected_folder_item"));
}

void attach(py::object self) {
  // never twice: a handler that is already attached stays attached once
  detach(self);
  dropdown(self).attr("observe")(tbm::bound(self, "_selected_path_in_dropdown"), py::arg("names") = "value");
  selector(self).attr("observe")(tbm::bound(self, "_selected_folder_item"), py::arg("names") = "value");
}

// Puts the dropdown, the list and at most one notice into the box; None takes the notice away.
// This is the one place where the chooser gets its children, so file_chooser_init has to call it
// on success and on failure.
void set_notice(py::object self, py::object notice) {
  py::list children;
  children.append(dropdown(self));
  children.append(selector(self));
  if (!notice.is_none()) children.append(notice);
  py::object old = self.attr("_notice");
  self.attr("_notice") = notice;
  self.attr("children") = children;
  // Closed last, when the box no longer shows it.
  if (!old.is_none()) tbm::close_widget_tree(old);
}

// An OSError carries strerror, which gives a short text such as "Permission denied" without number
// or path. Other errors are shown as type and message, or as the type alone when the message is
// empty.
std::string exception_text(const py::error_already_set& e) {
  py::object value = e.value();
  py::object strerror = py::getattr(value, "strerror", py::none());
  if (!strerror.is_none()) return tbm::to_str(strerror);
  std::string text = tbm::exception_message(value);
  std::string type = tbm::to_str(py::type::of(value).attr("__name__"));
  return text.empty() ? type : type + ": " + text;
}

void path_dropdown_update(py::object self, py::object path) {
  py::list options;
  // Each option is a pair of shown text and exact path, so the value of the dropdown can be used
  // for file access even where the text was altered for display.
  for (auto p : py::list(mod_attr("get_subpaths")(path))) options.append(py::make_tuple(display_text(p), p));
  py::object dd = dropdown(self);
  dd.attr("options") = options;
  // ipywidgets refuses a value that isn't among the options, so the options are set first and path
  // must be a folder, not a file. New options also move the selection to the first one, which is
  // why callers detach the handlers beforehand.
  dd.attr("value") = path;
}

// Lists a folder, fills both widgets, stores the state and then reports the path. The handlers are
// off throughout and back on at the end, also after an error. On the first update none are
// attached yet.
void update_components(py::object self, py::object path, py::object filename, bool first_update) {
  if (!first_update) detach(self);
  // Stays false until both widgets show the new folder. guarded_update reads it to tell a folder
  // that couldn't be listed from a callback that failed afterwards.
  self.attr("_listed") = false;
  try {
    // The folder is read before either widget is changed, so a listing error leaves the old
    // options in place for guarded_update to return to.
    auto entries = folder_entries(path, self.attr("file_formats_to_show"));
    py::list names, labels, options;
    py::list icons = prepend_dir_icons(entries.first);
    // names and labels grow in step, folders first, so that one index fits both in the loop that
    // builds the options.
    for (size_t i = 0; i < py::len(entries.first); ++i) {
      names.append(entries.first[i]);
      labels.append(icons[i]);
    }
    for (auto f : entries.second) {
      names.append(f);
      labels.append(f);
    }
    py::dict real_to_display, display_to_real;
    for (size_t i = 0; i < py::len(names); ++i) {
      real_to_display[names[i]] = labels[i];
      display_to_real[labels[i]] = names[i];
      options.append(py::make_tuple(display_text(labels[i]), names[i]));
    }
    self.attr("_real_name_to_display_name_dict") = real_to_display;
    self.attr("_display_name_to_real_name_dict") = display_to_real;
    self.attr("_update_path_dropdown")(path);
    // With an empty filename, join returns the folder with a trailing separator, such as "/data/".
    // The callback receives it in that form and can recognise it as a folder.
    py::object selected = os_path().attr("join")(path, filename);
    py::object list = selector(self);
    list.attr("options") = options;
    // A name is selected just when the list offers it: a file with an unwanted ending isn't an
    // option, and the widget would reject it. The callback gets the joined path either way.
    bool select = py::len(filename) > 0 && entries.second.contains(filename) && is_file(selected);
    // Set in both cases, because replacing the options makes ipywidgets select the first entry;
    // None clears that.
    list.attr("value") = select ? filename : py::none();
    self.attr("_shown_folder") = path;
    self.attr("_selected_name") = select ? filename : py::none();
    // From here on an error comes from the callback, and the new folder stays on display.
    self.attr("_listed") = true;
    py::object callback = self.attr("on_update_selected_path");
    if (tbm::truthy(callback)) callback(py::arg("path") = selected);
  } catch (...) {
    attach(self);
    throw;
  }
  attach(self);
}

// An update started by the user: a failure is shown under the list, and a folder that could
// not be listed leaves the chooser where it was, so the next choice works.
void guarded_update(py::object self, py::object path, py::object filename) {
  // Both values are read before the update, which overwrites them as soon as the widgets are
  // filled.
  py::object previous_folder = self.attr("_shown_folder");
  // the list's value already holds the user's new choice: the shown selection is kept apart
  py::object previous_selection = self.attr("_selected_name");
  try {
    // Called through the Python object, so an override in a subclass is used.
    self.attr("_update_components")(path, filename);
    set_notice(self, py::none());
    return;
  } catch (py::error_already_set& e) {
    // KeyboardInterrupt and SystemExit aren't derived from Exception and pass through.
    if (!e.matches(PyExc_Exception)) throw;
    bool listed = tbm::truthy(self.attr("_listed"));
    std::string message;
    if (listed) {
      message = "<b>Error:</b> The selection could not be handled: " + tbm::html_escape(exception_text(e));
    } else {
      message = "<b>Error:</b> The folder <b>" + tbm::to_str(tbm::escaped(display_text(path))) +
                "</b> could not be opened: " + tbm::html_escape(exception_text(e));
    }
    // The user's click has already changed a widget, so the old folder and selection must be put
    // back. Otherwise a second click on the same entry would be no change and would trigger
    // nothing. After a callback error there is nothing to put back, and with no earlier folder
    // there is nowhere to return to.
    if (!listed && !previous_folder.is_none()) {
      detach(self);
      try {
        path_dropdown_update(self, previous_folder);
        py::object list = selector(self);
        py::list values;
        // The options are pairs of label and name; the names are what the value is compared with.
        for (auto o : py::list(list.attr("options"))) values.append(o.cast<py::tuple>()[1]);
        // An earlier selection of None isn't among the names and so ends up as None again.
        list.attr("value") = values.contains(previous_selection) ? previous_selection : py::none();
      } catch (py::error_already_set&) {
      }
      attach(self);
    }
    set_notice(self, mod_attr("notification")(message, py::arg("type") = "error"));
  }
}

// Builds the widgets, sets every state attribute that the update functions read, and then runs the
// first update. An ordinary error there turns into a notice instead of leaving the constructor, so
// the user still gets a chooser to navigate with.
void file_chooser_init(py::object self, py::object on_update_selected_path, py::object path,
                       py::object file_formats_to_show) {
  tbm::super_of(kMod, "FileChooser", self).attr("__init__")();
  self.attr("on_update_selected_path") = on_update_selected_path;
  py::object layout = tbm::ipywidget("Layout");
  self.attr("_path_dropdown") =
      tbm::ipywidget("Dropdown")(py::arg("description") = "", py::arg("layout") = layout(py::arg("width") = "auto"));
  self.attr("_folder_item_selector") =
      tbm::ipywidget("Select")(py::arg("rows") = 10, py::arg("layout") = layout(py::arg("width") = "auto"));
  // the style sheet draws the folder sign with the package's own glyph where no font has one
  self.attr("_folder_item_selector").attr("add_class")("tabloom-file-list");
  self.attr("file_formats_to_show") = file_formats_to_show.is_none() ? mod_attr("_DEFAULT_FILE_FORMATS")
                                                                     : file_formats_to_show;
  self.attr("_real_name_to_display_name_dict") = py::dict();
  self.attr("_display_name_to_real_name_dict") = py::dict();
  self.attr("_shown_folder") = py::none();
  self.attr("_listed") = false;
  self.attr("_selected_name") = py::none();
  self.attr("_notice") = py::none();
  if (path.is_none()) path = mod_attr("_DEFAULT_PATH");
  py::str sep = os_path().attr("sep");
  // Converting to text lets a pathlib path serve as the start as well.
  py::str start = py::str(path);
  // trailing separators go; a root keeps its one
  while (py::len(start) > 1 && tbm::truthy(start.attr("endswith")(sep))) start = start[py::slice(0, -1, 1)];
  if (tbm::to_str(tbm::import_attr("sys", "platform")) == "win32" && tbm::truthy(start.attr("endswith")(":"))) {
    start = py::str(start + sep);
  }
  py::object folder = start;
  py::object filename = mod_attr("NO_FILE_SELECTED");
  // a chooser started on a file shows its folder with the file selected
  if (is_file(start)) {
    py::tuple parts = os_path().attr("split")(start);
    folder = parts[0];
    filename = parts[1];
  }
  try {
    // The callback can already run inside this call, so whatever it uses must exist before the
    // chooser is created.
    self.attr("_update_components")(folder, filename, py::arg("first_update") = true);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    // The failed update has attached the handlers, and they must be off while the dropdown is
    // filled.
    detach(self);
    try {
      // The list stays empty, but the dropdown still offers the ancestors, so the user can leave a
      // folder that can't be read.
      path_dropdown_update(self, folder);
    } catch (py::error_already_set&) {
    }
    attach(self);
    // Gives guarded_update a folder to return to if the next choice fails as well.
    self.attr("_shown_folder") = folder;
    set_notice(self, mod_attr("notification")("<b>Error:</b> The folder <b>" +
                                                  tbm::to_str(tbm::escaped(display_text(folder))) +
                                                  "</b> could not be opened: " + tbm::html_escape(exception_text(e)),
                                              py::arg("type") = "error"));
    return;
  }
  set_notice(self, py::none());
}

// The new value is the exact path behind the shown text. Changing the folder drops the file
// selection.
void selected_path_in_dropdown(py::object self, py::object change) {
  guarded_update(self, change["new"], mod_attr("NO_FILE_SELECTED"));
}

void selected_folder_item(py::object self, py::object change) {
  py::object name = change["new"];
  // The value becomes None when a selection is cleared, which isn't a choice by the user.
  if (name.is_none()) return;
  py::object folder = dropdown(self).attr("value");
  py::object p = os_path();
  // realpath resolves the ".." entry: "/data/in" joined with ".." becomes "/data". It also follows
  // links, so a linked folder opens at its real place.
  py::object new_path = p.attr("realpath")(p.attr("join")(folder, name));
  if (is_dir(new_path)) {
    guarded_update(self, new_path, mod_attr("NO_FILE_SELECTED"));
  } else if (is_file(new_path)) {
    // The file is passed as folder and listed name, not as the resolved path: the target of a link
    // may have another name, which the list couldn't select.
    guarded_update(self, folder, name);
  }
  // an entry that vanished meanwhile: nothing happens
}

// ---- read code ---------------------------------------------------------------------------

// The literal of a path: r'...' where that form holds the path exactly, else an escaped literal.
std::string path_to_code(py::object path) {
  // C:\new\a.csv is written as r'C:\new\a.csv', where \n stays two characters. A quote would end
  // the literal early, a final backslash would escape the closing quote, and line breaks or lone
  // surrogates aren't printable; such paths take the escaped form.
  py::str text(path);
  bool raw = tbm::truthy(text.attr("isprintable")()) && !text.contains("'") &&
             !tbm::truthy(text.attr("endswith")("\\"));
  if (raw) return "r'" + text.cast<std::string>() + "'";
  return tbm::string_to_code(text);
}

// A separator enters the code only as a literal of what the typed text means.
std::string separator_to_code(py::object typed) { return tbm::string_to_code(tbm::typed_escapes(py::str(typed))); }

// ---- options widgets -----------------------------------------------------------------------

py::object name_input(py::object self, const char* routine) {
  return mod_attr("Text")(py::arg("description") = "Dataframe name", py::arg("placeholder") = "df_new or similar",
                          py::arg("value") = "df", py::arg("width") = "lg",
                          py::arg("on_submit") = tbm::bound(self, routine));
}

// Further keyword arguments are accepted and ignored.
void csv_options_init(py::object self, py::object path, py::object on_open_file, py::kwargs) {
  tbm::super_of(kMod, "CSVOptions", self).attr("__init__")();
  self.attr("path") = path;
  self.attr("on_open_file") = on_open_file;
  py::object Text = mod_attr("Text");
  // One bound method serves the button and both separator fields, so a submit in either field does
  // the same as a click.
  py::object open = tbm::bound(self, "_open_csv_file");
  self.attr("df_name_input") = name_input(self, "_open_csv_file");
  self.attr("column_separator_input") =
      Text(py::arg("description") = "CSV value separator",
           py::arg("placeholder") = "E.g. comma (,), semicolon (;) or others", py::arg("value") = ",",
           py::arg("width") = "lg", py::arg("on_submit") = open);
  self.attr("decimal_separator_input") =
      Text(py::arg("description") = "Decimal separator", py::arg("placeholder") = "E.g. point (.) in 103.54",
           py::arg("value") = ".", py::arg("width") = "lg", py::arg("on_submit") = open);
  self.attr("open_csv_button") = mod_attr("Button")(py::arg("description") = "Open CSV file",
                                                     py::arg("style") = "primary", py::arg("on_click") = open);
  py::object vspace = mod_attr("VSpace");
  self.attr("children") =
      py::make_tuple(self.attr("df_name_input"), vspace("xl"), self.attr("column_separator_input"),
                     self.attr("decimal_separator_input"), vspace("xl"), self.attr("open_csv_button"));
}

// The fields are read at the moment of the click or submit. The second argument is the widget that
// fired and isn't needed. A path /data/a.csv with the default fields gives a pd.read_csv call on
// r'/data/a.csv' with a comma as sep and a point as decimal.
void open_csv_file(py::object self, py::object) {
  py::object name = self.attr("df_name_input").attr("value");
  py::object sep = self.attr("column_separator_input").attr("value");
  py::object decimal = self.attr("decimal_separator_input").attr("value");
  std::string code = "pd.read_csv(" + path_to_code(self.attr("path")) + ", sep=" + separator_to_code(sep) +
                     ", decimal=" + separator_to_code(decimal) + ")";
  // The name travels apart from the code: the expression contains no assignment, so the receiver
  // decides how to bind the result.
  self.attr("on_open_file")(py::arg("df_name") = name, py::arg("code") = code);
}

// Read anew for each options widget, so a changed contact setting shows up at the next selected
// file.
std::string excel_notice() {
  std::string contact = tbm::to_str(tbm::import_attr("tabloom.config", "get_option")("deployment.contact_email"));
  std::string text = R"(
        This feature expects the data you want to read to be stored like this:
        <ul>
            <li>the data is stored in the first Excel sheet</li>
            <li>the data table starts in cell A1</li>
            <li>the data contains column names in the first row</li>
        </ul>
        If your data is stored differently in your Excel file, please manually adjust the file.
)";
  // the address is a deployment setting: without one there is nobody to write to
  py::str address = py::str(contact).attr("strip")();
  if (py::len(address) > 0) {
    py::object quote = tbm::import_attr("urllib.parse", "quote");
    // The @ must stay as it is in the address, while everything special in the subject is encoded:
    // a blank becomes %20 and the colon %3A. The finished link is then escaped once more for the
    // HTML attribute.
    std::string href = "mailto:" + tbm::to_str(quote(address, py::arg("safe") = "@")) +
                       "?subject=" + tbm::to_str(quote("tabloom: reading Excel files", py::arg("safe") = ""));
    // The added lines carry the same indentation as the text above. dedent removes just what all
    // lines share, so a smaller indent here would leave the rest indented.
    text += "        <br><br>\n        If you need more flexibility, please reach out to us via <a href=\"" +
            tbm::html_escape(href) + "\" target=\"_blank\">email</a>.\n";
  }
  return tbm::to_str(mod_attr("textwrap").attr("dedent")(text));
}

void excel_options_init(py::object self, py::object path, py::object on_open_file, py::kwargs) {
  tbm::super_of(kMod, "ExcelOptions", self).attr("__init__")();
  self.attr("path") = path;
  self.attr("on_open_file") = on_open_file;
  self.attr("user_notification") = mod_attr("notification")(excel_notice(), py::arg("type") = "warning");
  self.attr("df_name_input") = name_input(self, "_open_excel_file");
  self.attr("open_excel_button") =
      mod_attr("Button")(py::arg("description") = "Open Excel file", py::arg("style") = "primary",
                         py::arg("on_click") = tbm::bound(self, "_open_excel_file"));
  self.attr("children") = py::make_tuple(self.attr("user_notification"), self.attr("df_name_input"),
                                         mod_attr("VSpace")("xl"), self.attr("open_excel_button"));
}

// Without further arguments pandas reads the first sheet and takes its first row as column names,
// which is the layout that the notice asks for.
void open_excel_file(py::object self, py::object) {
  py::object name = self.attr("df_name_input").attr("value");
  std::string code = "pd.read_excel(" + path_to_code(self.attr("path")) + ")";
  self.attr("on_open_file")(py::arg("df_name") = name, py::arg("code") = code);
}

// ---- options section and loaders ---------------------------------------------------------

void options_section_init(py::object self, py::object factory, py::object on_open_file) {
  tbm::super_of(kMod, "LoaderOptionsSection", self).attr("__init__")();
  self.attr("on_open_file") = on_open_file;
  self.attr("file_format_options_embeddable") = factory;
  self.attr("_render")();
}

// Chooses one child by the path: a hint for no path or a folder, the options for a readable file,
// an error otherwise. A folder path with a trailing separator, as the chooser reports it, takes
// the first branch.
void options_section_render(py::object self, py::object path) {
  py::object notification = mod_attr("notification");
  py::object child;
  if (path.is_none() || is_dir(path)) {
    child = notification("Please click on a file to select it.");
  } else if (is_file(path)) {
    py::module_ os = os_module();
    if (tbm::truthy(os.attr("access")(path, os.attr("R_OK")))) {
      // The factory is called for each reported file, and the path and the callback are passed by
      // position, so it has to accept them in this order.
      child = self.attr("file_format_options_embeddable")(path, self.attr("on_open_file"));
    } else {
      child = notification("<b>Access Denied:</b> File cannot be read. Please choose a different file",
                           py::arg("type") = "error");
    }
  } else {
    child = notification("<b>Error:</b> The selected path seems to be neither a folder nor a file",
                         py::arg("type") = "error");
  }
  // Copied before the new child goes in, since the old widgets are still needed for closing.
  py::list old = tbm::builtin("list")(self.attr("children"));
  py::list children;
  children.append(child);
  self.attr("children") = children;
  for (auto w : old) {
    // A factory may return the widget that is already shown; closing it would empty the section.
    if (!w.is(child)) tbm::close_widget_tree(w);
  }
}

// Shared by both loaders. cls must be the class being initialised, so that the lookup of the base
// constructor starts from the right place; formats is the name of a module attribute, not a list.
void loader_init(py::object self, const char* cls, py::object factory, py::object on_open_file, const char* formats,
                 bool half_options) {
  tbm::super_of(kMod, cls, self).attr("__init__")();
  // The section has to come before the chooser, because the chooser reports its starting folder to
  // path_changed from within its own constructor.
  py::object section = mod_attr("LoaderOptionsSection")(factory, on_open_file);
  self.attr("options_section") = section;
  py::object layout = tbm::ipywidget("Layout");
  // With half_options the section takes half the width, matching the chooser; otherwise it keeps
  // its default layout.
  if (half_options) section.attr("layout") = layout(py::arg("width") = "50%", py::arg("margin") = "0 0 0 0");
  py::object chooser = mod_attr("FileChooser")(py::arg("on_update_selected_path") = section.attr("path_changed"),
                                               py::arg("file_formats_to_show") = mod_attr(formats));
  chooser.attr("layout") = layout(py::arg("width") = "50%", py::arg("margin") = "0 16px 0 0");
  self.attr("file_chooser") = chooser;
  self.attr("children") = py::make_tuple(chooser, section);
}

}  // namespace

PYBIND11_MODULE(file_intake, m) {
  m.doc() = "The folder browser and the CSV and Excel loader boxes with their read code.";
  m.attr("os") = tbm::import_module("os");
  m.attr("sys") = tbm::import_module("sys");
  m.attr("string") = tbm::import_module("string");
  // excel_notice fetches textwrap through the module, as the widget code does with notification,
  // Text, Button and VSpace, so these attributes have to stay.
  m.attr("textwrap") = tbm::import_module("textwrap");
  m.attr("widgets") = tbm::import_module("ipywidgets");
  m.attr("notification") = tbm::import_attr("tabloom.helper", "notification");
  m.attr("VSpace") = tbm::import_attr("tabloom.helper", "VSpace");
  m.attr("Text") = tbm::import_attr("tabloom.widgets", "Text");
  m.attr("Button") = tbm::import_attr("tabloom.widgets", "Button");
  // the defaults of the chooser: the working folder at import, one shared empty list
  m.attr("_DEFAULT_PATH") = tbm::import_attr("os", "getcwd")();
  // A chooser without formats of its own stores this very list, so a change in place would reach
  // each such chooser. While it is empty they show folders and no files.
  m.attr("_DEFAULT_FILE_FORMATS") = py::list();
  py::list csv_formats;
  // Written without a point; the endings are matched as plain suffixes.
  csv_formats.append("csv");
  m.attr("CSV_FILE_FORMATS") = csv_formats;
  py::list excel_formats;
  for (const char* e : {"xlsx", "xlsm", "xlsb", "xltx", "xltm", "xls", "xlt", "xml"}) excel_formats.append(e);
  m.attr("EXCEL_FILE_FORMATS") = excel_formats;
  m.attr("DEFAULT_DF_NAME") = "df";

  m.def("get_subpaths", &get_subpaths, py::arg("path"),
        "The folder (of a file: its folder), then every ancestor up to the root, then the other drive roots.");
  m.def("has_parent", &has_parent, py::arg("path"), "Whether the folder gets a '..' entry.");
  m.def(
      "get_dir_contents",
      [](py::object path, py::object file_formats, bool prepend_icons) {
        // None has to be replaced here, since folder_entries turns the formats into a tuple and
        // that fails on None.
        if (file_formats.is_none()) file_formats = self_module().attr("_DEFAULT_FILE_FORMATS");
        return get_dir_contents(path, file_formats, prepend_icons);
      },
      py::arg("path"), py::arg("file_formats") = py::none(), py::arg("prepend_icons") = false,
      "The visible subfolders ('..' first) and the files ending with one of file_formats, each sorted.");
  m.def("prepend_dir_icons", &prepend_dir_icons, py::arg("dir_list"), "The folder labels of the names.");
  m.def("get_drive_letters", &get_drive_letters, "The drive roots on Windows; an empty list elsewhere.");
  m.attr("NO_FILE_SELECTED") = "";
  m.def("_path_to_code", [](py::object path) { return path_to_code(path); }, py::arg("path"));
  m.def("_separator_to_code", [](py::object typed) { return separator_to_code(typed); }, py::arg("typed"));

  py::object vbox = tbm::ipywidget("VBox");
  py::object hbox = tbm::ipywidget("HBox");

  // The Python names below are also looked up from the C++ code: attach and detach bind the two
  // handlers by name, and updates go through _update_components and _update_path_dropdown.
  // Renaming one means changing those places too.
  tbm::PyClass("FileChooser", {vbox})
      .doc("A widget for choosing a file or path\n\n"
           "Parameters\n----------\n"
           "on_update_selected_path : callable, optional\n    Called with the keyword path when the selected path changes.\n"
           "path : str, optional\n    The path to start from (default: the working folder at import).\n"
           "file_formats_to_show : list of str\n    The endings of the files to list, e.g. ['.csv', '.pdf'].")
      .def("__init__", &file_chooser_init, py::arg("on_update_selected_path") = py::none(),
           py::arg("path") = py::none(), py::arg("file_formats_to_show") = py::none())
      .def(
          "_update_components",
          [](py::object self, py::object path, py::object filename, bool first_update) {
            update_components(self, path, filename, first_update);
          },
          py::arg("path"), py::arg("filename"), py::arg("first_update") = false)
      .def("_update_path_dropdown", &path_dropdown_update, py::arg("path"))
      .def("_selected_path_in_dropdown", &selected_path_in_dropdown, py::arg("change"))
      .def("_selected_folder_item", &selected_folder_item, py::arg("change"))
      .build(m);

  tbm::PyClass("CSVLoader", {hbox})
      .doc("A folder browser beside the options of the chosen CSV file; hands name and read code to on_open_file.")
      .def(
          "__init__",
          [](py::object self, py::object factory, py::object on_open_file) {
            // The section keeps its default width here, unlike in the Excel loader.
            loader_init(self, "CSVLoader", factory, on_open_file, "CSV_FILE_FORMATS", false);
          },
          py::arg("csv_options_embeddable"), py::arg("on_open_file"))
      .build(m);

  tbm::PyClass("ExcelLoader", {hbox})
      .doc("A folder browser beside the options of the chosen Excel file; hands name and read code to on_open_file.")
      .def(
          "__init__",
          [](py::object self, py::object factory, py::object on_open_file) {
            loader_init(self, "ExcelLoader", factory, on_open_file, "EXCEL_FILE_FORMATS", true);
          },
          py::arg("excel_options_embeddable"), py::arg("on_open_file"))
      .build(m);

  tbm::PyClass("LoaderOptionsSection", {vbox})
      .doc("A hint, an error notice or the options widget of the chosen file.")
      .def("__init__", &options_section_init, py::arg("file_format_options_embeddable"), py::arg("on_open_file"))
      .def("path_changed", [](py::object self, py::object path) { self.attr("_render")(py::arg("path") = path); },
           py::arg("path"))
      .def("_render", &options_section_render, py::arg("path") = py::none())
      .build(m);

  // The constructor takes path and on_open_file in the order in which options_section_render
  // passes them, so the class itself can serve as the factory of a loader.
  tbm::PyClass("CSVOptions", {vbox})
      .doc("Frame name, value and decimal separator of a CSV file, and the button that opens it.")
      .def("__init__", &csv_options_init, py::arg("path"), py::arg("on_open_file"))
      .def("_open_csv_file", &open_csv_file, py::arg("widget"))
      .build(m);

  tbm::PyClass("ExcelOptions", {vbox})
      .doc("The expected layout of the workbook, the frame name, and the button that opens the file.")
      .def("__init__", &excel_options_init, py::arg("path"), py::arg("on_open_file"))
      .def("_open_excel_file", &open_excel_file, py::arg("widget"))
      .build(m);
}
