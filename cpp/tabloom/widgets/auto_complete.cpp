// Multi-row text input with completion suggestions (column names, and jedi's symbol completions
// when asked for).
//
// TbmAutocompleteTextV0 / TbmAutocompleteTextV1: DOMWidget, model "TbmAutocompleteTextModel" /
// view "TbmAutocompleteTextView"; synced traits value, placeholder, margin_top, nrows,
// focus_after_init.
//   front end -> kernel  {"type": "completion_request", "input": text, "cursor_position": int}
//                        {"type": "on_press_enter"}
//   kernel -> front end  {"type": "completion", "completions": [{"label": .., "completion": ..}]}
// Suggestions are computed in the background; only the answer to the newest request is sent.
#include "protocol.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr const char* kMod = "tabloom.widgets.auto_complete";
constexpr size_t kMaxCompletions = 10;

// Computations still running. The interpreter ends daemon threads abruptly during finalisation,
// which must not happen inside this module's frames: an exit hook waits for them a little while.
std::atomic<int> running_computations{0};

// Ties the count to a scope, so that it drops again on every way out of the computation,
// exceptions included.
struct RunningComputation {
  RunningComputation() { ++running_computations; }
  ~RunningComputation() { --running_computations; }
};

// The GIL is released while waiting because the computations need it to finish; holding it here
// would stall them until the deadline. The count is polled every 10 ms, and after 5 seconds the
// exit goes on even if some are still running.
void wait_for_running_computations() {
  py::gil_scoped_release release;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (running_computations.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Everything after the last quotation mark.
constexpr const char* kQuotedNamePattern = R"re(.*["']([^\n]*)$)re";
// Everything after the last opening parenthesis, comma, arithmetic operator or dot.
constexpr const char* kFormulaNamePattern = R"re(.*[(,+-/*]\s*([^\n]*)$)re";

// Compares the type itself, so an instance of a subclass is rejected as well. None passes, because
// `init` replaces it with an empty value of the right type.
void require_exact_type(py::handle value, const char* type_name, const char* argument) {
  if (value.is_none()) return;
  if (py::type::of(value).is(tbm::builtin(type_name))) return;
  tbm::raise_type_error("The argument '" + std::string(argument) + "' must be of type " + type_name + ", not " +
                        tbm::to_str(py::type::of(value).attr("__name__")) + ".");
}

// The arguments are checked before the base initialiser runs, so a wrong type raises before the
// widget is set up. `symbols` and `column_names` are stored as passed, not copied: what the caller
// later changes in them shows up in the next suggestions.
void init(py::object self, py::object value, py::object placeholder, py::object margin_top, py::object nrows,
          py::object focus_after_init, py::object symbols, py::object column_names,
          py::object show_symbol_completions, py::object css_classes, py::kwargs kwargs) {
  require_exact_type(value, "str", "value");
  require_exact_type(placeholder, "str", "placeholder");
  require_exact_type(symbols, "dict", "symbols");
  require_exact_type(column_names, "list", "column_names");
  tbm::super_of(kMod, "TbmAutocompleteTextV0", self).attr("__init__")(**kwargs);
  // The dispatcher and the request counter exist before the message handler is registered, since
  // `handle_message` reads both.
  self.attr("_submission_callbacks") = tbm_widgets::new_dispatcher();
  self.attr("_completion_id") = 0;
  self.attr("on_msg")(tbm::bound(self, "handle_message_from_js"));
  self.attr("value") = value.is_none() ? py::str("") : value;
  self.attr("placeholder") = placeholder.is_none() ? py::str("") : placeholder;
  self.attr("margin_top") = margin_top;
  self.attr("nrows") = nrows;
  self.attr("focus_after_init") = focus_after_init;
  self.attr("symbols") = symbols.is_none() ? py::dict() : symbols;
  self.attr("column_names") = column_names.is_none() ? py::list() : column_names;
  self.attr("show_symbol_completions") = show_symbol_completions;
  tbm::import_module("jedi");  // loaded now rather than on the first request
  for (auto name : css_classes) self.attr("add_class")(name);
}

// Without a cursor position the whole text counts as typed. Otherwise the slice counts characters
// as Python does: position 4 in `df["re` leaves `df["`.
py::object text_before_cursor(py::object input, py::object cursor_position) {
  if (cursor_position.is_none()) return input;
  return input[tbm::builtin("slice")(py::none(), cursor_position)];
}

// Runs in the background; nothing it raises leaves it.
void calculate_completions(py::object self, py::object input, py::object cursor_position, py::object completion_id) {
  --running_computations;  // counted by create_completions; the guard below takes over
  RunningComputation running;
  try {
    py::list completions;
    // Right after a quotation mark the reduced prefix is empty in the V0 class and would match
    // every column name. This test skips the lookups then, and an empty list is sent as the
    // answer.
    if (!self.attr("_last_character_is_quotation")(input, cursor_position).cast<bool>()) {
      for (auto c : self.attr("column_name_completions")(input, cursor_position)) completions.append(c);
      if (tbm::truthy(self.attr("show_symbol_completions"))) {
        try {
          for (auto c : self.attr("interpreter_completions")(input, cursor_position)) completions.append(c);
        } catch (py::error_already_set&) {
          // a failing symbol lookup leaves the column suggestions
        }
      }
      // Column names were added first, so symbol completions are the ones cut: 8 column names and
      // 6 symbols leave all 8 names and the first 2 symbols.
      if (completions.size() > kMaxCompletions) {
        completions = completions[py::slice(0, kMaxCompletions, 1)];
      }
    }
    // Checked only once the work is done, as a newer request may have arrived meanwhile. If
    // request 4 finishes when the counter already stands at 5, its answer is dropped.
    if (self.attr("_completion_is_not_outdated")(completion_id).cast<bool>()) {
      self.attr("send_completions")(completions);
    }
  } catch (py::error_already_set&) {
  } catch (std::exception&) {
  }
}

void create_completions(py::object self, py::object input, py::object cursor_position, py::object completion_id) {
  py::object job = tbm::partial(tbm::import_attr(kMod, "_calculate_completions"), self, input, cursor_position,
                                completion_id);
  // Counted before the job is handed over, so that the exit hook also waits for a job that has not
  // started yet. If the hand-over throws, no job will lower the count, so it is taken back here.
  ++running_computations;
  try {
    tbm::import_attr("tabloom.helper", "execute_asynchronously")(job);
  } catch (...) {
    --running_computations;
    throw;
  }
}

// Looking at the last byte is enough: in UTF-8 no byte of a multi-byte character equals an ASCII
// quotation mark. Empty text gives false, which also keeps `back()` off an empty string.
bool last_character_is_quotation(py::object self, py::object input, py::object cursor_position) {
  std::string before = py::str(text_before_cursor(input, cursor_position)).cast<std::string>();
  if (before.empty()) return false;
  return before.back() == '"' || before.back() == '\'';
}

// The prefix comes from a method that the V1 class overrides, which is how one loop serves both
// quoted names and formulas. For `df["re` the prefix is `re`, so the column `region` is offered
// with the label `region` and the completion `gion`. Matching is case-sensitive, and names must be
// strings.
py::list column_name_completions(py::object self, py::object input, py::object cursor_position) {
  py::object prefix = self.attr("maybe_reduce_string_to_last_variable_name")(text_before_cursor(input, cursor_position));
  py::ssize_t cut = py::len(prefix);
  py::list out;
  for (auto name : self.attr("column_names")) {
    if (!name.attr("startswith")(prefix).cast<bool>()) continue;
    py::dict suggestion;
    suggestion["label"] = name;
    suggestion["completion"] = name[py::slice(cut, py::len(name), 1)];
    out.append(suggestion);
  }
  return out;
}

// jedi works with a line (from 1) and a column; the view sends an offset into the whole text.
py::list interpreter_completions(py::object self, py::object input, py::object cursor_position) {
  py::module_ jedi = tbm::import_module("jedi");
  py::str before = py::str(text_before_cursor(input, cursor_position));
  long line = before.attr("count")("\n").cast<long>() + 1;
  long line_start = before.attr("rfind")("\n").cast<long>() + 1;
  long column = static_cast<long>(py::len(before)) - line_start;
  py::list namespaces;
  namespaces.append(self.attr("symbols"));
  // jedi gets the whole text, including what follows the cursor; line and column tell it where to
  // complete.
  py::object found = jedi.attr("Interpreter")(input, namespaces).attr("complete")(line, column);
  py::list out;
  for (auto c : found) {
    if (out.size() >= kMaxCompletions) break;
    py::object complete = c.attr("complete");
    py::dict suggestion;
    suggestion["label"] = c.attr("name");
    suggestion["completion"] = complete.is_none() ? py::str("") : complete;
    out.append(suggestion);
  }
  return out;
}

// Both patterns start with a greedy `.*`, so the group begins after the last delimiter: the quoted
// pattern turns `df["a"]["re` into `re`. Text without a delimiter comes back whole and is itself
// the prefix.
py::object reduce_with(const char* pattern, py::object string) {
  py::object match = tbm::import_attr("re", "search")(pattern, string);
  if (match.is_none()) return string;
  return match.attr("group")(1);
}

void handle_message(py::object self, py::object widget, py::object content, py::object buffers) {
  std::string type = tbm_widgets::message_type(content);
  if (type == "completion_request") {
    // The new number is stored before the computation starts, which at once makes the answers to
    // all earlier requests outdated. A message without a cursor position is completed at the end
    // of its text.
    py::object id = py::object(self.attr("_completion_id")).attr("__add__")(1);
    self.attr("_completion_id") = id;
    py::object input = content.attr("get")("input", "");
    py::object cursor = content.attr("get")("cursor_position", py::none());
    self.attr("create_completions")(input, cursor, id);
  } else if (type == "on_press_enter") {
    self.attr("_submission_callbacks")(self);
  }
}

// The `sync` tag makes ipywidgets keep the trait equal in the kernel and the browser; a trait
// without it would stay in the kernel.
py::object help_trait(const char* kind, py::object default_value, const char* help) {
  py::object trait = help[0] ? tbm::import_attr("traitlets", kind)(default_value, py::arg("help") = help)
                             : tbm::import_attr("traitlets", kind)(default_value);
  return trait.attr("tag")(py::arg("sync") = true);
}

}  // namespace

PYBIND11_MODULE(auto_complete, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  // Exported because `create_completions` fetches it from the module by name and binds it into a
  // Python callable for the background job.
  m.def("_calculate_completions", &calculate_completions);
  m.def("_wait_for_running_computations", &wait_for_running_computations);
  tbm::import_attr("atexit", "register")(m.attr("_wait_for_running_computations"));

  tbm::PyClass v0("TbmAutocompleteTextV0", {widgets.attr("DOMWidget")});
  tbm_widgets::front_end_names(v0, "TbmAutocompleteTextModel", "TbmAutocompleteTextView");
  v0.doc("Multi-row text input that completes column names written as string literals.")
      .attr("value", help_trait("Unicode", py::str(""), ""))
      .attr("placeholder", help_trait("Unicode", py::str(""), "The value placeholder"))
      .attr("margin_top", help_trait("Integer", py::int_(0), "css margin-top in px."))
      .attr("nrows", help_trait("Integer", py::int_(2), "The height in number of text rows."))
      .attr("focus_after_init", help_trait("Bool", py::bool_(false), ""))
      .def("__init__", &init, py::arg("value") = "", py::arg("placeholder") = "", py::arg("margin_top") = 0,
           py::arg("nrows") = 2, py::arg("focus_after_init") = false, py::arg("symbols") = py::dict(),
           py::arg("column_names") = py::list(), py::arg("show_symbol_completions") = false,
           py::arg("css_classes") = py::list())
      .def(
          "_completion_is_not_outdated",
          [](py::object self, py::object completion_id) -> bool {
            return py::object(self.attr("_completion_id")).equal(completion_id);
          },
          py::arg("completion_id"))
      .def("create_completions", &create_completions, py::arg("input_"), py::arg("cursor_position"),
           py::arg("completion_id"))
      .def(
          "send_completions",
          [](py::object self, py::object completions) {
            py::dict msg;
            msg["type"] = "completion";
            msg["completions"] = completions;
            self.attr("send")(msg);
          },
          py::arg("completions"))
      .def(
          "maybe_reduce_string_to_last_variable_name",
          [](py::object self, py::object string) { return reduce_with(kQuotedNamePattern, string); },
          py::arg("string"))
      .def("_last_character_is_quotation", &last_character_is_quotation, py::arg("input_"),
           py::arg("cursor_position"))
      .def("column_name_completions", &column_name_completions, py::arg("input_"), py::arg("cursor_position"))
      .def("interpreter_completions", &interpreter_completions, py::arg("input_"),
           py::arg("cursor_position") = py::none())
      .def("handle_message_from_js", &handle_message, py::arg("widget"), py::arg("content"),
           py::arg("buffers") = py::none())
      .def(
          "on_submit",
          [](py::object self, py::object callback, bool remove) {
            self.attr("_submission_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false, "Registers a callback for Enter, or removes it.")
      .decorate(widgets.attr("register"))
      .build(m);

  // Only the reduction differs from V0: `log(pri` gives `pri`, and `a + re` gives `re` because the
  // blanks after the operator are skipped. In the pattern's character class `+-/` is a range that
  // covers plus, comma, minus, dot and slash; reordering those characters would change which
  // delimiters count.
  tbm::PyClass("TbmAutocompleteTextV1", {m.attr("TbmAutocompleteTextV0")})
      .doc("Multi-row text input that completes bare column names in a formula.")
      .def(
          "maybe_reduce_string_to_last_variable_name",
          [](py::object self, py::object string) { return reduce_with(kFormulaNamePattern, string); },
          py::arg("string"))
      .decorate(widgets.attr("register"))
      .build(m);
}
