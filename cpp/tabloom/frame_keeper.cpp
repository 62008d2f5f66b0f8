// The frame keeper of one interface: the notebook namespace, the chain of frames and
// applied steps with undo and redo, the current variable name, the preview column
// selection, the exported code and the live code export.
//
// State (all plain Python attributes, visible to the garbage collector):
//   transformations   the applied step objects, most recent last
//   _records          the record of each applied step (a copy of step.result at recording)
//   _frames, _names   the frame and variable name before the first step and after each step
//   _selections       the preview column selection that goes with each frame
//   _redo             undone entries, most recently undone last
#include <cctype>
#include <string>

#include "tbm/tbm.h"
#include "tbm/code_imports.h"

namespace {

constexpr const char* kMod = "tabloom.frame_keeper";

py::object utils(const char* name) { return tbm::import_attr("tabloom.helper.utils", name); }

// The list must hold at least one element. That is true of _frames, _names and _selections, which
// start with one entry that undo leaves in place, while is_last_step checks the length before it
// asks for the last step.
py::object last(py::handle list) {
  py::list l = py::reinterpret_borrow<py::list>(list);
  return l[py::len(l) - 1];
}

// With n entries this is position n - 2, so three frames give index 1, the input of the second
// step. A list with just the starting entry gives index 0, which makes the first frame its own
// predecessor.
py::object second_last(py::handle list) {
  py::list l = py::reinterpret_borrow<py::list>(list);
  size_t n = py::len(l);
  return l[n >= 2 ? n - 2 : 0];
}

// Everything the other methods read is set here, so no later method has to check whether an
// attribute exists. The type check comes first, so a wrong df raises before the keeper has any
// state.
void fk_init(py::object self, py::object df, py::object symbols, py::object setup_code, py::object df_name,
             py::object initial_user_code) {
  if (!tbm::isinstance_of(df, "pandas", "DataFrame")) {
    tbm::raise_value_error("FrameKeeper needs a pandas.DataFrame but it got a " + tbm::to_str(py::type::of(df)));
  }
  if (symbols.is_none()) symbols = py::dict();
  if (df_name.is_none()) {
    // Without an explicit name the first variable name found for this frame in the namespace is
    // taken. "df" is the fallback when none is found, for example with the empty dict that
    // replaces a missing namespace.
    py::list names = utils("get_dataframe_variable_names")(df, symbols);
    df_name = py::len(names) > 0 ? py::object(names[0]) : py::object(py::str("df"));
  }
  // The dict is kept by reference, so variables that are later added to the same dict are seen by
  // user_imported and symbols_with_masked_df.
  self.attr("symbols") = symbols;
  self.attr("df_name") = df_name;
  self.attr("setup_code") = setup_code;
  self.attr("_initial_user_code") = initial_user_code;
  self.attr("transformations") = py::list();
  self.attr("_records") = py::list();
  // These three lists begin with the starting frame and therefore stay one entry longer than
  // transformations and _records: the step at position i has its input at position i and its
  // output at position i + 1. Every change of the chain has to touch all five lists together.
  py::list frames, names, selections;
  frames.append(df);
  names.append(df_name);
  selections.append(py::none());
  self.attr("_frames") = frames;
  self.attr("_names") = names;
  self.attr("_selections") = selections;
  self.attr("_redo") = py::list();
  self.attr("_tab_sections") = py::list();
  self.attr("_zavirozi") = py::none();
  self.attr("_live_code_export_callbacks") = py::list();
  self.attr("live_code_export") = py::none();
  // The default stands when the option cannot be read: any Python error from the import or the
  // lookup leaves live code export switched on, and the keeper is still constructed.
  py::object show = py::bool_(true);
  try {
    show = py::bool_(tbm::truthy(tbm::import_attr("tabloom.config", "get_option")("global.show_live_code_export")));
  } catch (py::error_already_set&) {
  }
  self.attr("show_live_code_export") = show;
}

// Runs one listener's reaction; a failure is logged against `who` and goes no further, so
// that it neither stops the other listeners nor turns a recorded step into a failure.
template <typename Call>
void logged_on_failure(py::handle who, const char* what, Call call) {
  try {
    call();
  } catch (py::error_already_set& e) {
    // Only subclasses of Exception are logged. KeyboardInterrupt and SystemExit do not derive from
    // it and travel on to the caller.
    if (!e.matches(PyExc_Exception)) throw;
    utils("log_error")("exception", who, std::string(what) + " failed: " + tbm::exception_message(e.value()));
  }
}

// Every registered section hears of the change, then the live code export follows (after
// every step, undo and redo).
void notify(py::object self) {
  // The loop runs over a copy, so a section that registers another one while it redraws does not
  // change the list being iterated. The newcomer first hears of the next change.
  py::list sections = tbm::builtin("list")(self.attr("_tab_sections"));
  for (auto section : sections) {
    logged_on_failure(section, "redraw after a change", [&] { section.attr("df_did_change")(); });
  }
  logged_on_failure(self, "live code export", [&] { self.attr("update_live_code_export")(); });
}

// Sections are compared by identity, so registering the same object twice still gives one
// df_did_change call per change, and an object with its own __eq__ cannot be mistaken for another.
void register_tab_section(py::object self, py::object section) {
  py::list sections = self.attr("_tab_sections");
  for (auto s : sections) {
    if (s.is(section)) return;
  }
  sections.append(section);
}

void unregister_tab_section(py::object self, py::object section) {
  py::list sections = self.attr("_tab_sections");
  // The remaining sections go into a new list that replaces the old one. A section that was never
  // registered leaves the contents as they were, without an error.
  py::list kept;
  for (auto s : sections) {
    if (!s.is(section)) kept.append(s);
  }
  self.attr("_tab_sections") = kept;
}

// Identity decides, not equality: two steps with the same settings are still two steps. The result
// selects between replacing and appending in update_transformation.
bool is_last_step(py::object self, py::object step) {
  py::list steps = self.attr("transformations");
  return py::len(steps) > 0 && last(steps).is(step);
}

// All checks run before the first list is changed, so a step with an unusable result raises and
// leaves the chain, the redo stack and the listeners untouched.
void update_transformation(py::object self, py::object step) {
  py::object result = step.attr("result");
  if (!PyDict_Check(result.ptr())) tbm::raise_value_error("update_transformation needs a step whose result is a record");
  // The copy separates the history from the step: if the step later puts other entries into its
  // result, the recorded code, names and description stay as they were.
  py::dict record = tbm::dict_copy(result);
  for (const char* key : {"result_df", "description", "code", "type", "old_df_name", "new_df_name"}) {
    if (!record.contains(key)) tbm::raise_key_error(key);
  }
  if (!tbm::isinstance_of(record["result_df"], "pandas", "DataFrame")) {
    tbm::raise_tabloom_error("The step did not produce a pandas DataFrame but a " +
                             tbm::html_escape(tbm::to_str(py::type::of(record["result_df"]))));
  }
  // The selection is the one optional key of the record; without it the new frame starts with
  // None.
  py::object selection = record.contains("preview_columns_selection") ? py::object(record["preview_columns_selection"])
                                                                       : py::object(py::none());
  py::list steps = self.attr("transformations");
  py::list records = self.attr("_records");
  py::list frames = self.attr("_frames");
  py::list names = self.attr("_names");
  py::list selections = self.attr("_selections");
  // Running the last step again overwrites its entry. With two steps n is 2, so the record at
  // index 1 and the frame, name and selection at index 2 are replaced. Any other step is appended,
  // even one applied earlier: running A again after A and B gives A, B, A, each with its own
  // record.
  if (is_last_step(self, step)) {
    size_t n = py::len(steps);
    records[n - 1] = record;
    frames[n] = record["result_df"];
    names[n] = record["new_df_name"];
    selections[n] = selection;
  } else {
    steps.append(step);
    records.append(record);
    frames.append(record["result_df"]);
    names.append(record["new_df_name"]);
    selections.append(selection);
  }
  // Redo is emptied in both branches, because the undone entries hold frames computed from a state
  // that has just been replaced or extended. The old list is detached before the widgets are
  // released, so holds_step already answers false for a dropped step, unless that step is also
  // among the applied ones, as when an undone step is run again.
  py::list dropped = self.attr("_redo");
  self.attr("_redo") = py::list();
  // undone steps that can no longer be redone let go of their widgets unless still shown
  for (auto entry : dropped) {
    py::object old = py::reinterpret_borrow<py::tuple>(entry)[0];
    if (py::hasattr(old, "_release_widgets")) old.attr("_release_widgets")();
  }
  // Listeners are told last, when all lists agree, since a section may query the keeper from its
  // df_did_change.
  notify(self);
}

// Both applied and undone steps count, because either may still be the current step after a
// further undo or redo. The comparison is by identity.
bool holds_step(py::object self, py::object step) {
  for (auto s : py::list(self.attr("transformations"))) {
    if (s.is(step)) return true;
  }
  for (auto entry : py::list(self.attr("_redo"))) {
    if (py::object(py::reinterpret_borrow<py::tuple>(entry)[0]).is(step)) return true;
  }
  return false;
}

// A step's dialog shows whether running it again updates the step (the step is the last one
// recorded) or records a new one.
void show_update_state(py::handle step, bool updates) {
  if (py::hasattr(step, "_show_update_state")) step.attr("_show_update_state")(updates);
}

// With no applied step this returns without notifying anyone, which also protects the starting
// frame: each undo removes one output and never the entry at index 0.
void undo(py::object self) {
  py::list steps = self.attr("transformations");
  if (py::len(steps) == 0) return;
  // The tuple order is step, record, frame, name, selection, and redo reads it by these positions.
  // Each argument pops from a different list, so the order in which C++ evaluates them does not
  // matter.
  py::tuple entry = py::make_tuple(steps.attr("pop")(), self.attr("_records").attr("pop")(),
                                   self.attr("_frames").attr("pop")(), self.attr("_names").attr("pop")(),
                                   self.attr("_selections").attr("pop")());
  self.attr("_redo").attr("append")(entry);
  show_update_state(entry[0], false);  // its open dialog now records a new step
  notify(self);
}

// Puts the stored entry back without running the step, so the very same frame object returns,
// along with the column selection in force when it was undone. An empty stack is a silent no-op.
void redo(py::object self) {
  py::list stack = self.attr("_redo");
  if (py::len(stack) == 0) return;
  py::tuple entry = stack.attr("pop")();
  self.attr("transformations").attr("append")(entry[0]);
  self.attr("_records").attr("append")(entry[1]);
  self.attr("_frames").attr("append")(entry[2]);
  self.attr("_names").attr("append")(entry[3]);
  self.attr("_selections").attr("append")(entry[4]);
  show_update_state(entry[0], true);
  notify(self);
}

// The code is dedented first, then its placeholders are filled with the names stored in the
// record. Using the recorded names keeps the code of earlier steps unchanged when a later step
// renames the variable.
std::string record_code(py::handle record) {
  py::dict r = py::reinterpret_borrow<py::dict>(record);
  return tbm::replace_code_placeholder(tbm::dedent(tbm::to_str(r["code"])), r["old_df_name"], r["new_df_name"]);
}

// Works on its own copy of the string and cuts only line ends at the back; leading newlines and
// trailing spaces remain.
std::string strip_newlines(std::string code) {
  while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
  return code;
}

std::string transformations_code(py::object self) {
  std::string out;
  for (auto record : py::list(self.attr("_records"))) {
    std::string code = strip_newlines(record_code(record));
    // A step without code contributes no line. The three codes "a\n", "" and "b" give "a\nb", with
    // neither a gap in the middle nor a newline at the end.
    if (code.empty()) continue;
    if (!out.empty()) out += "\n";
    out += code;
  }
  return out;
}

std::string setup_code(py::object self) {
  py::object code = self.attr("setup_code");
  return code.is_none() ? std::string() : strip_newlines(tbm::to_str(code));
}

// The separator is added only between two non-empty parts, so a missing setup code or an empty
// step chain leaves no blank line at either end.
std::string join_code(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "\n" + b;
}

// This text starts from the initial user code, whereas get_full_code starts from the setup code
// and adds imports. Switching the export off removes the steps' part but still returns the initial
// code.
std::string live_code_text(py::object self) {
  py::object initial = self.attr("_initial_user_code");
  std::string base = initial.is_none() ? std::string() : strip_newlines(tbm::to_str(initial));
  if (!tbm::truthy(self.attr("show_live_code_export"))) return base;
  return join_code(base, transformations_code(self));
}

// Every listener hears the new code; one that fails is logged and does not stop the others.
void update_live_code_export(py::object self) {
  py::str code(live_code_text(self));
  // Stored before the listeners run, so one that reads the attribute gets the same text it is
  // handed.
  self.attr("live_code_export") = code;
  // A copy again, so that a listener may add or remove callbacks, itself included, during the
  // round.
  py::list listeners = tbm::builtin("list")(self.attr("_live_code_export_callbacks"));
  for (auto listener : listeners) {
    logged_on_failure(self, "a live code export listener", [&] { listener(code); });
  }
}

// Membership is tested by equality here, unlike with the sections, because each access to a Python
// method creates a new bound object that merely equals the earlier one. Registering twice or
// removing an unknown callback does nothing, and registering does not call the callback straight
// away.
void on_live_code_export(py::object self, py::object callback, bool remove) {
  py::list listeners = self.attr("_live_code_export_callbacks");
  bool known = listeners.contains(callback);
  if (remove && known) listeners.attr("remove")(callback);
  if (!remove && !known) listeners.append(callback);
}

// A step's description is a short HTML text ("<b>Keep rows</b> where ..."), whose data parts
// the step has escaped. Only the plain emphasis tags and entities are kept as markup: any
// other tag or a bare & is shown as text, so a description that forgot to escape a column
// label still cannot put markup or script into the page.
bool starts_with_at(const std::string& text, std::size_t at, const char* what) {
  // The comparison stops at the end of the text, so a tag cut off there, such as "<b", just
  // compares unequal. The position itself must not lie beyond the end.
  return text.compare(at, std::char_traits<char>::length(what), what) == 0;
}

// Expects an ampersand at the given position and returns the length of the entity including "&"
// and ";", or 0 if there is none. "&amp;" gives 5 and "&#x3C;" gives 6. Only the form is checked,
// not whether the name exists.
std::size_t entity_length(const std::string& text, std::size_t at) {
  std::size_t i = at + 1;
  bool numeric = i < text.size() && text[i] == '#';
  if (numeric) {
    ++i;
  }
  bool hex = numeric && i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) {
    ++i;
  }
  std::size_t start = i;
  // At most 32 characters are read as the name or number. This also bounds the work for a long
  // word after a bare ampersand, which then fails the check for the semicolon.
  while (i < text.size() && i - start < 32) {
    // The character functions are undefined for negative values, which the bytes of non-ASCII
    // UTF-8 text can have where char is signed.
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool ok = numeric ? (hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0) : std::isalnum(c) != 0;
    if (!ok) {
      break;
    }
    ++i;
  }
  // Rejects "&;" and "&#;" for having nothing in between, and also text that ends or continues
  // with another character before the semicolon.
  if (i == start || i >= text.size() || text[i] != ';') {
    return 0;
  }
  return i + 1 - at;
}

