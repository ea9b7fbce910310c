#!/usr/bin/env bash
# Gathers the Windows build of the tool with the DLLs it loads into a folder
# that runs as it is, then packs it as a zip and as an NSIS installer.
# Called by build.sh:
#   package.sh APP_BUILD QT_PREFIX QCUSTOMPLOT_PREFIX OUT_DIR
set -euo pipefail

app_build=$1
qt_prefix=$2
qcp_prefix=$3
out_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
triplet=x86_64-w64-mingw32
qt_translations=/usr/share/qt6/translations

# Where the DLLs come from: the MinGW Qt, QCustomPlot and MinGW's runtime
# (C++ library, GCC support, POSIX threads).
dll_dirs=(
    "$qt_prefix/bin"
    "$qcp_prefix/bin"
    "$qcp_prefix/lib"
    # The compiler's own folder: -dumpversion already says "12-posix" on
    # Debian, so the folder is asked for rather than put together.
    "$(dirname "$("$triplet-gcc-posix" -print-libgcc-file-name)")"
    "/usr/$triplet/lib"
)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$app_build/CMakeCache.txt")
name="htx7520-$version"
stage="$out_dir/stage/$name"

imports_of() {
    "$triplet-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'
}

find_dll() {
    local dir
    for dir in "${dll_dirs[@]}"; do
        if [ -f "$dir/$1" ]; then
            echo "$dir/$1"
            return
        fi
    done
}

# Copies into the stage every DLL that FILE loads, and theirs in turn; the
# system's own DLLs are not found in dll_dirs and stay out.
copy_imports() {
    local dll path
    for dll in $(imports_of "$1"); do
        path=$(find_dll "$dll")
        if [ -n "$path" ] && [ ! -f "$stage/$dll" ]; then
            cp "$path" "$stage/"
            copy_imports "$path"
        fi
    done
}

# Qt finds plugins in these folders beside the executable: the windows
# platform for the window, offscreen for runs without a display. The window
# draws in Fusion, which is built into Qt.
copy_plugin() {
    local kind=$1 file=$2
    if [ -f "$qt_prefix/plugins/$kind/$file" ]; then
        mkdir -p "$stage/$kind"
        cp "$qt_prefix/plugins/$kind/$file" "$stage/$kind/"
        copy_imports "$stage/$kind/$file"
    fi
}

rm -rf "$out_dir/stage"
mkdir -p "$stage"
cp "$app_build/app/htx7520.exe" "$app_build/cli/htx7520-cli.exe" "$stage/"
# htx7520-cli loads its PDF module (Qt GUI) only for calibrate --pdf, from
# its own folder: no import names it, so it is copied by name.
cp "$app_build/cli/htx7520-pdf.dll" "$stage/"
copy_imports "$stage/htx7520.exe"
copy_imports "$stage/htx7520-cli.exe"
copy_imports "$stage/htx7520-pdf.dll"
copy_plugin platforms qwindows.dll
copy_plugin platforms qoffscreen.dll
# Qt's own texts (dialog buttons, file dialogs) in the window's language: the
# tool looks for them in translations/ beside itself. They are the host Qt's,
# of the same version.
mkdir -p "$stage/translations"
cp "$qt_translations"/qtbase_zh_CN.qm "$qt_translations"/qtbase_en.qm "$stage/translations/"
# The GPL text, as Windows users open it.
sed 's/$/\r/' "$source_dir/LICENSE" > "$stage/LICENSE.txt"
"$triplet-strip" --strip-unneeded "$stage"/*.exe "$stage/htx7520-pdf.dll"

(cd "$out_dir/stage" && rm -f "$out_dir/$name-windows-x64.zip" && zip -qr "$out_dir/$name-windows-x64.zip" "$name")
echo "package.sh: $out_dir/$name-windows-x64.zip"

# The uninstaller removes what the installer put there, file by file, and
# the folders only when they are left empty: a folder chosen by the user may
# hold other things.
uninstall_list="$out_dir/stage/uninstall.nsh"
(cd "$stage" && find . -type f | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|') > "$uninstall_list"
(cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|') >> "$uninstall_list"

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DUNINSTALL_LIST="$uninstall_list" \
    -DOUTFILE="$out_dir/$name-setup.exe" "$here/htx7520.nsi"
echo "package.sh: $out_dir/$name-setup.exe ($(du -h "$out_dir/$name-setup.exe" | cut -f1))"
