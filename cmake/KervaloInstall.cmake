# Desktop integration (launcher entry, icons, AppStream metainfo), the manual
# page and the copyright file beside the program's own install rule in src/,
# and the Debian package built from them.
set(KERVALO_APP_ID io.github.kervalo.Kervalo)
set(KERVALO_HOMEPAGE "https://kervalo.invalid/" CACHE STRING
    "Project home page named by the package and the metainfo")
set(KERVALO_MAINTAINER "Kervalo developers <packaging@kervalo.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(KERVALO_DESKTOP_FILE ${PROJECT_SOURCE_DIR}/packaging/${KERVALO_APP_ID}.desktop)
set(KERVALO_METAINFO_FILE ${PROJECT_BINARY_DIR}/packaging/${KERVALO_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${KERVALO_APP_ID}.metainfo.xml.in
               ${KERVALO_METAINFO_FILE} @ONLY)

# The manual page, compressed as Debian installs them.
set(KERVALO_MAN_PAGE ${PROJECT_BINARY_DIR}/packaging/kervalo.1.gz)
add_custom_command(OUTPUT ${KERVALO_MAN_PAGE}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip
            ${PROJECT_SOURCE_DIR}/packaging/kervalo.1 ${KERVALO_MAN_PAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/kervalo.1
    VERBATIM)
add_custom_target(kervalo_man ALL DEPENDS ${KERVALO_MAN_PAGE})

# The licence in Debian's machine-readable copyright format.
set(KERVALO_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/packaging/copyright)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${KERVALO_COPYRIGHT_FILE} @ONLY)

install(FILES ${KERVALO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KERVALO_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${KERVALO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KERVALO_COPYRIGHT_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# dpkg-shlibdeps finds the libraries; the captions are Chinese and need a CJK
# font, and Qt's own words (file dialogs, menus) its Chinese translation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-translations-l10n")
# ZMODEM runs sz and rz from lrzsz; without it only those items are off.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lrzsz")
include(CPack)
