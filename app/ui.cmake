# The screens: QML module "Tiro" built into the library, with the C++ types
# that QML uses (navigator, theme, kit helpers, controllers).
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Qml Quick QuickControls2 Widgets Svg)
find_package(QCoro6 REQUIRED COMPONENTS Qml Quick)

set(APP_UI_DIRS main kit controllers pages)
set(ui_sources "")
set(ui_qml "")
foreach(dir IN LISTS APP_UI_DIRS)
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  file(GLOB_RECURSE dir_qml CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qml)
  list(APPEND ui_sources ${dir_sources})
  list(APPEND ui_qml ${dir_qml})
endforeach()

target_link_libraries(App PUBLIC
  Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Widgets Qt6::Svg
  QCoro6::Qml QCoro6::Quick)
target_compile_definitions(App PUBLIC TIRO_WITH_UI)
# The generated QML type registrations include headers by bare file name.
foreach(dir IN LISTS APP_UI_DIRS)
  target_include_directories(App PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
endforeach()

qt_add_qml_module(App
  URI Tiro
  VERSION 1.0
  NO_PLUGIN
  RESOURCE_PREFIX /qt/qml
  SOURCES ${ui_sources}
  QML_FILES ${ui_qml})
