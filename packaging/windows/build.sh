#!/usr/bin/env bash
# Cross-builds the tool for 64-bit Windows on Debian 12: Qt 6.4.2 (qtbase) and
# QCustomPlot for MinGW-w64 from Debian's own source packages, then the
# window, htx7520-cli and the translations, an NSIS installer and a zip in
# build-windows/.
#
# Qt and QCustomPlot are built once and kept in the user's cache directory
# (${XDG_CACHE_HOME:-~/.cache}/htx7520-windows), keyed by their versions and
# build options; an interrupted build resumes where it stopped.
#
# Usage: packaging/windows/build.sh [--qt-only] [--tests] [--jobs N]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
out_dir="$source_dir/build-windows"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/htx7520-windows"
jobs=$(nproc)
qt_only=0
with_tests=OFF

usage() {
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    echo "Usage: packaging/windows/build.sh [--qt-only] [--tests] [--jobs N]"
    echo "  --qt-only  build (or resume) only Qt for MinGW into the cache"
    echo "  --tests    build the tests too (packaging/windows/test.sh runs them)"
    echo "  --jobs N   parallel compile jobs (default: the number of cores)"
}

while [ $# -gt 0 ]; do
    case "$1" in
        --qt-only) qt_only=1 ;;
        --tests) with_tests=ON ;;
        --jobs) jobs=$2; shift ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
    shift
done

say() { printf '%s build.sh: %s\n' "$(date +%H:%M:%S)" "$*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The host's Qt tools (moc, rcc, uic) build the cross Qt, so the source must be
# the very version of the host's Qt: Debian's qt6-base-dev.
host_qt_version() {
    dpkg-query -W -f='${Version}' qt6-base-dev
}

# apt-get source needs a deb-src entry. Without one, the machine's own Debian
# entries are repeated as deb-src, so the sources come from the same archive
# (and snapshot) as the installed binaries.
ensure_deb_src() {
    if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
        return
    fi
    local list=/etc/apt/sources.list.d/debian.sources
    local target=/etc/apt/sources.list.d/htx7520-deb-src.sources
    if [ -f "$list" ]; then
        say "adding deb-src entries from $list to $target"
        sed 's/^Types:.*/Types: deb-src/' "$list" | as_root tee "$target" >/dev/null
    else
        target=/etc/apt/sources.list.d/htx7520-deb-src.list
        say "adding deb-src entries from /etc/apt/sources.list to $target"
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee "$target" >/dev/null
    fi
    as_root apt-get update
}

# Unpacks Debian's source package NAME at VERSION into DIR (once).
fetch_source() {
    local name=$1 version=$2 dir=$3
    if [ -f "$dir/.unpacked" ]; then
        return
    fi
    ensure_deb_src
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source --only-source "$name=$version")
    touch "$dir/.unpacked"
}

# Qt for MinGW: only what the tool needs. Core, Gui, Widgets, Network; Print
# Support, which QCustomPlot's header includes; Test, for running the tests
# as Windows programs. Tablet events are off because Debian's source leaves
# out the tablet header (wintab.h) that the windows platform plugin includes;
# OpenGL stays on because Qt 6.4.2's windows plugin does not compile without.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_openssl=OFF -DFEATURE_pkg_config=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_printsupport=ON -DFEATURE_testlib=ON
)

# The cache key: the source's version, the options and the toolchain file.
qt_key() {
    local version=$1
    {
        echo "$version"
        printf '%s\n' "${qt_options[@]}"
        cat "$here/mingw-w64-x86_64.cmake"
    } | sha256sum | cut -c1-12
}

