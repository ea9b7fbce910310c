#!/usr/bin/env bash
# Builds the HTX7520 tool and starts it, with the module simulator on a
# pseudo-terminal as its first port (COM1) unless told otherwise.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    cat <<'EOF'
Usage: ./run.sh [--no-sim | --sim-only | --cli] [-- SIMULATOR OPTIONS...]

Installs the Debian packages that are missing, builds a Release build in
build-run/ and starts the tool.

  (no option)  start htx7520-sim, the module simulator, on a pseudo-terminal
               and the tool with that terminal as COM1; open COM1 at 9600
               baud, no parity, one stop bit to talk to the simulated module.
               The simulator stops when the tool closes.
  --no-sim     start the tool alone, for a real module on a serial port
  --sim-only   start only the simulator, in the foreground (Ctrl+C ends it),
               for use with another Modbus program; it prints its device
  --cli        build the command line htx7520-cli and the simulator, start
               nothing, and say where they are and how to read the manual
  --help       this text

Options after "--" go to the simulator, for example
  ./run.sh -- --address 3 --baud 19200 --fault split:150
(htx7520-sim --help lists them). The simulator's link is
${XDG_RUNTIME_DIR:-/tmp}/htx7520-sim-$UID/ttyHTX7520.
EOF
}

mode=both
sim_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --no-sim) mode=tool ;;
        --sim-only) mode=sim ;;
        --cli) mode=cli ;;
        -h | --help) usage; exit 0 ;;
        --) shift; sim_args=("$@"); break ;;
        *) echo "run.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done

scripts/install-deps.sh run

build=build-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
case "$mode" in
    both) targets=(htx7520 htx7520-sim) ;;
    tool) targets=(htx7520) ;;
    sim) targets=(htx7520-sim) ;;
    cli) targets=(htx7520-cli htx7520-sim) ;;
esac
cmake --build "$build" --target "${targets[@]}"

if [ "$mode" = cli ]; then
    cat <<EOF
htx7520-cli: $PWD/$build/cli/htx7520-cli
  its manual:  man ./cli/htx7520-cli.1
  on PATH:     export PATH="$PWD/$build/cli:\$PATH"
the simulator: $PWD/$build/sim/htx7520-sim (./run.sh --sim-only starts it)
EOF
    exit 0
fi

tool="$build/app/htx7520"
simulator="$build/sim/htx7520-sim"

if [ "$mode" = tool ]; then
    exec "$tool"
fi

# The pseudo-terminal's own name changes from run to run; the link does not.
link_dir="${XDG_RUNTIME_DIR:-/tmp}/htx7520-sim-$(id -u)"
mkdir -p -m 700 "$link_dir"
link="$link_dir/ttyHTX7520"

if [ "$mode" = sim ]; then
    exec "$simulator" --link "$link" "${sim_args[@]}"
fi

# A link left by a simulator that was killed would look like a live one.
if [ -L "$link" ]; then
    rm -f "$link"
fi

# Started in the background, the simulator would read the terminal it shares
# with the tool; its commands on standard input are for tests, so it gets none.
"$simulator" --link "$link" "${sim_args[@]}" </dev/null &
sim_pid=$!
stop_simulator() {
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

# The simulator places the link once it listens.
for _ in $(seq 1 100); do
    [ -L "$link" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "run.sh: the module simulator did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -L "$link" ]; then
    echo "run.sh: the module simulator did not come up on $link" >&2
    exit 1
fi

HTX7520_PORTS="$link${HTX7520_PORTS:+,$HTX7520_PORTS}" "$tool"
