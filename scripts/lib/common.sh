# shellcheck shell=bash
# Shared by scripts/run and scripts/test: installs what is missing, configures and builds.

# Debian packages the build, the tests (the screen checks need Xvfb, openbox, trayer and
# xdotool; the LAN search's check makes network namespaces with ip), the program and its Debian
# package need.
QUELLIN_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev qt6-qpa-plugins
    libcurl4-openssl-dev
    libqt6sql6-sqlite qt6-svg-dev
    libc-ares-dev
    libmicrohttpd-dev zlib1g-dev
    qt6-charts-dev
    clang libclang-rt-14-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    fonts-dejavu-core fonts-wine fonts-liberation fonts-noto-core
    xvfb x11-utils trayer openbox xdotool
    dbus-daemon
    dpkg-dev file desktop-file-utils appstream
    lintian help2man
    iproute2
    # The package check asks the installed list server over HTTP.
    curl
)

# Installs those of QUELLIN_PACKAGES and of the packages named here that are missing: one apt-get
# update, then one install.
quellin_install_missing() {
    quellin_install_packages "${QUELLIN_PACKAGES[@]}" "$@"
}

# Installs those of the named packages that are missing; as another user than root, names them
# and stops.
quellin_install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Quellin needs these Debian packages: ${missing[*]}" >&2
        echo "Install them as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The build options that add the tests, the fuzz targets and the benchmarks to build/.
QUELLIN_BUILD_EVERYTHING=(-DQUELLIN_BUILD_TESTS=ON -DQUELLIN_BUILD_FUZZERS=ON
    -DQUELLIN_BUILD_BENCHMARKS=ON)

# Configures build/ with the tests, the fuzz targets and the benchmarks, and builds all of it.
# Compiler warnings are not errors (a newer compiler's new warnings must not stop a build) unless
# "-DQUELLIN_WERROR=ON" is passed; further arguments go to cmake as well.
quellin_build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLIN_WERROR=OFF \
        "${QUELLIN_BUILD_EVERYTHING[@]}" "$@"
    cmake --build build --parallel "$(nproc)"
}

# Builds only the named targets (programs) in build folder $1. A folder configured here for the
# first time leaves out the tests, the fuzz targets and the benchmarks; one configured before keeps
# its options, so a developer's build/ keeps its tests.
quellin_build_programs() {
    local build_dir=$1
    shift
    local -a options=()
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLIN_WERROR=OFF
            -DQUELLIN_BUILD_TESTS=OFF -DQUELLIN_BUILD_FUZZERS=OFF -DQUELLIN_BUILD_BENCHMARKS=OFF)
    fi
    cmake -S . -B "$build_dir" "${options[@]}" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)" --target "$@"
}
