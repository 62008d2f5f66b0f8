# tbm_add_module(<dotted.module.name> <source>...)
#
# Adds one extension module of the package. The dotted name gives both the target name
# and the place of the module in the package: tbm_add_module(tabloom.widgets.text
# cpp/tabloom/widgets/text.cpp) builds tabloom/widgets/text.<abi>.so. Every module links
# the static toolkit library and reuses its precompiled pybind11 headers.
function(tbm_add_module dotted)
  set(sources ${ARGN})
  string(REPLACE "." ";" parts "${dotted}")
  list(POP_BACK parts leaf)
  list(JOIN parts "/" pkgdir)
  pybind11_add_module(${dotted} MODULE NO_EXTRAS ${sources})
  set_target_properties(${dotted} PROPERTIES
    OUTPUT_NAME "${leaf}"
    LIBRARY_OUTPUT_DIRECTORY "${TABLOOM_STAGE_DIR}/${pkgdir}")
  target_link_libraries(${dotted} PRIVATE tbm_core)
  target_precompile_headers(${dotted} REUSE_FROM tbm_core)
  if(SKBUILD)
    install(TARGETS ${dotted} LIBRARY DESTINATION "${pkgdir}")
  endif()
endfunction()
