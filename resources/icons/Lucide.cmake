# Fetches the open SVG icon set the symbol table maps to (lucide-static, ISC
# licence) from the npm registry into the build tree, checks the archive
# against its pinned digest, and lists the files the table names.
#
#   vesk_fetch_symbol_icons(<out-dir-var> <out-files-var>)
include("${PROJECT_SOURCE_DIR}/cmake/VeskNpm.cmake")

set(VESK_LUCIDE_VERSION "1.87.0")
set(VESK_LUCIDE_SHA512 "3ea067fda5efd4c40b135f07a913bd881cda1fb9de8647b462ef41d49b3f3c5bf4a5e9dabf68fb2dcc87afb95fdf4b2c07570d8d6d773a4b989857cec181a3fa")

function(vesk_fetch_symbol_icons out_dir out_files)
  set(work "${CMAKE_BINARY_DIR}/_deps/lucide-static-${VESK_LUCIDE_VERSION}")
  set(icons "${work}/package/icons")
  set(table "${PROJECT_SOURCE_DIR}/resources/icons/symbols.tsv")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")

  vesk_fetch_npm_package(lucide-static "${VESK_LUCIDE_VERSION}" "${VESK_LUCIDE_SHA512}" "${work}" "${icons}/x.svg"
                         PATTERNS "package/icons/*" "package/LICENSE")

  # Every icon file the table names, plus the licence.
  file(STRINGS "${table}" lines)
  set(files "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^[^\t]+\t+([^\t ]+)[ \t]*$")
      set(svg "${icons}/${CMAKE_MATCH_1}.svg")
      if(NOT EXISTS "${svg}")
        message(FATAL_ERROR "symbols.tsv names '${CMAKE_MATCH_1}', which lucide-static ${VESK_LUCIDE_VERSION} lacks")
      endif()
      list(APPEND files "${svg}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${out_dir} "${icons}" PARENT_SCOPE)
  set(${out_files} "${files}" PARENT_SCOPE)
endfunction()
