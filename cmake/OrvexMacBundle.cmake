# The desktop app as a macOS app bundle, OrvexPrintMac.app: Info.plist with
# the program's name and icon, the material-flow pictures in
# Contents/Resources (where the program looks for them beside
# Contents/MacOS), and the orvex_mac_deploy target that runs macdeployqt to
# copy Qt's frameworks and plugins into the bundle. Included from
# desktop/CMakeLists.txt; does nothing elsewhere than on macOS.
#
# The log, the settings file (~/.OrvexPrintMac.ini) and the vertex file
# (/tmp/DivEduro.tmp) keep the places they have on every system.
if(NOT APPLE)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Svg)

# The icon: the app's SVG icon rendered into an icon set, then made an .icns.
add_executable(make_app_icon ${PROJECT_SOURCE_DIR}/desktop/macos/make_app_icon.cpp)
target_link_libraries(make_app_icon PRIVATE Qt6::Gui Qt6::Svg)
orvex_warnings(make_app_icon)
find_program(ORVEX_ICONUTIL iconutil REQUIRED)
set(icon_set ${CMAKE_CURRENT_BINARY_DIR}/OrvexPrintMac.iconset)
set(icon_file ${CMAKE_CURRENT_BINARY_DIR}/OrvexPrintMac.icns)
add_custom_command(
  OUTPUT ${icon_file}
  COMMAND $<TARGET_FILE:make_app_icon> ${PROJECT_SOURCE_DIR}/desktop/orvexprint.svg ${icon_set}
  COMMAND ${ORVEX_ICONUTIL} -c icns -o ${icon_file} ${icon_set}
  DEPENDS make_app_icon ${PROJECT_SOURCE_DIR}/desktop/orvexprint.svg
  COMMENT "Making the app icon"
  VERBATIM)
target_sources(OrvexPrintMac PRIVATE ${icon_file})
set_source_files_properties(${icon_file} PROPERTIES MACOSX_PACKAGE_LOCATION Resources GENERATED TRUE)

set_target_properties(OrvexPrintMac PROPERTIES
  MACOSX_BUNDLE TRUE
  MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/desktop/macos/Info.plist.in
  MACOSX_BUNDLE_BUNDLE_NAME OrvexPrintMac
  MACOSX_BUNDLE_GUI_IDENTIFIER org.orvexprint.OrvexPrintMac
  MACOSX_BUNDLE_ICON_FILE OrvexPrintMac.icns
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION})

# The material-flow pictures are drawn at build time (material_flow_pictures).
foreach(corner ul ll ur lr)
  add_custom_command(TARGET OrvexPrintMac POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${ORVEX_MATERIAL_FLOW_DIR}/MaterialFlow ${corner}.bmp"
            "$<TARGET_BUNDLE_CONTENT_DIR:OrvexPrintMac>/Resources/MaterialFlow ${corner}.bmp"
    VERBATIM)
endforeach()

# Qt's frameworks and plugins into the bundle, so it runs on a Mac without Qt:
#   cmake --build --preset release --target orvex_mac_deploy
get_target_property(qmake Qt6::qmake IMPORTED_LOCATION)
get_filename_component(qt_bin ${qmake} DIRECTORY)
find_program(ORVEX_MACDEPLOYQT macdeployqt HINTS ${qt_bin} REQUIRED)
add_custom_target(orvex_mac_deploy
  COMMAND ${ORVEX_MACDEPLOYQT} $<TARGET_BUNDLE_DIR:OrvexPrintMac> -always-overwrite
  DEPENDS OrvexPrintMac
  COMMENT "Copying Qt into OrvexPrintMac.app"
  VERBATIM)
