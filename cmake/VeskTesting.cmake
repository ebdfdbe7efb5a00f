# Helpers for test and benchmark targets.
#
# Test code compiles into one GoogleTest executable per area (the first folder
# under tests/: platform, VeskAI, library, app, …) instead of one per suite:
# every executable pays a floor of Qt and GoogleTest headers, an AUTOMOC pass
# and a static link, so 58 small ones cost more than the tests themselves.
# CTest runs each suite in a process of its own ("<group>.<Suite>"), so a
# failure or a crash names its suite and the suites of an area run in
# parallel; a process per test paid the start of Qt (and of the web engine)
# about seven thousand times, more than half of the test time.
#
# vesk_add_test(<group> SOURCES ... [LIBS ...] [LABELS unit|integration|ui]
#               [GUI] [WEB] [HANDS] [TIMEOUT s] [DEFINITIONS ...] [DEPENDS ...]
#               [ENVIRONMENT ...] [RESOURCE_LOCK ...])
#   Adds a group of suites to its area's executable. The group's suites are
#   registered as "<group>.<Suite>" with the group's labels, environment and
#   resource locks; TIMEOUT (default 300 s) is what one test may take, and a
#   suite gets three times it. GUI makes the area's executable create a
#   QApplication (offscreen) instead of a QCoreApplication. Every test process
#   runs with HOME pointed at a fresh temporary folder. WEB (implies GUI)
#   is for areas that show web pages: the executable runs on the X display
#   scripts/test-env provides (xcb, not offscreen), with the web engine
#   prepared before the application object and, as root, the engine's
#   sandbox and GPU off (QTWEBENGINE_CHROMIUM_FLAGS). Keep such tests in an
#   area of their own, so only that executable needs the display. HANDS
#   (implies WEB) is for tests that drive the window with real input: each
#   process starts an X server of its own, so no other test's window takes
#   the focus or the pointer from it (tests/hands).
#   Call vesk_finish_tests() once after every vesk_add_test.
#
# A test that skips reports "Skipped" in CTest, not "Passed". Tests that need a
# service scripts/test-env provides use VESK_REQUIRE_SERVICE
# (tests/support/TestServices.h): under scripts/test-env a missing service is
# a failure, not a skip.
include(GoogleTest)

function(vesk_add_test group)
  cmake_parse_arguments(T "GUI;WEB;HANDS" "TIMEOUT" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "/.*" "" area "${rel}")
  if(area STREQUAL "" OR area MATCHES "^\\.\\.")
    message(FATAL_ERROR "vesk_add_test(${group}) must be called under tests/<area>/")
  endif()
  set(sources "")
  foreach(s IN LISTS T_SOURCES)
    cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE abs)
    list(APPEND sources "${abs}")
  endforeach()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # A group's settings are kept under its name: a second group of that name
  # would take over the first one's suites.
  get_property(taken GLOBAL PROPERTY VESK_TEST_GROUP_${group}_SOURCES SET)
  if(taken)
    message(FATAL_ERROR "test group ${group} is defined twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY VESK_TEST_AREAS "${area}")
  set_property(GLOBAL APPEND PROPERTY VESK_TEST_${area}_GROUPS "${group}")
  set_property(GLOBAL APPEND PROPERTY VESK_TEST_${area}_SOURCES "${sources}")
  set_property(GLOBAL APPEND PROPERTY VESK_TEST_${area}_LIBS "${T_LIBS}")
  set_property(GLOBAL APPEND PROPERTY VESK_TEST_${area}_DEFINITIONS "${T_DEFINITIONS}")
  set_property(GLOBAL APPEND PROPERTY VESK_TEST_${area}_DEPENDS "${T_DEPENDS}")
  if(T_GUI OR T_WEB OR T_HANDS)
    set_property(GLOBAL PROPERTY VESK_TEST_${area}_GUI TRUE)
  endif()
  if(T_WEB OR T_HANDS)
    set_property(GLOBAL PROPERTY VESK_TEST_${area}_WEB TRUE)
  endif()
  if(T_HANDS)
    set_property(GLOBAL PROPERTY VESK_TEST_${area}_HANDS TRUE)
  endif()
  set_property(GLOBAL PROPERTY VESK_TEST_GROUP_${group}_SOURCES "${sources}")
  set_property(GLOBAL PROPERTY VESK_TEST_GROUP_${group}_LABELS "${T_LABELS}")
  set_property(GLOBAL PROPERTY VESK_TEST_GROUP_${group}_TIMEOUT "${T_TIMEOUT}")
  set_property(GLOBAL PROPERTY VESK_TEST_GROUP_${group}_ENVIRONMENT "${T_ENVIRONMENT}")
  set_property(GLOBAL PROPERTY VESK_TEST_GROUP_${group}_RESOURCE_LOCK "${T_RESOURCE_LOCK}")
endfunction()

# The suites defined in the given sources (a typed one as "Suite/").
function(_vesk_suites out)
  set(suites "")
  foreach(src IN LISTS ARGN)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS "${src}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\(")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\([ \t]*([A-Za-z0-9_]+)")
        # A typed suite is kept as "Suite/": its tests are "Suite/<type>.<Test>".
        if(CMAKE_MATCH_1 STREQUAL "TYPED_TEST")
          list(APPEND suites "${CMAKE_MATCH_2}/")
        else()
          list(APPEND suites "${CMAKE_MATCH_2}")
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} "${suites}" PARENT_SCOPE)
endfunction()

