#!/bin/sh
# Installs the build into a temporary prefix and checks what the desktop reads there: the
# desktop entry, the icons of the hicolor theme and the AppStream description, with the
# freedesktop.org and AppStream validators.
# Usage: check_installation.sh BUILD_DIR APP_ID
set -eu
build=$1
id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share

fail() { echo "FAIL: $*" >&2; exit 1; }

for file in applications/$id.desktop metainfo/$id.metainfo.xml \
        icons/hicolor/scalable/apps/$id.svg; do
    [ -s "$share/$file" ] || fail "$file is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    [ -s "$share/icons/hicolor/${size}x$size/apps/$id.png" ] || fail "no ${size}x$size icon"
done
[ -x "$root/usr/bin/tarvex" ] || fail "the program is not installed"

entry=$share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx 'Exec=tarvex %f' "$entry" || fail "the entry does not hand over one file"
grep -qx "Icon=$id" "$entry" || fail "the entry names another icon"
grep -qx 'StartupWMClass=tarvex' "$entry" || fail "the entry does not name the window class"
grep '^MimeType=' "$entry" | grep -q 'video/mp4;' || fail "no video types"
grep '^MimeType=' "$entry" | grep -q 'audio/mpeg;' || fail "no audio types"

appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
# The description, the entry and the icons fit together as installed.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
grep -q '<image>http[^<]*main-window-with-preview.png</image>' \
    "$share/metainfo/$id.metainfo.xml" || fail "no screenshot of the README's picture"
echo "installation checked"
