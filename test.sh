#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test under the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh test

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHTX_SANITIZE=ON -DBUILD_TESTING=ON
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
# The tests that talk to the simulator run in real time; the rest run on a
# virtual clock. Independent tests run side by side.
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
fuzz/run-short.sh

# The Debian package: built, unpacked and its tool started in a real X server.
scripts/package-test.sh
