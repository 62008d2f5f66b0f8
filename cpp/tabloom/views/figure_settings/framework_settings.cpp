// The setting protocol: the code record, the family mechanism, DataframeConfig, Configuration
// and the sampling setting.
#include "framework.h"

namespace tbm {
namespace figure_settings {

namespace {

// Builds the Python base classes of the settings, with C++ functions as their methods. A concrete
// setting supplies get_code and is_valid, and the base constructor ends by calling its
// init_configuration. When the figure type changes, a setting is drawn again or hands its state to
// a relative of the same family, which takes its place in the builder. When the frame changes, a
// setting that depends on it is first only marked as outdated; its state follows in
// adjust_to_new_df. Within the define functions a class must be built after its bases, which are
// looked up in the module.
constexpr const char* kNotImplemented = "";

// The noreturn mark lets the placeholder methods that are declared to return an object end with
// this call and no return statement.
[[noreturn]] void not_implemented() { tbm::raise_not_implemented(kNotImplemented); }

// ---- code record ------------------------------------------------------------------------

py::object str_to_list(py::object value) {
  // A list is passed through as the same object, not a copy, so a later change by the caller also
  // changes the record. Anything else but a str, including a tuple or None, raises ValueError.
  if (PyList_Check(value.ptr())) return value;
  if (PyUnicode_Check(value.ptr())) {
    py::list items;
    items.append(value);
    return items;
  }
  tbm::raise_value_error("Did expect a str or a list but got " + tbm::to_str(py::type::of(value)) + " instead.");
}

// Has the signature attrs expects of a validator: instance, attribute, value. attrs runs
// converters before validators, so a single str has already been wrapped into a list by
// str_to_list; without that, this loop would walk over its characters.
void list_of_str(py::object, py::object, py::object value) {
  for (auto item : value) {
    if (!PyUnicode_Check(item.ptr())) {
      tbm::raise_value_error("All items have to be str but got " + tbm::to_str(py::type::of(item)) + " instead");
    }
  }
}

// Makes a fresh list per call, so that two records never share one default list. The unused
// argument is the record, which attrs hands to a default set through the decorator.
py::list create_new_list(py::object) { return py::list(); }

// ---- families ------------------------------------------------------------------------------

bool belongs_to_any_family(py::object config_class) {
  // The last test matters for ConfigFamilyInterface and ConfigFamily themselves: they have both
  // attributes, but their config_family is None.
  return py::hasattr(config_class, "apply_family_state") && py::hasattr(config_class, "config_family") &&
         !config_class.attr("config_family").is_none();
}

// Membership is checked before the names are compared, because two classes whose config_family is
// None would otherwise count as relatives.
bool belong_to_same_family(py::object class_a, py::object class_b) {
  return belongs_to_any_family(class_a) && belongs_to_any_family(class_b) &&
         class_a.attr("config_family").equal(class_b.attr("config_family"));
}

void ignore_subclass(py::object, py::kwargs) {}

void family_init_subclass(py::object config_class, py::kwargs) {
  // Runs for a direct subclass of ConfigFamily: YAxisConfigFamily gets its module name, a dot and
  // YAxisConfigFamily as its family. A class derived from it inherits that text. If the hook ran
  // again there, each setting would get a family of its own and no two would be related.
  config_class.attr("config_family") =
      tbm::to_str(config_class.attr("__module__")) + "." + tbm::to_str(config_class.attr("__name__"));
  // deeper subclasses keep this family and run no further subclass hook of their bases
  py::object hook = py::cpp_function(&ignore_subclass, py::name("__init_subclass__"));
  // Python makes __init_subclass__ a classmethod by itself only for a function written in a class
  // body. Set afterwards, it needs the explicit wrapper, or it would be called without the class.
  py::setattr(config_class, "__init_subclass__", tbm::builtin("classmethod")(hook));
}

// ---- Configuration -------------------------------------------------------------------------

void configuration_init_subclass(py::object subclass, py::kwargs kwargs) {
  // A function bound from C++ has no implicit class for a super call without arguments, so the
  // class that owns this hook is searched in the MRO. Starting from subclass itself instead could
  // find this same hook again and recurse.
  py::object configuration = class_in_mro(subclass, "Configuration");
  tbm::builtin("super")(configuration, subclass).attr("__init_subclass__")(**kwargs);
  // The attribute is read with inheritance: a direct subclass without a name gets its class name,
  // while a class derived from that one finds the filled-in name and keeps it unless it sets its
  // own.
  if (subclass.attr("name").is_none()) subclass.attr("name") = subclass.attr("__name__");
  if (subclass.attr("description").is_none()) subclass.attr("description") = "";
}

void configuration_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "Configuration").attr("__init__")(*args, **kwargs);
  self.attr("add_tag")("Configuration");
  // the sentence of the row about a typed text that cannot work (get_problem)
  py::object outlet = tbm::ipywidget("VBox")();
  // The outlet is created once and stays for the life of the setting; show_problem only exchanges
  // its children.
  outlet.attr("add_class")("tabloom-setting-problem");
  self.attr("_problem_outlet") = outlet;
  self.attr("_shown_problem") = "";
  // Comes last, so that an override can already use the outlet and the shown key, for example by
  // calling show_problem.
  self.attr("init_configuration")();
}

// The row shows what keeps its typed text from working (a warning) or, when nothing does, what
// the setting does in the current figure that the user may not expect (an information).
void show_problem(py::object self) {
  std::string problem = tbm::to_str(self.attr("get_problem")());
  // The notice is asked for only when there is no problem, so a problem always takes precedence.
  std::string notice = problem.empty() ? tbm::to_str(self.attr("get_notice")()) : "";
  std::string shown = problem.empty() ? notice : problem;
  // The prefix makes the kind part of the key: the same sentence turning from information into
  // warning is drawn again, while an unchanged message returns early and builds no new widget.
  std::string key = shown.empty() ? "" : (problem.empty() ? "info:" : "warning:") + shown;
  if (key == tbm::to_str(self.attr("_shown_problem"))) return;
  self.attr("_shown_problem") = py::str(key);
  py::list children;
  if (!shown.empty()) {
    children.append(global("notification")(shown, "type"_a = problem.empty() ? "info" : "warning"));
  }
  tbm::replace_children(self.attr("_problem_outlet"), children);
}

py::object figure_type_of(py::handle self) { return self.attr("figure_builder").attr("get_figure_type")(); }

void configuration_set_content(py::object self, py::args embeddables, py::object show_name_label,
                               py::object show_delete_button, py::object show_not_supported_label, py::kwargs kwargs) {
  // None stands for not given. An explicit value, such as the false that Sampling passes for all
  // three, wins and skips the question to the figure type.
  if (show_name_label.is_none()) show_name_label = py::bool_(true);
  if (show_not_supported_label.is_none()) {
    show_not_supported_label = py::bool_(!tbm::truthy(figure_type_of(self).attr("supports_config")(self)));
  }
  if (show_delete_button.is_none()) {
    // A setting that the figure type requires gets no delete button.
    show_delete_button = py::bool_(!tbm::truthy(figure_type_of(self).attr("requires_config")(self)));
  }
  kwargs["show_name_label"] = show_name_label;
  kwargs["show_delete_button"] = show_delete_button;
  kwargs["show_not_supported_label"] = show_not_supported_label;
  // The arguments arrive as a tuple, which cannot grow; the list copy makes room for the problem
  // outlet at the end.
  py::list shown = tbm::builtin("list")(embeddables);
  // The attribute is missing until configuration_init has set it, so content set earlier, during
  // the base constructor, goes without the outlet.
  if (py::hasattr(self, "_problem_outlet")) shown.append(self.attr("_problem_outlet"));
  base_of(self, "Configuration").attr("set_content")(*shown, **kwargs);
}

void figure_type_did_change(py::object self) {
  py::object figure_type = figure_type_of(self);
  bool supported = tbm::truthy(figure_type.attr("supports_config")(self));
  py::object member = figure_type.attr("maybe_get_supported_config_class_from_same_family")(self);
  // A replacement is made only when all three hold: the setting has a family, the new type does
  // not support it, and the type knows a supported relative. Otherwise the setting stays, and
  // drawing it again updates its not-supported label and delete button.
  if (tbm::truthy(self.attr("_belongs_to_a_config_family")()) && !supported && !member.is_none()) {
    py::object builder = self.attr("figure_builder");
    py::object replacement = member("figure_builder"_a = builder);
    // The state is taken over before the first render, so that the new row is drawn with the old
    // choices. The return below then keeps the replaced setting from being drawn once more.
    replacement.attr("apply_family_state")(self);
    replacement.attr("render")();
    builder.attr("replace_config")(self, replacement);
    return;
  }
  self.attr("render")();
}

void df_did_change(py::object self) {
  if (!tbm::truthy(self.attr("_depends_on_df_state")())) return;
  // Only the mark changes here; the chosen columns stay as they were, even if the new frame lacks
  // them, until adjust_to_new_df runs. The mark is set before render so that this drawing can take
  // it into account.
  self.attr("show_needs_to_be_refreshed_label") = true;
  self.attr("render")();
}

void adjust_to_new_df(py::object self) {
  if (!tbm::truthy(self.attr("_depends_on_df_state")())) return;
  // The state must be brought up to date before render, which would otherwise draw the choices of
  // the old frame.
  self.attr("update_state_based_on_new_df")();
  self.attr("show_needs_to_be_refreshed_label") = false;
  self.attr("render")();
}

bool depends_on_df_state(py::object self) {
  // Dependence is declared by inheritance alone: a setting takes part in both frame updates once
  // DataframeConfig is among its bases.
  return !class_in_mro(py::type::of(self), "DataframeConfig").is_none();
}

bool is_similar_to(py::object cls, py::object config) {
  // Accepts a setting or its class; an instance is reduced to its type before the comparison.
  py::object config_class = PyType_Check(config.ptr()) ? config : py::object(py::type::of(config));
  // Identity is needed beside the family test, because a class without a family is still similar
  // to itself.
  bool same = cls.is(config_class);
  bool family = belong_to_same_family(cls, config_class);
  return same || family;
}

// ---- Sampling ----------------------------------------------------------------------------

py::object row_limit() { return global("get_option")("plotly.row_limit"); }

bool recommend_sampling(py::object self) {
  py::object rows = py::tuple(current_df(self).attr("shape"))[0];
  // Strictly greater: with a limit of 1000, a frame of 1000 rows is left whole and one of 1001 is
  // sampled.
  return tbm::truthy(rows.attr("__gt__")(row_limit()));
}

void sampling_init_configuration(py::object self) {
  self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
  // Sampling is on from the start; the user opts out through the button, not in.
  self.attr("user_accepts_sampling") = true;
}

void sampling_remove(py::object self) {
  // The flag goes off before both calls, since render reads it to drop the warning and get_code
  // reads it to leave the sample step out of the new figure code. Later renders do not set it
  // again, even if the frame grows.
  self.attr("user_accepts_sampling") = false;
  self.attr("render")();
  self.attr("figure_builder").attr("force_figure_update")();
}

void sampling_render(py::object self) {
  // Computed anew on each render, because the number of rows or the limit may have changed since
  // the last one.
  self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
  py::object content;
  if (tbm::truthy(self.attr("user_accepts_sampling")) && tbm::truthy(self.attr("recommend_sampling"))) {
    std::string limit = tbm::to_str(row_limit());
    py::object warning = global("notification")(
        "Your dataframe has more than " + limit +
            " rows which can lead to long loading times for the plots. Therefore, we randomly sampled " + limit +
            " rows. If you want you can remove the sampling. Alternatively, you might want to filter or aggregate "
            "the data manually before plotting it.",
        "type"_a = "warning");
    py::object button = global("Button")("description"_a = "Remove sampling",
                                         "on_click"_a = call_ignoring_arguments(self.attr("_remove_sampling")));
    content = tbm::ipywidget("VBox")(py::make_tuple(warning, button, tbm::ipywidget("HTML")("<br>")));
  } else {
    content = tbm::ipywidget("VBox")();
  }
  // On the first render there is no _content yet, hence the default of None. The previous widgets
  // are closed only after the new content is in place, so that the row does not show closed
  // widgets in between.
  py::object previous = py::getattr(self, "_content", py::none());
  self.attr("_content") = content;
  self.attr("set_content")(content, "show_name_label"_a = false, "show_delete_button"_a = false,
                           "show_not_supported_label"_a = false);
  tbm::close_widget_tree(previous);
}

// The sampling follows the frame at the moment the code is made: a frame that grew past the
// limit is sampled without a new drawing, and one that shrank to the limit is not.
py::object sampling_get_code(py::object self) {
  if (!tbm::truthy(self.attr("user_accepts_sampling")) || !tbm::truthy(self.attr("_recommend_sampling")())) {
    return make_code();
  }
  // With a limit of 1000 and a seed of 0 this gives .sample(n=1000, replace=False,
  // random_state=0).sort_index(). The fixed seed picks the same rows on each run, and sort_index
  // puts them back into index order, which matters where a line joins the points. Drawing without
  // replacement raises in pandas if n exceeds the rows, which the check above rules out for the
  // current frame.
  return make_code("df_adjustments", ".sample(n=" + tbm::to_str(row_limit()) + ", replace=False, random_state=" +
                                         tbm::to_str(global("get_option")("global.random_seed")) + ").sort_index()");
}

}  // namespace

