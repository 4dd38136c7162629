# Desktop integration (launcher entry, icons, AppStream metainfo) beside the
# program's own install rule in src/, and the Debian package built from them.
set(KERVALO_APP_ID io.github.kervalo.Kervalo)
set(KERVALO_HOMEPAGE "https://kervalo.invalid/" CACHE STRING
    "Project home page named by the package and the metainfo")
set(KERVALO_MAINTAINER "Kervalo developers <packaging@kervalo.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(KERVALO_DESKTOP_FILE ${PROJECT_SOURCE_DIR}/packaging/${KERVALO_APP_ID}.desktop)
set(KERVALO_METAINFO_FILE ${PROJECT_BINARY_DIR}/packaging/${KERVALO_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${KERVALO_APP_ID}.metainfo.xml.in
               ${KERVALO_METAINFO_FILE} @ONLY)

install(FILES ${KERVALO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KERVALO_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kervalo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kervalo developers")
set(CPACK_PACKAGE_CONTACT ${KERVALO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION "\
Opens one serial port with the chosen line settings, shows the bytes that
arrive as text (GB2312 Chinese included), hexadecimal or decimal, and sends
text, a number or a file back, once or on a timer.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KERVALO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KERVALO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# dpkg-shlibdeps finds the libraries; the captions are Chinese and need a CJK font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-wqy-microhei)
include(CPack)
