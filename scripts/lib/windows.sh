# shellcheck shell=bash disable=SC2034 # the variables are for the scripts that source this file
# Shared by the scripts that build or run Quellin for Windows: the MinGW-w64 cross toolchain from
# Debian, the cache of Qt and libcurl cross-built from Debian's source packages, and Wine.

# Debian packages the Windows cross build and its runs under Wine need. qtbase's cross build takes
# its host tools (moc, rcc, uic, syncqt) from Debian's own Qt of the same version; dpkg-source
# unpacks the source packages.
QUELLIN_WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    libz-mingw-w64-dev mingw-w64-tools
    wine64 wine xvfb
    ninja-build cmake perl dpkg-dev xz-utils
    qt6-base-dev qt6-base-dev-tools tcl
)

QUELLIN_MINGW_TRIPLET=x86_64-w64-mingw32
QUELLIN_MINGW_CACHE="${QUELLIN_MINGW_CACHE:-/var/cache/quellin-mingw}"
QUELLIN_WINE=/usr/lib/wine/wine64
QUELLIN_WINESERVER=/usr/lib/wine/wineserver64

# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Installs those of QUELLIN_WINDOWS_PACKAGES (and any named here) that are missing: one
# apt-get update, then one install.
quellin_windows_install_missing() {
    quellin_install_packages "${QUELLIN_WINDOWS_PACKAGES[@]}" "$@"
}

# Prints the Debian archive the machine's own apt sources use for SUITE (bookworm,
# bookworm-security, ...), or nothing when none does.
quellin_debian_archive_of() {
    # shellcheck disable=SC2016 # apt expands the $(FIELD) names itself
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v suite="$1" '$2 == suite { sub(/\/$/, "", $1); print $1; exit }'
}

# The apt options that point apt at the private deb-src list kept in DIR instead of the machine's
# own sources, lists and package caches, which stay untouched.
quellin_private_apt_options() {
    local dir="$1"
    printf '%s\n' \
        -o "Dir::Etc::sourcelist=$dir/sources.sources" \
        -o "Dir::Etc::sourceparts=-" \
        -o "Dir::State::Lists=$dir/lists" \
        -o "Dir::Cache=$dir/cache" \
        -o "Dir::Cache::pkgcache=" \
        -o "Dir::Cache::srcpkgcache=" \
        -o "APT::Get::List-Cleanup=0"
}

# Prints the newest version of source package NAME that the private list in DIR offers (what
# `apt-get source NAME` would fetch), or nothing when the list does not know it.
quellin_source_version() {
    local dir="$1" name="$2"
    local -a opts
    mapfile -t opts < <(quellin_private_apt_options "$dir")
    local best="" version
    while read -r version; do
        if [ -z "$best" ] || dpkg --compare-versions "$version" gt "$best"; then
            best="$version"
        fi
    done < <(apt-cache "${opts[@]}" showsrc --only-source "$name" 2>/dev/null |
        awk '/^Version: / { print $2 }')
    printf '%s' "$best"
}

# The cache folder for one set of qt6-base, sqlite3 and curl source versions.
quellin_mingw_prefix_for() {
    printf '%s/qt-%s_sqlite-%s_curl-%s' "$QUELLIN_MINGW_CACHE" "$1" "$2" "$3"
}

# Prints the newest complete cache folder (one whose stamp was written), or nothing. Needs no
# network: scripts that only use the toolchain call this.
quellin_mingw_prefix() {
    local stamp
    # shellcheck disable=SC2012 # newest first; the cache's folder names are plain
    stamp=$(ls -1td "$QUELLIN_MINGW_CACHE"/qt-*_sqlite-*_curl-*/.complete 2>/dev/null | head -n1)
    [ -n "$stamp" ] && dirname "$stamp"
    return 0
}

# Turns a Linux path into the Z: drive path Wine shows it as.
quellin_wine_path_of() {
    printf 'Z:%s' "${1//\//\\}"
}

# Exports what a Windows program built against PREFIX needs to run under Wine, in the Wine prefix
# WINEPREFIX_DIR: its own Wine prefix, no debug chatter, no Mono/Gecko install prompts, and the
# Qt, curl and MinGW runtime DLLs on WINEPATH.
quellin_wine_env() {
    local prefix="$1" wineprefix_dir="$2"
    export WINEPREFIX="$wineprefix_dir"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    local dirs=(
        "$prefix/qt/bin"
        "$prefix/sqlite/bin"
        "$prefix/curl/bin"
        "/usr/lib/gcc/$QUELLIN_MINGW_TRIPLET/12-posix"
        "/usr/$QUELLIN_MINGW_TRIPLET/lib"
    )
    local winepath="" dir
    for dir in "${dirs[@]}"; do
        winepath+="${winepath:+;}$(quellin_wine_path_of "$dir")"
    done
    export WINEPATH="$winepath"
    # Wine keeps the QT_* variables of the Linux side away from Windows programs and hands in
    # WINEQT_* ones under their QT_* name instead: set WINEQT_QPA_PLATFORM=offscreen, not
    # QT_QPA_PLATFORM. The offscreen platform draws text with FreeType from this folder.
    WINEQT_QPA_FONTDIR="$(quellin_wine_path_of /usr/share/fonts/truetype/dejavu)"
    export WINEQT_QPA_FONTDIR
}

# Sets up, under STATE_DIR, what Windows programs of the project need to run under Wine without a
# sound card or a display, and exports it (after quellin_wine_env for PREFIX):
# - a Wine prefix of its own (STATE_DIR/prefix), made once with wineboot;
# - a private HOME whose .asoundrc gives ALSA a null device, so that MCI plays without a sound
#   card (without it Wine's MCI fails with error 277);
# - a font folder for the offscreen platform with DejaVu and Wine's free Tahoma, the window's
#   typeface, which every Windows has.
quellin_wine_test_env() {
    local prefix="$1" state_dir="$2"
    mkdir -p "$state_dir/home" "$state_dir/fonts"
    printf 'pcm.!default { type null }\nctl.!default { type null }\n' >"$state_dir/home/.asoundrc"
    local font
    for font in /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/wine/fonts/tahoma*.ttf; do
        [ -f "$font" ] && ln -sf "$font" "$state_dir/fonts/"
    done
    export HOME="$state_dir/home"
    quellin_wine_env "$prefix" "$state_dir/prefix"
    WINEQT_QPA_FONTDIR="$(quellin_wine_path_of "$state_dir/fonts")"
    export WINEQT_QPA_FONTDIR
    export QUELLIN_WINE
    if [ ! -f "$state_dir/prefix/system.reg" ]; then
        "$QUELLIN_WINE" wineboot -i >"$state_dir/wineboot.log" 2>&1
    fi
}

# The MinGW cross build of the project in BUILD_DIR against PREFIX; further arguments go to cmake.
quellin_windows_build() {
    local prefix="$1" build_dir="$2"
    shift 2
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DQUELLIN_MINGW_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build_dir" --parallel "$(nproc)"
}

# The message scripts/test prints when it skips the Windows part.
quellin_windows_skip_note() {
    echo "Windows: skipped (no cross toolchain cache in $QUELLIN_MINGW_CACHE; build it with" \
        "scripts/windows-toolchain)"
}
