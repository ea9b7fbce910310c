#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root, checks what it
# installs, and starts the installed tool in a real X server (Xvfb) until its
# main window is shown, with the installed simulator as COM1.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
window_timeout=60

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target htx7520 htx7520-sim htx7520-cli
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/htx7520_*.deb)

root=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$root"
for f in usr/bin/htx7520 usr/bin/htx7520-sim usr/bin/htx7520-cli usr/share/man/man1/htx7520-cli.1 \
         usr/share/applications/htx7520.desktop \
         usr/share/icons/hicolor/256x256/apps/htx7520.png usr/share/doc/htx7520/copyright; do
    [ -e "$root/$f" ] || { echo "package-test: $f missing from $deb" >&2; exit 1; }
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/htx7520.desktop"
fi

# Every dependency the package names must be satisfiable on this system.
depends=$(dpkg-deb -f "$deb" Depends)
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
    ok=no
    IFS='|' read -ra alternatives <<<"$group"
    for alternative in "${alternatives[@]}"; do
        name=$(echo "$alternative" | sed 's/(.*)//; s/ //g')
        if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
            ok=yes
        fi
    done
    [ "$ok" = yes ] || { echo "package-test: dependency not installed: $group" >&2; exit 1; }
done

home=$(mktemp -d -p "$root")
link="$root/ttyHTX7520"
"$root/usr/bin/htx7520-sim" --link "$link" </dev/null >"$root/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    [ -L "$link" ] && break
    sleep 0.1
done
[ -L "$link" ] || { echo "package-test: the installed simulator did not start" >&2; cat "$root/sim.log" >&2; exit 1; }

# The installed command line reads the installed simulator, and its manual
# is valid roff.
"$root/usr/bin/htx7520-cli" id --port "$link" --json | grep -q '"hardware_number": 13579' ||
    { echo "package-test: the installed htx7520-cli did not read the simulator" >&2; exit 1; }
if command -v man >/dev/null; then
    warnings=$(man --warnings -l "$root/usr/share/man/man1/htx7520-cli.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "package-test: htx7520-cli.1: $warnings" >&2; exit 1; }
fi
echo "package-test: the installed htx7520-cli read the simulator"

# The installed command line starts without Qt GUI and loads it, with the
# PDF record's writer, from its installed module when calibrate --pdf asks.
if ldd "$root/usr/bin/htx7520-cli" | grep libQt6Gui >&2; then
    echo "package-test: the installed htx7520-cli links Qt GUI" >&2
    exit 1
fi
"$root/usr/bin/htx7520-cli" calibrate --reference 25 --channels 1 --samples 2 --port "$link" \
    --pdf "$root/record.pdf" >"$root/calibrate.log" 2>&1 ||
    { echo "package-test: the installed htx7520-cli did not calibrate with --pdf" >&2; cat "$root/calibrate.log" >&2; exit 1; }
[ "$(head -c 4 "$root/record.pdf")" = "%PDF" ] ||
    { echo "package-test: the installed htx7520-cli wrote no PDF record" >&2; exit 1; }
echo "package-test: the installed htx7520-cli wrote a PDF record through its module"

# The splash opens the main window after about 1.5 s; its caption carries the
# maker's web address.
HOME="$home" HTX7520_PORTS="$link" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash -c '
        "$1" &
        tool=$!
        if timeout "$2" xdotool search --sync --onlyvisible --name "WWW\.HTX7520\.EXAMPLE" >/dev/null; then
            echo "package-test: the installed htx7520 showed its main window"
            status=0
        else
            echo "package-test: no main window within $2 s" >&2
            status=1
        fi
        kill "$tool" 2>/dev/null
        wait "$tool" 2>/dev/null
        exit $status
    ' _ "$root/usr/bin/htx7520" "$window_timeout"
