// Dropdowns of the package: Singleselect (one choice) and Multiselect (any number of choices).
//
// The values of the options stay on the kernel (any hashable object: column labels such as 5
// or tuples, classes, booleans); the browser gets the text of the labels and works with option
// indices. Sync protocol between kernel and view:
//
//   classes   DOMWidgets, module "tabloom", both versions = tabloom.__widgets_version__:
//             Singleselect  model "TbmSingleselectModel" / view "TbmSingleselectView"
//             Multiselect   model "TbmMultiselectModel"  / view "TbmMultiselectView"
//   synced traits (both classes unless said otherwise)
//     _labels            List(Unicode)  text labels of all options when there are at most 1000
//                                       options; empty otherwise (remote search mode)
//     _descriptions      List(Unicode)  one description per entry of _labels, or empty when no
//                                       option has a description
//     _option_count      Int            number of options
//     _remote            Bool           true when there are more than 1000 options: the view
//                                       then asks the kernel for matching options ("search")
//     _index             Int            Singleselect: index of the chosen option, -1 = none
//     _indices           List(Int)      Multiselect: indices of the chosen options, in order
//     _selected_labels   List(Unicode)  labels of the chosen options (shown in remote mode too)
//     placeholder        Unicode        text shown while nothing is chosen
//     focus_after_init   Bool           the view takes the keyboard focus once, when first shown
//     width              Unicode        "" (full width of the parent) or "xxs".."xxl"; the
//                                       widget also carries the CSS class "tabloom-width-<w>"
//     select_on_tab      Bool           pressing Tab selects the highlighted option
//     disabled           Bool           the user cannot change the choice
//     max_items          Int or None    Multiselect: at most this many choices (None: no limit)
//     _options_version   Int            counts the changes of the options (kernel side)
//     _choice_version    Int            the _options_version that the view's last choice
//                                       refers to (set by the view, never by the kernel)
//   front end -> kernel
//     the view sets _index / _indices (an ordinary trait change) together with
//     _choice_version; the kernel may correct it (out-of-range indices dropped, a soft-value
//     Singleselect never goes back to -1). A choice made among options that have changed
//     since (the view had not heard of the change yet) is read in the options it was made
//     among: the chosen values are kept where the new options still offer them, and the
//     kernel sends the indices it made of them.
//     {"type": "search", "query": text, "request_id": int}
//        -> {"type": "search_result", "request_id": same, "options": [[index, label, description], ...]}
//        at most 100 options whose label contains the query, case-insensitively, in option
//        order; the empty query gives the first 100 options; the answer also carries
//        "options_version": the _options_version its indices refer to
//   kernel -> front end
//     {"type": "focus"}: take the keyboard focus
//
// Kernel side: `value` (the chosen value or list of values; setting it selects), `options`,
// `label` (read only), `on_change(callback, remove=False)` (called with the widget after every
// change of the value, by the user or by code, before the assignment returns), `focus()`.
#include "protocol.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kMod = "tabloom.widgets.selectize";
constexpr size_t kMaxLocalOptions = 1000;
constexpr size_t kMaxSearchResults = 100;
// The option values of earlier versions kept for the choices a view made before it heard of a
// change: a few of a short list, the one before of a long one.
constexpr size_t kEarlierVersionsKept = 8;

// The text as the search reads it: lower case, words split at white space and joined by one
// space (ASCII white space; labels are UTF-8).
std::string normalized(const std::string& text, std::vector<std::string>* words = nullptr) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == start) break;
    if (!out.empty()) out += ' ';
    out.append(text, start, i - start);
    if (words) words->emplace_back(text, start, i - start);
  }
  return out;
}

bool contains_all(const std::string& text, const std::vector<std::string>& words) {
  for (const auto& word : words)
    if (text.find(word) == std::string::npos) return false;
  return true;
}

// Lower-cased labels and descriptions of the options, built once per change of the options.
// A search lists the labels that are the typed words, then the labels that start with them,
// then the labels that contain every typed word, then the descriptions that do, each group in
// option order (the dropdown's view ranks its own options the same way).
class LabelIndex {
 public:
  LabelIndex(std::vector<std::string> lowered, std::vector<std::string> descriptions)
      : lowered_(std::move(lowered)), descriptions_(std::move(descriptions)) {
    for (auto& label : lowered_) label = normalized(label);
  }

