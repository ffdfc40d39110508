#!/bin/sh
# lintian on the package: every tag it reports is listed, and an error fails the test.
# Usage: check_lintian.sh OUT_DIR
set -eu
command -v lintian >/dev/null || { echo "FAIL: lintian is missing (scripts/install-deps.sh)"; exit 1; }
set -- "$1"/tarvex_*.deb
[ -s "$1" ] || { echo "FAIL: no package in $(dirname "$1")"; exit 1; }
lintian --fail-on error --display-info --pedantic "$1"
echo "lintian: no error in $(basename "$1")"
