# The chat page and the script libraries it uses, as Qt resources under
# ":/chat". KaTeX (MIT) and highlight.js (BSD-3-Clause) are copied from
# their Debian packages (libjs-katex, fonts-katex, libjs-highlight.js) into
# the build tree at configure time, each with its copyright file beside it.
#
#   vesk_add_chat_web_assets(<target>)
include("${PROJECT_SOURCE_DIR}/cmake/KatexFonts.cmake")

function(vesk_add_chat_web_assets target)
  set(src "${PROJECT_SOURCE_DIR}/resources/chat")
  set(out "${CMAKE_BINARY_DIR}/_deps/chat-web")
  set(katex_dir "/usr/share/javascript/katex")
  set(hl_dir "/usr/share/javascript/highlight.js")
  foreach(f "${katex_dir}/katex.js" "${katex_dir}/katex.css" "${hl_dir}/highlight.min.js"
            "${hl_dir}/styles/github.css" "${hl_dir}/styles/atom-one-dark.css")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "${f} is missing: install libjs-katex, fonts-katex and libjs-highlight.js")
    endif()
  endforeach()
  set(fonts ${VESK_KATEX_FONTS})
  file(MAKE_DIRECTORY "${out}/katex/fonts" "${out}/highlight")
  file(COPY_FILE "${katex_dir}/katex.js" "${out}/katex/katex.js" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${katex_dir}/katex.css" "${out}/katex/katex.css" ONLY_IF_DIFFERENT)
  file(COPY_FILE "/usr/share/doc/libjs-katex/copyright" "${out}/katex/LICENSE" ONLY_IF_DIFFERENT)
  set(files katex/katex.js katex/katex.css katex/LICENSE)
  foreach(font IN LISTS fonts)
    file(COPY_FILE "${katex_dir}/fonts/${font}.woff2" "${out}/katex/fonts/${font}.woff2" ONLY_IF_DIFFERENT)
    list(APPEND files "katex/fonts/${font}.woff2")
  endforeach()
  file(COPY_FILE "${hl_dir}/highlight.min.js" "${out}/highlight/highlight.min.js" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${hl_dir}/styles/github.css" "${out}/highlight/github.css" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${hl_dir}/styles/atom-one-dark.css" "${out}/highlight/atom-one-dark.css" ONLY_IF_DIFFERENT)
  file(COPY_FILE "/usr/share/doc/libjs-highlight.js/copyright" "${out}/highlight/LICENSE" ONLY_IF_DIFFERENT)
  list(APPEND files highlight/highlight.min.js highlight/github.css highlight/atom-one-dark.css highlight/LICENSE)

  list(TRANSFORM files PREPEND "${out}/")
  qt_add_resources(${target} "vesk_chat_vendor" PREFIX "/chat" BASE "${out}" FILES ${files})
  qt_add_resources(${target} "vesk_chat_page" PREFIX "/chat" BASE "${src}"
    FILES "${src}/transcript.html" "${src}/transcript.css" "${src}/transcript.js" "${src}/quizcards.js")
endfunction()
