# tbm_ensure_labextension(<dir>)
#
# Makes sure that <dir> (js/labextension) holds the browser-side module built from the current
# js/ sources: when its package.json is missing or older than any of them, runs
# scripts/build_js.sh at configure time (Node.js and npm needed; stops naming the missing one).
# An sdist unpacks every file with one time stamp, so a built module in it counts as current.
function(tbm_ensure_labextension dir)
  set(js "${PROJECT_SOURCE_DIR}/js")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${js}/src/*" "${js}/style/*")
  list(APPEND sources "${js}/package.json" "${js}/package-lock.json" "${js}/tsconfig.json")
  set(manifest "${dir}/package.json")

  set(reason "")
  if(NOT EXISTS "${manifest}")
    set(reason "js/labextension is missing")
  else()
    file(TIMESTAMP "${manifest}" built "%s" UTC)
    foreach(source IN LISTS sources)
      file(TIMESTAMP "${source}" changed "%s" UTC)
      if(changed GREATER built)
        file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${source}")
        set(reason "js/labextension is older than ${name}")
        break()
      endif()
    endforeach()
  endif()
  if(reason STREQUAL "")
    message(STATUS "Browser-side module: js/labextension is up to date")
    return()
  endif()

  find_program(TABLOOM_NODE node)
  find_program(TABLOOM_NPM npm)
  set(missing "")
  if(NOT TABLOOM_NODE)
    list(APPEND missing "Node.js (node)")
  endif()
  if(NOT TABLOOM_NPM)
    list(APPEND missing "npm")
  endif()
  if(missing)
    list(JOIN missing " and " missing)
    message(FATAL_ERROR
      "${reason}. Building the browser-side module needs Node.js 20 or newer with its npm, and "
      "this is not found (on PATH or in the usual places): ${missing}. Install it and build "
      "again, or install from tabloom's sdist, which carries the built module. "
      "(-Ccmake.define.TABLOOM_WITH_LABEXTENSION=OFF builds a wheel without it, whose interface "
      "cannot draw.)")
  endif()
  message(STATUS "Browser-side module: ${reason}; building it with ${TABLOOM_NODE} (scripts/build_js.sh)")
  string(TIMESTAMP start "%s" UTC)
  # the script finds node and npm on PATH: where CMake found them comes first
  get_filename_component(node_dir "${TABLOOM_NODE}" DIRECTORY)
  get_filename_component(npm_dir "${TABLOOM_NPM}" DIRECTORY)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${node_dir}:${npm_dir}:$ENV{PATH}"
                          bash "${PROJECT_SOURCE_DIR}/scripts/build_js.sh"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${manifest}")
    message(FATAL_ERROR "Building the browser-side module failed (scripts/build_js.sh: ${status})")
  endif()
  string(TIMESTAMP end "%s" UTC)
  math(EXPR seconds "${end} - ${start}")
  message(STATUS "Browser-side module built in ${seconds} s")
endfunction()