  std::vector<size_t> search(const std::string& lowered_query, size_t limit) const {
    std::vector<std::string> words;
    std::string phrase = normalized(lowered_query, &words);
    constexpr size_t kGroups = 4;  // is, starts with, contains, description contains
    std::vector<size_t> ranked[kGroups];
    // an option joins its group while the groups up to it leave room below the limit
    auto room = [&](size_t group) {
      size_t above = 0;
      for (size_t g = 0; g <= group; ++g) above += ranked[g].size();
      return above < limit;
    };
    py::gil_scoped_release release;
    for (size_t i = 0; i < lowered_.size() && ranked[0].size() < limit; ++i) {
      const std::string& label = lowered_[i];
      size_t group = kGroups;
      if (label.compare(0, phrase.size(), phrase) == 0) {
        // (with nothing typed every label matches alike)
        group = label.size() == phrase.size() || phrase.empty() ? 0 : 1;
      } else if (!room(2)) {
        continue;  // no room left below the labels found so far
      } else if (contains_all(label, words)) {
        group = 2;
      } else if (i < descriptions_.size() && !descriptions_[i].empty() && contains_all(descriptions_[i], words)) {
        group = 3;
      }
      if (group < kGroups && room(group)) ranked[group].push_back(i);
    }
    std::vector<size_t> found;
    for (const auto& group : ranked)
      for (size_t i : group)
        if (found.size() < limit) found.push_back(i);
    return found;
  }

 private:
  std::vector<std::string> lowered_;
  std::vector<std::string> descriptions_;  // lower case; empty when no option has one
};

std::string label_text(py::handle label) {
  if (PyUnicode_Check(label.ptr())) return py::reinterpret_borrow<py::str>(label).cast<std::string>();
  return tbm::to_str(label);
}

bool is_multi(py::handle self) { return py::hasattr(self, "_indices"); }

// Index of the first option with the given value, or -1.
long find_value(py::handle self, py::handle value) {
  if (value.is_none()) return -1;
  py::object positions = self.attr("_value_positions");
  if (!positions.is_none()) {
    PyObject* hit = PyDict_GetItemWithError(positions.ptr(), value.ptr());  // borrowed
    if (hit != nullptr) return PyLong_AsLong(hit);
    if (!PyErr_Occurred()) return -1;
    PyErr_Clear();  // an unhashable value: compare one by one
  }
  py::list values = self.attr("_option_values");
  for (size_t i = 0; i < values.size(); ++i) {
    int eq = PyObject_RichCompareBool(values[i].ptr(), value.ptr(), Py_EQ);
    if (eq == 1) return static_cast<long>(i);
    if (eq < 0) PyErr_Clear();
  }
  return -1;
}

bool same_value(py::handle a, py::handle b) {
  if (a.is(b)) return true;
  int eq = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
  if (eq < 0) {
    PyErr_Clear();
    return false;
  }
  return eq == 1;
}

// Keeps the values of the options about to be replaced, under their version, beside those of
// the versions before (fewer once the lists are long).
void remember_earlier_values(py::object self, size_t new_count) {
  if (!py::hasattr(self, "_option_values")) return;  // the first options
  py::list earlier = self.attr("_earlier_values");
  earlier.append(py::make_tuple(self.attr("_options_version"), self.attr("_option_values")));
  size_t keep = new_count > kMaxLocalOptions ? 1 : kEarlierVersionsKept;
  for (auto entry : earlier) {
    if (py::len(py::reinterpret_borrow<py::tuple>(entry)[1]) > kMaxLocalOptions) keep = 1;
  }
  while (py::len(earlier) > keep) earlier.attr("pop")(0);
}

// The values of the options of `version`; None when they are no longer known.
py::object values_of_version(py::handle self, py::object version) {
  if (version.equal(self.attr("_options_version"))) return self.attr("_option_values");
  for (auto entry : py::list(self.attr("_earlier_values"))) {
    py::tuple pair = py::reinterpret_borrow<py::tuple>(entry);
    if (version.equal(pair[0])) return pair[1];
  }
  return py::none();
}

