# Reads the foreground colours of the two code themes the Markdown editor
# colours fenced code with from the stack's highlight.js styles
# (libjs-highlight.js) and writes them into a header, so the native
# highlighter and the HTML previews show the same colours.
#
#   vesk_generate_code_themes(<output-header>)
#
# Each theme gives one colour per token class the native rules know; a class
# the style sheet leaves out takes the theme's plain colour. Without the
# package the build stops: the colours are part of the product.

set(VESK_HLJS_STYLES "/usr/share/javascript/highlight.js/styles" CACHE PATH
    "Folder of the highlight.js style sheets")

# The colour of `class` (e.g. "keyword") in `css`, or the plain colour.
function(_vesk_hljs_class_color css class fallback out)
  set(result "${fallback}")
  # One list entry per rule: declarations lose their semicolons first.
  string(REPLACE ";" " " css "${css}")
  string(REPLACE "}" ";" blocks "${css}")
  foreach(block IN LISTS blocks)
    string(FIND "${block}" "{" brace)
    if(brace LESS 0)
      continue()
    endif()
    string(SUBSTRING "${block}" 0 ${brace} selectors)
    string(SUBSTRING "${block}" ${brace} -1 body)
    # ".hljs-keyword" as a whole selector (not ".hljs-keyword-x" or a
    # descendant such as ".hljs-class .hljs-title").
    string(REGEX REPLACE "[\n\r\t ]+" " " selectors "${selectors}")
    string(REPLACE "," ";" selectorList "${selectors}")
    set(found FALSE)
    foreach(selector IN LISTS selectorList)
      string(STRIP "${selector}" selector)
      if(selector STREQUAL ".hljs-${class}")
        set(found TRUE)
      endif()
    endforeach()
    if(found AND body MATCHES "[^-]color: *(#[0-9a-fA-F]+|[a-z]+)")
      set(result "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(_vesk_hljs_theme name out)
  set(file "${VESK_HLJS_STYLES}/${name}.css")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: install libjs-highlight.js")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(READ "${file}" css)
  # Drop comments, which may quote colours.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" css "${css}")
  # The plain colour: the ".hljs" rule's own.
  set(plain "#000000")
  string(REPLACE ";" " " flat "${css}")
  string(REPLACE "}" ";" blocks "${flat}")
  foreach(block IN LISTS blocks)
    if(block MATCHES "^[\n\r\t ]*\\.hljs[\n\r\t ]*{" AND block MATCHES "[^-]color: *(#[0-9a-fA-F]+|[a-z]+)")
      set(plain "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(entries "")
  foreach(class keyword built_in literal string number comment meta title)
    _vesk_hljs_class_color("${css}" ${class} "${plain}" color)
    string(APPEND entries "QStringLiteral(\"${color}\"), ")
  endforeach()
  set(${out} "{QStringLiteral(\"${plain}\"), {${entries}}}" PARENT_SCOPE)
endfunction()

function(vesk_generate_code_themes output)
  _vesk_hljs_theme(atom-one-light light)
  _vesk_hljs_theme(tomorrow-night-blue dark)
  file(CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from the highlight.js style sheets; do not edit.
#pragma once
#include <QString>
#include <array>
namespace vesk::codethemes {
struct ThemeTable { QString plain; std::array<QString, 8> colors; };
// keyword, built_in, literal, string, number, comment, meta, title
inline const ThemeTable &atomOneLight() { static const ThemeTable t${light}; return t; }
inline const ThemeTable &tomorrowNightBlue() { static const ThemeTable t${dark}; return t; }
} // namespace vesk::codethemes
")
endfunction()
