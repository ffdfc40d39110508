#!/bin/sh
# The manual pages as built: each renders without a warning, names itself for whatis, is the page
# help2man makes of the program as built now (so it says what --help says), and shows every option
# and usage line of --help and the version of --version.
# Usage: check_manual_pages.sh BUILD_DIR PROGRAM_DIR INCLUDE_DIR PROGRAM...
set -eu
build=$1 programs=$2 includes=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C MANWIDTH=250
failures=0
fail() { echo "FAIL $program: $*"; failures=$((failures + 1)); }

for program in "$@"; do
    page=$build/share/man/man1/$program.1.gz
    [ -s "$page" ] || { fail "no $page"; continue; }
    man --warnings -l "$page" 2>"$work/warnings" | col -b >"$work/page"
    [ -s "$work/warnings" ] && fail "man warns: $(cat "$work/warnings")"
    lexgrog "$page" >/dev/null || fail "lexgrog finds no NAME line"

    # The same page again from the program as it is: only the date may differ.
    help2man --no-info --section=1 --include="$includes/$program.h2m" \
        --output="$work/fresh.1" "$programs/$program"
    gzip -dc "$page" | grep -v '^\.TH' >"$work/built.body"
    grep -v '^\.TH' "$work/fresh.1" >"$work/fresh.body"
    cmp -s "$work/built.body" "$work/fresh.body" || fail "the page is older than the program"

    "$programs/$program" --help >"$work/help"
    # Every option --help names (the words starting with a dash before its description) ...
    for option in $(grep -E '^ +-' "$work/help" | sed 's/^ *//; s/  .*//' |
            grep -oE -- '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' | tr -d ' ,' | sort -u); do
        # ... starts an entry of the page (alone, or after its short form).
        grep -qE -- "^ *(-[a-zA-Z], )?$option([ ,]|$)" "$work/page" ||
            fail "the page does not describe $option"
    done
    # ... and every usage line.
    sed -n 's/^\(Usage\|  or\): *//p' "$work/help" | while IFS= read -r usage; do
        grep -qF -- "$usage" "$work/page" || { echo "FAIL $program: no usage line '$usage'"; exit 1; }
    done || failures=$((failures + 1))
    version=$("$programs/$program" --version | sed 's/.* //')
    tail -1 "$work/page" | grep -qF "$program $version" || fail "the page is not of version $version"
    echo "checked $program(1): $(grep -c '' "$work/page") lines"
done
[ "$failures" -eq 0 ]
