# Installing Quillet on a Linux desktop (cmake --install) and its Debian
# package (make package). The program is built as Quillet and installed as
# the command quillet; its settings file is named after the file it runs
# from, so an installed copy keeps ~/.config/Quillet/quillet.ini.
include(GNUInstallDirs)

set(QUILLET_MAINTAINER "Quillet maintainers <maintainers@users.noreply.c-seed-758ec414.example>"
    CACHE STRING "Maintainer named in the Debian package")
string(REGEX REPLACE "^http:" "https:" QUILLET_SITE_HTTPS "${QUILLET_SITE_BASE}")

set(desktop_out "${CMAKE_BINARY_DIR}/packaging")
configure_file(packaging/quillet.desktop.in "${desktop_out}/${QUILLET_APP_ID}.desktop" @ONLY)
configure_file(packaging/quillet.metainfo.xml.in
               "${desktop_out}/${QUILLET_APP_ID}.metainfo.xml" @ONLY)
configure_file(packaging/quillet.1.in "${desktop_out}/quillet.1" @ONLY)
configure_file(packaging/copyright.in "${desktop_out}/copyright" @ONLY)
configure_file(packaging/changelog.in "${desktop_out}/changelog" @ONLY)

# Debian wants manual pages and changelogs compressed, without a time stamp.
set(gzipped "${desktop_out}/quillet.1.gz" "${desktop_out}/changelog.gz")
add_custom_command(OUTPUT ${gzipped}
    COMMAND gzip -9nkf "${desktop_out}/quillet.1" "${desktop_out}/changelog"
    DEPENDS "${desktop_out}/quillet.1" "${desktop_out}/changelog"
    COMMENT "Compressing the manual page and the changelog")
add_custom_target(quillet_docs ALL DEPENDS ${gzipped})

install(PROGRAMS "$<TARGET_FILE:Quillet>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME quillet)
# install(PROGRAMS) is left alone by --strip, so the program is stripped
# here. strip keeps allocated notes, and so the version stamp.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillet\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
install(FILES "${desktop_out}/${QUILLET_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${desktop_out}/${QUILLET_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES resources/quillet.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES resources/quillet-256.png RENAME quillet.png
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
install(FILES "${desktop_out}/quillet.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${desktop_out}/copyright" "${desktop_out}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quillet")

# make package: quillet_2.0.0.0_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUILLET_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect keyword ideas from Amazon's search suggestions")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet harvests keyword ideas from Amazon's search suggestions. Type a
seed phrase, pick one of twenty Amazon storefronts and a keyword volume, press
Start, and Quillet collects every suggested phrase into a list you can copy
or save as plain text or CSV.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLET_SITE_BASE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window's faces
# (Tahoma from wine's fonts, Liberation Mono for the list), its toolbar
# icons, and the SVG icon and picture plugins. The X11 platform plugin comes
# with Qt's GUI library (libqt6gui6), which the program links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, fonts-liberation, breeze-icon-theme, libqt6svg6")
# Faces with the letters of the other storefronts' keywords: Japanese (IPA
# Gothic) and Arabic (DejaVu Sans). Without them such keywords show as
# empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk, fonts-dejavu-core")
include(CPack)
