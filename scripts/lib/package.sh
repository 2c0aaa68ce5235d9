# shellcheck shell=bash
# Used by scripts/test: builds the Debian packages from a finished build (quellin, and
# quellin-listd where the list server is built), checks what they hold, validates the desktop
# entry and AppStream metainfo, runs lintian on them, and, as root, installs them, runs a scan with
# the installed programs and asks the installed list server for /update.php. Every failure ends
# the calling script.

# shellcheck source=scripts/lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

# The files the package must hold, relative to the root of the installed system.
QUELLIN_PACKAGE_FILES=(
    usr/bin/zerv
    usr/bin/zerv-query
    usr/bin/zerv-emulator
    usr/bin/zerv-history
    usr/bin/zerv-servers
    usr/libexec/quellin/zerv-fetch
    usr/share/applications/quellin.desktop
    usr/share/applications/quellin-servers.desktop
    usr/share/icons/hicolor/16x16/apps/quellin.png
    usr/share/icons/hicolor/32x32/apps/quellin.png
    usr/share/icons/hicolor/48x48/apps/quellin.png
    usr/share/icons/hicolor/64x64/apps/quellin.png
    usr/share/icons/hicolor/128x128/apps/quellin.png
    usr/share/metainfo/example.c_seed_f4a5a900.quellin.metainfo.xml
    usr/share/man/man1/zerv.1.gz
    usr/share/man/man1/zerv-query.1.gz
    usr/share/man/man1/zerv-emulator.1.gz
    usr/share/man/man1/zerv-history.1.gz
    usr/share/man/man1/zerv-servers.1.gz
    usr/share/doc/quellin/changelog.gz
    usr/share/doc/quellin/copyright
)

# What the programs load at run time without linking it, and one library dpkg-shlibdeps must have
# found; each must be named in the package's Depends.
QUELLIN_PACKAGE_DEPENDS=(
    qt6-qpa-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-wine
    libqt6widgets6 libqt6multimedia6 libcurl4 libqt6sql6-sqlite libqt6charts6
)

# The loopback address the installed stand-in game server answers on during the check.
QUELLIN_PACKAGE_CHECK_ADDRESS=127.70.0.1

# The list server's package: the files it must hold, and what its Depends must name (its HTTP
# library, found by dpkg-shlibdeps, and the SQLite driver that Qt SQL loads at run time).
QUELLIN_LISTD_PACKAGE_FILES=(
    usr/bin/zerv-listd
    usr/share/man/man1/zerv-listd.1.gz
    usr/lib/systemd/system/quellin-listd.service
    etc/quellin-listd/listd.conf
    usr/share/doc/quellin-listd/changelog.gz
    usr/share/doc/quellin-listd/copyright
)
QUELLIN_LISTD_PACKAGE_DEPENDS=(libmicrohttpd12 libqt6network6 libqt6sql6-sqlite)
QUELLIN_LISTD_CONFFILE=/etc/quellin-listd/listd.conf
# Where the installed list server answers during the check, when it is not started by systemd.
QUELLIN_LISTD_CHECK_LISTEN=127.70.0.2:18080
# Where the service of the shipped settings answers, when systemd starts it.
QUELLIN_LISTD_SERVICE_LISTEN=127.0.0.1:8080

quellin_package_fail() {
    echo "package: $*" >&2
    exit 1
}

# Prints the path the package named $2 built from build folder $1 has.
quellin_package_path() {
    local build_dir=$1 name=$2
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
    [ -n "$version" ] || quellin_package_fail "no project version in $build_dir/CMakeCache.txt"
    echo "$(cd "$build_dir" && pwd)/${name}_${version}_$(dpkg --print-architecture).deb"
}

# Whether build folder $1 builds the list server (and so its package).
quellin_package_has_listd() {
    [ -x "$1/tools/zerv-listd" ]
}

# Builds every package of build folder $1 and prints the path of the program's.
quellin_package_build() {
    local build_dir=$1
    local deb listd_deb
    deb=$(quellin_package_path "$build_dir" quellin) || exit 1
    listd_deb=$(quellin_package_path "$build_dir" quellin-listd) || exit 1
    rm -f "$deb" "$listd_deb"
    (cd "$build_dir" && cpack -G DEB >&2) || quellin_package_fail "cpack failed"
    [ -f "$deb" ] || quellin_package_fail "cpack did not write $deb"
    if quellin_package_has_listd "$build_dir"; then
        [ -f "$listd_deb" ] || quellin_package_fail "cpack did not write $listd_deb"
    fi
    echo "$deb"
}

