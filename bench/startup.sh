#!/usr/bin/env bash
# Benchmarks the start-up of tarvex-convert with hyperfine: `--help`, which loads no FFmpeg, and a
# conversion of a tenth of a second of WAV, which loads the engine and FFmpeg with it, against
# `ffmpeg -version` and a decode of the same WAV to null. Also counts the libraries each loads
# (LD_DEBUG=libs). Usage: bench/startup.sh [build-dir [other-tarvex-convert]]; the other program,
# when given (a build from before a change), is timed beside in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
convert=$(realpath "$build/bin/tarvex-convert")
other=${2:+$(realpath "$2")}
work=${BENCH_DIR:-/tmp/tarvex-bench}
mkdir -p "$work"
cd "$work"

if [ ! -f tiny.wav ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=0.1" -ac 2 -c:a pcm_s16le tiny.wav
fi
echo "Cores: $(nproc); load before the start-up run: $(cut -d' ' -f1-3 /proc/loadavg)"

programs=("$convert")
[ -n "$other" ] && programs+=("$other")
runs=()
for program in "${programs[@]}"; do
    name=tarvex-convert
    [ "$program" = "$other" ] && name="other tarvex-convert"
    runs+=(-n "$name --help" "$program --help"
           -n "$name tiny.wav" "$program tiny.wav out-tarvex-tiny.wav")
done
hyperfine -N --warmup 20 --export-markdown startup.md "${runs[@]}" \
    -n "ffmpeg -version" "ffmpeg -version" \
    -n "ffmpeg tiny.wav to null" "ffmpeg -nostdin -v error -i tiny.wav -f null -"

libraries() {  # libraries COMMAND...: the shared libraries it loads
    LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c "calling init:" || true
}
echo "Libraries loaded:"
for program in "${programs[@]}"; do
    echo "  $program --help: $(libraries "$program" --help)"
    echo "  $program tiny.wav: $(libraries "$program" tiny.wav out-tarvex-tiny.wav)"
done
echo "  ffmpeg -version: $(libraries ffmpeg -version)"
rm -f out-tarvex-tiny.wav
