# No job of ours runs on QThreadPool::globalInstance(): Qt's raster engine
# splits large fills over that pool and the painting thread waits for
# them, so a full global pool stalls every paint. Jobs go to
# vesk::workerPool() or a pool of their own.
#   cmake -DVESK_SOURCE_DIR=<source> -P WorkerPoolCheck.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT VESK_SOURCE_DIR)
  message(FATAL_ERROR "VESK_SOURCE_DIR is not set")
endif()
file(GLOB_RECURSE files "${VESK_SOURCE_DIR}/src/*.cpp" "${VESK_SOURCE_DIR}/src/*.h")
set(found "")
foreach(file IN LISTS files)
  file(READ "${file}" text)
  # Comments say why; only code counts.
  string(REGEX REPLACE "//[^\n]*" "" code "${text}")
  if(code MATCHES "QThreadPool::globalInstance\\(\\)")
    list(APPEND found "${file}: QThreadPool::globalInstance()")
  endif()
  # A lambda straight after run( has no pool before it.
  if(code MATCHES "QtConcurrent::run\\([ \t\r\n]*\\[")
    list(APPEND found "${file}: QtConcurrent::run without a pool")
  endif()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "jobs on Qt's global pool:\n  ${lines}")
endif()