# Checks the file list and the Depends line of package $1.
quellin_package_check_contents() {
    local deb=$1
    local listing depends file dependency
    listing=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
    for file in "${QUELLIN_PACKAGE_FILES[@]}"; do
        grep -qx "\./$file" <<<"$listing" || quellin_package_fail "$deb lacks /$file"
    done
    depends=$(dpkg-deb --field "$deb" Depends)
    for dependency in "${QUELLIN_PACKAGE_DEPENDS[@]}"; do
        grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" ||
            quellin_package_fail "Depends lacks $dependency: $depends"
    done
    # The list server has a package of its own.
    ! grep -q "zerv-listd\|quellin-listd" <<<"$listing" ||
        quellin_package_fail "$deb holds the list server's files"
    echo "package: $deb holds the programs, desktop entry, icons and metainfo"
    echo "package: Depends: $depends"
}

# Checks the file list, the Depends line and the conffiles of the list server's package $1.
quellin_listd_package_check_contents() {
    local deb=$1
    local listing depends conffiles file dependency
    listing=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
    for file in "${QUELLIN_LISTD_PACKAGE_FILES[@]}"; do
        grep -qx "\./$file" <<<"$listing" || quellin_package_fail "$deb lacks /$file"
    done
    depends=$(dpkg-deb --field "$deb" Depends)
    for dependency in "${QUELLIN_LISTD_PACKAGE_DEPENDS[@]}"; do
        grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" ||
            quellin_package_fail "Depends lacks $dependency: $depends"
    done
    conffiles=$(dpkg-deb --info "$deb" conffiles) ||
        quellin_package_fail "$deb has no conffiles"
    grep -qx "$QUELLIN_LISTD_CONFFILE" <<<"$conffiles" ||
        quellin_package_fail "$QUELLIN_LISTD_CONFFILE is no conffile of $deb"
    echo "package: $deb holds the list server, its unit, settings (a conffile) and manual page"
    echo "package: Depends: $depends"
}

# Checks that the settings file of the list server's package $1 names every key its --help names,
# each after a comment. Runs the package's own program (--help only: it opens nothing).
quellin_listd_package_check_settings() {
    local deb=$1
    local root keys key status=0
    root=$(mktemp -d)
    dpkg-deb --extract "$deb" "$root"
    keys=$("$root/usr/bin/zerv-listd" --help | sed -n 's/^  \([a-z-]*\) = .*/\1/p')
    [ -n "$keys" ] || status=1
    for key in $keys; do
        # "key = value" or ";key = value", after a line of comment.
        grep -B1 -E "^;?$key = " "$root$QUELLIN_LISTD_CONFFILE" | head -n 1 | grep -q '^;' || {
            echo "package: $QUELLIN_LISTD_CONFFILE lacks $key with a comment" >&2
            status=1
        }
    done
    # Nor may it name a key the program no longer knows: the service would not start.
    while read -r key; do
        grep -qx "$key" <<<"$keys" || {
            echo "package: $QUELLIN_LISTD_CONFFILE names $key, which zerv-listd does not know" >&2
            status=1
        }
    done < <(sed -n 's/^;\{0,1\}\([a-z-]*\) = .*/\1/p' "$root$QUELLIN_LISTD_CONFFILE")
    rm -rf "$root"
    [ "$status" -eq 0 ] || quellin_package_fail "the list server's settings file is not complete"
    echo "package: the list server's settings file names each of its $(wc -w <<<"$keys") keys"
}

# Validates the desktop entry and the metainfo as package $1 ships them.
quellin_package_validate() {
    local deb=$1
    local root
    root=$(mktemp -d)
    dpkg-deb --extract "$deb" "$root"
    local status=0
    desktop-file-validate "$root/usr/share/applications/quellin.desktop" || status=1
    desktop-file-validate "$root/usr/share/applications/quellin-servers.desktop" || status=1
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || status=1
    rm -rf "$root"
    [ "$status" -eq 0 ] || quellin_package_fail "the desktop entry or the metainfo is not valid"
    echo "package: desktop entry and metainfo are valid"
}

# Runs Debian's own package checker on package $1: no error and no warning may be left. Its
# informational tags are shown, not failed on.
quellin_package_lintian() {
    local deb=$1
    local tags status=0
    # lintian says on stderr that it prefers not to run as root; that line is no finding.
    tags=$(lintian --display-info --fail-on error,warning "$deb" 2> >(grep -v "root privileges" >&2)) ||
        status=$?
    [ -z "$tags" ] || echo "$tags"
    [ "$status" -eq 0 ] || quellin_package_fail "lintian reports errors or warnings for $deb"
    echo "package: lintian reports no error and no warning"
}

