# The Markdown preview page as Qt resources under ":/Preview.bundle": our
# template, style sheet and start script, with KaTeX and its auto-render
# (MIT) and highlight.js (BSD-3-Clause) copied from their Debian packages
# (libjs-katex, fonts-katex, libjs-highlight.js) at configure time, each
# with its copyright file beside it.
#
#   vesk_add_preview_page(<target>)
include("${PROJECT_SOURCE_DIR}/cmake/KatexFonts.cmake")

function(vesk_add_preview_page target)
  set(src "${PROJECT_SOURCE_DIR}/resources/Preview.bundle")
  set(out "${CMAKE_BINARY_DIR}/_deps/preview-page")
  set(katex_dir "/usr/share/javascript/katex")
  set(hl_dir "/usr/share/javascript/highlight.js")
  set(copies
    "${katex_dir}/katex.min.js" "js/katex.min.js"
    "${katex_dir}/contrib/auto-render.js" "js/auto-render.js"
    "/usr/share/doc/libjs-katex/copyright" "js/katex.LICENSE"
    "${katex_dir}/katex.min.css" "css/katex.min.css"
    "${hl_dir}/highlight.min.js" "js/highlight.min.js"
    "/usr/share/doc/libjs-highlight.js/copyright" "js/highlight.LICENSE"
    "${hl_dir}/styles/github.css" "css/highlight.css")
  file(MAKE_DIRECTORY "${out}/js" "${out}/css/fonts")
  set(files)
  while(copies)
    list(POP_FRONT copies from to)
    if(NOT EXISTS "${from}")
      message(FATAL_ERROR "${from} is missing: install libjs-katex, fonts-katex and libjs-highlight.js")
    endif()
    file(COPY_FILE "${from}" "${out}/${to}" ONLY_IF_DIFFERENT)
    list(APPEND files "${out}/${to}")
  endwhile()
  # katex.min.css names its fonts relative to itself.
  set(fonts ${VESK_KATEX_FONTS})
  foreach(font IN LISTS fonts)
    file(COPY_FILE "${katex_dir}/fonts/${font}.woff2" "${out}/css/fonts/${font}.woff2" ONLY_IF_DIFFERENT)
    list(APPEND files "${out}/css/fonts/${font}.woff2")
  endforeach()
  qt_add_resources(${target} "vesk_preview_page_vendor" PREFIX "/Preview.bundle" BASE "${out}" FILES ${files})
  qt_add_resources(${target} "vesk_preview_page" PREFIX "/Preview.bundle" BASE "${src}"
    FILES "${src}/index.html" "${src}/css/preview.css" "${src}/js/vesk-preview.js")
endfunction()