build_qt() {
    local version
    version=$(host_qt_version)
    qt_dir="$cache_root/qt-${version%%+*}-mingw64-$(qt_key "$version")"
    qt_prefix="$qt_dir/install"
    if [ -f "$qt_prefix/.complete" ]; then
        say "Qt for MinGW: cached in $qt_prefix"
        return
    fi
    say "Qt $version for MinGW: the first build takes about an hour on 2 cores"
    say "(30 minutes on an idle machine); it resumes where it stopped when run again."
    fetch_source qt6-base "$version" "$cache_root/source/qt6-base-$version"
    local src
    src=$(find "$cache_root/source/qt6-base-$version" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
    mkdir -p "$qt_dir"
    # One build at a time in a build directory: two would spoil each other's
    # files.
    exec 9>"$qt_dir/build.lock"
    if ! flock -n 9; then
        say "another build.sh is building Qt in $qt_dir; its progress is in its output"
        exit 1
    fi
    # The toolchain file stays beside the build: Qt's installed qt-cmake chains
    # it by this path, so the checkout may move or go. Its content is part of
    # the key: copied once, it stays untouched and CMake need not run again.
    [ -f "$qt_dir/toolchain.cmake" ] || cp "$here/mingw-w64-x86_64.cmake" "$qt_dir/toolchain.cmake"
    if [ ! -f "$qt_dir/build/build.ninja" ]; then
        cmake -S "$src" -B "$qt_dir/build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$qt_dir/toolchain.cmake" \
            -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            "${qt_options[@]}"
    fi
    # Ninja's status line gives the progress: [done/total percent elapsed].
    NINJA_STATUS="[%f/%t %p %es] " cmake --build "$qt_dir/build" --parallel "$jobs"
    cmake --install "$qt_dir/build"
    touch "$qt_prefix/.complete"
    say "Qt for MinGW installed in $qt_prefix"
}

# QCustomPlot for MinGW from Debian's source package, with its own CMake
# build, on the Qt just built (qt-cmake chains the MinGW toolchain).
build_qcustomplot() {
    local version key
    version=$(apt-cache showsrc qcustomplot | sed -n 's/^Version: //p' | head -n1)
    key=$(basename "$qt_dir")
    qcp_prefix="$cache_root/qcustomplot-${version%%+*}-$key/install"
    if [ -f "$qcp_prefix/.complete" ]; then
        say "QCustomPlot for MinGW: cached in $qcp_prefix"
        return
    fi
    say "QCustomPlot $version for MinGW (a few minutes)"
    fetch_source qcustomplot "$version" "$cache_root/source/qcustomplot-$version"
    local src build
    src=$(find "$cache_root/source/qcustomplot-$version" -mindepth 1 -maxdepth 1 -type d -name 'qcustomplot-*')
    build="$(dirname "$qcp_prefix")/build"
    "$qt_prefix/bin/qt-cmake" -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DUSE_QT_VERSION=6 -DCMAKE_INSTALL_PREFIX="$qcp_prefix"
    cmake --build "$build" --parallel "$jobs"
    cmake --install "$build"
    touch "$qcp_prefix/.complete"
}

# The tool itself. The host's lrelease compiles the translations (Qt's
# Linguist tools are not part of the MinGW Qt).
# The tests run under Wine: CTest starts each one through it.
build_app() {
    app_build="$out_dir/build"
    "$qt_prefix/bin/qt-cmake" -S "$source_dir" -B "$app_build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$with_tests" \
        -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$qcp_prefix" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(wine_program)"
    cmake --build "$app_build" --parallel "$jobs"
    # Where the DLLs are, for test.sh.
    printf 'qt_prefix=%q\nqcp_prefix=%q\n' "$qt_prefix" "$qcp_prefix" > "$out_dir/prefixes.env"
}

# Debian's wine64 keeps its loader out of PATH unless the wine package is
# installed too.
wine_program() {
    command -v wine64 || echo /usr/lib/wine/wine64
}

start=$(date +%s)
"$source_dir/scripts/install-deps.sh" windows
build_qt
if [ "$qt_only" -eq 1 ]; then
    say "done in $(( $(date +%s) - start )) s"
    exit 0
fi
build_qcustomplot
mkdir -p "$out_dir"
build_app
"$here/package.sh" "$app_build" "$qt_prefix" "$qcp_prefix" "$out_dir"
say "done in $(( $(date +%s) - start )) s"
