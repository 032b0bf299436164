# What `cmake --install` and `cpack -G DEB` put where: the command-line tool,
# the desktop app, the cutter simulator, the Inkscape extension where Inkscape
# looks for system extensions, and the man page.

include(GNUInstallDirs)

install(TARGETS orvexprint orvex-cutter-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Inkscape finds system-wide extensions here (its own data folder).
set(ORVEX_INKSCAPE_EXTENSIONS_DIR "share/inkscape/extensions" CACHE STRING
    "Where the Inkscape extension is installed, relative to the prefix")
install(FILES ${PROJECT_SOURCE_DIR}/extensions/inkscape/orvexprint_vertex.inx
        DESTINATION ${ORVEX_INKSCAPE_EXTENSIONS_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/extensions/inkscape/orvexprint_vertex.py
        DESTINATION ${ORVEX_INKSCAPE_EXTENSIONS_DIR})

# The man page, compressed as Debian keeps them.
configure_file(${PROJECT_SOURCE_DIR}/packaging/orvexprint.1 ${PROJECT_BINARY_DIR}/man/orvexprint.1 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/orvexprint.1.gz
                   COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/man/orvexprint.1
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/orvexprint.1 VERBATIM)
add_custom_target(orvex_man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/man/orvexprint.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/orvexprint.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
set(CPACK_PACKAGE_CONTACT "OrvexPrint developers <orvexprint@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cutting front end for sign and vinyl cutters")
set(CPACK_PACKAGE_DESCRIPTION
    "Turns vertex files and SVG drawings into the command stream of sign and vinyl cutters and sends it to a USB serial cutter, a network cutter or a file. Includes a cutter simulator and an Inkscape export extension.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
# The libraries the programs link (Qt's SVG and GUI modules among them) are
# found by dpkg-shlibdeps; SVG text needs a font; the extension needs
# Inkscape and its Python modules.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "inkscape, python3-lxml, python3-cssselect, python3-numpy")
include(CPack)
