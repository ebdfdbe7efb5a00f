# Layer declarations for the project's libraries.
#
# vesk_add_library(<target> LAYER <n> [VIEWS] <sources>...)
#   A static library that sits on layer <n>. VIEWS marks a target that may
#   link Qt Widgets or WebEngine; every other target is logic. Under src/
#   the kind follows the folder, as scripts/check-layering reads it: a
#   target declared in a views folder (or below one) or in one of the
#   widget folders (VESK_WIDGET_FOLDERS) is VIEWS, every other is logic,
#   and a declaration that says otherwise stops the configuration.
#
# Static libraries that depend on each other link without complaint, so a
# dependency cycle between areas would build and rot unnoticed. Once the
# whole tree is configured, every declared target is checked:
#   - it links (directly, PRIVATE or PUBLIC) only declared project
#     libraries on its own layer or a lower one;
#   - no chain of links among the project's libraries comes back to where
#     it started (upward links being refused, such a cycle can only lie
#     within one layer);
#   - a logic target has no Qt Widgets or WebEngine module anywhere in its
#     link closure (through our libraries and through imported ones);
# and any failure stops the configuration with the offending link named.
#
# The layers, lowest first (targets of one layer may link each other, but
# not round in a circle); the configure step prints the table it enforces:
#   0  vesk_core
#   1  vesk_db vesk_pdf vesk_net             the platform substitutes
#   2  VeskAI VeskVoice                      providers; audio and speech services
#   2  vesk_pdftools                         PDF tools' logic the viewer makes models of
#   3  VeskAgent
#   4  vesk_library_*                        data, catalogue, store, index
#   5  vesk_ui                              shared shell types (src/ui)
#   6  vesk_citations vesk_quiz vesk_documents vesk_notes_store   feature logic the viewer uses
#   6  vesk_ui_controls (VIEWS)             shared controls of every view (src/ui/controls)
#   6  vesk_documents_editor (VIEWS)        the Markdown source editor
#   7  vesk_viewer                           document model and PDF viewer logic
#   8  vesk_chat vesk_import vesk_search     areas that read the document model; search beside the import it uses
#   8  vesk_translation                      the translation view model
#   8  vesk_viewer_views (VIEWS)             the PDF view and its coordinator
#   8  vesk_pdftools_views (VIEWS)           the PDF tools' sheets
#   9  vesk_app                              application state, tabs, links
#   9  vesk_viewer_popups (VIEWS)            selection popups and snapshot overlay
#   9  vesk_translation_views (VIEWS)        the translation panel and settings page
#  10  vesk_app_views (VIEWS)                the shell's widgets

define_property(TARGET PROPERTY VESK_LAYER
  BRIEF_DOCS "Layer of a project library (vesk_add_library)"
  FULL_DOCS "A library may link project libraries of its own layer or lower.")
define_property(TARGET PROPERTY VESK_VIEWS
  BRIEF_DOCS "Whether a project library may link Widgets or WebEngine"
  FULL_DOCS "Logic libraries (VIEWS not given) must not have them in their link closure.")

# Folders under src/ that hold widgets without being called views (keep in
# step with scripts/check-layering).
set(VESK_WIDGET_FOLDERS "ui/controls;documents/editor")