void define_code_record(py::module_ m) {
  m.def("str_to_list", &str_to_list, py::arg("value"),
        "Takes a value and returns a list of str: a list is returned unchanged, a str is wrapped into a list.");
  m.def("list_of_str", &list_of_str, py::arg("instance"), py::arg("attribute"), py::arg("value"),
        "Validates that all items of the value list are str; raises ValueError otherwise.");
  py::object attr = tbm::import_module("attr");
  // is_method lets the function bind to the record when it is looked up as a class attribute, so
  // it serves both as the attrs default and as the method _create_new_list.
  py::object create = py::cpp_function(&create_new_list, py::name("_create_new_list"), py::is_method(py::none()));
  tbm::PyClass record("PlotlyFigureCode", {tbm::builtin("object")});
  record.doc("Base class for code objects.\n\nSource for generating the final code by populating the code template "
             "with the individual parts kwargs, df_adjustments, figure_adjustments and imports.");
  for (const char* field : {"kwargs", "df_adjustments", "figure_adjustments", "imports"}) {
    // Each field needs an ib of its own, because attrs lets the default of an ib be set only once.
    // The converter and validator come from the module, so both must be registered before this
    // loop.
    py::object ib = attr.attr("ib")("converter"_a = m.attr("str_to_list"), "validator"_a = m.attr("list_of_str"));
    ib.attr("default")(create);
    record.attr(field, ib);
  }
  record.attr("_create_new_list", create);
  // With kw_only, parts are passed by name, and a part left out becomes an empty list.
  record.decorate(attr.attr("s")("kw_only"_a = true));
  m.attr("Code") = record.build(m);
}

