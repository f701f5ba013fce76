# The Debian package (cpack in the build tree).
# The package holds what the install rules name: the programs, the private
# library and programs, and the desktop files; never the development services
# or the tests, which have no install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tiro)
set(CPACK_PACKAGE_VENDOR Tiro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tiro developers <developers@tiroapp.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "One-button access through a subscription service's nodes")
set(CPACK_PACKAGE_DESCRIPTION "Tiro connects the computer through the nodes of a subscription service with one
button: a local proxy, a PAC file and the desktop's proxy settings pointed at it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TIRO_VERSION_CODE})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries linked by the binaries are found by dpkg-shlibdeps; what is only
# loaded at run time (QML modules, Qt plug-ins, programs the client starts,
# the desktop's settings store) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-shapes, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qtqml, qml6-module-qtwebengine, libqt6sql6-sqlite, libqt6svg6, gsettings-desktop-schemas, dconf-gsettings-backend | gsettings-backend, lsof, psmisc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
include(CPack)
