# Helpers for test and benchmark targets.
#
# vesk_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|ui] [GUI] [TIMEOUT s])
#   One GoogleTest executable, registered as one CTest test. GUI tests get a
#   QApplication on the offscreen platform; others a QCoreApplication. Every
#   test process runs with HOME pointed at a fresh temporary folder.
function(vesk_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE vesk_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE vesk_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vesk_add_benchmark(<name> SOURCES ... [LIBS ...])
#   A Google Benchmark program. The test command runs it once at a tiny size
#   (VESK_BENCH_SMOKE=1) so it cannot rot; `make bench` runs it at full size.
function(vesk_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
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
