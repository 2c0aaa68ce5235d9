# shellcheck shell=bash
# Used by scripts/test: builds the Debian package from a finished build, checks what it holds,
# validates its desktop entry and AppStream metainfo, runs lintian on it, and, as root, installs
# it and runs a scan with the installed programs. Every failure ends the calling script.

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

quellin_package_fail() {
    echo "package: $*" >&2
    exit 1
}

# Prints the path of the package built from build folder $1.
quellin_package_build() {
    local build_dir=$1
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
    [ -n "$version" ] || quellin_package_fail "no project version in $build_dir/CMakeCache.txt"
    local deb
    deb="$(cd "$build_dir" && pwd)/quellin_${version}_$(dpkg --print-architecture).deb"
    rm -f "$deb"
    (cd "$build_dir" && cpack -G DEB >&2) || quellin_package_fail "cpack failed"
    [ -f "$deb" ] || quellin_package_fail "cpack did not write $deb"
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
    echo "package: $deb holds the programs, desktop entry, icons and metainfo"
    echo "package: Depends: $depends"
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

# The whole check of the package built from build folder $1.
quellin_package_check() {
    local deb
    deb=$(quellin_package_build "$1")
    quellin_package_check_contents "$deb"
    quellin_package_validate "$deb"
    quellin_package_lintian "$deb"
    if [ "$(id -u)" -ne 0 ]; then
        echo "package: not running as root, so the package is not installed and the installed" \
            "programs are not tried"
        return 0
    fi
    quellin_package_check_installed "$deb"
}
