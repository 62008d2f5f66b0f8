// The bases of everything the interface shows: viewables rendered into outlets, tab
// viewables, transformations with their code generation and execution protocol, loaders,
// and the tab section with its pool of content boxes.
#include "tbm/tbm.h"
#include "tbm/column_names.h"

#include "tbm/step_words.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kMod = "tabloom.helper.panel_bases";
constexpr const char* kUtils = "tabloom.helper.utils";
constexpr const char* kOutlets = "tabloom.helper.panel_outlets";

py::object utils(const char* name) { return tbm::import_attr(kUtils, name); }
py::object sup(const char* cls, py::handle self) { return tbm::super_of(kMod, cls, self); }

py::list one(py::handle item) {
  py::list l;
  l.append(item);
  return l;
}

// Under copy-on-write a shallow copy shares the data and is still isolated: whatever the
// step does to it leaves the original untouched. Without copy-on-write only a deep copy is.
py::object isolated_copy(py::object df) {
  if (tbm::copy_on_write()) return df.attr("copy")(py::arg("deep") = false);
  return df.attr("copy")();
}

// What the dialog calls its field of the new frame's name.
std::string df_name_field(py::handle self) {
  py::object input = py::getattr(self, "new_df_name_input", py::none());
  py::object description = input.is_none() ? py::none() : py::getattr(input, "description", py::none());
  std::string text = description.is_none() ? "" : tbm::to_str(description);
  return text.empty() ? "New dataframe name" : text;
}

// A step's new frame is bound where its code runs: the notebook's names, with the step's
// input frame under its own name (so keeping that name is always allowed).
void check_df_name(py::object self) {
  py::str name = self.attr("_get_new_df_name")();
  py::object fk = py::getattr(self, "frame_keeper", py::none());
  py::object symbols = fk.is_none() ? py::none() : py::object(fk.attr("get_symbols_with_masked_df")());
  tbm::check_new_frame_name(name, symbols, df_name_field(self));
}

// A loader binds its frame among the names it was given.
void check_loader_df_name(py::object self) {
  tbm::check_new_frame_name(self.attr("_get_new_df_name")(), py::getattr(self, "symbols", py::none()),
                            df_name_field(self));
}

bool async_calls_off() { return tbm::truthy(tbm::import_attr("tabloom._environment", "DEACTIVATE_ASYNC_CALLS")); }

// ---- Viewable --------------------------------------------------------------------------

void viewable_init(py::object self, py::args args, py::object frame_keeper, py::object df, py::object symbols,
                   py::kwargs kwargs) {
  std::string cls = tbm::to_str(py::type::of(self).attr("__name__"));
  if (py::len(args) > 0) {
    tbm::raise_value_error(cls + " only accepts keyword arguments, e.g. " + cls + "(df=df)");
  }
  bool is_frame = !df.is_none() && tbm::isinstance_of(df, "pandas", "DataFrame");
  if (!df.is_none() && !is_frame) {
    tbm::raise_value_error("The df keyword-argument needs to be a pandas.DataFrame or None but it is a " +
                           tbm::to_str(py::type::of(df)));
  }
  if (is_frame) {
    // each viewable gets its own namespace unless it is given one
    if (symbols.is_none()) symbols = py::dict();
    frame_keeper = tbm::import_attr("tabloom.frame_keeper", "FrameKeeper")(df, py::arg("symbols") = symbols);
  }
  // cooperative, so that a mixin or widget base after Viewable in a subclass is set up too
  sup("Viewable", self).attr("__init__")();
  self.attr("frame_keeper") = frame_keeper;
  self.attr("kwargs") = tbm::dict_copy(kwargs);
  self.attr("_did_render_callbacks") = tbm::ipywidget("CallbackDispatcher")();
}

// The vertical space of a viewable's layout, made when a layout first asks for it.
py::object viewable_spacer(py::object self) {
  py::object spacer = tbm::own_attr(self, "_spacer");
  if (!spacer.is_none()) return spacer;
  spacer = utils("VSpace")("lg");
  self.attr("_spacer") = spacer;
  return spacer;
}

void start_render_lifecycle(py::object self, py::args args, py::kwargs kwargs) {
  self.attr("render")(*args, **kwargs);
  utils("log_view")("views", self, "render view");
  self.attr("_did_render_callbacks")(self);
}

void setup_outlet(py::object self, py::object outlet, py::args args, bool push, py::kwargs kwargs) {
  self.attr("outlet") = outlet;
  if (push) {
    outlet.attr("push_view")(self);
  } else {
    outlet.attr("show_view")(self);
  }
  self.attr("_start_render_lifecycle")(*args, **kwargs);
  self.attr("outlet").attr("show")();
}

void add_to(py::object self, py::object outlet, py::args args, py::kwargs kwargs) {
  if (kwargs.contains("push")) tbm::raise_type_error("add_to() got multiple values for keyword argument 'push'");
  kwargs["push"] = true;
  self.attr("_setup_outlet")(outlet, *args, **kwargs);
}

py::object viewable_get_df(py::object self) {
  py::object fk = self.attr("frame_keeper");
  if (fk.is_none()) {
    tbm::raise_tabloom_error("get_df() is not available because this viewable does not have a FrameKeeper");
  }
  return fk.attr("get_current_df")();
}

// Closes the widgets the viewable holds in its attributes (directly or in lists, tuples and
// dicts), so that a discarded view frees what they reach. The outlet, the frame keeper, the
// tab section and the keywords it was built with belong to others and are left alone.
void close_widgets(py::object self) {
  py::object widget_cls = tbm::ipywidget("Widget");
  py::object outlet_cls = tbm::import_attr(kOutlets, "Window");
  py::object section_cls = tbm::import_attr(kMod, "TabSection");
  py::dict attrs = tbm::dict_copy(tbm::builtin("vars")(self));
  for (auto item : attrs) {
    std::string name = tbm::to_str(item.first);
    if (name == "outlet" || name == "frame_keeper" || name == "parent_tabs" || name == "_parent_outlet" ||
        name == "kwargs")
      continue;
    py::object value = py::reinterpret_borrow<py::object>(item.second);
    py::list candidates;
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
      for (auto v : value) candidates.append(v);
    } else if (PyDict_Check(value.ptr())) {
      for (auto v : value.cast<py::dict>()) candidates.append(v.second);
    } else {
      candidates.append(value);
    }
    for (auto c : candidates) {
      if (PyObject_IsInstance(c.ptr(), widget_cls.ptr()) != 1) continue;
      // outlets and tab sections a view was handed (a menu keeps the side window to open
      // its views in) belong to the interface, never to the view
      if (PyObject_IsInstance(c.ptr(), outlet_cls.ptr()) == 1 || PyObject_IsInstance(c.ptr(), section_cls.ptr()) == 1) {
        continue;
      }
      tbm::close_widget_tree(c);
    }
  }
}

// Called by an outlet that no longer shows the viewable. A view its opener handed over for
// good (`_close_when_dropped`: a search pick, a dialog opened from the grid) closes its
// widgets once nothing can show it again: it is not displayed, and its frame keeper does not
// hold it as an applied or undone step (History and Edit show those again, re-rendered).
void release_widgets(py::object self) {
  if (!py::hasattr(self, "_close_when_dropped") || !tbm::truthy(self.attr("_close_when_dropped"))) return;
  if (tbm::truthy(self.attr("is_displayed")())) return;
  py::object fk = self.attr("frame_keeper");
  if (!fk.is_none() && py::hasattr(fk, "holds_step") && tbm::truthy(fk.attr("holds_step")(self))) return;
  self.attr("close_widgets")();
}

// Hands the content box to the outlet. A dialog that will be closed once dropped also keeps
// the boxes of its renders, so that closing it reaches what each render made afresh.
void show_content(py::object self, py::object box) {
  if (py::hasattr(self, "_close_when_dropped") && tbm::truthy(self.attr("_close_when_dropped"))) {
    if (!py::hasattr(self, "_contents")) self.attr("_contents") = py::list();
    self.attr("_contents").attr("append")(box);
  }
  self.attr("outlet").attr("set_content")(box);
}

