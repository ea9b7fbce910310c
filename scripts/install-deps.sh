#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing. Usage: scripts/install-deps.sh [run|test|bench|windows]
set -euo pipefail

purpose=${1:-run}

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libqt6serialport6
    libqcustomplot-dev
    fonts-arphic-uming fonts-wqy-zenhei
    # The English window's Latin texts: a narrow sans-serif that keeps the
    # form's sizes.
    fonts-dejavu-extra
    # lrelease builds the translations, lupdate checks them.
    qt6-l10n-tools
    # Qt's own texts (dialog buttons, file dialogs) in the window's language.
    qt6-translations-l10n
)
if [ "$purpose" = test ]; then
    # mbpoll: an independent Modbus master to check the simulator against.
    packages+=(mbpoll clang libclang-rt-14-dev xvfb xauth xdotool desktop-file-utils dpkg-dev)
    # pymodbus's serial server: an independent Modbus slave that the command
    # line's tests read and write (it needs pyserial and its asyncio part).
    packages+=(python3-pymodbus python3-serial python3-serial-asyncio)
    # pdftotext: the calibration's PDF record is read back as text.
    packages+=(poppler-utils)
fi
if [ "$purpose" = bench ]; then
    # The start-up benchmark runs the tool on its own Xvfb and watches the
    # splash appear there as an X client, through xcb.
    packages+=(xvfb libxcb1-dev)
    # The chart benchmark draws with Qt Charts too, the library the readings
    # chart was measured against. Debian 12's Qt Charts CMake package looks for
    # Qt OpenGL's, which qt6-charts-dev does not bring.
    packages+=(qt6-charts-dev libqt6opengl6-dev)
    # The command line's benchmarks time mbpoll's same read beside the tool's,
    # over a serial line and through pymodbus's Modbus TCP server.
    packages+=(mbpoll python3-pymodbus)
fi

if [ "$purpose" = windows ]; then
    # The Windows cross-build (packaging/windows/build.sh): MinGW-w64 with
    # POSIX threads (Qt's std::thread needs them), its tools, dpkg-source to
    # unpack Debian's qt6-base and qcustomplot sources, NSIS for the installer,
    # zip, and Wine with Xvfb to run the Windows tests and window.
    packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev nsis zip wine64 xvfb xauth)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
