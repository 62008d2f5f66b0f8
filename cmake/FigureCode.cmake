# Puts a copy of plotly's figure widget code (plotly/package_data/widgetbundle.js of the plotly
# package that PYTHON imports) beside the browser-side module's files, where the front end
# evaluates it before the first chart (see js/src/figure_code.ts):
#   <LABEXTENSION_DIR>/static/plotly-widget.<digest>.js   the bundle's bytes, unchanged
#   <LABEXTENSION_DIR>/static/figure-code.json            {"sha256", "file", "plotly"}
# A kernel whose plotly has the same bundle (the same SHA-256) then sends the page no code.
# Without plotly the two files are removed: the charts then take the kernel's copy.
#   <LABEXTENSION_DIR>/static/plotly-widget.LICENSE.txt   plotly's licence (MIT)
# Copies only when the bundle changed.
#
# As a script:  cmake -DLABEXTENSION_DIR=<dir> -DPYTHON=<python> -P cmake/FigureCode.cmake
# or, included, the function tbm_ship_figure_code(<labextension dir> <python>).

function(tbm_ship_figure_code dir python)
  set(static "${dir}/static")
  set(manifest "${static}/figure-code.json")
  if(NOT EXISTS "${dir}/package.json")
    message(STATUS "Figure code: ${dir} holds no built browser-side module; nothing copied")
    return()
  endif()
  execute_process(
    COMMAND "${python}" -c
      "import importlib.metadata as m, importlib.util as u, pathlib as p; s = u.find_spec('plotly'); f = p.Path(s.origin).parent / 'package_data' / 'widgetbundle.js' if s and s.origin else None; f = f if f and f.is_file() else None; d = m.distribution('plotly') if f else None; l = [x for x in d.files or [] if x.name.upper().startswith('LICENSE')] if d else []; print(f or ''); print(d.version if d else ''); print(d.locate_file(l[0]) if l else '')"
    RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(bundle "")
  set(version "")
  set(licence "")
  if(status EQUAL 0 AND NOT found STREQUAL "")
    string(REPLACE "\n" ";" found "${found}")
    list(LENGTH found n)
    list(GET found 0 bundle)
    if(n GREATER 1)
      list(GET found 1 version)
    endif()
    if(n GREATER 2)
      list(GET found 2 licence)
    endif()
  endif()
  file(GLOB stale "${static}/plotly-widget.*.js")
  set(licence_copy "${static}/plotly-widget.LICENSE.txt")
  if(bundle STREQUAL "")
    file(REMOVE ${stale} "${manifest}" "${licence_copy}")
    message(STATUS "Figure code: no plotly widget bundle in ${python}'s plotly; the front end ships none")
    return()
  endif()
  file(SHA256 "${bundle}" digest)
  string(SUBSTRING "${digest}" 0 16 short)
  set(name "plotly-widget.${short}.js")
  string(JSON content SET "{}" sha256 "\"${digest}\"")
  string(JSON content SET "${content}" file "\"${name}\"")
  string(JSON content SET "${content}" plotly "\"${version}\"")
  set(current "")
  if(EXISTS "${manifest}")
    file(READ "${manifest}" current)
  endif()
  if(current STREQUAL "${content}" AND EXISTS "${static}/${name}")
    return()
  endif()
  list(REMOVE_ITEM stale "${static}/${name}")
  if(stale)
    file(REMOVE ${stale})
  endif()
  file(COPY_FILE "${bundle}" "${static}/${name}" ONLY_IF_DIFFERENT)
  if(NOT licence STREQUAL "" AND EXISTS "${licence}")
    file(COPY_FILE "${licence}" "${licence_copy}" ONLY_IF_DIFFERENT)
  endif()
  file(WRITE "${manifest}" "${content}")
  message(STATUS "Figure code: plotly ${version}'s widget bundle (sha256 ${short}...) in ${static}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT LABEXTENSION_DIR OR NOT PYTHON)
    message(FATAL_ERROR "usage: cmake -DLABEXTENSION_DIR=<dir> -DPYTHON=<python> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  tbm_ship_figure_code("${LABEXTENSION_DIR}" "${PYTHON}")
endif()
