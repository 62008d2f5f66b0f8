// The parts of the framework top level, in the order define_framework creates them. Only the
// framework files include this; sections use sections.h.
#pragma once

#include "sections.h"

namespace tbm {
namespace figure_settings {

void define_block(py::module_ m);             // FigureBuilderBlock
void define_result_renderer(py::module_ m);   // ResultRenderer
void define_note_and_selector(py::module_ m); // DfOutdatedNote, ConfigurationSelector
void define_code_record(py::module_ m);       // str_to_list, list_of_str, PlotlyFigureCode, Code
void define_families(py::module_ m);          // family functions, ConfigFamilyInterface, ConfigFamily, YAxisConfigFamily
void define_setting_bases(py::module_ m);     // DataframeConfig, Configuration, Sampling

// The class named `name` of this module in cls.__mro__, or None.
py::object class_in_mro(py::handle cls, const char* name);

}  // namespace figure_settings
}  // namespace tbm
