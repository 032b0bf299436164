# What `cmake --install` and `cpack -G DEB` put where: the command-line tool,
# the desktop app, the cutter simulator, the Inkscape extension where Inkscape
# looks for system extensions, a man page for each program, and the copyright
# file and changelog.

include(GNUInstallDirs)

install(TARGETS orvexprint orvex-cutter-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Inkscape finds system-wide extensions here (its own data folder).
set(ORVEX_INKSCAPE_EXTENSIONS_DIR "share/inkscape/extensions" CACHE STRING
    "Where the Inkscape extension is installed, relative to the prefix")
install(FILES ${PROJECT_SOURCE_DIR}/extensions/inkscape/orvexprint_vertex.inx
        DESTINATION ${ORVEX_INKSCAPE_EXTENSIONS_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/extensions/inkscape/orvexprint_vertex.py
        DESTINATION ${ORVEX_INKSCAPE_EXTENSIONS_DIR})

# Who answers for the package: its maintainer field, the changelog's
# signature and the copyright file's contact.
set(ORVEX_PACKAGE_CONTACT "OrvexPrint developers <orvexprint@example.org>")

# Files Debian keeps compressed (manual pages, the changelog): configured
# from packaging/ and compressed with gzip -9n, so the package is the same
# from build to build.
function(orvex_gzipped_file source output)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${source} ${PROJECT_BINARY_DIR}/packaging/${output} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${output}.gz
                     COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/packaging/${output}
                     DEPENDS ${PROJECT_BINARY_DIR}/packaging/${output} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY ORVEX_GZIPPED_FILES ${PROJECT_BINARY_DIR}/packaging/${output}.gz)
endfunction()

# A manual page for every installed program.
foreach(program orvexprint orvex-cutter-sim OrvexPrintMac)
  if(program STREQUAL "OrvexPrintMac" AND NOT TARGET OrvexPrintMac)
    continue()
  endif()
  orvex_gzipped_file(${program}.1 ${program}.1)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The copyright file and the changelog, where Debian looks for them.
set(ORVEX_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvexprint)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${ORVEX_PACKAGE_DOC_DIR})
orvex_gzipped_file(changelog changelog)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${ORVEX_PACKAGE_DOC_DIR})

get_property(orvex_gzipped_files GLOBAL PROPERTY ORVEX_GZIPPED_FILES)
add_custom_target(orvex_package_docs ALL DEPENDS ${orvex_gzipped_files})

# --- The desktop app --------------------------------------------------------
# OrvexPrintMac with its desktop entry (it opens SVG drawings) and icon, and
# the material-flow pictures it shows before each preview. An installed
# program finds the pictures in ../share/orvexprint beside its folder.
if(TARGET OrvexPrintMac)
  install(TARGETS OrvexPrintMac RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} BUNDLE DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/orvexprint.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/orvexprint.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(corner ul ll ur lr)
    install(FILES "${ORVEX_MATERIAL_FLOW_DIR}/MaterialFlow ${corner}.bmp"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/orvexprint)
  endforeach()
endif()

# --- The Debian package -----------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orvexprint")
set(CPACK_PACKAGE_VENDOR "OrvexPrint")
set(CPACK_PACKAGE_CONTACT "${ORVEX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cutting front end for sign and vinyl cutters")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Turns vertex files and SVG drawings into the command stream of sign and
vinyl cutters and sends it to a USB serial cutter, a network cutter or a
file. Includes a desktop app, a command-line tool, a cutter simulator and an
Inkscape export extension.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Programs are installed without their symbols, as Debian packages ship them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
# The libraries the programs link (Qt's SVG and GUI modules among them) are
# found by dpkg-shlibdeps; SVG text needs a font; the extension needs
# Inkscape and its Python modules.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extension's script is a Python 3 program (added to what dpkg-shlibdeps finds).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "inkscape, python3-lxml, python3-cssselect, python3-numpy")
include(CPack)
