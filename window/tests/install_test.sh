#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the desktop integration: the program, its
# menu entry and its icon in every size of the hicolor theme.
# Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "install_test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/tallyport" ] || fail "bin/tallyport is missing"
entry="$prefix/share/applications/tallyport.desktop"
[ -f "$entry" ] || fail "the desktop entry is missing"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qx 'Exec=tallyport %F' "$entry" || fail "the entry does not start tallyport"
grep -qx 'Icon=tallyport' "$entry" || fail "the entry does not name the icon"
grep -q '^Name\[ja\]=' "$entry" || fail "the entry has no Japanese name"
grep -q '^Comment\[ja\]=' "$entry" || fail "the entry has no Japanese comment"
grep -qx 'Categories=Office;Finance;' "$entry" || fail "the entry is not in Office and Finance"
grep -qx 'MimeType=text/csv;' "$entry" || fail "the entry does not handle CSV files"

for size in 16 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tallyport.png"
    [ -f "$icon" ] || fail "the ${size}x${size} icon is missing"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
        fail "the ${size}x${size} icon is ${width}x${height}"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/tallyport.svg" ] || fail "the scalable icon is missing"
for page in tallyport tallyport-convert; do
    [ -f "$prefix/share/man/man1/$page.1" ] || fail "the manual page $page(1) is missing"
done
echo "install_test: program, desktop entry, icons and manual pages installed"