# Whether the folder `dir` is a views folder: "views" among its parts below
# src/, or one of the widget folders. `under` is false outside src/.
function(_vesk_folder_kind dir under views)
  file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}/src" "${dir}")
  if(relative MATCHES "^\\.\\." OR IS_ABSOLUTE "${relative}")
    set(${under} FALSE PARENT_SCOPE)
    set(${views} FALSE PARENT_SCOPE)
    return()
  endif()
  set(${under} TRUE PARENT_SCOPE)
  if(relative MATCHES "(^|/)views(/|$)" OR relative IN_LIST VESK_WIDGET_FOLDERS)
    set(${views} TRUE PARENT_SCOPE)
  else()
    set(${views} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(vesk_add_library name)
  cmake_parse_arguments(L "VIEWS" "LAYER" "" ${ARGN})
  if(NOT DEFINED L_LAYER OR NOT L_LAYER MATCHES "^[0-9]+$")
    message(FATAL_ERROR "vesk_add_library(${name}): LAYER <number> is required")
  endif()
  _vesk_folder_kind("${CMAKE_CURRENT_SOURCE_DIR}" underSrc folderViews)
  if(underSrc AND L_VIEWS AND NOT folderViews)
    message(FATAL_ERROR "vesk_add_library(${name}): a VIEWS target outside a views folder "
                        "(${CMAKE_CURRENT_SOURCE_DIR}); widgets go under views/")
  elseif(underSrc AND NOT L_VIEWS AND folderViews)
    message(FATAL_ERROR "vesk_add_library(${name}): a logic target in the views folder "
                        "${CMAKE_CURRENT_SOURCE_DIR}; declare it VIEWS or move it out")
  endif()
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES VESK_LAYER ${L_LAYER} VESK_VIEWS ${L_VIEWS})
  set_property(GLOBAL APPEND PROPERTY VESK_DECLARED_LIBRARIES ${name})
endfunction()

# The names a link entry stands for: the entry itself, or the targets named
# inside a generator expression ($<LINK_ONLY:x>, conditions around Qt
# modules and the like).
function(_vesk_link_names entry out)
  if(entry MATCHES "^\\$<LINK_ONLY:([^<>$]+)>$")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(entry MATCHES "\\$<")
    string(REGEX MATCHALL "[A-Za-z0-9_.+-]+::[A-Za-z0-9_.+-]+" names "${entry}")
    set(${out} "${names}" PARENT_SCOPE)
  else()
    set(${out} "${entry}" PARENT_SCOPE)
  endif()
endfunction()

