# The Debian packages: `cpack -G DEB` in the build folder writes one package per install
# component:
#   quellin_<version>_<arch>.deb (component "quellin", every install rule's default): the
#     programs in /usr/bin and the desktop entry, icons, AppStream metainfo, manual pages,
#     changelog and copyright file under /usr/share;
#   quellin-listd_<version>_<arch>.deb (component "listd", Linux only): the community list server
#     zerv-listd, its manual page, its systemd unit and its configuration file
#     /etc/quellin-listd/listd.conf (a conffile), with the same changelog and copyright file.

# Documentation files as Debian wants them: the changelog compressed (gzip -n: no name or time
# stamp, so the same build gives the same bytes), the copyright file as it is.
find_program(QUELLIN_GZIP gzip REQUIRED)
set(QUELLIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quellin)
set(QUELLIN_CHANGELOG ${PROJECT_SOURCE_DIR}/resources/debian/changelog)
# The package is native (its version has no Debian revision), so its changelog is changelog.gz.
file(STRINGS ${QUELLIN_CHANGELOG} QUELLIN_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUELLIN_CHANGELOG_TOP MATCHES "^quellin \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "resources/debian/changelog: the top entry must be for version "
        "${PROJECT_VERSION}, found: ${QUELLIN_CHANGELOG_TOP}")
endif()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${QUELLIN_GZIP} -9 -n -c ${QUELLIN_CHANGELOG} > ${PROJECT_BINARY_DIR}/doc/changelog.gz
    DEPENDS ${QUELLIN_CHANGELOG}
    COMMENT "Compressing the changelog"
    VERBATIM)
set(QUELLIN_DOC_OUTPUTS ${PROJECT_BINARY_DIR}/doc/changelog.gz)

# A manual page for each program, made from its --help and --version by help2man (each answers
# them without a display), installed compressed in section 1.
find_program(QUELLIN_HELP2MAN help2man)
set(QUELLIN_MANUAL_PAGES "")
if(QUELLIN_HELP2MAN)
    foreach(program_and_name
            "zerv|find running Airfix Dogfighter servers (Quellin Game-Scanner)"
            "zerv-query|scan Airfix Dogfighter servers once from a terminal"
            "zerv-emulator|answer the Airfix Dogfighter server query like a game server"
            "zerv-history|read the history of Quellin's passes: servers, players, charts"
            "zerv-servers|Quellin Servers: every server seen, with charts of its players")
        string(REPLACE "|" ";" program_and_name "${program_and_name}")
        list(GET program_and_name 0 program)
        list(GET program_and_name 1 name)
        set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                ${QUELLIN_HELP2MAN} --no-info --section=1 --source=Quellin
                --name=${name} --output=${PROJECT_BINARY_DIR}/man/${program}.1
                $<TARGET_FILE:${program}>
            COMMAND ${QUELLIN_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/${program}.1
            DEPENDS ${program}
            COMMENT "Writing the manual page of ${program}"
            VERBATIM)
        list(APPEND QUELLIN_MANUAL_PAGES ${page})
    endforeach()
    install(FILES ${QUELLIN_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: no manual pages (install help2man to make them)")
endif()
add_custom_target(quellin_docs ALL DEPENDS ${QUELLIN_DOC_OUTPUTS} ${QUELLIN_MANUAL_PAGES})
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
    DESTINATION ${QUELLIN_DOC_DIR})

# The list server's package: its program (tools/), manual page, service and settings.
set(QUELLIN_LISTD_PACKAGE OFF)
if(TARGET zerv-listd)
    set(QUELLIN_LISTD_PACKAGE ON)
    if(QUELLIN_HELP2MAN)
        set(page ${PROJECT_BINARY_DIR}/man/zerv-listd.1.gz)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${QUELLIN_HELP2MAN} --no-info --section=1 --source=Quellin
                "--name=community list server of Airfix Dogfighter servers for Quellin"
                --output=${PROJECT_BINARY_DIR}/man/zerv-listd.1 $<TARGET_FILE:zerv-listd>
            COMMAND ${QUELLIN_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/zerv-listd.1
            DEPENDS zerv-listd
            COMMENT "Writing the manual page of zerv-listd"
            VERBATIM)
        add_custom_target(quellin_listd_docs ALL DEPENDS ${page})
        install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT listd)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/resources/listd/quellin-listd.service
        DESTINATION lib/systemd/system COMPONENT listd)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/listd/listd.conf
        DESTINATION /etc/quellin-listd COMPONENT listd)
    install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz
        ${PROJECT_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quellin-listd COMPONENT listd)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quellin")