void define_families(py::module_ m) {
  m.def("config_class_belongs_to_any_family", &belongs_to_any_family, py::arg("config_class"),
        "Whether the class belongs to a config family.");
  m.def("config_classes_belong_to_same_family", &belong_to_same_family, py::arg("class_a"), py::arg("class_b"),
        "Whether the two classes belong to the same config family.");
  py::object object = tbm::builtin("object");
  setting_class("ConfigFamilyInterface", {object})
      .doc("The interface required of a class that wants to belong to a config family: its config_family must be "
           "a valid str and apply_family_state must be implemented.")
      .attr("config_family", py::none())
      .def("apply_family_state", [](py::object, py::object) { not_implemented(); }, py::arg("config"),
           "TO BE OVERRIDEN\n\nApplies the state of a setting of the same family to the current setting.\n\n"
           "config: the other setting of the same family whose state is transferred")
      .build(m);
  // Python calls the hook for subclasses, not for the class that defines it, so ConfigFamily keeps
  // the family None and creating YAxisConfigFamily below is the first call.
  setting_class("ConfigFamily", {m.attr("ConfigFamilyInterface")})
      .doc("Base class for a config family; an alternative to setting config_family by hand.\n\n"
           "Example:\n    class YAxisConfigFamily(ConfigFamily)\n"
           "    class YAxisWithSingleColumn(YAxisConfigFamily, ...)")
      .def_classmethod("__init_subclass__", &family_init_subclass)
      .build(m);
  setting_class("YAxisConfigFamily", {m.attr("ConfigFamily")})
      .doc("The config family for setting the yaxis value. Every member must implement or inherit get_columns, "
           "returning the list of the chosen column names as str.")
      .build(m);
}