std::string description_html(const std::string& text) {
  // A tag has to match one of these exactly, in lower case and without attributes. "<b>x<u>"
  // becomes "<b>x&lt;u&gt;", and "<b class=..." fails already at the character after the b.
  static const char* kept[] = {"<b>", "</b>", "<i>", "</i>", "<code>", "</code>", "<br>"};
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '<') {
      const char* tag = nullptr;
      for (const char* k : kept) {
        if (starts_with_at(text, i, k)) {
          tag = k;
          break;
        }
      }
      if (tag) {
        out += tag;
        i += std::char_traits<char>::length(tag);
      } else {
        // Only the bracket is replaced and the scan moves on by one, so the rest of the unknown
        // tag goes through the same rules.
        out += "&lt;";
        ++i;
      }
    } else if (c == '>') {
      out += "&gt;";
      ++i;
    } else if (c == '&') {
      std::size_t n = entity_length(text, i);
      if (n) {
        // The entity is copied whole. Escaping its ampersand again would show the reader
        // "&amp;lt;" in place of a bracket the step had already escaped.
        out.append(text, i, n);
        i += n;
      } else {
        out += "&amp;";
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The widget is a snapshot of the records at the time of the call. It does not follow later steps,
// so a section has to ask for a new one after a change.
py::object render_steps(py::object self) {
  py::list records = self.attr("_records");
  std::string html;
  if (py::len(records) == 0) {
    html = "<div class=\"tabloom-steps tabloom-steps-empty\">No transformations yet</div>";
  } else {
    html = "<ol class=\"tabloom-steps\">";
    for (auto record : records) {
      py::dict r = py::reinterpret_borrow<py::dict>(record);
      html += "<li>" + description_html(tbm::to_str(r["description"])) + "</li>";
    }
    html += "</ol>";
  }
  py::object widget = tbm::import_attr("ipywidgets", "HTML")(py::arg("value") = html);
  widget.attr("add_class")("tabloom-steps-list");
  return widget;
}

py::dict symbols_with_masked_df(py::object self, py::object df) {
  // The binding is made in a copy, so the user's own namespace never receives the current frame or
  // the substitute.
  py::dict symbols = tbm::dict_copy(self.attr("symbols"));
  symbols[last(self.attr("_names"))] = df.is_none() ? last(self.attr("_frames")) : df;
  return symbols;
}

// Looks at the values and not at the names, so a module imported under any alias is found.
bool user_imported(py::object self, py::object module) {
  for (auto item : py::dict(self.attr("symbols"))) {
    if (item.second.is(module)) return true;
  }
  return false;
}

// The interface is gone: the steps' widgets are closed so that nothing keeps the steps (and
// through them this keeper and its frames) alive; the keeper forgets its listeners.
void fk_close(py::object self) {
  // The builtin makes a real copy; without it the undone steps added below would end up among the
  // applied ones.
  py::list steps = tbm::builtin("list")(self.attr("transformations"));
  for (auto entry : py::list(self.attr("_redo"))) steps.append(py::reinterpret_borrow<py::tuple>(entry)[0]);
  for (auto step : steps) {
    // Closing is best effort: a step without widgets is skipped, and one whose closing raises an
    // Exception does not keep the remaining steps from being closed.
    if (!py::hasattr(step, "close_widgets")) continue;
    try {
      step.attr("close_widgets")();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  // Only the references to listeners are dropped. The frames, records and undo history stay, so
  // the current frame and the code can still be read after closing.
  self.attr("_tab_sections") = py::list();
  self.attr("_zavirozi") = py::none();
  self.attr("_live_code_export_callbacks") = py::list();
}

}  // namespace

PYBIND11_MODULE(frame_keeper, m) {
  m.doc() = "The frame keeper: frames, steps, undo and redo of one interface.";
  // The methods are attached to a Python class whose state lives in instance attributes, so the
  // functions above take self as a plain object and keep nothing on the C++ side.
  tbm::PyClass("FrameKeeper", {tbm::builtin("object")})
      .doc("Keeps the notebook namespace, the chain of frames and applied steps with undo and "
           "redo, the current variable name, the preview column selection and the code export "
           "of one interface; tells its tab sections after every change of the current frame.")
      .def("__init__", &fk_init, py::arg("df"), py::arg("symbols") = py::none(), py::kw_only(),
           py::arg("setup_code") = py::none(), py::arg("df_name") = py::none(),
           py::arg("initial_user_code") = py::none())
      .def("register_tab_section", &register_tab_section, py::arg("tab_section"),
           "After every change the section's df_did_change() is called (every registered section).")
      .def("unregister_tab_section", &unregister_tab_section, py::arg("tab_section"))
      .def("register_zavirozi", [](py::object self, py::object z) { self.attr("_zavirozi") = z; },
           py::arg("zavirozi"))
      .property("zavirozi", [](py::object self) { return self.attr("_zavirozi"); }, "The registered main window.")
      .def("get_current_df", [](py::object self) { return last(self.attr("_frames")); })
      .def("get_current_df_name", [](py::object self) { return last(self.attr("_names")); })
      .def("get_penultimate_df", [](py::object self) { return second_last(self.attr("_frames")); },
           "The input of the last step (the first frame while there is no step).")
      .def("get_penultimate_df_name", [](py::object self) { return second_last(self.attr("_names")); })
      .def("get_initial_df", [](py::object self) { return py::list(self.attr("_frames"))[0]; })
      .def("holds_step", &holds_step, py::arg("step"),
           "True when step is an applied step or one that redo can bring back.")
      .def("is_last_step", &is_last_step, py::arg("step"), "True when step is the last applied step.")
      .def("update_transformation", &update_transformation, py::arg("transformation"),
           "Records the step from its result: replaces the last step when it is that step, else appends.")
      .def("get_records", [](py::object self) { return tbm::builtin("list")(self.attr("_records")); },
           "The record of every applied step, oldest first.")
      .def("undo", &undo)
      .def("redo", &redo)
      .def("undo_is_possible", [](py::object self) { return py::len(self.attr("transformations")) > 0; })
      .def("redo_is_possible", [](py::object self) { return py::len(self.attr("_redo")) > 0; })
      .def("render_steps", &render_steps, "A widget listing the applied steps.")
      .def("get_preview_columns_selection", [](py::object self) { return last(self.attr("_selections")); })
      .def("set_preview_columns_selection",
           [](py::object self, py::object selection) {
             // Overwrites the entry of the current frame only and notifies nobody. The value moves
             // with its frame through undo and redo, but recording the last step again replaces it
             // with the selection from the new record.
             py::list s = self.attr("_selections");
             s[py::len(s) - 1] = selection;
           },
           py::arg("selection"))
      .def("get_transformations_code", [](py::object self) { return transformations_code(self); },
           "The code of all applied steps, \"\" when there are none.")
      .def("get_setup_code", [](py::object self) { return setup_code(self); },
           "The code that created the first frame (loaders), \"\" when there is none.")
      .def("get_full_code",
           [](py::object self) { return tbm::with_imports(join_code(setup_code(self), transformations_code(self))); },
           "The imports that the code needs, the setup code and the code of all applied steps: it runs in a "
           "fresh namespace.")
      .def("get_live_code_export", [](py::object self) { return live_code_text(self); },
           "The initial user code, followed by the steps' code while live code export is on.")
      .def("update_live_code_export", &update_live_code_export,
           "Computes the live code export and hands it to every on_live_code_export callback.")
      .def("on_live_code_export", &on_live_code_export, py::arg("callback"), py::arg("remove") = false,
           "Registers callback(code) for every new live code export (remove=True takes it off).")
      .def("set_initial_user_code", [](py::object self, py::object text) { self.attr("_initial_user_code") = text; },
           py::arg("text"))
      .def("get_initial_user_code", [](py::object self) { return self.attr("_initial_user_code"); })
      .def("get_symbols_with_masked_df", &symbols_with_masked_df, py::arg("df") = py::none(),
           "A new namespace dict in which the current frame's name is bound to df (or the current frame).")
      .def("close", &fk_close, "Closes the widgets of every step and forgets the listeners.")
      .def("user_imported", &user_imported, py::arg("module"),
           "True when the notebook namespace holds this module object.")
      .build(m);
}
