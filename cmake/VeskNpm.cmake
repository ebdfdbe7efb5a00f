# Fetches a package archive from the npm registry into the build tree at
# configure time (with our own npm cache folder, out of the user's home),
# checks it against its pinned SHA-512 and unpacks the given patterns.
# Fetched once; a later configure finds `marker` and does nothing.
#
#   vesk_fetch_npm_package(<package> <version> <sha512> <work-dir> <marker>
#                          PATTERNS <pattern>...)
#   Leaves the archive's "package/" folder under <work-dir>.
function(vesk_fetch_npm_package package version digest work marker)
  cmake_parse_arguments(F "" "" "PATTERNS" ${ARGN})
  if(EXISTS "${marker}")
    return()
  endif()
  set(tarball "${work}/${package}-${version}.tgz")
  file(MAKE_DIRECTORY "${work}")
  if(NOT EXISTS "${tarball}")
    find_program(VESK_NPM npm REQUIRED)
    message(STATUS "Fetching ${package} ${version} from the npm registry")
    execute_process(
      COMMAND "${VESK_NPM}" pack "${package}@${version}" --silent
              --cache "${CMAKE_BINARY_DIR}/_deps/npm-cache"
      WORKING_DIRECTORY "${work}"
      RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${tarball}")
      message(FATAL_ERROR "npm pack ${package}@${version} failed (${rc})")
    endif()
  endif()
  file(SHA512 "${tarball}" got)
  if(NOT got STREQUAL digest)
    file(REMOVE "${tarball}")
    message(FATAL_ERROR "${package} archive does not match its pinned digest")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${work}" PATTERNS ${F_PATTERNS})
endfunction()