// Reads the options into labels, values and descriptions, and fills the synced traits.
void load_options(py::object self, py::object options) {
  py::list given = options.is_none() ? py::list() : py::list(tbm::builtin("list")(options));
  py::list labels, values, label_texts, descriptions;
  std::vector<std::string> lowered;
  lowered.reserve(given.size());
  bool any_description = false;
  py::object positions = py::dict();
  py::str lower_name("lower");
  py::str empty("");
  for (size_t i = 0; i < given.size(); ++i) {
    py::object item = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(given.ptr(), static_cast<Py_ssize_t>(i)));
    py::object label = item, value = item, description = empty;
    if (PyDict_Check(item.ptr())) {
      py::dict d = py::reinterpret_borrow<py::dict>(item);
      if (!d.contains("label") && !d.contains("value")) {
        tbm::raise_value_error("An option given as a dictionary needs the key 'label' or 'value'.");
      }
      label = d.contains("label") ? py::object(d["label"]) : py::object(d["value"]);
      value = d.contains("value") ? py::object(d["value"]) : label;
      if (d.contains("description") && !py::object(d["description"]).is_none()) {
        description = py::str(d["description"]);
        any_description = any_description || !tbm::to_str(description).empty();
      }
    } else if (PyTuple_Check(item.ptr()) && PyTuple_GET_SIZE(item.ptr()) == 2) {
      label = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(item.ptr(), 0));
      value = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(item.ptr(), 1));
    } else if (PyList_Check(item.ptr()) && PyList_GET_SIZE(item.ptr()) == 2) {
      label = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(item.ptr(), 0));
      value = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(item.ptr(), 1));
    }
    py::str text = PyUnicode_Check(label.ptr()) ? py::reinterpret_borrow<py::str>(label) : py::str(label);
    labels.append(label);
    values.append(value);
    label_texts.append(text);
    descriptions.append(description);
    py::object lower = py::reinterpret_steal<py::object>(PyObject_CallMethodNoArgs(text.ptr(), lower_name.ptr()));
    if (!lower) throw py::error_already_set();
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(lower.ptr(), &size);
    if (utf8 == nullptr) throw py::error_already_set();
    lowered.emplace_back(utf8, static_cast<size_t>(size));
    if (!positions.is_none()) {
      py::object position = py::reinterpret_steal<py::object>(PyLong_FromSize_t(i));
      if (PyDict_SetDefault(positions.ptr(), value.ptr(), position.ptr()) == nullptr) {
        PyErr_Clear();  // unhashable values are found by comparison
        positions = py::none();
      }
    }
  }
  remember_earlier_values(self, given.size());
  self.attr("_options") = given;
  self.attr("_option_labels") = labels;
  self.attr("_option_values") = values;
  self.attr("_option_descriptions") = descriptions;
  self.attr("_value_positions") = positions;
  std::vector<std::string> lowered_descriptions;
  if (any_description) {
    lowered_descriptions.reserve(given.size());
    for (auto description : descriptions) {
      lowered_descriptions.push_back(py::reinterpret_borrow<py::str>(description).attr("lower")().cast<std::string>());
    }
  }
  self.attr("_search_index") = py::cast(LabelIndex(std::move(lowered), std::move(lowered_descriptions)));
  bool remote = given.size() > kMaxLocalOptions;
  py::object hold = self.attr("hold_sync")();
  hold.attr("__enter__")();
  self.attr("_options_version") = self.attr("_options_version").cast<long>() + 1;
  self.attr("_option_count") = py::int_(given.size());
  self.attr("_remote") = remote;
  self.attr("_labels") = remote ? py::list() : label_texts;
  self.attr("_descriptions") = (remote || !any_description) ? py::list() : descriptions;
  hold.attr("__exit__")(py::none(), py::none(), py::none());
}

py::list chosen_indices(py::handle self) {
  py::list out;
  if (is_multi(self)) {
    for (auto i : self.attr("_indices")) out.append(i);
  } else {
    long i = self.attr("_index").cast<long>();
    if (i >= 0) out.append(i);
  }
  return out;
}

void update_selected_labels(py::object self) {
  py::list texts;
  py::list labels = self.attr("_option_labels");
  for (auto i : chosen_indices(self)) texts.append(py::str(label_text(labels[i.cast<size_t>()])));
  self.attr("_selected_labels") = texts;
}