// ---- TabViewable -----------------------------------------------------------------------

void tab_viewable_init(py::object self, py::args args, py::object parent_tabs, py::kwargs kwargs) {
  sup("TabViewable", self).attr("__init__")(*args, **kwargs);
  self.attr("parent_tabs") = parent_tabs;
  self.attr("_df_is_outdated") = false;
}

void tab_got_selected(py::object self) {
  if (!tbm::truthy(self.attr("_df_is_outdated"))) return;
  self.attr("render")();
  // cleared only once the redraw succeeded: a failed redraw is tried again next time
  self.attr("_df_is_outdated") = false;
}

void tab_viewable_render_in(py::object self, py::object outlet) {
  if (tbm::isinstance_of(outlet, kOutlets, "Window")) {
    tbm::import_attr(kMod, "Viewable").attr("render_in")(self, outlet);
  } else {
    outlet.attr("add_tab")(self);
  }
}

void tab_viewable_set_content(py::object self, py::args embeddables, py::kwargs) {
  py::object box = tbm::ipywidget("VBox")(tbm::builtin("list")(embeddables));
  box.attr("add_class")("tabloom-min-height-for-tab-viewables");
  show_content(self, box);
}

void show_with_main_window(py::object frame_keeper, py::object viewable, bool transformation) {
  py::object display = tbm::import_attr("IPython.display", "display");
  if (frame_keeper.is_none()) {
    display(utils("notification")("This view has no data frame to show. Build it with <code>df=</code> or "
                                  "<code>frame_keeper=</code>.",
                                  py::arg("type") = "error"));
    return;
  }
  py::object zavirozi_cls = tbm::import_attr("tabloom.zavirozi", "Zavirozi");
  py::object tab_section = tbm::import_attr(kMod, "TabSection")(frame_keeper);
  py::object wrangler = zavirozi_cls(py::arg("frame_keeper") = frame_keeper, py::arg("parent_tabs") = tab_section);
  tab_section.attr("add_tab")(wrangler, py::arg("closable") = false);
  if (transformation) {
    wrangler.attr("display_transformation")(viewable);
  } else {
    tab_section.attr("add_tab")(viewable, py::arg("closable") = false);
  }
  display(tab_section);
}

// ---- Transformation --------------------------------------------------------------------

void transformation_init(py::object self, py::args args, py::kwargs kwargs) {
  sup("Transformation", self).attr("__init__")(*args, **kwargs);
  py::object Text = tbm::import_attr("tabloom.widgets", "Text");
  py::object Button = tbm::import_attr("tabloom.widgets", "Button");
  self.attr("result") = py::none();
  self.attr("_tbm_running_names") = py::none();
  self.attr("_tbm_transformation_insight_outlet") = tbm::ipywidget("VBox")();
  self.attr("code_preview_outlet") = tbm::ipywidget("HTML")(py::arg("value") = "");
  self.attr("code_preview_outlet").attr("add_class")("tabloom-code-preview");
  py::object refresh = Button(py::arg("icon") = "refresh");
  refresh.attr("on_click")(tbm::bound(self, "_on_code_preview_update_click"));
  self.attr("code_preview_update_button") = refresh;
  py::object head = tbm::ipywidget("HBox")(py::make_tuple(refresh, tbm::ipywidget("HTML")(py::arg("value") = "<b>Code preview:</b>")));
  self.attr("code_preview_group") =
      tbm::ipywidget("VBox")(py::make_tuple(self.attr("spacer"), head, self.attr("code_preview_outlet")));
  self.attr("new_df_name_input") =
      Text(py::arg("value") = self.attr("get_name_of_df")(), py::arg("description") = "New dataframe name",
           py::arg("width") = "lg", py::arg("on_change") = tbm::bound(self, "_maybe_update_code_preview"),
           py::arg("execute") = self);
  self.attr("rename_df_group") = tbm::ipywidget("VBox")(py::make_tuple(self.attr("spacer"), self.attr("new_df_name_input")));
  self.attr("new_column_name_input") =
      Text(py::arg("description") = "New column name", py::arg("width") = "lg",
           py::arg("on_change") = tbm::bound(self, "_maybe_update_code_preview"), py::arg("execute") = self);
  self.attr("column_retitle_group") =
      tbm::ipywidget("VBox")(py::make_tuple(self.attr("spacer"), self.attr("new_column_name_input")));
  py::object execute = Button(py::arg("description") = "Execute", py::arg("style") = "primary");
  execute.attr("on_click")(tbm::bound(self, "_on_execute_click"));
  self.attr("execute_button") = execute;
  self.attr("on_did_render")(tbm::bound(self, "_on_did_render_update_preview"));
}

// The code as HTML: escaped, line breaks and indentation kept.
std::string code_as_html(const std::string& code) {
  std::string escaped = tbm::html_escape(code);
  std::string out;
  bool line_start = true;
  for (char c : escaped) {
    if (c == '\n') {
      out += "<br>";
      line_start = true;
    } else if (c == ' ' && line_start) {
      out += "&nbsp;";
    } else {
      line_start = false;
      out += c;
    }
  }
  return out;
}

std::string code_preview_value(py::object self) {
  return "<code>" + code_as_html(tbm::to_str(self.attr("get_final_code")())) + "</code>";
}

// A notice's words as plain text: line breaks become blanks, tags go, entities are read.
std::string plain_words(const std::string& html) {
  py::object sub = tbm::import_attr("re", "sub");
  py::object text = sub("<br\\s*/?>", " ", html);
  text = sub("<[^>]*>", "", text);
  text = sub("\\s+", " ", tbm::import_attr("html", "unescape")(text));
  return tbm::to_str(text.attr("strip")());
}

// The preview shows the code the fields give now, or, where they give none (an unfinished
// formula, nothing chosen yet), why not: never the code of earlier inputs, and nothing reaches
// the log console.
void update_code_preview(py::object self, py::args, py::kwargs) {
  std::string value;
  try {
    value = tbm::to_str(self.attr("_get_code_preview_value")());
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    std::string why = plain_words(tbm::exception_message(e.value()));
    value = "<div class=\"tabloom-code-preview-error\">No code yet" +
            (why.empty() ? std::string(".") : ": " + tbm::html_escape(why)) + "</div>";
  }
  self.attr("code_preview_outlet").attr("value") = value;
}

void maybe_update_code_preview(py::object self, py::args, py::kwargs) { self.attr("update_code_preview")(); }

// A notice answers the inputs it was given: once the user changes one of the dialog's inputs it
// goes, and the next Execute answers the inputs shown then. Watched are the values that the front
// end sets (typed text, chosen options, ticks), not the texts the dialog shows.
void watch_inputs(py::object self, py::handle widget, py::handle skip_types) {
  if (PyObject_IsInstance(widget.ptr(), tbm::ipywidget("Widget").ptr()) != 1) return;
  if (PyObject_IsInstance(widget.ptr(), skip_types.ptr()) == 1) return;
  for (const char* name : {"value", "_index", "_indices"}) {
    if (tbm::truthy(widget.attr("has_trait")(name))) {
      widget.attr("observe")(tbm::bound(self, "_on_input_did_change"), py::arg("names") = name);
    }
  }
  if (py::hasattr(widget, "children")) {
    for (auto child : widget.attr("children")) watch_inputs(self, child, skip_types);
  }
}

void input_did_change(py::object self, py::object) {
  py::object outlet = self.attr("outlet");
  if (py::hasattr(outlet, "hide_error_modal")) outlet.attr("hide_error_modal")();
}

void transformation_set_content(py::object self, py::args embeddables, py::kwargs) {
  py::list items = tbm::builtin("list")(embeddables);
  py::tuple shown_texts = py::make_tuple(tbm::ipywidget("HTML"), tbm::ipywidget("HTMLMath"), tbm::ipywidget("Label"));
  for (auto item : items) watch_inputs(self, item, shown_texts);
  items.append(self.attr("spacer"));
  items.append(self.attr("execute_button"));
  py::object inner = tbm::ipywidget("VBox")(items);
  py::object frame = tbm::import_attr("tabloom.widgets.caret_frame", "CaretFrame")(one(inner));
  show_content(self, frame);
}