set(CPACK_PACKAGE_VENDOR "Quellin maintainers")
set(CPACK_PACKAGE_CONTACT "Quellin maintainers <maintainers@users.noreply.c-seed-f4a5a900.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Debian ships stripped programs; the build's debug information stays in the build folder.
set(CPACK_STRIP_FILES ON)

# One package per component, each named as below and written as <name>_<version>_<arch>.deb.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quellin)
if(QUELLIN_LISTD_PACKAGE)
    list(APPEND CPACK_COMPONENTS_ALL listd)
endif()
set(CPACK_DEBIAN_QUELLIN_PACKAGE_NAME "quellin")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_QUELLIN_FILE_NAME DEB-DEFAULT)
# What it installs is a network tool (a server browser and its command-line scan), not the game.
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The first line of the Description field is the summary above; this is the text below it.
set(CPACK_DEBIAN_QUELLIN_DESCRIPTION
    "Quellin, the Game-Scanner, keeps a list of the hosts that run servers of the
multiplayer flight game Airfix Dogfighter, asks each one over UDP whether a
game is running, and lists every server that answers with its name, game
mode, level and players. It rescans every minute from the tray and alerts
the player with a message and a sound when a server shows up for the first
time.
.
The package also holds zerv-query, which runs one scan from a terminal, and
zerv-emulator, which answers the query like a game server. zerv-history reads
the history of passes that Quellin keeps on this machine.")

# The Qt, libcurl and C++ runtime libraries come from dpkg-shlibdeps. What the programs load at
# run time without linking it is named here: the window system plugins (xcb, wayland), the
# GStreamer plugins through which Qt Multimedia plays the MP3 alert (Debian's libqt6multimedia6
# carries Qt's GStreamer backend itself), and Wine's free Tahoma, the window's font where no other
# Tahoma is installed; and Qt SQL's SQLite driver, which keeps the history.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_QUELLIN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wine")
string(APPEND CPACK_DEBIAN_QUELLIN_PACKAGE_DEPENDS ", libqt6sql6-sqlite")

# The list server: Qt Core, Qt Network, libmicrohttpd and the C++ runtime come from
# dpkg-shlibdeps; Qt SQL's SQLite driver, which keeps its host database, is loaded at run time.
set(CPACK_DEBIAN_LISTD_PACKAGE_NAME "quellin-listd")
set(CPACK_DEBIAN_LISTD_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_LISTD_PACKAGE_SECTION "net")
# Built from the program's source, whose name its changelog carries.
set(CPACK_DEBIAN_LISTD_PACKAGE_SOURCE "quellin")
set(CPACK_DEBIAN_LISTD_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_LISTD_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/listd/conffiles)
# CPack gives every package the project's summary as its first line ("Finds running Airfix
# Dogfighter servers", true of the list server too); this is the text below it.
set(CPACK_DEBIAN_LISTD_DESCRIPTION
    "zerv-listd keeps the community's list of Airfix Dogfighter game servers for
Quellin, the Game-Scanner. Game servers are announced to it over HTTP; it
queries each announced host over UDP itself and lists it only once it has
answered from exactly that address. Quellin's online list reads /list.txt and
its version check /update.php; /servers.json shows every listed server with
its latest reply and its players by hour of the week.
.
The package runs it as the systemd service quellin-listd, as a user of its
own that may write nothing but its state folder, with its settings in
/etc/quellin-listd/listd.conf. It is started once the listen address there is
right: systemctl enable --now quellin-listd.")

include(CPack)
