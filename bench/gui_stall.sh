#!/usr/bin/env bash
# The longest stall of the main window's GUI thread (tarvex-open-gui-stall: a 5 ms timer watching
# it) while it opens a 1080p film and converts its sound, and while it opens a FIFO fed slowly,
# which it gives up after five seconds. Usage: bench/gui_stall.sh [build-dir] [runs]
# Needs ffmpeg, python3 and xvfb-run (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
stall=$(realpath "$build/bin/tarvex-open-gui-stall")
work=${BENCH_DIR:-/tmp/tarvex-bench}/gui-stall
mkdir -p "$work"
cd "$work"
# The program's settings and Music folder stay out of the user's.
export XDG_CONFIG_HOME=$work/config XDG_MUSIC_DIR=$work/music
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/x

# Two minutes of 1920x1080 H.264 at about 25 Mb/s with AAC stereo (about 380 MB): ten seconds
# encoded, then repeated without encoding again.
if [ ! -f film-1080p.mp4 ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=10 \
        -f lavfi -i "sine=f=440:r=48000:d=10" -ac 2 -c:v libx264 -preset ultrafast -b:v 25M \
        -c:a aac -b:a 192k -shortest ten-seconds.mp4
    ffmpeg -nostdin -v error -y -stream_loop 11 -i ten-seconds.mp4 -c copy film-1080p.mp4
    rm -f ten-seconds.mp4
fi
# The film's first ten seconds as MPEG-TS, for the slow FIFO.
if [ ! -f film.ts ]; then
    ffmpeg -nostdin -v error -y -i film-1080p.mp4 -t 10 -c copy film.ts
fi

run() { xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$stall" "$@"; }

for i in $(seq "$runs"); do
    rm -f out.wav
    run --convert "$work/out.wav" film-1080p.mp4
done
for i in $(seq "$runs"); do
    rm -f slow.ts && mkfifo slow.ts
    # The writer comes after a second and then feeds 256 kB a second.
    python3 - slow.ts <<'PY' &
import sys, time
time.sleep(1)
try:
    with open("film.ts", "rb") as source, open(sys.argv[1], "wb") as fifo:
        while chunk := source.read(64 * 1024):
            fifo.write(chunk)
            fifo.flush()
            time.sleep(0.25)
except BrokenPipeError:
    pass
PY
    feeder=$!
    run --give-up-after 5000 slow.ts
    kill "$feeder" 2>/dev/null || true
    wait "$feeder" 2>/dev/null || true
done
rm -f out.wav slow.ts
