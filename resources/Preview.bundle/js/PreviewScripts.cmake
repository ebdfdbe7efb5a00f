# The page libraries the web-page documents inject, fetched from the npm
# registry into the build tree at configure time, each archive checked
# against its pinned digest, with its licence kept beside it:
# mark.js 8.11.1 (MIT) as "mark.min.js" and web-highlighter 0.7.4 (MIT) as
# "web-highlighter.min.js". Our own scripts come from this folder. All are
# Qt resources under ":/Preview.bundle/js".
#
#   vesk_add_preview_scripts(<target>)
include("${PROJECT_SOURCE_DIR}/cmake/VeskNpm.cmake")

set(VESK_MARKJS_VERSION "8.11.1")
set(VESK_MARKJS_SHA512 "d48fb5aa90ede2275f80b406f813569abaa4bbeeffd9b8b99cb7f863017ccbccd7be67e24c16373d5dd989b7eb8c1b9e081c913a9b818cb2c509a8ea9206282d")
set(VESK_WEB_HIGHLIGHTER_VERSION "0.7.4")
set(VESK_WEB_HIGHLIGHTER_SHA512 "d3b996c3a89bf806dcaff7ee2845983f2d58d0cb023b3eb2514570f71329cade54cf25d6b5295cc33cb662a9dc7023ff2e3b4cf4c647412a3775b189208f21eb")

# Fetches <package>@<version> and copies package/<inner> to <out>/<name>
# and the licence to <out>/<name>.LICENSE.
function(_vesk_fetch_npm_script package version digest inner out name)
  set(work "${CMAKE_BINARY_DIR}/_deps/${package}-${version}")
  vesk_fetch_npm_package(${package} "${version}" "${digest}" "${work}" "${work}/package/${inner}"
                         PATTERNS "package/${inner}" "package/LICENSE")
  file(MAKE_DIRECTORY "${out}")
  file(COPY_FILE "${work}/package/${inner}" "${out}/${name}" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${work}/package/LICENSE" "${out}/${name}.LICENSE" ONLY_IF_DIFFERENT)
endfunction()

function(vesk_add_preview_scripts target)
  set(src "${PROJECT_SOURCE_DIR}/resources/Preview.bundle/js")
  set(out "${CMAKE_BINARY_DIR}/_deps/preview-js")
  _vesk_fetch_npm_script(mark.js "${VESK_MARKJS_VERSION}" "${VESK_MARKJS_SHA512}"
                         "dist/mark.min.js" "${out}" "mark.min.js")
  _vesk_fetch_npm_script(web-highlighter "${VESK_WEB_HIGHLIGHTER_VERSION}" "${VESK_WEB_HIGHLIGHTER_SHA512}"
                         "dist/web-highlighter.min.js" "${out}" "web-highlighter.min.js")
  qt_add_resources(${target} "vesk_preview_vendor_js" PREFIX "/Preview.bundle/js" BASE "${out}"
    FILES "${out}/mark.min.js" "${out}/mark.min.js.LICENSE"
          "${out}/web-highlighter.min.js" "${out}/web-highlighter.min.js.LICENSE")
  qt_add_resources(${target} "vesk_preview_own_js" PREFIX "/Preview.bundle/js" BASE "${src}"
    FILES "${src}/vesk-web-highlighter.js" "${src}/vesk-selection-tracker.js" "${src}/vesk-selection-overlay.js")
endfunction()