void fire_change(py::object self) {
  if (self.attr("_silent_changes").cast<int>() == 0) self.attr("_on_change_callbacks")(self);
}

// Runs f with change callbacks held back.
template <typename F>
void silently(py::object self, F&& f) {
  self.attr("_silent_changes") = self.attr("_silent_changes").cast<int>() + 1;
  try {
    f();
  } catch (...) {
    self.attr("_silent_changes") = self.attr("_silent_changes").cast<int>() - 1;
    throw;
  }
  self.attr("_silent_changes") = self.attr("_silent_changes").cast<int>() - 1;
}

// --- construction shared by both classes ---------------------------------------------------

void common_init(py::object self, const char* cls, py::object placeholder, py::object focus_after_init,
                 py::object width, py::object select_on_tab, py::object enabled, py::object css_classes,
                 py::kwargs kwargs) {
  tbm::super_of(kMod, cls, self).attr("__init__")(**kwargs);
  self.attr("_silent_changes") = 0;
  self.attr("_earlier_values") = py::list();
  self.attr("_on_change_callbacks") = tbm_widgets::new_dispatcher();
  self.attr("on_msg")(tbm::bound(self, "_handle_message_from_js"));
  self.attr("placeholder") = placeholder.is_none() ? py::str("") : py::str(placeholder);
  self.attr("focus_after_init") = py::bool_(tbm::truthy(focus_after_init));
  self.attr("select_on_tab") = py::bool_(tbm::truthy(select_on_tab));
  if (!enabled.is_none() && !tbm::truthy(enabled)) self.attr("disabled") = true;
  if (!width.is_none()) {
    self.attr("width") = py::str(width);
    self.attr("add_class")("tabloom-width-" + tbm::to_str(width));
  }
  if (!css_classes.is_none()) {
    for (auto name : css_classes) self.attr("add_class")(name);
  }
}

// --- Singleselect ---------------------------------------------------------------------------

long soft_index(py::handle self, long index, long previous) {
  long count = self.attr("_option_count").cast<long>();
  if (index >= 0 || count == 0 || !self.attr("set_soft_value").cast<bool>()) return index;
  return (previous >= 0 && previous < count) ? previous : 0;
}

void single_init(py::object self, py::object options, py::object value, py::object placeholder,
                 bool set_soft_value, py::object focus_after_init, py::object width, py::object on_change,
                 py::object select_on_tab, py::object enabled, py::object css_classes, py::kwargs kwargs) {
  common_init(self, "Singleselect", placeholder, focus_after_init, width, select_on_tab, enabled, css_classes,
              kwargs);
  self.attr("set_soft_value") = set_soft_value;
  load_options(self, options);
  self.attr("_index") = soft_index(self, find_value(self, value), -1);
  update_selected_labels(self);
  self.attr("observe")(tbm::bound(self, "_on_index_change"), py::arg("names") = "_index");
  if (!on_change.is_none()) self.attr("on_change")(on_change);
}

void single_on_index_change(py::object self, py::dict change) {
  long index = change["new"].cast<long>();
  long count = self.attr("_option_count").cast<long>();
  long previous = change["old"].cast<long>();
  long fixed = index >= count || index < -1 ? -1 : index;
  fixed = soft_index(self, fixed, previous);
  if (fixed != index) {
    self.attr("_index") = fixed;  // observed again with the corrected index
    return;
  }
  update_selected_labels(self);
  fire_change(self);
}

py::object single_get_value(py::object self) {
  long i = self.attr("_index").cast<long>();
  if (i < 0) return py::none();
  return py::list(self.attr("_option_values"))[static_cast<size_t>(i)];
}

void single_set_value(py::object self, py::object value) {
  long current = self.attr("_index").cast<long>();
  self.attr("_index") = soft_index(self, find_value(self, value), current);
}

py::object single_get_label(py::object self) {
  long i = self.attr("_index").cast<long>();
  if (i < 0) return py::none();
  return py::list(self.attr("_option_labels"))[static_cast<size_t>(i)];
}