void define_setting_bases(py::module_ m) {
  // A plain mixin without the block base: a setting inherits from it beside Configuration and must
  // override both methods, which raise here.
  setting_class("DataframeConfig", {tbm::builtin("object")})
      .doc("Base class for settings that depend on the DataFrame and should update when it changes.")
      .def("update_state_based_on_new_df", [](py::object) { not_implemented(); },
           "TO BE OVERRIDEN\n\nCalled when the DataFrame changed: the setting updates its state to stay consistent "
           "with the new DataFrame, e.g. adjusts the offered column options to the columns that exist.")
      .def("get_columns", [](py::object) -> py::object { not_implemented(); },
           "TO BE OVERRIDEN\n\nReturns the DataFrame's columns that the setting uses.")
      .build(m);

  // The None values of name and description are what the subclass hook looks for when it fills in
  // defaults. get_code and is_valid raise until overridden, whereas get_problem, get_notice and
  // init_configuration have harmless defaults.
  setting_class("Configuration", {m.attr("FigureBuilderBlock")})
      .doc("Base class of all settings. All settings are figure builder blocks; implementations must implement "
           "get_code and is_valid, most likely also render, and may implement init_configuration.")
      .attr("name", py::none())
      .attr("description", py::none())
      .attr("show_in_config_selector", py::bool_(true))
      .attr("can_be_added_multiple_times", py::bool_(false))
      .def("get_code", [](py::object) -> py::object { not_implemented(); },
           "TO BE OVERRIDEN\n\nReturns the setting's code record (Code).")
      .def("is_valid", [](py::object) -> py::object { not_implemented(); },
           "TO BE OVERRIDEN\n\nWhether the setting's state is valid, i.e. whether its code is used.")
      .def("get_problem", [](py::object) { return py::str(""); },
           "CAN BE OVERRIDEN\n\nWhat keeps a typed text of the setting from working, as the HTML of a sentence "
           "that says what the field takes; the empty text when nothing does. A setting with a problem is not "
           "valid.")
      .def("get_notice", [](py::object) { return py::str(""); },
           "CAN BE OVERRIDEN\n\nWhat the setting does in the current figure that the user may not expect, as the "
           "HTML of a sentence; the empty text when there is nothing to say. It does not keep the setting out.")
      .def("show_problem", &show_problem,
           "Shows the setting's problem (get_problem) in its row, else its notice (get_notice), or nothing.")
      .def("init_configuration", [](py::object) {},
           "CAN BE OVERRIDEN\n\nCalled after the class and its parents were set up; sets up the initial state.")
      .def_classmethod("__init_subclass__", &configuration_init_subclass)
      .def("__init__", &configuration_init)
      .def("set_content", &configuration_set_content, py::kw_only(), py::arg("show_name_label") = py::none(),
           py::arg("show_delete_button") = py::none(), py::arg("show_not_supported_label") = py::none())
      .def("figure_type_did_change", &figure_type_did_change, "To be called when the figure type changed.")
      .def("df_did_change", &df_did_change, "To be called when the DataFrame changed.")
      .def("adjust_to_new_df", &adjust_to_new_df,
           "To be called when the setting should adjust its state and layout to the new DataFrame.")
      .def("_depends_on_df_state", &depends_on_df_state)
      .def("_belongs_to_a_config_family",
           [](py::object self) { return belongs_to_any_family(py::type::of(self)); })
      .def_classmethod("is_similar_to", &is_similar_to, py::arg("cls"), py::arg("config"),
                       "Whether this class is similar to config (a setting or a setting class): the same class, "
                       "or a member of the same family.")
      .build(m);

  // Can be valid at all times, because get_code itself returns an empty record when there is
  // nothing to sample or the user has declined.
  setting_class("Sampling", {m.attr("Configuration")})
      .doc("The setting that enables sampling. A special setting: it is not shown in the property search and never "
           "shows its name, a delete button or a not-supported label. It shows output only while sampling is "
           "active; sampling depends on the number of rows of the DataFrame and the option plotly.row_limit, and "
           "the user can switch it off.")
      .attr("show_in_config_selector", py::bool_(false))
      .def("init_configuration", &sampling_init_configuration)
      .def("_recommend_sampling", &recommend_sampling)
      .def("_remove_sampling", &sampling_remove)
      .def("render", &sampling_render)
      .def("get_code", &sampling_get_code)
      .def("is_valid", [](py::object) { return true; })
      .build(m);
}

}  // namespace figure_settings
}  // namespace tbm
