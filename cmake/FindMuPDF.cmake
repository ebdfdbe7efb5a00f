# Debian ships MuPDF as static archives (libmupdf.a, libmupdf-third.a) without a
# usable pkg-config file; the archives need these system libraries at link time.
find_path(MuPDF_INCLUDE_DIR NAMES mupdf/fitz.h)
find_library(MuPDF_LIBRARY NAMES libmupdf.a mupdf)
find_library(MuPDF_THIRD_LIBRARY NAMES libmupdf-third.a mupdf-third)

find_package(PkgConfig REQUIRED)
pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET
  harfbuzz freetype2 libopenjp2 libjpeg zlib gumbo)
find_library(MUJS_LIBRARY NAMES mujs)
find_library(JBIG2DEC_LIBRARY NAMES jbig2dec)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MuPDF
  REQUIRED_VARS MuPDF_LIBRARY MuPDF_THIRD_LIBRARY MuPDF_INCLUDE_DIR MUJS_LIBRARY JBIG2DEC_LIBRARY)

if(MuPDF_FOUND AND NOT TARGET MuPDF::MuPDF)
  add_library(MuPDF::MuPDF INTERFACE IMPORTED)
  set_target_properties(MuPDF::MuPDF PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MuPDF_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES
      "${MuPDF_LIBRARY};${MuPDF_THIRD_LIBRARY};${MUJS_LIBRARY};${JBIG2DEC_LIBRARY};PkgConfig::MUPDF_DEPS;m")
endif()
mark_as_advanced(MuPDF_INCLUDE_DIR MuPDF_LIBRARY MuPDF_THIRD_LIBRARY MUJS_LIBRARY JBIG2DEC_LIBRARY)