void single_set_options(py::object self, py::object options) {
  py::object old_value = single_get_value(self);
  bool had_value = self.attr("_index").cast<long>() >= 0;
  silently(self, [&] {
    load_options(self, options);
    long index = soft_index(self, find_value(self, old_value), -1);
    self.attr("_index") = py::int_(index);
    update_selected_labels(self);
  });
  py::object new_value = single_get_value(self);
  bool has_value = self.attr("_index").cast<long>() >= 0;
  if (had_value != has_value || (has_value && !same_value(old_value, new_value))) fire_change(self);
}

// --- Multiselect ----------------------------------------------------------------------------

py::list clean_indices(py::handle self, py::handle indices) {
  long count = self.attr("_option_count").cast<long>();
  py::object max_items = self.attr("max_items");
  long limit = max_items.is_none() ? -1 : max_items.cast<long>();
  py::list out;
  py::set seen;
  for (auto item : indices) {
    long i = item.cast<long>();
    if (i < 0 || i >= count || seen.contains(py::int_(i))) continue;
    if (limit >= 0 && static_cast<long>(out.size()) >= limit) break;
    seen.add(py::int_(i));
    out.append(i);
  }
  return out;
}

py::list indices_of_values(py::handle self, py::handle values) {
  py::list found;
  if (values.is_none()) return found;
  for (auto v : values) {
    long i = find_value(self, v);
    if (i >= 0) found.append(i);
  }
  return clean_indices(self, found);
}

void multi_init(py::object self, py::object options, py::object value, py::object placeholder,
                py::object max_items, py::object focus_after_init, py::object width, py::object on_change,
                py::object select_on_tab, py::object enabled, py::object css_classes, py::kwargs kwargs) {
  common_init(self, "Multiselect", placeholder, focus_after_init, width, select_on_tab, enabled, css_classes,
              kwargs);
  self.attr("max_items") = max_items;
  load_options(self, options);
  self.attr("_indices") = indices_of_values(self, value);
  update_selected_labels(self);
  self.attr("observe")(tbm::bound(self, "_on_indices_change"), py::arg("names") = "_indices");
  self.attr("observe")(tbm::bound(self, "_on_max_items_change"), py::arg("names") = "max_items");
  if (!on_change.is_none()) self.attr("on_change")(on_change);
}

void multi_on_indices_change(py::object self, py::dict change) {
  py::list fixed = clean_indices(self, change["new"]);
  if (!fixed.equal(change["new"])) {
    self.attr("_indices") = fixed;
    return;
  }
  update_selected_labels(self);
  fire_change(self);
}

py::list multi_get_value(py::object self) {
  py::list values = self.attr("_option_values");
  py::list out;
  for (auto i : self.attr("_indices")) out.append(values[i.cast<size_t>()]);
  return out;
}

py::list multi_get_label(py::object self) {
  py::list labels = self.attr("_option_labels");
  py::list out;
  for (auto i : self.attr("_indices")) out.append(labels[i.cast<size_t>()]);
  return out;
}

void multi_set_options(py::object self, py::object options) {
  py::list old_values = multi_get_value(self);
  silently(self, [&] {
    load_options(self, options);
    self.attr("_indices") = indices_of_values(self, old_values);
    update_selected_labels(self);
  });
  py::list new_values = multi_get_value(self);
  bool same = new_values.size() == old_values.size();
  for (size_t i = 0; same && i < new_values.size(); ++i) same = same_value(old_values[i], new_values[i]);
  if (!same) fire_change(self);
}

// --- shared operations ----------------------------------------------------------------------

void handle_message(py::object self, py::object widget, py::object content, py::object buffers) {
  if (tbm_widgets::message_type(content) != "search") return;
  py::dict msg = py::reinterpret_borrow<py::dict>(content);
  py::object query = msg.contains("query") ? py::object(msg["query"]) : py::str("");
  std::string lowered = PyUnicode_Check(query.ptr()) ? py::str(query).attr("lower")().cast<std::string>() : "";
  py::object request_id = msg.contains("request_id") ? py::object(msg["request_id"]) : py::none();
  std::vector<size_t> hits = self.attr("_search_index").cast<const LabelIndex&>().search(lowered, kMaxSearchResults);
  py::list labels = self.attr("_option_labels");
  py::list descriptions = self.attr("_option_descriptions");
  py::list found;
  for (size_t i : hits) {
    py::list row;
    row.append(i);
    row.append(py::str(label_text(labels[i])));
    row.append(descriptions[i]);
    found.append(row);
  }
  py::dict answer;
  answer["type"] = "search_result";
  answer["request_id"] = request_id;
  answer["options"] = found;
  answer["options_version"] = self.attr("_options_version");
  self.attr("send")(answer);
}