# Installs package $1 and runs one scan with the installed zerv-query against the installed
# zerv-emulator on its own loopback address.
quellin_package_check_installed() {
    local deb=$1
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall --no-install-recommends \
        "$deb" || quellin_package_fail "apt-get could not install $deb"

    local name="Quellin package check"
    quellin_scratch_begin
    quellin_emulator_start /usr/bin/zerv-emulator "$QUELLIN_PACKAGE_CHECK_ADDRESS" --port 19400 \
        --name "$name" || quellin_package_fail "the installed zerv-emulator did not start"

    local output status=0
    output=$(/usr/bin/zerv-query --wait 1000 "$QUELLIN_PACKAGE_CHECK_ADDRESS") || status=$?
    quellin_scratch_end
    trap - EXIT

    echo "$output"
    [ "$status" -eq 0 ] || quellin_package_fail "the installed zerv-query exited with $status"
    grep -F "$QUELLIN_PACKAGE_CHECK_ADDRESS" <<<"$output" | grep -qF "$name" ||
        quellin_package_fail "the installed zerv-query did not list the server \"$name\""
    echo "package: the installed zerv-query found the installed zerv-emulator"
}

# Installs the list server's package $1, runs the installed program's --version, and asks it for
# /update.php: from the service where systemd runs the system (it listens where the shipped
# settings say), else started as its unit starts it: as an unprivileged user, writing nothing but
# a state folder of its own, here on a loopback address of the check's own.
quellin_listd_package_check_installed() {
    local deb=$1
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall --no-install-recommends \
        "$deb" || quellin_package_fail "apt-get could not install $deb"
    /usr/bin/zerv-listd --version || quellin_package_fail "the installed zerv-listd --version failed"

    local listen answer
    if [ -d /run/systemd/system ]; then
        listen=$QUELLIN_LISTD_SERVICE_LISTEN
        systemctl start quellin-listd || quellin_package_fail "the service did not start"
        quellin_wait_for 10 curl -sf "http://$listen/update.php" ||
            quellin_package_fail "the service does not answer on $listen"
        answer=$(curl -sf "http://$listen/update.php")
        systemctl stop quellin-listd
    else
        listen=$QUELLIN_LISTD_CHECK_LISTEN
        quellin_scratch_begin
        local state="$QUELLIN_WORK/state"
        chmod 0711 "$QUELLIN_WORK"
        mkdir -m 0750 "$state"
        chown nobody:nogroup "$state"
        setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
            env QT_ENABLE_REGEXP_JIT=0 /usr/bin/zerv-listd --config "$QUELLIN_LISTD_CONFFILE" \
            --data "$state" --listen "$listen" >"$QUELLIN_WORK/listd.log" 2>&1 &
        quellin_started $!
        quellin_wait_for 10 curl -sf "http://$listen/update.php" ||
            quellin_package_fail "the installed zerv-listd does not answer on $listen"
        answer=$(curl -sf "http://$listen/update.php")
        [ -f "$state/listd.sqlite" ] ||
            quellin_package_fail "the installed zerv-listd wrote no database into its state folder"
        quellin_scratch_end
        trap - EXIT
    fi
    grep -Eqx '[0-9]+' <<<"$answer" ||
        quellin_package_fail "the installed zerv-listd answered /update.php with \"$answer\""
    echo "package: the installed zerv-listd on $listen answers /update.php with $answer"
}

# The whole check of the packages built from build folder $1.
quellin_package_check() {
    local deb listd_deb=""
    deb=$(quellin_package_build "$1")
    quellin_package_check_contents "$deb"
    quellin_package_validate "$deb"
    quellin_package_lintian "$deb"
    if quellin_package_has_listd "$1"; then
        listd_deb=$(quellin_package_path "$1" quellin-listd)
        quellin_listd_package_check_contents "$listd_deb"
        quellin_listd_package_check_settings "$listd_deb"
        quellin_package_lintian "$listd_deb"
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "package: not running as root, so the packages are not installed and the installed" \
            "programs are not tried"
        return 0
    fi
    quellin_package_check_installed "$deb"
    if [ -n "$listd_deb" ]; then
        quellin_listd_package_check_installed "$listd_deb"
    fi
}