function(_vesk_direct_links target out)
  set(result "")
  get_target_property(imported ${target} IMPORTED)
  set(properties INTERFACE_LINK_LIBRARIES)
  if(NOT imported)
    list(APPEND properties LINK_LIBRARIES)
  endif()
  foreach(property IN LISTS properties)
    get_target_property(entries ${target} ${property})
    if(NOT entries)
      continue()
    endif()
    foreach(entry IN LISTS entries)
      _vesk_link_names("${entry}" names)
      foreach(name IN LISTS names)
        if(TARGET ${name})
          get_target_property(aliased ${name} ALIASED_TARGET)
          if(aliased)
            set(name ${aliased})
          endif()
          list(APPEND result ${name})
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(_vesk_is_gui_module target out)
  set(${out} FALSE PARENT_SCOPE)
  if(target MATCHES "^Qt[56]?::(.*Widgets|WebEngine.*)$")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(_vesk_check_layers)
  get_property(declared GLOBAL PROPERTY VESK_DECLARED_LIBRARIES)
  set(errors "")
  foreach(target IN LISTS declared)
    get_target_property(layer ${target} VESK_LAYER)
    get_target_property(views ${target} VESK_VIEWS)
    _vesk_direct_links(${target} direct)
    foreach(dependency IN LISTS direct)
      get_target_property(imported ${dependency} IMPORTED)
      get_target_property(type ${dependency} TYPE)
      # Interface targets of ours only bundle outside libraries (e.g.
      # cmark_gfm_with_extensions); the closure walk below still sees them.
      if(imported OR type STREQUAL "OBJECT_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      get_target_property(dependencyLayer ${dependency} VESK_LAYER)
      if(NOT dependencyLayer AND NOT dependencyLayer STREQUAL "0")
        string(APPEND errors "  ${target} links ${dependency}, which declares no layer (use vesk_add_library)\n")
      elseif(dependencyLayer GREATER layer)
        string(APPEND errors "  ${target} (layer ${layer}) links ${dependency} of the higher layer ${dependencyLayer}\n")
      endif()
    endforeach()
    if(NOT views)
      # Breadth-first over the whole link closure, remembering who brought
      # each library in so the message can show the road.
      set(queue ${direct})
      set(seen ${direct})
      foreach(dependency IN LISTS direct)
        string(MAKE_C_IDENTIFIER "${dependency}" key)
        set(_via_${key} "${target} -> ${dependency}")
      endforeach()
      while(queue)
        list(POP_FRONT queue current)
        string(MAKE_C_IDENTIFIER "${current}" currentKey)
        _vesk_is_gui_module(${current} gui)
        if(gui)
          string(APPEND errors "  logic target ${target} reaches ${current}: ${_via_${currentKey}}\n")
          continue()
        endif()
        _vesk_direct_links(${current} next)
        foreach(dependency IN LISTS next)
          if(NOT dependency IN_LIST seen)
            list(APPEND seen ${dependency})
            list(APPEND queue ${dependency})
            string(MAKE_C_IDENTIFIER "${dependency}" key)
            set(_via_${key} "${_via_${currentKey}} -> ${dependency}")
          endif()
        endforeach()
      endwhile()
    endif()
  endforeach()
  # Cycles: follow project-library links only, from each target; a road
  # that comes back to the target is a cycle. Report each cycle once, from
  # the target that comes first in declaration order.
  set(reported "")
  foreach(target IN LISTS declared)
    _vesk_project_links(${target} "${declared}" direct)
    set(queue ${direct})
    set(seen ${direct})
    foreach(dependency IN LISTS direct)
      string(MAKE_C_IDENTIFIER "${dependency}" key)
      set(_road_${key} "${target} -> ${dependency}")
    endforeach()
    while(queue)
      list(POP_FRONT queue current)
      string(MAKE_C_IDENTIFIER "${current}" currentKey)
      if(current STREQUAL target)
        if(NOT target IN_LIST reported)
          get_target_property(layer ${target} VESK_LAYER)
          string(APPEND errors "  cycle on layer ${layer}: ${_road_${currentKey}}\n")
          string(REPLACE " -> " ";" members "${_road_${currentKey}}")
          list(APPEND reported ${members})
        endif()
        break()
      endif()
      _vesk_project_links(${current} "${declared}" next)
      foreach(dependency IN LISTS next)
        if(NOT dependency IN_LIST seen)
          list(APPEND seen ${dependency})
          list(APPEND queue ${dependency})
          string(MAKE_C_IDENTIFIER "${dependency}" key)
          set(_road_${key} "${_road_${currentKey}} -> ${dependency}")
        endif()
      endforeach()
    endwhile()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Library layering broken:\n${errors}")
  endif()
  _vesk_print_layers("${declared}")
endfunction()

# The declared libraries among a target's direct links.
function(_vesk_project_links target declared out)
  _vesk_direct_links(${target} direct)
  set(result "")
  foreach(dependency IN LISTS direct)
    if(dependency IN_LIST declared)
      list(APPEND result ${dependency})
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The table the check enforced, one line per layer, lowest first.
function(_vesk_print_layers declared)
  set(layers "")
  foreach(target IN LISTS declared)
    get_target_property(layer ${target} VESK_LAYER)
    get_target_property(views ${target} VESK_VIEWS)
    if(views)
      set(target "${target}(views)")
    endif()
    list(APPEND layers ${layer})
    list(APPEND _layer_${layer} ${target})
  endforeach()
  list(REMOVE_DUPLICATES layers)
  list(SORT layers COMPARE NATURAL)
  message(STATUS "Library layers (a library links only its own layer or lower, with no cycle):")
  foreach(layer IN LISTS layers)
    list(SORT _layer_${layer})
    list(JOIN _layer_${layer} " " names)
    message(STATUS "  ${layer}: ${names}")
  endforeach()
endfunction()

# The check runs once everything below the top directory is configured.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vesk_check_layers)