// A choice from the view made among the options of an earlier version: the indices of the
// chosen values in the present options (a value no longer offered is left out). No choice
// stays no choice; a Singleselect whose chosen value is gone keeps its present choice, and a
// version no longer known leaves the present choice as it is.
py::object reread_choice(py::object self, py::handle sent, py::object version) {
  bool multi = is_multi(self);
  py::object present = self.attr(multi ? "_indices" : "_index");
  py::list picked;
  if (multi) {
    if (!PyList_Check(sent.ptr())) return py::reinterpret_borrow<py::object>(sent);  // the trait refuses it
    for (auto i : sent) picked.append(i);
    if (picked.size() == 0) return picked;
  } else {
    if (!PyLong_Check(sent.ptr())) return py::reinterpret_borrow<py::object>(sent);
    if (sent.cast<long>() == -1) return py::reinterpret_borrow<py::object>(sent);
    picked.append(sent);
  }
  py::object old_values = values_of_version(self, version);
  if (old_values.is_none()) return present;
  py::list values = old_values;
  py::list indices;
  for (auto item : picked) {
    if (!PyLong_Check(item.ptr())) return py::reinterpret_borrow<py::object>(sent);
    long i = item.cast<long>();
    if (i < 0 || i >= static_cast<long>(values.size())) continue;
    long now = find_value(self, values[static_cast<size_t>(i)]);
    if (now >= 0) indices.append(now);
  }
  if (multi) return clean_indices(self, indices);
  return py::len(indices) == 1 ? py::object(indices[0]) : present;
}

// The state a view sends: a choice is read in the options it was made among.
void set_state(py::object self, py::dict sync_data) {
  const char* key = is_multi(self) ? "_indices" : "_index";
  py::object version = sync_data.contains("_choice_version") ? py::object(sync_data["_choice_version"])
                                                             : py::object(self.attr("_choice_version"));
  bool reread = sync_data.contains(key) && !version.equal(self.attr("_options_version"));
  if (reread) {
    sync_data = py::dict(sync_data);
    sync_data[key] = reread_choice(self, sync_data[key], version);
  }
  tbm::super_of(kMod, is_multi(self) ? "Multiselect" : "Singleselect", self).attr("set_state")(sync_data);
  // the view shows the choice at its version's indices: it gets the present ones
  if (reread) self.attr("send_state")(key);
}

// List(<item trait>()).tag(sync=True)
py::object synced_list(const char* item_trait) {
  py::module_ traitlets = py::module_::import("traitlets");
  return traitlets.attr("List")(traitlets.attr(item_trait)()).attr("tag")(py::arg("sync") = true);
}

