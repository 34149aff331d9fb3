# Installation (cmake --install) and the Debian packages (cpack, scripts/package).
#
# Two install components, one package each:
#   client      -> quenda             the point-of-sale client, its desktop entry, icons and AppStream data
#   backoffice  -> quenda-backoffice  the reference back office as a systemd service, and escpos-render
#
# The QML modules of the client are compiled into the program (static plugins, qmldir files under qrc:/) and so
# are its Roboto fonts; what it needs from the system are Qt's own QML modules, named in the package's Depends
# because dpkg-shlibdeps cannot see QML imports (tests/packaging checks the list against the QML sources).
include(GNUInstallDirs)

set(QUENDA_PACKAGE_MAINTAINER "Quenda developers <developers@quenda.test>"
    CACHE STRING "Maintainer named in the Debian packages")
set(QUENDA_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")
set(QUENDA_PACKAGE_VERSION "${PROJECT_VERSION}-${QUENDA_PACKAGE_RELEASE}")

set(QUENDA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(QUENDA_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(QUENDA_APP_ID org.quenda.Quenda)

# Dates of the release in the metainfo and the Debian changelog (SOURCE_DATE_EPOCH is honoured).
string(TIMESTAMP QUENDA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUENDA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# A compressed copy of a packaging file, without name or time stamp in it (man pages, Debian changelogs).
function(quenda_gzip source output)
    get_filename_component(dir ${output} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# Everything a package documents: copyright, Debian changelog, manual pages.
function(quenda_install_package_docs component package)
    set(QUENDA_PACKAGE_NAME ${package})
    configure_file(${QUENDA_PACKAGING_DIR}/doc/changelog.Debian.in ${QUENDA_PACKAGING_OUT}/${package}/changelog.Debian
        @ONLY)
    quenda_gzip(${QUENDA_PACKAGING_OUT}/${package}/changelog.Debian
        ${QUENDA_PACKAGING_OUT}/${package}/changelog.Debian.gz)
    install(FILES ${QUENDA_PACKAGING_DIR}/doc/copyright ${QUENDA_PACKAGING_OUT}/${package}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    foreach(page IN LISTS ARGN)
        quenda_gzip(${QUENDA_PACKAGING_DIR}/man/${page} ${QUENDA_PACKAGING_OUT}/man/${page}.gz)
        install(FILES ${QUENDA_PACKAGING_OUT}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${component})
    endforeach()
endfunction()

# ---- client ----------------------------------------------------------------------------------------------------
if(TARGET quenda)
    install(TARGETS quenda RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
    install(FILES ${QUENDA_PACKAGING_DIR}/client/${QUENDA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
    configure_file(${QUENDA_PACKAGING_DIR}/client/${QUENDA_APP_ID}.metainfo.xml.in
        ${QUENDA_PACKAGING_OUT}/${QUENDA_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${QUENDA_PACKAGING_OUT}/${QUENDA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)
    foreach(size 16 22 24 32 48 64 128 256 512)
        install(FILES ${QUENDA_PACKAGING_DIR}/icons/${size}x${size}/${QUENDA_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT client)
    endforeach()
    quenda_install_package_docs(client quenda quenda.1)
    install(FILES ${QUENDA_PACKAGING_DIR}/lintian/quenda DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        COMPONENT client)
endif()

# ---- back office -----------------------------------------------------------------------------------------------
if(TARGET quenda-backoffice)
    install(TARGETS quenda-backoffice RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT backoffice)
    if(TARGET escpos_render)
        install(TARGETS escpos_render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT backoffice)
    endif()
    install(PROGRAMS ${QUENDA_PACKAGING_DIR}/backoffice/quenda-backoffice-tls
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR} COMPONENT backoffice)

    # The service and its settings name paths of the installed system, known only when installing: /usr installs
    # keep their settings in /etc, other prefixes under the prefix. The data is always /var/lib/quenda-backoffice
    # (the unit's StateDirectory). A client on the same machine trusts the back office's authority through the
    # preferences of every user there (/etc/xdg/Quenda/quenda.conf).
    set(staged ${QUENDA_PACKAGING_OUT}/staged)
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set(QUENDA_SYSCONFDIR /etc)
        else()
            set(QUENDA_SYSCONFDIR \"\${CMAKE_INSTALL_PREFIX}/etc\")
        endif()
        set(QUENDA_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        set(QUENDA_LIBEXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
        set(QUENDA_BACKOFFICE_DATA /var/lib/quenda-backoffice)
        set(QUENDA_BACKOFFICE_SETTINGS \"\${QUENDA_SYSCONFDIR}/default/quenda-backoffice\")
        configure_file(\"${QUENDA_PACKAGING_DIR}/backoffice/quenda-backoffice.service.in\"
            \"${staged}/quenda-backoffice.service\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
            FILES \"${staged}/quenda-backoffice.service\")
        file(INSTALL DESTINATION \"\${QUENDA_SYSCONFDIR}/default\" TYPE FILE
            RENAME quenda-backoffice FILES \"${QUENDA_PACKAGING_DIR}/backoffice/quenda-backoffice.default\")
        file(INSTALL DESTINATION \"\${QUENDA_SYSCONFDIR}/xdg/Quenda\" TYPE FILE
            FILES \"${QUENDA_PACKAGING_DIR}/backoffice/quenda.conf\")
        " COMPONENT backoffice)
    quenda_install_package_docs(backoffice quenda-backoffice quenda-backoffice.1 escpos-render.1)
    install(FILES ${QUENDA_PACKAGING_DIR}/lintian/quenda-backoffice
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT backoffice)
endif()

# ---- Debian packages -------------------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenda)
set(CPACK_PACKAGE_VENDOR "Quenda")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with its own summary line; none is shared.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "${QUENDA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client backoffice)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUENDA_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENDA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quenda)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# Qt's QML modules the screens import (tests/packaging checks them) and those these load in turn (the file dialog's
# own screens import Qt.labs.folderlistmodel), and the TLS back end's libssl, loaded at run time.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, libqt6svg6, libssl3")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS
    "ca-certificates, gnome-keyring | kwalletmanager, qt6-wayland, qt6-speech-speechd-plugin")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "quenda-backoffice")
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "point of sale for restaurants, bars and shops
Quenda takes orders by table or order card, keeps the ticket in step with
the back office line by line, closes tickets into documents with Portuguese
fiscal identity, prints receipts on network and Bluetooth printers, and hands
documents over as PDF or by e-mail. It speaks twelve languages and works
against the shop's back office over verified HTTPS.")

set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_NAME quenda-backoffice)
set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_SECTION net)
# The SQLite driver is a Qt plug-in, not a linked library; openssl makes the certificates (quenda-backoffice-tls).
set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, openssl")
set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_SUGGESTS "quenda")
set(CPACK_DEBIAN_BACKOFFICE_DESCRIPTION "reference back office of the Quenda point of sale
An HTTPS SOAP service over an SQLite database that issues tickets and
documents with Portuguese fiscal identity, keeps stock, customers and history.
It runs as the systemd service quenda-backoffice, with its data in
/var/lib/quenda-backoffice and its settings in /etc/default/quenda-backoffice.
.
The package also holds escpos-render, a virtual receipt printer that draws
ESC/POS print jobs as PNG pictures of the paper roll.")
set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_CONTROL_EXTRA
    ${QUENDA_PACKAGING_DIR}/backoffice/postinst
    ${QUENDA_PACKAGING_DIR}/backoffice/prerm
    ${QUENDA_PACKAGING_DIR}/backoffice/postrm
    ${QUENDA_PACKAGING_DIR}/backoffice/conffiles)

include(CPack)

# The packages are built, unpacked and started by tests/packaging (label "packaging"); sanitizer builds are
# never packaged.
if(QUENDA_BUILD_TESTS AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize"
   AND EXISTS ${PROJECT_SOURCE_DIR}/tests/packaging/CMakeLists.txt)
    add_subdirectory(tests/packaging)
endif()