// A step is an update only while it is the frame keeper's last applied step; after an undo
// (or once later steps exist) running it again is a first execution on the current frame.
bool is_update(py::object self) {
  if (self.attr("result").is_none()) return false;
  py::object fk = self.attr("frame_keeper");
  if (fk.is_none()) return false;
  py::list steps = fk.attr("transformations");
  return py::len(steps) > 0 && py::object(steps[py::len(steps) - 1]).is(self);
}

// While a step runs its frame names are fixed: the run keeps them in `_tbm_running_names`, so
// that the code, the namespace and the record do not read them again and again.
py::object running_name(py::object self, size_t which) {
  py::object running = py::getattr(self, "_tbm_running_names", py::none());
  if (running.is_none()) return py::object();
  return py::reinterpret_borrow<py::tuple>(running)[which];
}

// A run also builds the step's code once (`_tbm_running_code`): the code that runs is the code
// recorded, even where an input changes while the step runs in the background.
constexpr const char* kRunningCode = "_tbm_running_code";

class RunningNames {
 public:
  RunningNames(py::object self, py::object old_name, py::object new_name) : self_(std::move(self)) {
    self_.attr("_tbm_running_names") = py::make_tuple(old_name, new_name);
    self_.attr(kRunningCode) = py::none();
  }
  ~RunningNames() {
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);  // also while an error of the run is on its way
    if (PyObject_SetAttrString(self_.ptr(), "_tbm_running_names", Py_None) != 0) PyErr_Clear();
    if (PyObject_SetAttrString(self_.ptr(), kRunningCode, Py_None) != 0) PyErr_Clear();
    PyErr_Restore(type, value, trace);
  }
  RunningNames(const RunningNames&) = delete;
  RunningNames& operator=(const RunningNames&) = delete;

 private:
  py::object self_;
};

py::object new_df_name(py::object self) {
  py::object running = running_name(self, 1);
  if (running) return running;
  return py::str(self.attr("new_df_name_input").attr("value")).attr("strip")();
}

py::object old_df_name(py::object self) {
  py::object running = running_name(self, 0);
  if (running) return running;
  py::object fk = self.attr("frame_keeper");
  if (fk.is_none()) {
    tbm::raise_tabloom_error("This transformation needs a FrameKeeper: build it with <code>frame_keeper=</code> "
                             "or <code>df=</code>.");
  }
  return is_update(self) ? fk.attr("get_penultimate_df_name")() : fk.attr("get_current_df_name")();
}

py::object transformation_get_df(py::object self) {
  py::object fk = self.attr("frame_keeper");
  return is_update(self) ? fk.attr("get_penultimate_df")() : fk.attr("get_current_df")();
}

// The step's code: built once in a run, afresh outside one.
py::object step_code(py::object self) {
  bool running = static_cast<bool>(running_name(self, 0));
  if (running) {
    py::object built = py::getattr(self, kRunningCode, py::none());
    if (!built.is_none()) return built;
  }
  py::object code = self.attr("get_code")();
  if (running) py::setattr(self, kRunningCode, code);
  return code;
}

std::string final_code(py::object self) {
  std::string code = tbm::to_str(step_code(self));
  return tbm::replace_code_placeholder(tbm::dedent(code), old_df_name(self), new_df_name(self));
}

void transformation_execute(py::object self, py::args args, py::kwargs kwargs) {
  if (async_calls_off()) {
    self.attr("_execute_internal")(*args, **kwargs);
  } else {
    self.attr("_execute_asynchronously_and_with_error_catching")(*args, **kwargs);
  }
}

void log_metainfos(py::object self, bool update);
py::object step_result_notes(py::object self);

void show_update_state(py::object self, bool updates) {
  if (py::hasattr(self, "execute_button")) {
    self.attr("execute_button").attr("description") = updates ? "Update" : "Execute";
  }
  self.attr("_on_update_state")(updates);
}

// ---- the columns a step writes, and asking once -------------------------------------------

// The (name, source) pairs the step declares, each as a pair of objects.
std::vector<std::pair<py::object, py::object>> written_columns(py::object self) {
  std::vector<std::pair<py::object, py::object>> out;
  for (auto item : self.attr("get_written_columns")()) {
    py::tuple pair = tbm::builtin("tuple")(item);
    if (py::len(pair) != 2) tbm::raise_value_error("get_written_columns() gives (name, source) pairs");
    out.emplace_back(pair[0], pair[1]);
  }
  return out;
}

// The columns chosen in the dialog: the values of the inputs its class names in
// `_column_inputs` (one label or a list of them each; a tuple is one label, as in columns of
// several levels), then the sources of the columns it writes.
py::list chosen_columns(py::object self) {
  py::list out;
  for (auto attribute : py::getattr(self, "_column_inputs", py::tuple())) {
    py::object input = py::getattr(self, py::str(attribute), py::none());
    if (input.is_none()) continue;  // a dialog without columns to offer has no such input
    py::object value = input.attr("value");
    if (value.is_none()) continue;
    if (PyList_Check(value.ptr())) {
      for (auto label : value) out.append(label);
    } else {
      out.append(value);
    }
  }
  for (const auto& pair : written_columns(self)) {
    if (!pair.second.is_none()) out.append(pair.second);
  }
  return out;
}

// The columns the dialog was opened on are still in the step's input frame: after an undo a
// dialog may name a column that the frame no longer has.
void check_chosen_columns(py::object self) {
  py::object df = self.attr("get_df")();
  for (auto label : self.attr("get_chosen_columns")()) tbm::check_column_present(df, label);
}

// Every column the step writes has a name. It may write back onto the column it reads; another
// column of the frame is never replaced without a word: a step that reads a chosen column is
// refused (in place is the way to replace that one), a step that makes its column from other
// inputs (a formula) asks once.
void check_written_columns(py::object self) {
  py::object df = self.attr("get_df")();
  py::object labels = df.attr("columns");
  for (const auto& pair : written_columns(self)) {
    const py::object& name = pair.first;
    const py::object& source = pair.second;
    tbm::check_column_name_given(name);
    if (!source.is_none() && name.equal(source)) continue;
    if (!labels.contains(name)) continue;
    if (!source.is_none()) tbm::raise_column_name_taken(name);
    self.attr("ask_once")("A column named <b>" + tbm::escaped(name).cast<std::string>() +
                          "</b> exists already: Execute again to replace it");
  }
}

