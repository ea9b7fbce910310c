#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (offscreen platform), then the
# Windows htx7520-cli against the module simulator beside the Linux build:
# Wine's COM5 and COM6 are mapped to simulators on pseudo-terminals.
# Builds what is missing first (packaging/windows/build.sh --tests).
#
# Usage: packaging/windows/test.sh [--jobs N]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
out_dir="$source_dir/build-windows"
jobs=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        --jobs) jobs=$2; shift ;;
        *) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    esac
    shift
done

# The COM numbers the tests use; Wine's own COM1 stays as it is.
answering_com=5
hangup_com=6

say() { printf '%s test.sh: %s\n' "$(date +%H:%M:%S)" "$*"; }

"$here/build.sh" --tests --jobs "$jobs"
# shellcheck source=/dev/null
. "$out_dir/prefixes.env"

# The Linux simulator and command line, to talk to and to compare with.
linux_build="$out_dir/linux"
cmake -S "$source_dir" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$linux_build" --parallel "$jobs" --target htx7520-sim htx7520-cli
sim="$linux_build/sim/htx7520-sim"
linux_cli="$linux_build/cli/htx7520-cli"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX="$out_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "creating the Wine prefix $WINEPREFIX (a minute)"
    "$wine" wineboot -i >/dev/null 2>&1
fi

work=$(mktemp -d)
sim_pids=()
cleanup() {
    local pid
    for pid in "${sim_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a simulator on a pseudo-terminal linked at $work/NAME and waits until
# it says it is ready.
start_sim() {
    local name=$1
    shift
    "$sim" --link "$work/$name" "$@" >"$work/$name.log" 2>&1 &
    sim_pids+=($!)
    local tries
    for tries in $(seq 100); do
        grep -q 'ready on' "$work/$name.log" && return
        sleep 0.1
    done
    echo "test.sh: the simulator $name did not start" >&2
    cat "$work/$name.log" >&2
    exit 1
}

# Wine maps a COM port to a Unix device through HKLM\Software\Wine\Ports;
# its mount manager then lists the port as Windows does (SERIALCOMM) when
# the Wine server starts anew.
map_com() {
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /d "$2" /f >/dev/null
}

# Wine's own ports only, for the tests that search COM1 to COM16: a
# simulator on one of them would answer the search first.
"$wine" reg delete 'HKLM\Software\Wine\Ports' /v "COM$answering_com" /f >/dev/null 2>&1 || true
"$wine" reg delete 'HKLM\Software\Wine\Ports' /v "COM$hangup_com" /f >/dev/null 2>&1 || true
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p >"$work/wineserver.log" 2>&1

# The DLLs are found through WINEPATH, the plugins through QT_PLUGIN_PATH.
windows_path() {
    echo "Z:$1" | sed 's|/|\\|g'
}
# The compiler's own folder holds its runtime DLLs (-dumpversion already
# says "12-posix" on Debian, so a path built from it misses).
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-libgcc-file-name)")
WINEPATH="$(windows_path "$qt_prefix/bin");$(windows_path "$qcp_prefix/bin");$(windows_path "$qcp_prefix/lib")"
WINEPATH+=";$(windows_path "$mingw_runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
# Wine hands a Windows program none of the Unix environment's QT_ variables,
# so Qt's settings go into the prefix's own user environment, which every
# program started in it gets. On the offscreen platform QtTest has no console
# and would log through OutputDebugString: it is sent to stderr instead.
windows_env() {
    "$wine" reg add 'HKCU\Environment' /v "$1" /d "$2" /f >/dev/null
}
windows_env QT_PLUGIN_PATH "$(windows_path "$qt_prefix/plugins")"
windows_env QT_QPA_PLATFORM offscreen
windows_env QT_FORCE_STDERR_LOGGING 1
# The offscreen platform on Windows reads fonts from one folder, not from the
# system: the Linux tests' fonts (fontconfig's sans-serif and its Chinese
# one) are put there, so that the texts measure as they do on Linux.
mkdir -p "$work/fonts"
ln -sf "$(fc-match -f '%{file}' sans-serif)" "$(fc-match -f '%{file}' 'sans-serif:lang=zh-cn')" "$work/fonts/"
windows_env QT_QPA_FONTDIR "$(windows_path "$work/fonts")"
# Qt's own texts beside the tests, as the package puts them beside the tool.
mkdir -p "$out_dir/build/tests/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_en.qm "$out_dir/build/tests/translations/"

status=0
say "the tests, under Wine"
ctest --test-dir "$out_dir/build" --output-on-failure -j "$jobs" -E tst_winserialbackend || status=1

start_sim answering --module 1:13579 --module 2:24680
start_sim hangup --fault hangup:600000
map_com "$answering_com" "$work/answering"
map_com "$hangup_com" "$work/hangup"
# The ports are taken up when the Wine server starts anew. It keeps a
# pseudo-terminal as its controlling terminal and dumps its state on the
# SIGHUP that the hang-up test brings: that goes to a log of its own.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p >"$work/wineserver.log" 2>&1
# The first program in a new Wine server starts its background services,
# which would hold the output of whatever started them open: they are
# started here, not under CTest, which would wait for them.
"$wine" reg query 'HKLM\Software\Wine\Ports' >/dev/null 2>&1
export HTX7520_TEST_COM=$answering_com HTX7520_TEST_HANGUP_COM=$hangup_com
say "the serial back end on COM$answering_com and COM$hangup_com, under Wine"
ctest --test-dir "$out_dir/build" --output-on-failure -R tst_winserialbackend || status=1