# The gtest filter that selects the given suites: "Suite.*" for TEST/TEST_F,
# "*/Suite.*" for instantiated TEST_P suites, "Suite/*" for typed ones.
function(_vesk_filter_of out)
  set(patterns "")
  foreach(s IN LISTS ARGN)
    if(s MATCHES "/$")
      list(APPEND patterns "${s}*")
    else()
      list(APPEND patterns "${s}.*" "*/${s}.*")
    endif()
  endforeach()
  list(JOIN patterns ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# The gtest filter that selects the suites defined in the given sources.
function(_vesk_suite_filter out)
  _vesk_suites(suites ${ARGN})
  _vesk_filter_of(filter ${suites})
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

function(vesk_finish_tests)
  set(whole_runs "")
  get_property(areas GLOBAL PROPERTY VESK_TEST_AREAS)
  list(REMOVE_DUPLICATES areas)
  foreach(area IN LISTS areas)
    set(exe "vesk_tests_${area}")
    get_property(sources GLOBAL PROPERTY VESK_TEST_${area}_SOURCES)
    get_property(libs GLOBAL PROPERTY VESK_TEST_${area}_LIBS)
    get_property(defs GLOBAL PROPERTY VESK_TEST_${area}_DEFINITIONS)
    get_property(deps GLOBAL PROPERTY VESK_TEST_${area}_DEPENDS)
    get_property(gui GLOBAL PROPERTY VESK_TEST_${area}_GUI)
    get_property(webArea GLOBAL PROPERTY VESK_TEST_${area}_WEB)
    get_property(handsArea GLOBAL PROPERTY VESK_TEST_${area}_HANDS)
    list(REMOVE_DUPLICATES sources)
    list(REMOVE_DUPLICATES libs)
    add_executable(${exe} ${sources})
    vesk_test_code_options(${exe})
    if(handsArea)
      target_link_libraries(${exe} PRIVATE vesk_test_main_hands)
    elseif(webArea)
      target_link_libraries(${exe} PRIVATE vesk_test_main_web)
    elseif(gui)
      target_link_libraries(${exe} PRIVATE vesk_test_main_gui)
    else()
      target_link_libraries(${exe} PRIVATE vesk_test_main)
    endif()
    target_link_libraries(${exe} PRIVATE ${libs})
    if(defs)
      target_compile_definitions(${exe} PRIVATE ${defs})
    endif()
    if(deps)
      add_dependencies(${exe} ${deps})
    endif()
    # Only suites with Q_OBJECT need moc.
    set(needs_moc FALSE)
    foreach(src IN LISTS sources)
      file(STRINGS "${src}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
      if(hits)
        set(needs_moc TRUE)
        break()
      endif()
    endforeach()
    set_target_properties(${exe} PROPERTIES AUTOMOC ${needs_moc} AUTORCC OFF)

    get_property(groups GLOBAL PROPERTY VESK_TEST_${area}_GROUPS)
    # Whole runs (scripts/run-whole): the area's groups without an
    # environment of their own in one process, each group with one in a
    # process of its own with that environment.
    set(plain_groups 0)
    set(apart_filters "")
    foreach(group IN LISTS groups)
      get_property(gsources GLOBAL PROPERTY VESK_TEST_GROUP_${group}_SOURCES)
      get_property(env GLOBAL PROPERTY VESK_TEST_GROUP_${group}_ENVIRONMENT)
      _vesk_suite_filter(filter ${gsources})
      if(env)
        list(APPEND apart_filters "${filter}")
        string(APPEND whole_runs "${group}\t$<TARGET_FILE:${exe}>\t${filter}\t${env}\n")
      else()
        math(EXPR plain_groups "${plain_groups} + 1")
      endif()
    endforeach()
    if(plain_groups GREATER 0)
      list(JOIN apart_filters ":" apart)
      if(apart STREQUAL "")
        set(whole_filter "*")
      else()
        set(whole_filter "-${apart}")
      endif()
      string(APPEND whole_runs "${area}\t$<TARGET_FILE:${exe}>\t${whole_filter}\t\n")
    endif()

    foreach(group IN LISTS groups)
      get_property(gsources GLOBAL PROPERTY VESK_TEST_GROUP_${group}_SOURCES)
      get_property(labels GLOBAL PROPERTY VESK_TEST_GROUP_${group}_LABELS)
      get_property(timeout GLOBAL PROPERTY VESK_TEST_GROUP_${group}_TIMEOUT)
      get_property(env GLOBAL PROPERTY VESK_TEST_GROUP_${group}_ENVIRONMENT)
      get_property(locks GLOBAL PROPERTY VESK_TEST_GROUP_${group}_RESOURCE_LOCK)
      _vesk_suites(suites ${gsources})
      if(NOT suites)
        message(FATAL_ERROR "test group ${group} defines no test suite")
      endif()
      math(EXPR suite_timeout "${timeout} * 3")
      # The test main exits 77 when every test it ran skipped: CTest then
      # says "Skipped" for the suite instead of "Passed".
      set(suite_env "VESK_ALL_SKIPPED_EXIT=77")
      if(env)
        list(APPEND suite_env "${env}")
      endif()
      foreach(suite IN LISTS suites)
        _vesk_filter_of(filter ${suite})
        string(REGEX REPLACE "/$" "" suite "${suite}")
        add_test(NAME "${group}.${suite}" COMMAND ${exe} "--gtest_filter=${filter}")
        set_tests_properties("${group}.${suite}" PROPERTIES
          LABELS "${labels}"
          TIMEOUT ${suite_timeout}
          SKIP_RETURN_CODE 77
          ENVIRONMENT "${suite_env}")
        if(locks)
          set_tests_properties("${group}.${suite}" PROPERTIES RESOURCE_LOCK "${locks}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  # One line per whole run: name, program, gtest filter, environment.
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/tests/whole-runs.tsv" CONTENT "${whole_runs}")
endfunction()

# Test code (suites, fixtures, test support) compiles without optimisation:
# most of a test build is compiling it, and what it calls — the libraries
# under test — keeps its release flags, so what is tested is what ships.
function(vesk_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O0>)
endfunction()

# vesk_add_benchmark(<name> [WIDGETS] SOURCES ... [LIBS ...])
#   A Google Benchmark program. The test command runs it once at a tiny size
#   (VESK_BENCH_SMOKE=1) so it cannot rot; `make bench` runs it at full size.
#   WIDGETS: its entry makes a QApplication (offscreen by default).
function(vesk_add_benchmark name)
  cmake_parse_arguments(B "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  if(B_WIDGETS)
    target_link_libraries(${name} PRIVATE vesk_bench_widgets_main Qt6::Widgets)
  else()
    target_link_libraries(${name} PRIVATE vesk_bench_main)
  endif()
  target_link_libraries(${name} PRIVATE vesk_bench_support ${B_LIBS})
  set_property(GLOBAL APPEND PROPERTY VESK_BENCHMARKS ${name})
  if(VESK_BUILD_TESTS)
    add_test(NAME smoke_${name} COMMAND ${name} --benchmark_min_time=0)
    set_tests_properties(smoke_${name} PROPERTIES
      LABELS "bench"
      TIMEOUT 600
      ENVIRONMENT "VESK_BENCH_SMOKE=1;QT_QPA_PLATFORM=offscreen;VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
