#!/bin/sh
# tarvex without a display server: one line saying what it needs and exit status 1, never Qt's
# abort; --help and --version answer without one.
# Usage: without_display_test.sh TARVEX_EXECUTABLE
set -u
program=$1
failures=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# A display number no server listens on.
free=4242
while [ -e /tmp/.X11-unix/X$free ] || [ -e /tmp/.X$free-lock ]; do free=$((free + 1)); done

# Each case: a name, the environment (beside QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY, which
# every case unsets), the arguments, the exit status, and a text standard error must hold.
check() {
    name=$1 environment=$2 arguments=$3 status=$4 says=$5
    # shellcheck disable=SC2086  # the words are split on purpose
    env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY $environment \
        "$program" $arguments >"$out" 2>"$err"
    got=$?
    lines=$(wc -l <"$err")
    if [ "$got" -ne "$status" ]; then
        echo "FAIL $name: exit status $got, not $status; it said: $(cat "$err")"
        failures=$((failures + 1))
    elif [ -n "$says" ] && { [ "$lines" -ne 1 ] || ! grep -qF -- "$says" "$err"; }; then
        echo "FAIL $name: standard error is not the one line with \"$says\": $(cat "$err")"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

needs="Tarvex needs an X server (on a Wayland desktop, XWayland)"
check "no display at all" "" "" 1 "DISPLAY is not set; $needs"
check "a Wayland desktop without XWayland" "WAYLAND_DISPLAY=wayland-0" "" 1 "$needs"
check "the X platform asked for, no display" "QT_QPA_PLATFORM=xcb" "" 1 "DISPLAY is not set; $needs"
check "a file given, no display" "" "/nonexistent/film.mp4" 1 "$needs"
check "an X display no server answers" "DISPLAY=:$free" "" 1 \
    "cannot reach the X server of DISPLAY=:$free; $needs"
check "--version without a display" "" "--version" 0 ""
grep -q '^tarvex [0-9]' "$out" || { echo "FAIL --version printed: $(cat "$out")"; failures=$((failures + 1)); }
check "--help without a display" "" "--help" 0 ""
grep -q '^Usage: tarvex \[options\] \[FILE\]' "$out" ||
    { echo "FAIL --help printed: $(cat "$out")"; failures=$((failures + 1)); }
check "an unknown option without a display" "" "--bogus" 1 "tarvex: Unknown option 'bogus'."

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all cases passed"
