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
    qt6-base-dev qt6-base-dev-tools
)

QUELLIN_MINGW_TRIPLET=x86_64-w64-mingw32
QUELLIN_MINGW_CACHE="${QUELLIN_MINGW_CACHE:-/var/cache/quellin-mingw}"
QUELLIN_WINE=/usr/lib/wine/wine64
QUELLIN_WINESERVER=/usr/lib/wine/wineserver64

# Installs those of QUELLIN_WINDOWS_PACKAGES (and any named here) that are missing: one
# apt-get update, then one install.
quellin_windows_install_missing() {
    local missing=()
    local pkg
    for pkg in "${QUELLIN_WINDOWS_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "Debian packages: all present"
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "The Windows cross build needs these Debian packages: ${missing[*]}" >&2
        echo "Install them as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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

# The cache folder for one pair of Qt and curl source versions.
quellin_mingw_prefix_for() {
    printf '%s/qt-%s_curl-%s' "$QUELLIN_MINGW_CACHE" "$1" "$2"
}

# Prints the newest complete cache folder (one whose stamp was written), or nothing. Needs no
# network: scripts that only use the toolchain call this.
quellin_mingw_prefix() {
    local stamp
    # shellcheck disable=SC2012 # newest first; the cache's folder names are plain
    stamp=$(ls -1td "$QUELLIN_MINGW_CACHE"/qt-*_curl-*/.complete 2>/dev/null | head -n1)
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