tbm::PyClass& common(tbm::PyClass& cls) {
  cls.attr("_labels", synced_list("Unicode"))
      .attr("_descriptions", synced_list("Unicode"))
      .attr("_option_count", tbm::synced("Int", py::int_(0)))
      .attr("_remote", tbm::synced("Bool", py::bool_(false)))
      .attr("_selected_labels", synced_list("Unicode"))
      .attr("placeholder", tbm::synced("Unicode", py::str("")))
      .attr("focus_after_init", tbm::synced("Bool", py::bool_(false)))
      .attr("width", tbm::synced("Unicode", py::str("")))
      .attr("select_on_tab", tbm::synced("Bool", py::bool_(false)))
      .attr("disabled", tbm::synced("Bool", py::bool_(false)))
      .attr("_options_version", tbm::synced("Int", py::int_(0)))
      .attr("_choice_version", tbm::synced("Int", py::int_(0)))
      .def("set_state", &set_state, py::arg("sync_data"),
           "Takes the state the view sends; a choice is read in the options it was made among.")
      .def("_handle_message_from_js", &handle_message, py::arg("widget"), py::arg("content"),
           py::arg("buffers") = py::none())
      .def(
          "on_change",
          [](py::object self, py::object callback, bool remove) {
            self.attr("_on_change_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false,
          "Registers a callback called with the widget after every change of the value, or removes it.")
      .def("focus", [](py::object self) { self.attr("send")(py::dict("type"_a = "focus")); },
           "Asks the view to take the keyboard focus.");
  return cls;
}

}  // namespace

PYBIND11_MODULE(selectize, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  py::class_<LabelIndex>(m, "_LabelIndex");

  tbm::PyClass single("Singleselect", {widgets.attr("DOMWidget")});
  tbm_widgets::front_end_names(single, "TbmSingleselectModel", "TbmSingleselectView");
  common(single)
      .doc("Single-select dropdown.\n\noptions: a list of values, of (label, value) pairs or of dicts with the keys "
           "'label', 'value' and optionally 'description'. The value can be any hashable object.\n"
           "value: the value that is preselected; ignored when it is not among the options.\n"
           "placeholder: text shown when nothing is selected.\n"
           "set_soft_value: keep an option selected at all times (the first one when no value is given).\n"
           "enabled: whether the user can select something. focus_after_init: take the focus after rendering.\n"
           "width: None (full width), or 'xxs', 'xs', 'sm', 'md', 'lg', 'xl', 'xxl'.\n"
           "on_change: callback called with the widget when the value changes.\n"
           "css_classes: CSS classes to add.")
      .attr("_index", tbm::synced("Int", py::int_(-1)))
      .def("__init__", &single_init, py::arg("options") = py::list(), py::arg("value") = py::none(),
           py::arg("placeholder") = "", py::arg("set_soft_value") = false, py::arg("focus_after_init") = false,
           py::arg("width") = py::none(), py::arg("on_change") = py::none(), py::arg("select_on_tab") = false,
           py::arg("enabled") = true, py::arg("css_classes") = py::none())
      .def("_on_index_change", &single_on_index_change, py::arg("change"))
      .property("value", &single_get_value, &single_set_value, "The value of the chosen option, or None.")
      .property("label", &single_get_label, "The label of the chosen option, or None.")
      .property(
          "options", [](py::object self) { return self.attr("_options"); }, &single_set_options,
          "The options; setting them keeps the chosen value when it is still offered.")
      .decorate(widgets.attr("register"))
      .build(m);

  tbm::PyClass multi("Multiselect", {widgets.attr("DOMWidget")});
  tbm_widgets::front_end_names(multi, "TbmMultiselectModel", "TbmMultiselectView");
  common(multi)
      .doc("A widget to select none, one, or multiple values.\n\nThe keywords are those of Singleselect, except: "
           "value, a list of values (values not in options are ignored); max_items, int or None, the maximum "
           "number of chosen items; select_on_tab, whether pressing tab selects an item; no set_soft_value.\n"
           "value, options and max_items can be read and set. The `label` attribute can only be read. If you want "
           "to set the label, please set the value that has the label that you want to set.")
      .attr("_indices", synced_list("Int"))
      .attr("max_items", tbm::import_attr("traitlets", "Int")(py::none(), py::arg("allow_none") = true)
                             .attr("tag")(py::arg("sync") = true))
      .def("__init__", &multi_init, py::arg("options") = py::list(), py::arg("value") = py::list(),
           py::arg("placeholder") = "", py::arg("max_items") = py::none(), py::arg("focus_after_init") = false,
           py::arg("width") = py::none(), py::arg("on_change") = py::none(), py::arg("select_on_tab") = false,
           py::arg("enabled") = true, py::arg("css_classes") = py::none())
      .def("_on_indices_change", &multi_on_indices_change, py::arg("change"))
      .def("_on_max_items_change",
           [](py::object self, py::object change) {
             self.attr("_indices") = clean_indices(self, self.attr("_indices"));
           })
      .property(
          "value", &multi_get_value,
          [](py::object self, py::object values) { self.attr("_indices") = indices_of_values(self, values); },
          "The list of the chosen values, in order.")
      .property("label", &multi_get_label, "The labels of the chosen options.")
      .property(
          "options", [](py::object self) { return self.attr("_options"); }, &multi_set_options,
          "The options; setting them keeps the chosen values that are still offered.")
      .decorate(widgets.attr("register"))
      .build(m);
}
