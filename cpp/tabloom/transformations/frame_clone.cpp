// FrameClone: stores a copy of the whole frame under a typed name.
#include "tbm/tbm.h"

PYBIND11_MODULE(frame_clone, m) {
  tbm::PyClass("FrameClone", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Create a copy of the current dataframe.")
      .def("render",
           [](py::object self) {
             self.attr("set_title")("Copy Dataframe");
             self.attr("set_content")(self.attr("new_df_name_input"));
           })
      .def("get_description", [](py::object) { return "Copy Dataframe"; })
      .def("get_code", [](py::object) { return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".copy()"; })
      .build(m);
}
