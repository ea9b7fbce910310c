#!/usr/bin/env bash
# Builds the HTX7520 tool and its benchmarks in Release and runs every
# benchmark against htx7520-sim on pseudo-terminals, under the offscreen
# platform; the start-up benchmark runs the tool itself on a private Xvfb.
# Prints one table: figure, value, goal, verdict. What each program
# says besides its rows (samples, floors, breakdowns) goes to a log beside the
# build. Timings are reported, never asserted: the exit status only says
# whether everything could be built and run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'USAGE'
Usage: bench/run.sh [--build DIR] [--requests N] [--idle-seconds S]
                    [--chart-seconds S] [--readings-seconds S]

  --build DIR        build directory (default: build-bench)
  --requests N       measured requests per button and rate (default 25)
  --idle-seconds S   idle time with the port open (default 30)
  --chart-seconds S  time the readings chart, and the tool with its readings
                     window (one station, then three), follow one sample a
                     second (default 60)
  --readings-seconds S
                     measured span of continuous readings per rate (default 30)
USAGE
}

build=build-bench
requests=25
idle_seconds=30
chart_seconds=60
readings_seconds=30
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift ;;
        --requests) requests=$2; shift ;;
        --idle-seconds) idle_seconds=$2; shift ;;
        --chart-seconds) chart_seconds=$2; shift ;;
        --readings-seconds) readings_seconds=$2; shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "bench/run.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done

scripts/install-deps.sh bench >&2

log="$build/bench-details.log"
mkdir -p "$build"
: >"$log"
note() { echo "$*" >>"$log"; }

echo "bench/run.sh: building in $build (Release)..." >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHTX_SANITIZE=OFF \
    -DBUILD_TESTING=OFF -DHTX_BENCH=ON >>"$log" 2>&1
if ! cmake --build "$build" --target htx7520 bench -j2 >>"$log" 2>&1; then
    tail -30 "$log" >&2
    echo "bench/run.sh: the build failed; see $log" >&2
    exit 1
fi

temporary=()
trap 'rm -rf "${temporary[@]}"' EXIT
rows=$(mktemp)
temporary+=("$rows")

export QT_QPA_PLATFORM=offscreen
# Qt wants a private runtime directory; a session without one gets its own.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    temporary+=("$XDG_RUNTIME_DIR")
fi
# The tool must not find ports named by the caller's environment.
unset HTX7520_PORTS

note "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
note "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

failed=0
run() {
    local name=$1
    shift
    echo "bench/run.sh: $name..." >&2
    note ""
    note "== $name $*"
    if ! "$build/bench/$name" "$@" >>"$rows" 2>>"$log"; then
        echo "bench/run.sh: $name did not finish; see $log" >&2
        failed=1
    fi
}

run requestbench --requests "$requests"
run idlebench --seconds "$idle_seconds"
run monitorbench
run portlistbench
run readingsbench --seconds "$readings_seconds"
run followingbench --seconds "$chart_seconds"
# A day's saved readings log opened again: time to the drawn chart, memory.
run logopenbench
# Starts its own Xvfb and runs the built htx7520 there, on the X platform.
run startupbench
# The readings chart against Qt Charts: redraws, following, memory.
run chartbench --seconds "$chart_seconds"
# A module's profile read and applied with read-back, against the line's floor.
run profilebench
# A scan of stations 1 to 247 with one module on the line, at two rates.
run scanbench
# A ten-channel calibration against the steady simulator, over the line's floor.
run calibrationbench
# htx7520-cli id from start-up to its answer, against mbpoll and the line.
run clibench
# One read through a Modbus TCP gateway (pymodbus's server) beside mbpoll's.
run modbustcpbench
# htx7520-cli log flooded by a device server at full speed: peak memory.
run floodbench --seconds "$readings_seconds"

note ""
note "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

{
    printf 'Figure\tValue\tGoal\tVerdict\n'
    grep '^ROW' "$rows" | cut -f2-
} | LC_ALL=C.UTF-8 column -t -s $'\t'
echo "Details: $log" >&2
exit $failed