// Raises the question as a TabloomError the first time; the same Execute again (same
// question, same code, same input frame) goes on. A successful Execute forgets the answers.
void ask_once(py::object self, py::str question) {
  std::string key = question.cast<std::string>();
  try {
    key += "\n" + tbm::to_str(self.attr("get_final_code")());
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  try {
    key += "\n" + tbm::to_str(tbm::builtin("id")(self.attr("get_df")()));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  py::object asked = py::getattr(self, "_tbm_asked", py::none());
  if (asked.is_none()) {
    asked = py::set();
    self.attr("_tbm_asked") = asked;
  }
  py::str k(key);
  if (tbm::truthy(asked.attr("__contains__")(k))) return;
  asked.attr("add")(k);
  tbm::raise_tabloom_error(question.cast<std::string>());
}

// Told by the window that shows the dialog when the frame changed: a notice of an earlier
// attempt goes, and a column the dialog was opened on that left the frame is named.
void show_frame_state(py::object self) {
  py::object outlet = self.attr("outlet");
  if (!py::hasattr(outlet, "show_error_modal")) return;
  try {
    check_chosen_columns(self);
  } catch (py::error_already_set& e) {
    if (!tbm::is_tabloom_error(e)) {
      if (!e.matches(PyExc_Exception)) throw;
      return;  // a dialog that cannot tell leaves its window as it is
    }
    outlet.attr("show_error_modal")(
        utils("notification")(tbm::exception_message(e.value()), py::arg("type") = "error"));
    return;
  }
  outlet.attr("hide_error_modal")();
}

// After a successful Execute nothing of the earlier attempts stays: neither their notice nor
// their answers to questions.
void forget_earlier_attempts(py::object self) {
  self.attr("_tbm_asked") = py::none();
  py::object outlet = self.attr("outlet");
  if (py::hasattr(outlet, "hide_error_modal")) outlet.attr("hide_error_modal")();
}

// True when the step's result holds the same labels, types, rows and values as its input.
bool frame_unchanged(py::handle before, py::handle after) {
  py::object frame = tbm::import_attr("pandas", "DataFrame");
  if (!py::isinstance(before, frame) || !py::isinstance(after, frame)) return false;
  if (!before.attr("shape").equal(after.attr("shape"))) return false;
  if (!tbm::truthy(before.attr("columns").attr("equals")(after.attr("columns")))) return false;
  if (!tbm::truthy(before.attr("dtypes").attr("equals")(after.attr("dtypes")))) return false;
  return tbm::truthy(before.attr("equals")(after));
}

constexpr const char* kUnchangedNote =
    "This step did not change the dataframe: it holds the same rows, columns and values as before.";

bool transformation_execute_internal(py::object self, py::args, py::kwargs) {
  self.attr("_if_new_df_name_is_invalid_raise_error")();
  check_chosen_columns(self);
  if (!tbm::truthy(self.attr("is_valid_transformation")())) return false;
  check_written_columns(self);
  bool update = is_update(self);
  py::object input = self.attr("get_df")();
  // the names do not change while the step runs: read once, before the code
  py::object old_name = old_df_name(self);
  py::object new_name = new_df_name(self);
  py::dict record;
  {
    RunningNames names(self, old_name, new_name);
    record["result_df"] = self.attr("get_result_df")();
    record["description"] = self.attr("get_description")();
    record["code"] = step_code(self);
  }
  record["type"] = self.attr("_get_type")();
  record["old_df_name"] = old_name;
  record["new_df_name"] = new_name;
  record["preview_columns_selection"] = self.attr("get_preview_columns_selection")();

  // the record stays only when the frame keeper accepted the step
  py::object previous = self.attr("result");
  self.attr("result") = record;
  try {
    self.attr("frame_keeper").attr("update_transformation")(self);
  } catch (py::error_already_set&) {
    self.attr("result") = previous;
    throw;
  }
  log_metainfos(self, update);
  forget_earlier_attempts(self);
  // running the open dialog again updates the step it recorded
  self.attr("_show_update_state")(true);

  // A step that leaves the frame as it was says so (a copy under a new name is a change):
  // the user who expected a change learns that nothing matched.
  py::list shown;
  if (new_name.equal(old_name) && frame_unchanged(input, record["result_df"])) {
    // one note per step, closed with the step's widgets
    if (!py::hasattr(self, "_tbm_unchanged_note")) {
      self.attr("_tbm_unchanged_note") = utils("notification")(kUnchangedNote, py::arg("type") = "info");
    }
    shown.append(self.attr("_tbm_unchanged_note"));
  }
  // A step that offers no insight of its own leaves the box empty: the base's empty VBox
  // would look the same and building a widget is most of a step's fixed cost.
  py::object own = py::type::of(self).attr("get_transformation_insight");
  py::object base = tbm::import_attr(kMod, "Transformation").attr("get_transformation_insight");
  if (!own.is(base)) {
    py::object insight;
    try {
      insight = self.attr("get_transformation_insight")();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      utils("log_error")("exception", self, "transformation insight failed: " + tbm::exception_message(e.value()));
      insight = utils("notification")("The step was executed, but its summary could not be shown: " +
                                          tbm::html_escape(tbm::exception_message(e.value())),
                                      py::arg("type") = "warning");
    }
    shown.append(insight);
  }
  // what the step's code said (warnings, printed output) stands below its summary
  py::object notes = step_result_notes(self);
  if (!notes.is_none()) shown.append(notes);
  py::object box = self.attr("_tbm_transformation_insight_outlet");
  if (py::len(shown) == 0 && py::len(box.attr("children")) == 0) return true;  // stays empty
  box.attr("children") = shown;
  return true;
}

void log_metainfos(py::object self, bool update) {
  // an event that nobody hears is not built
  py::object log = utils("log_action");
  if (log.is(utils("_own_log_action")) && !tbm::truthy(utils("usage_events_heard")())) return;
  py::object props = self.attr("get_metainfos")();
  py::dict record = self.attr("result");
  props["renamed_df"] = py::bool_(!record["new_df_name"].equal(record["old_df_name"]));
  log("transformation", record["type"], update ? "execute update" : "execute first time", **props.cast<py::dict>());
}

py::dict step_symbols(py::object self) {
  py::dict symbols = tbm::dict_copy(self.attr("frame_keeper").attr("symbols"));
  symbols["pd"] = tbm::import_module("pandas");
  symbols["np"] = tbm::import_module("numpy");
  return symbols;
}

// pandas 2 stores a value that a column's type cannot hold by changing the column's type, with
// "FutureWarning: Setting an item of incompatible dtype is deprecated"; pandas 3 refuses it with a
// TypeError. A step's code behaves as on pandas 3 with every pandas: there the warning is raised as
// the error, whose words ("incompatible dtype") the steps' notices recognise, and no step is
// recorded whose code would warn in the notebook. The same for 'all' or 'any' of dates, which
// pandas 2 deprecates and pandas 3 refuses.
bool pandas_upcasts_with_warning() {
  py::module_ m = tbm::import_module(kMod);
  if (!py::hasattr(m, "_PANDAS_UPCASTS_WITH_WARNING")) {
    m.attr("_PANDAS_UPCASTS_WITH_WARNING") = py::bool_(tbm::pandas_major() == 2);
  }
  return tbm::truthy(m.attr("_PANDAS_UPCASTS_WITH_WARNING"));
}

// Runs a step's code in its namespace and keeps what it said besides its result on the step:
// its warnings (`_tbm_step_warnings`, warnings.WarningMessage, each once) and, for the user's own
// code, what it printed (`_tbm_step_output`). Nothing of it reaches the log console; the step's
// result shows it. The user's own code runs as in the notebook; the generated code treats
// pandas 2's upcast warning as the error it is in pandas 3.
py::object run_capturing(py::object self, py::object run, bool user_code) {
  self.attr("_tbm_step_warnings") = py::list();
  self.attr("_tbm_step_output") = py::str("");
  self.attr("_tbm_step_is_user_code") = py::bool_(user_code);
  py::module_ warnings = tbm::import_module("warnings");
  py::object guard = warnings.attr("catch_warnings")(py::arg("record") = true);
  py::object output = tbm::import_attr("io", "StringIO")();
  std::vector<py::object> redirects;
  if (user_code) {
    redirects.push_back(tbm::import_attr("contextlib", "redirect_stdout")(output));
    redirects.push_back(tbm::import_attr("contextlib", "redirect_stderr")(output));
  }
  py::list caught = guard.attr("__enter__")();
  py::object value;
  auto leave = [&]() {
    for (auto it = redirects.rbegin(); it != redirects.rend(); ++it) it->attr("__exit__")(py::none(), py::none(), py::none());
    guard.attr("__exit__")(py::none(), py::none(), py::none());
  };
  try {
    for (auto& r : redirects) r.attr("__enter__")();
    warnings.attr("simplefilter")("always");
    if (!user_code && pandas_upcasts_with_warning()) {
      // what pandas 3 refuses: an upcast, and the truth of dates ('all' or 'any' of them)
      for (const char* refused : {"Setting an item of incompatible dtype", "'(all|any)' with datetime64 dtypes is deprecated"}) {
        warnings.attr("filterwarnings")("error", py::arg("message") = refused,
                                        py::arg("category") = tbm::builtin("FutureWarning"));
      }
    }
    value = run();
  } catch (...) {
    leave();
    throw;
  }
  leave();
  py::list kept;
  py::set seen;
  for (auto w : caught) {
    py::tuple key = py::make_tuple(w.attr("category"), py::str(w.attr("message")));
    if (seen.contains(key)) continue;
    seen.add(key);
    kept.append(w);
  }
  self.attr("_tbm_step_warnings") = kept;
  self.attr("_tbm_step_output") = output.attr("getvalue")();
  return value;
}

void exec_step_code(py::object self, py::object compiled, py::dict symbols, bool user_code) {
  run_capturing(self, tbm::partial(tbm::builtin("exec"), compiled, symbols, symbols), user_code);
}

void transformation_run_step_code(py::object self, py::object compiled, py::dict symbols, bool user_code) {
  exec_step_code(self, compiled, symbols, user_code);
}

py::object transformation_eval_step_code(py::object self, py::object code, py::dict symbols, py::dict locals) {
  return run_capturing(self, tbm::partial(tbm::builtin("eval"), code, symbols, locals), true);
}

// What the step's code said besides its result (its warnings in words, the user's printed
// output), as a warning notice shown with the step's result; None when it said nothing.
py::object step_result_notes(py::object self) {
  py::object caught = py::getattr(self, "_tbm_step_warnings", py::none());
  py::object output = py::getattr(self, "_tbm_step_output", py::str(""));
  bool user_code = tbm::truthy(py::getattr(self, "_tbm_step_is_user_code", py::bool_(false)));
  std::vector<std::string> lines;
  if (!caught.is_none()) {
    for (auto w : caught) {
      std::string line = user_code ? "Your code warned: " + tbm::html_escape(tbm::to_str(w.attr("message")))
                                   : tbm::warning_words(self, w);
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
  }
  std::string printed = tbm::to_str(output);
  if (!printed.empty()) lines.push_back("Your code printed:<pre>" + tbm::html_escape(printed) + "</pre>");
  if (lines.empty()) return py::none();
  std::string html;
  for (const auto& line : lines) html += (html.empty() ? "" : "<br>") + line;
  return utils("notification")(html, py::arg("type") = "warning");
}

py::object transformation_get_result_df(py::object self) {
  py::dict symbols = step_symbols(self);
  py::object df = isolated_copy(self.attr("get_df")());
  symbols[old_df_name(self)] = df;
  py::object code = self.attr("get_final_code")();
  if (tbm::truthy(utils("DEBUG_CODE"))) tbm::import_attr("IPython.display", "display")(code);
  exec_step_code(self, tbm::builtin("compile")(code, "<tabloom step>", "exec"), symbols, false);
  return symbols[new_df_name(self)];
}

// The columns of the input frame that the step's code names, in the order of the code: a
// failure of the code concerns one of them. A step may name its chosen columns itself.
py::list transformation_used_columns(py::object self) {
  py::list used;
  std::string code;
  py::object df;
  try {
    code = tbm::to_str(self.attr("get_final_code")());
    df = self.attr("get_df")();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return used;
  }
  std::vector<std::pair<size_t, py::object>> found;
  py::set seen;
  for (auto label : df.attr("columns")) {
    if (seen.contains(label)) continue;
    seen.add(label);
    size_t at = code.find(tbm::string_to_code(label));
    if (at != std::string::npos) found.emplace_back(at, py::reinterpret_borrow<py::object>(label));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& f : found) used.append(f.second);
  return used;
}

py::object transformation_eval_code(py::object self, py::object code) {
  py::dict symbols = step_symbols(self);
  py::object name = self.attr("_get_old_df_name")();
  // the expression sees a copy: it can never change the recorded frame
  symbols[name] = isolated_copy(self.attr("get_df")());
  py::object replaced = utils("replace_code_placeholder")(code, py::arg("old_df_name") = name);
  return tbm::builtin("eval")(replaced, symbols, symbols);
}

py::object transformation_preview_selection(py::object self) {
  if (tbm::truthy(self.attr("reset_preview_columns_selection")())) return py::none();
  return self.attr("frame_keeper").attr("get_preview_columns_selection")();
}

// ---- Loader --------------------------------------------------------------------------

void loader_init(py::object self, py::args args, py::object symbols, py::object parent_outlet, py::kwargs kwargs) {
  sup("Loader", self).attr("__init__")(*args, **kwargs);
  // each loader gets its own namespace and box unless it is given one
  self.attr("symbols") = symbols.is_none() ? py::dict() : symbols;
  self.attr("_parent_outlet") = parent_outlet.is_none() ? tbm::ipywidget("VBox")() : parent_outlet;
  self.attr("frame_keeper") = py::none();
  self.attr("_tab_section") = py::none();
  py::object input = tbm::import_attr("tabloom.widgets", "Text")(
      py::arg("value") = self.attr("new_df_name_placeholder"), py::arg("description") = "Dataframe name",
      py::arg("width") = "lg", py::arg("execute") = self);
  self.attr("new_df_name_input") = input;
  self.attr("new_df_name_group") = tbm::ipywidget("VBox")(py::make_tuple(self.attr("spacer"), input));
  py::object button = tbm::import_attr("tabloom.widgets", "Button")(py::arg("description") = "Execute",
                                                                     py::arg("style") = "primary");
  button.attr("on_click")(tbm::bound(self, "_on_execute_click"));
  self.attr("execute_button") = button;
}

void loader_execute_internal(py::object self, py::args, py::kwargs) {
  self.attr("_if_new_df_name_is_invalid_raise_error")();
  py::object old_fk = self.attr("frame_keeper");
  py::object initial_user_code = old_fk.is_none() ? py::none() : old_fk.attr("get_initial_user_code")();
  py::object name = self.attr("_get_new_df_name")();
  py::object code = self.attr("get_final_code")();
  py::object df = utils("exec_code")(code, py::arg("symbols") = self.attr("symbols"), py::arg("result_name") = name,
                                     py::arg("manipulate_symbols") = true);
  py::object FrameKeeper = tbm::import_attr("tabloom.frame_keeper", "FrameKeeper");
  py::object Zavirozi = tbm::import_attr("tabloom.zavirozi", "Zavirozi");
  py::object fk = FrameKeeper(df, self.attr("symbols"), py::arg("setup_code") = code, py::arg("df_name") = name,
                              py::arg("initial_user_code") = initial_user_code);
  self.attr("frame_keeper") = fk;
  py::object old_section = self.attr("_tab_section");
  py::object section = tbm::import_attr(kMod, "TabSection")(fk);
  section.attr("add_tab")(self, py::arg("closable") = false);
  section.attr("add_tab")(Zavirozi(py::arg("frame_keeper") = fk, py::arg("parent_tabs") = section),
                          py::arg("closable") = false);
  self.attr("_tab_section") = section;
  self.attr("_parent_outlet").attr("children") = one(section);
  // the previous interface is dropped: close its widgets so that its frames are freed
  if (!old_section.is_none()) old_section.attr("close_interface")(py::arg("keep") = self);
}

void loader_display(py::object self, py::args, py::kwargs) {
  py::object symbols = tbm::import_attr("tabloom.setup.kernel_names", "get_kernel_names")();
  self.attr("symbols") = symbols;
  py::object outlet = tbm::import_attr(kOutlets, "WindowWithLoaderAndErrorModal")();
  self.attr("_parent_outlet") = outlet;
  self.attr("render_in")(outlet);
  tbm::import_attr("IPython.display", "display")(outlet);
}

// ---- OutletManager -----------------------------------------------------------------

// A batch holds the box of the next tab and the box that hosts the batch after it: boxes of
// tabs nobody has opened yet are not made ahead.
constexpr int kOutletBatch = 2;

py::list new_outlets() {
  py::list boxes;
  for (int i = 0; i < kOutletBatch; ++i) boxes.append(tbm::ipywidget("VBox")());
  return boxes;
}

void outlet_manager_init(py::object self) {
  sup("OutletManager", self).attr("__init__")();
  py::list batch = self.attr("_new_outlets")();
  self.attr("outlets") = batch;
  self.attr("_handed_out") = py::set();
  self.attr("children") = batch;
}

py::int_ box_key(py::handle box) { return py::int_(reinterpret_cast<std::uintptr_t>(box.ptr())); }

py::object index_of_empty_outlet(py::object self) {
  py::list outlets = self.attr("outlets");
  py::set handed = self.attr("_handed_out");
  for (size_t i = 0; i < py::len(outlets); ++i) {
    py::object box = outlets[i];
    if (py::len(box.attr("children")) == 0 && !handed.contains(box_key(box))) return py::int_(i);
  }
  return py::none();
}

py::object get_new_outlet(py::object self) {
  py::object found = self.attr("_get_index_of_empty_outlet")();
  py::list outlets = self.attr("outlets");
  size_t index = found.cast<size_t>();  // the last box is always free, so there is one
  if (index == py::len(outlets) - 1) {
    py::list batch = self.attr("_new_outlets")();
    outlets[index].attr("children") = batch;
    py::list grown = tbm::builtin("list")(outlets);
    for (auto box : batch) grown.append(box);
    self.attr("outlets") = grown;
    outlets = grown;
    index += 1;
  }
  py::object box = outlets[index];
  self.attr("_handed_out").attr("add")(box_key(box));
  return box;
}

void release_outlet(py::object self, py::object box) {
  box.attr("children") = py::list();
  self.attr("_handed_out").attr("discard")(box_key(box));
}

// ---- TabSection --------------------------------------------------------------------

void tab_section_init(py::object self, py::object frame_keeper) {
  sup("TabSection", self).attr("__init__")();
  self.attr("add_class")("tabloom-ui");
  self.attr("frame_keeper") = frame_keeper;
  frame_keeper.attr("register_tab_section")(self);
  self.attr("tab_windows") = py::list();
  self.attr("active_window") = py::none();
  py::object header = tbm::ipywidget("HBox")();
  header.attr("add_class")("tabloom-tab-header");
  self.attr("header") = header;
  self.attr("main_outlet") = tbm::import_attr(kMod, "OutletManager")();
  self.attr("render")();
  self.attr("children") =
      py::make_tuple(tbm::import_attr("tabloom.widgets", "BrowserCheck")(), header, self.attr("main_outlet"));
}

void tab_section_render(py::object self) {
  py::list tabs;
  py::list windows = self.attr("tab_windows");
  for (auto win : windows) tabs.append(win.attr("tab"));
  self.attr("header").attr("children") = tabs;
  if (py::len(windows) > 1) {
    self.attr("header").attr("remove_class")("tabloom-hidden");
  } else {
    self.attr("header").attr("add_class")("tabloom-hidden");
  }
}

// A tab that fails to redraw is logged and told so in its own window; the others go on.
void report_tab_failure(py::object tab_window, const py::error_already_set& e, const char* what) {
  std::string text = tbm::exception_message(e.value());
  utils("log_error")("exception", tab_window.attr("viewable"), std::string(what) + ": " + text);
  try {
    py::object viewable = tab_window.attr("viewable");
    if (py::hasattr(viewable, "_df_is_outdated")) viewable.attr("_df_is_outdated") = true;
    py::object notice = utils("notification")(
        "This tab could not be updated to the current data, pandas said: " + tbm::html_escape(text) +
            ".<br>Please close the tab and open it again",
        py::arg("type") = "error");
    if (py::hasattr(tab_window, "show_error_modal")) tab_window.attr("show_error_modal")(notice);
  } catch (py::error_already_set&) {
  }
}

void activate_tab(py::object self, py::object tab_window) {
  py::object active = self.attr("active_window");
  if (!active.is_none()) {
    active.attr("tab").attr("remove_class")("tabloom-tab-active");
    active.attr("outlet").attr("add_class")("tabloom-hidden");
  }
  tab_window.attr("tab").attr("add_class")("tabloom-tab-active");
  tab_window.attr("outlet").attr("remove_class")("tabloom-hidden");
  try {
    tab_window.attr("tab_got_selected")();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    report_tab_failure(tab_window, e, "redraw on selection failed");
  }
  self.attr("active_window") = tab_window;
  self.attr("render")();
}

py::object new_active_tab_window(py::object self, py::object closed) {
  py::list windows = self.attr("tab_windows");
  size_t n = py::len(windows);
  size_t i = windows.attr("index")(closed).cast<size_t>();
  if (i + 1 >= n) return windows[n - 2];
  return windows[i + 1];
}

void discard_window(py::object self, py::object tab_window, bool close_content) {
  self.attr("main_outlet").attr("release_outlet")(tab_window.attr("outlet"));
  try {
    self.attr("tab_windows").attr("remove")(tab_window);
  } catch (py::error_already_set&) {
  }
  tbm::close_widget_tree(tab_window.attr("tab"));
  if (close_content) {
    tbm::close_widget_tree(tab_window);
  } else {
    tab_window.attr("close")();
  }
}

void remove_tab(py::object self, py::object tab_window) {
  py::list windows = self.attr("tab_windows");
  if (tab_window.equal(self.attr("active_window"))) {
    if (py::len(windows) > 1 && windows.contains(tab_window)) {
      self.attr("activate_tab")(self.attr("_get_new_active_tab_window")(tab_window));
    } else {
      self.attr("active_window") = py::none();
    }
  }
  py::object viewable = tab_window.attr("viewable");
  if (py::hasattr(viewable, "close_widgets")) {
    try {
      viewable.attr("close_widgets")();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  discard_window(self, tab_window, true);
  self.attr("render")();
}

void add_tab(py::object self, py::object viewable, bool closable) {
  py::object tab = tbm::import_attr("tabloom.widgets", "Tab")(py::arg("closable") = closable);
  py::object outlet = self.attr("main_outlet").attr("get_new_outlet")();
  py::object previous = self.attr("active_window");
  py::object tab_window = tbm::import_attr(kOutlets, "TabWindow")(self, viewable, tab, outlet);
  tab.attr("on_click")(tbm::partial(tbm::bound(self, "_on_tab_click"), tab_window));
  tab.attr("on_close")(tbm::partial(tbm::bound(self, "_on_tab_close"), tab_window));
  try {
    viewable.attr("render_in")(tab_window);
  } catch (py::error_already_set&) {
    // no ghost tab: the window goes, its box returns to the pool, the selection comes back
    bool was_active = py::object(self.attr("active_window")).is(tab_window);
    discard_window(self, tab_window, true);
    if (was_active) {
      self.attr("active_window") = py::none();
      if (!previous.is_none() && py::list(self.attr("tab_windows")).contains(previous)) {
        self.attr("activate_tab")(previous);
      }
    }
    self.attr("render")();
    throw;
  }
}

void tab_section_df_did_change(py::object self) {
  py::list windows = tbm::builtin("list")(self.attr("tab_windows"));
  for (auto win : windows) {
    py::object tab_window = py::reinterpret_borrow<py::object>(win);
    try {
      tab_window.attr("df_did_change")();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      report_tab_failure(tab_window, e, "redraw after a change of the data failed");
    }
  }
}

void show_ui(py::object self) {
  py::object active = self.attr("active_window");
  if (!active.is_none()) active.attr("tab_got_selected")();
}

// Closes every widget of the section; the window of `keep` is only detached, its viewable's
// content survives (a loader that builds a new interface around itself).
void close_interface(py::object self, py::object keep) {
  py::list windows = tbm::builtin("list")(self.attr("tab_windows"));
  for (auto win : windows) {
    py::object tab_window = py::reinterpret_borrow<py::object>(win);
    py::object viewable = tab_window.attr("viewable");
    bool kept = !keep.is_none() && viewable.is(keep);
    if (kept) {
      tab_window.attr("content_outlet").attr("children") = py::tuple();
      tab_window.attr("_views") = py::list();
    } else if (py::hasattr(viewable, "close_widgets")) {
      viewable.attr("close_widgets")();
    }
    discard_window(self, tab_window, true);
  }
  self.attr("active_window") = py::none();
  py::object fk = self.attr("frame_keeper");
  if (py::hasattr(fk, "unregister_tab_section")) {
    fk.attr("unregister_tab_section")(self);
    // the last interface of a frame keeper takes its steps with it
    if (py::len(fk.attr("_tab_sections")) == 0 && py::hasattr(fk, "close")) fk.attr("close")();
  }
  tbm::close_widget_tree(self);
}

}  // namespace

PYBIND11_MODULE(panel_bases, m) {
  m.doc() = "Bases of every view, transformation and loader, and the tab section.";
  // The names the module offers besides its classes; the widgets of tabloom.widgets, the
  // frame keeper and the main window are looked up when they are used.
  m.attr("textwrap") = tbm::import_module("textwrap");
  m.attr("display") = tbm::import_attr("IPython.display", "display");
  m.attr("widgets") = tbm::import_module("ipywidgets");
  m.attr("pd") = tbm::import_module("pandas");
  m.attr("np") = tbm::import_module("numpy");
  m.attr("env") = tbm::import_module("tabloom._environment");
  for (const char* name : {"log_action", "log_view", "replace_code_placeholder", "VSpace", "exec_code"}) {
    m.attr(name) = utils(name);
  }
  m.attr("TabloomError") = tbm::tabloom_error_class();
  py::object outlets = tbm::import_module(kOutlets);
  py::object decorate = outlets.attr("show_loader_and_maybe_error_modal");
  for (const char* name : {"show_loader_and_maybe_error_modal", "TabWindow", "Window", "WindowToBeOverriden",
                           "WindowWithLoaderAndErrorModal"}) {
    m.attr(name) = outlets.attr(name);
  }
  py::object object = tbm::builtin("object");
  py::object vbox = tbm::ipywidget("VBox");

  tbm::PyClass("Viewable", {object})
      .doc("Base of everything the interface shows.\n\n"
           "A subclass overrides `render` and is shown by calling `render_in(outlet)` or "
           "`add_to(outlet)`. Inside `render` it may use `set_content`, `set_title`; besides "
           "it may use `on_did_render`, `update`, `hide`, `is_displayed`, `is_visible` and `get_df`.")
      .attr("outlet", outlets.attr("WindowToBeOverriden")())
      .def("render", [](py::object, py::args, py::kwargs) { tbm::raise_not_implemented(""); },
           "TO BE OVERRIDEN\n\nBuilds the view with `set_title` and `set_content`.")
      .def("get_exception_message", [](py::object, py::object) { return py::none(); }, py::arg("exception"),
           "CAN BE OVERRIDEN\n\nReturns a widget (e.g. an error notification) shown instead of the "
           "exception's text, or None.")
      .def("__init__", &viewable_init, py::kw_only(), py::arg("frame_keeper") = py::none(),
           py::arg("df") = py::none(), py::arg("symbols") = py::none())
      .property("spacer", &viewable_spacer, [](py::object self, py::object widget) { self.attr("_spacer") = widget; },
                "A vertical space of the size \"lg\" for the viewable's layouts.")
      .def("_start_render_lifecycle", &start_render_lifecycle)
      .def("_setup_outlet", &setup_outlet, py::arg("outlet"), py::kw_only(), py::arg("push") = false)
      .def("on_did_render",
           [](py::object self, py::object callback, bool remove) {
             self.attr("_did_render_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
           },
           py::arg("callback"), py::arg("remove") = false,
           "Registers a callback called with the viewable after every render (or removes it).")
      .def("render_in",
           [](py::object self, py::object outlet, py::args args, py::kwargs kwargs) {
             self.attr("_setup_outlet")(outlet, *args, **kwargs);
           },
           py::arg("outlet"), "Renders the viewable into the outlet, replacing what it shows.")
      .def("add_to", &add_to, py::arg("outlet"), "Renders the viewable on top of the outlet's views.")
      .def("update",
           [](py::object self) {
             if (tbm::truthy(self.attr("is_displayed")())) self.attr("_start_render_lifecycle")();
           },
           "Renders again while the outlet still shows the viewable.")
      .def("set_content",
           [](py::object self, py::args embeddables, py::kwargs) {
             show_content(self, tbm::ipywidget("VBox")(tbm::builtin("list")(embeddables)));
           })
      .def("set_title", [](py::object self, py::object title) { self.attr("outlet").attr("set_title")(title); },
           py::arg("title"))
      .def("hide", [](py::object self) { self.attr("outlet").attr("hide")(); })
      .def("is_displayed", [](py::object self) { return self.attr("outlet").attr("does_display")(self); })
      .def("is_visible",
           [](py::object self) -> py::object {
             py::object displayed = self.attr("is_displayed")();
             if (!tbm::truthy(displayed)) return displayed;
             return self.attr("outlet").attr("is_visible")();
           })
      .def("get_df", &viewable_get_df, "The current data frame of the frame keeper.")
      .def("close_widgets", &close_widgets,
           "CAN BE OVERRIDEN\n\nCloses the widgets held by the viewable when the interface discards it.")
      .def("_release_widgets", &release_widgets,
           "Closes the widgets of a dropped view that nothing can show again.")
      .attr("_close_when_dropped", py::bool_(false))
      .build(m);

  tbm::PyClass("TabViewable", {m.attr("Viewable")})
      .doc("A viewable that lives in a tab of a TabSection; its outlet should always be a TabWindow.\n\n"
           "It is told when the data frame changed (`df_did_change`) and redraws when its tab is "
           "selected next (`tab_got_selected`).")
      .def("__init__", &tab_viewable_init, py::kw_only(), py::arg("parent_tabs") = py::none())
      .def("df_did_change", [](py::object self) { self.attr("_df_is_outdated") = true; })
      .def("tab_got_selected", &tab_got_selected)
      .def("render_in", &tab_viewable_render_in, py::arg("outlet"))
      .def("set_content", &tab_viewable_set_content)
      .def("_ipython_display_",
           [](py::object self, py::args, py::kwargs) {
             show_with_main_window(self.attr("frame_keeper"), self, false);
           })
      .build(m);

  py::object internal = py::cpp_function(
      [](py::object self, py::args args, py::kwargs kwargs) {
        return self.attr("_execute_internal")(*args, **kwargs);
      },
      py::name("_execute_asynchronously_and_with_error_catching"));

  tbm::PyClass("Transformation", {m.attr("Viewable")})
      .doc("Base of every step that turns the current data frame into a new one.\n\n"
           "A subclass overrides `render` (build widgets, then `set_title` and `set_content`), "
           "`get_code` (pandas code using DF_OLD and DF_NEW) and `get_description`.")
      .def("__init__", &transformation_init)
      .def("set_column",
           [](py::object self, py::object column) {
             self.attr("column") = column;
             self.attr("new_column_name_input").attr("value") = column;
           },
           py::arg("column"))
      .def("get_name_of_df", [](py::object self) { return self.attr("_get_old_df_name")(); })
      .def("_get_code_preview_value", &code_preview_value)
      .def("update_code_preview", &update_code_preview,
           "Shows the code of the dialog's inputs in the preview, or in words why they give none.")
      .def("_maybe_update_code_preview", &maybe_update_code_preview)
      .def("_on_input_did_change", &input_did_change, py::arg("change"),
           "Takes away the notice of an earlier Execute: it answered other inputs.")
      .def("_on_did_render_update_preview", [](py::object self, py::object) { self.attr("_maybe_update_code_preview")(); },
           py::arg("viewable"))
      .def("_on_code_preview_update_click", [](py::object self, py::object) { self.attr("update_code_preview")(); },
           py::arg("button"))
      .def("_on_execute_click", [](py::object self, py::object) { self.attr("execute")(); }, py::arg("button"))
      .def("set_content", &transformation_set_content)
      .def("get_metainfos", [](py::object) { return py::dict(); },
           "CAN BE OVERRIDEN\n\nExtra properties of the execution usage event; return a new dict at each call.")
      .def("_is_update", &is_update)
      .def("_get_old_df_name", &old_df_name)
      .def("_get_new_df_name", &new_df_name)
      .def("df_was_renamed",
           [](py::object self) { return !self.attr("_get_old_df_name")().equal(self.attr("_get_new_df_name")()); })
      .def("is_valid_transformation", [](py::object) { return true; },
           "CAN BE OVERRIDEN\n\nFalse stops the execution silently; raise TabloomError to show a message.")
      .def("get_df", &transformation_get_df, "The step's input frame.")
      .def("get_final_code", &final_code, "The code with DF_OLD and DF_NEW replaced by the frame names.")
      .def("get_description", [](py::object) -> py::object { tbm::raise_not_implemented(""); },
           "TO BE OVERRIDEN\n\nWhat the step does, shown in the history of steps.")
      .def("get_code", [](py::object) -> py::object { tbm::raise_not_implemented(""); },
           "TO BE OVERRIDEN\n\nThe code of the step, using DF_OLD and DF_NEW.")
      .def("get_transformation_insight", [](py::object) { return tbm::ipywidget("VBox")(); },
           "CAN BE OVERRIDEN\n\nA widget on the effect of the step, asked after it was recorded.")
      .def("reset_preview_columns_selection", [](py::object) { return false; },
           "CAN BE OVERRIDEN\n\nTrue: the preview column selection is reset after the step.")
      .def("execute", &transformation_execute, "Runs the step.")
      .def("get_written_columns", [](py::object) { return py::list(); },
           "CAN BE OVERRIDEN\n\nThe columns the step writes as (name, source) pairs. The source is the chosen "
           "column\nthe step reads into it, or None for a column made from other inputs (a formula). Before the "
           "step\nruns, the base refuses a source that left the frame and an empty name; the name may be the\n"
           "source itself; another existing column is refused, or asked once where there is no source.")
      .attr("_column_inputs", py::tuple())
      .def("get_chosen_columns", &chosen_columns,
           "CAN BE OVERRIDEN\n\nThe columns of the input frame chosen in the dialog: by default the values of the "
           "inputs\nnamed in the class attribute `_column_inputs` and the sources of `get_written_columns`. Execute "
           "and\nevery change of the frame check that they are still in the frame.")
      .def("ask_once", &ask_once, py::arg("question"),
           "Raises TabloomError with the question unless the user executed these very inputs after it was\n"
           "asked: a second Execute goes on.")
      .def("_show_frame_state", &show_frame_state,
           "Clears the notice of an earlier attempt, or names a chosen column that left the frame.")
      .attr("_execute_asynchronously_and_with_error_catching", decorate(internal))
      .def("_execute_internal", &transformation_execute_internal)
      .def("_show_update_state", &show_update_state, py::arg("updates"),
           "Shows whether running the dialog again updates its recorded step (the button reads Update)\n"
           "or records a new one (Execute): told when the step is recorded, undone and redone.")
      .def("_on_update_state", [](py::object, bool) {}, py::arg("updates"),
           "CAN BE OVERRIDEN\n\nCalled when the dialog starts or stops updating its recorded step.")
      .def("_log_metainfos", &log_metainfos, py::arg("is_update") = false)
      .def("_if_new_df_name_is_invalid_raise_error", &check_df_name)
      .def("eval_code", &transformation_eval_code, py::arg("code"),
           "Evaluates an expression on a copy of the step's input frame.")
      .def("get_result_df", &transformation_get_result_df,
           "CAN BE OVERRIDEN\n\nRuns the final code on an isolated copy of the input frame.")
      .def("_run_step_code", &transformation_run_step_code, py::arg("compiled"), py::arg("symbols"),
           py::arg("user_code") = false,
           "Runs compiled code of the step in the namespace; its warnings and, for the user's own code, "
           "its printed output are shown with the step's result.")
      .def("_eval_step_code", &transformation_eval_step_code, py::arg("code"), py::arg("symbols"),
           py::arg("locals"),
           "Evaluates the user's expression; what it prints or warns is shown with the step's result.")
      .def("get_used_columns", &transformation_used_columns,
           "CAN BE OVERRIDEN\n\nThe columns of the input frame that the step's code uses; the words of a "
           "failure name the one it concerns.")
      .def("get_preview_columns_selection", &transformation_preview_selection)
      .def("_get_type", [](py::object self) { return py::type::of(self).attr("__name__"); })
      .def("_ipython_display_",
           [](py::object self, py::args, py::kwargs) { show_with_main_window(self.attr("frame_keeper"), self, true); })
      .build(m);

  py::object loader_internal = py::cpp_function(
      [](py::object self, py::args args, py::kwargs kwargs) {
        return self.attr("_execute_internal")(*args, **kwargs);
      },
      py::name("_execute_asynchronously_and_with_error_catching"));

  tbm::PyClass("Loader", {m.attr("TabViewable")})
      .doc("Base of every data loader: code that creates a new data frame under a chosen name, "
           "then the interface for it.\n\nA subclass overrides `render` and `get_code` (using DF_NEW).")
      .attr("new_df_name_placeholder", py::str("data"))
      .def("__init__", &loader_init, py::kw_only(), py::arg("symbols") = py::none(),
           py::arg("parent_outlet") = py::none())
      .def("_on_execute_click", [](py::object self, py::object) { self.attr("execute")(); }, py::arg("button"))
      .def("execute",
           [](py::object self, py::args args, py::kwargs kwargs) {
             if (async_calls_off()) {
               self.attr("_execute_internal")(*args, **kwargs);
             } else {
               self.attr("_execute_asynchronously_and_with_error_catching")(*args, **kwargs);
             }
           })
      .attr("_execute_asynchronously_and_with_error_catching", decorate(loader_internal))
      .def("_execute_internal", &loader_execute_internal)
      .def("_get_new_df_name",
           [](py::object self) { return py::str(self.attr("new_df_name_input").attr("value")).attr("strip")(); })
      .def("_if_new_df_name_is_invalid_raise_error", &check_loader_df_name)
      .def("get_final_code",
           [](py::object self) {
             return utils("replace_code_placeholder")(tbm::dedent(tbm::to_str(self.attr("get_code")())),
                                                      py::arg("new_df_name") = self.attr("_get_new_df_name")());
           })
      .def("get_code", [](py::object) -> py::object { tbm::raise_not_implemented(""); },
           "TO BE OVERRIDEN\n\nThe loading code; the new frame's name is written as DF_NEW.")
      .def("_ipython_display_", &loader_display)
      .build(m);

  tbm::PyClass("TabSection", {vbox})
      .doc("The tab bar over one content box per tab: the top widget of one interface.")
      .def("__init__", &tab_section_init, py::arg("frame_keeper"))
      .def("render", &tab_section_render)
      .def("activate_tab", &activate_tab, py::arg("tab_window"))
      .def("_get_new_active_tab_window", &new_active_tab_window, py::arg("closed_tab_window"))
      .def("remove_tab", &remove_tab, py::arg("tab_window"))
      .def("add_tab", &add_tab, py::arg("viewable"), py::arg("closable") = true)
      .def("register_window",
           [](py::object self, py::object tab_window) { self.attr("tab_windows").attr("append")(tab_window); },
           py::arg("tab_window"))
      .def("df_did_change", &tab_section_df_did_change)
      .def("show_ui", &show_ui)
      .def("close_interface", &close_interface, py::arg("keep") = py::none(),
           "Closes every widget of the interface (the window of `keep` is only detached).")
      .def("_on_tab_click", [](py::object self, py::object tab_window, py::object) { self.attr("activate_tab")(tab_window); },
           py::arg("tab_window"), py::arg("tab"))
      .def("_on_tab_close", [](py::object self, py::object tab_window, py::object) { self.attr("remove_tab")(tab_window); },
           py::arg("tab_window"), py::arg("tab"))
      .build(m);

  tbm::PyClass("OutletManager", {vbox})
      .doc("A pool of empty content boxes that grows in chained batches of ten.")
      .def("__init__", &outlet_manager_init)
      .def("get_new_outlet", &get_new_outlet, "An empty box for a new tab; handed out once until released.")
      .def("_new_outlets", [](py::object) { return new_outlets(); })
      .def("_get_index_of_empty_outlet", &index_of_empty_outlet)
      .def("release_outlet", &release_outlet, py::arg("box"), "Empties the box and returns it to the pool.")
      .build(m);
}
