cmake_minimum_required(VERSION 3.25)
# Configures layer-project once per case and checks that the layer check
# accepts the sound tree and refuses each broken one with the link named.
#   cmake -DVESK_SOURCE_DIR=<root> -DWORK_DIR=<scratch> -P LayerCheck.cmake
set(cases
  "sound|"
  "sameLayerCycle|cycle on layer 1: area -> sibling -> area"
  "longSameLayerCycle|cycle on layer 1: area -> third -> sibling -> area"
  "upward|base \\(layer 0\\) links top of the higher layer 2"
  "upwardPrivate|area \\(layer 1\\) links top of the higher layer 2"
  "widgets|logic target area reaches Qt6::Widgets: area -> Qt6::Widgets"
  "widgetsThroughAModule|logic target sibling reaches Qt6::Widgets: sibling -> Qt6::PrintSupport -> Qt6::Widgets"
  "viewsFromLogic|logic target app reaches Qt6::Widgets: app -> area_views -> Qt6::PrintSupport -> Qt6::Widgets"
  "undeclared|top links plain, which declares no layer"
  "logicInViewsFolder|area_views_logic\\): a logic target in the views folder"
  "viewsOutsideViewsFolder|loose_widgets\\): a VIEWS target outside a views folder")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 case)
  list(LENGTH parts count)
  set(expected "")
  if(count GREATER 1)
    list(GET parts 1 expected)
  endif()
  set(build ${WORK_DIR}/${case})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${VESK_SOURCE_DIR}/tests/repo/layer-project -B ${build}
            -DVESK_SOURCE_DIR=${VESK_SOURCE_DIR} -DLAYER_CASE=${case}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failures "${case}: refused a sound tree:\n${output}\n")
    elseif(NOT output MATCHES "  1: area sibling")
      string(APPEND failures "${case}: the layer table was not printed:\n${output}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${case}: configured although broken\n")
  elseif(NOT output MATCHES "${expected}")
    string(APPEND failures "${case}: refused without naming the link (${expected}):\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "layer check: every case as expected")
