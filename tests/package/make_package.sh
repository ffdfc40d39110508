#!/bin/sh
# Makes the Debian package of the build in OUT_DIR with cpack, as the README says.
# Usage: make_package.sh BUILD_DIR OUT_DIR
set -eu
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; echo "FAIL: cpack"; exit 1; }
set -- "$out"/tarvex_*.deb
[ $# -eq 1 ] && [ -s "$1" ] || { cat "$out/cpack.log"; echo "FAIL: cpack made no package"; exit 1; }
echo "made $1"
dpkg-deb --info "$1"
dpkg-deb --contents "$1"