# The same commands through the Windows build on COM5 and the Linux build on
# the simulator's pseudo-terminal give the same output. The temperatures
# wander between the two runs, so the read compares everything but their
# digits.
windows_cli="$out_dir/build/cli/htx7520-cli.exe"
compare() {
    local label=$1 filter=$2
    shift 2
    local linux_out windows_out
    linux_out=$("$linux_cli" "$@" --port "$work/answering" 2>&1 | eval "$filter" || true)
    windows_out=$("$wine" "$windows_cli" "$@" --port "COM$answering_com" 2>&1 | tr -d '\r' | eval "$filter" || true)
    if [ -n "$linux_out" ] && [ "$linux_out" = "$windows_out" ]; then
        say "same output: htx7520-cli $label"
    else
        say "DIFFERENT output: htx7520-cli $label"
        diff <(echo "$linux_out") <(echo "$windows_out") || true
        status=1
    fi
}
compare "id" cat id --station 1
compare "read" "sed -E 's/-?[0-9]+\\.[0-9]/T/g'" read --station 1
compare "scan --to 3" cat scan --to 3
# calibrate --pdf loads the PDF module (Qt GUI) from the program's own
# folder: run from the folder the zip and the installer hold.
staged_cli=$(echo "$out_dir"/stage/htx7520-*/htx7520-cli.exe)
if "$wine" "$staged_cli" calibrate --reference 25 --channels 1 --samples 2 --port "COM$answering_com" --station 1 \
        --pdf "$(windows_path "$work/record.pdf")" >/dev/null 2>&1 &&
    [ "$(head -c 4 "$work/record.pdf" 2>/dev/null)" = "%PDF" ]; then
    say "the packed htx7520-cli wrote a PDF record through its module"
else
    say "the packed htx7520-cli wrote NO PDF record (calibrate --pdf)"
    status=1
fi

# The profiles are read a moment apart, so their read_at times may differ.
(cd "$work" && "$linux_cli" profile save linux.json --port "$work/answering" --station 2 >/dev/null)
(cd "$work" && "$wine" "$windows_cli" profile save windows.json --port "COM$answering_com" --station 2 >/dev/null)
without_time() {
    tr -d '\r' <"$1" | grep -v '"read_at"'
}
if [ -s "$work/linux.json" ] && cmp -s <(without_time "$work/linux.json") <(without_time "$work/windows.json"); then
    say "same output: htx7520-cli profile save"
else
    say "DIFFERENT output: htx7520-cli profile save"
    diff <(without_time "$work/linux.json") <(without_time "$work/windows.json") || true
    status=1
fi

# How much longer a one-shot command takes on Windows under Wine than on
# Linux, Wine's start-up included: htx7520-cli id from spawn to exit, the two
# in turn, the medians of 20. A figure, not a check: it is printed.
median_ms() {
    sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1e6 }'
}
spawn_to_exit_ns() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $((end - start))
}
: >"$work/linux.times"
: >"$work/windows.times"
for run in $(seq 20); do
    spawn_to_exit_ns "$linux_cli" id --station 1 --port "$work/answering" >>"$work/linux.times"
    spawn_to_exit_ns "$wine" "$windows_cli" id --station 1 --port "COM$answering_com" >>"$work/windows.times"
done
linux_ms=$(median_ms <"$work/linux.times")
windows_ms=$(median_ms <"$work/windows.times")
say "htx7520-cli id, spawn to exit, median of 20: Windows under Wine $windows_ms ms," \
    "Linux $linux_ms ms ($(awk -v w="$windows_ms" -v l="$linux_ms" 'BEGIN { printf "%.1f", w / l }') times)"

# The Windows window on the windows platform, drawn by Wine on an X server
# of its own: it must show the form. Its picture is left in
# build-windows/windows-window.png.
screenshot_window() {
    local display=:$((90 + RANDOM % 100)) screen_dir="$work/screen"
    mkdir -p "$screen_dir"
    Xvfb "$display" -screen 0 1280x900x24 -fbdir "$screen_dir" -nolisten tcp >/dev/null 2>&1 &
    local xvfb=$!
    sim_pids+=("$xvfb")
    local tries
    for tries in $(seq 100); do
        [ -f "$screen_dir/Xvfb_screen0" ] && break
        sleep 0.1
    done
    # Wine's desktop takes its display from the first program of a Wine
    # server: the tests' server had none.
    "$wineserver" -k 2>/dev/null || true
    DISPLAY=$display LANG=zh_CN.UTF-8 "$wine" "$out_dir/build/app/htx7520.exe" -platform windows \
        >"$work/window.log" 2>&1 &
    local window=""
    for tries in $(seq 600); do
        window=$(DISPLAY=$display xdotool search --onlyvisible --name 'HTX7520' 2>/dev/null | head -n1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        say "the Windows window did not appear"
        cat "$work/window.log" >&2
        return 1
    fi
    # The picture is taken once two in a row are the same: the window has
    # finished drawing.
    local geometry x y width height
    geometry=$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")
    x=$(sed -n 's/^X=//p' <<<"$geometry"); y=$(sed -n 's/^Y=//p' <<<"$geometry")
    width=$(sed -n 's/^WIDTH=//p' <<<"$geometry"); height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    DISPLAY=$display xdotool mousemove 0 0 2>/dev/null || true
    local picture="$out_dir/windows-window.png" previous="$work/previous.png"
    for tries in $(seq 100); do
        sleep 0.3
        "$here/xwdtopng.py" "$screen_dir/Xvfb_screen0" "$picture" "$x" "$y" "$width" "$height"
        cmp -s "$picture" "$previous" && break
        cp "$picture" "$previous"
    done
    DISPLAY=$display xdotool windowclose "$window" 2>/dev/null || true
    say "the Windows window: ${width}x${height}, picture in $picture"
}
screenshot_window || status=1

[ "$status" -eq 0 ] && say "all passed" || say "FAILED"
exit "$status"
