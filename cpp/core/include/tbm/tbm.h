// The tabloom toolkit: include this in every module.
//
//   PyClass      builds a class whose bases are Python classes (widgets, traitlets,
//                the package's own bases) by calling the bases' metaclass.
//   super_of     builtins.super(cls, self) for cooperative bases.
//   raise_*      raise Python exceptions (TabloomError among them) with exact messages.
//   code text    string_to_code, dedent, placeholders: one implementation for all modules.
//   imports      import a module or one of its attributes by dotted name.
//   objects      truthy, close_widget_tree, ipywidget, escaped, code_literal: the small
//                helpers every module needs; never write a copy of them in a module.
//   pictures     hint_picture: an image widget of a picture shipped in assets/img.
//   options      label_options: dropdown options for column labels of any kind.
//   frame names  check_new_frame_name (the one check of every field that names a new data
//                frame), check_new_df_name and the invalid-name message of new data frames;
//                working_variable: a variable of generated code named unlike the step's frames.
//   typed text   typed_escapes: a typed separator or format as a string literal reads it.
//   files        write_replacing: a file written through a temporary file and one rename.
//   plotly       plotly_figure_widget: the chart widget class, imported without its slow part;
//                figure_widget: the subclass the charts are drawn with (front-end code shared).
//
// Copies: py::dict(x) and py::list(x) borrow x when it already is a dict or list;
// copy with tbm::dict_copy(x) / tbm::builtin("list")(x).
//
// Callbacks: never capture a py::object in a C++ closure that Python keeps (the cyclic
// garbage collector cannot see inside it). Register bound methods (self.attr("_on_x")),
// functools.partial of them, or weak references; see bound() and partial() below.
#pragma once
#include "tbm/pch.h"
#include "tbm/imports.h"
#include "tbm/errors.h"
#include "tbm/pyclass.h"
#include "tbm/code_text.h"
#include "tbm/objects.h"
#include "tbm/pictures.h"
#include "tbm/options.h"
#include "tbm/frame_names.h"
#include "tbm/typed_text.h"
#include "tbm/files.h"
#include "tbm/plotly_imports.h"

namespace py = pybind11;
using namespace pybind11::literals;
