# The Debian package: `cpack -G DEB` in the build folder writes quellin_<version>_<arch>.deb with
# the three programs in /usr/bin and the desktop entry, icons and AppStream metainfo under
# /usr/share.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quellin")
set(CPACK_PACKAGE_VENDOR "Quellin maintainers")
set(CPACK_PACKAGE_CONTACT "Quellin maintainers <maintainers@users.noreply.c-seed-f4a5a900.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Debian ships stripped programs; the build's debug information stays in the build folder.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "quellin")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The first line of the Description field is the summary above; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wine")
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6sql6-sqlite")

include(CPack)
