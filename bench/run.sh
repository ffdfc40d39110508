#!/usr/bin/env bash
# Benchmarks tarvex-convert against the ffmpeg command on one-hour inputs: whole file and a
# 60-second range at the end, plus peak memory; the whole hour pinned to 2 and to 4 cores beside
# the slice limit (the slices decoded at once as separate ranges), FLAC against sox, a WAV copied
# against cp, the last minute of Vorbis in Matroska beside pictures, WebM, Ogg and mkvmerge's
# Matroska pinned to 2 cores, and the start-up (bench/startup.sh); the window opening a two-hour
# 1080p film: when its timeline first shows the whole film (the overview) and when the whole
# waveform is in, and the GUI thread's longest stall over 24 opens. Usage: bench/run.sh [build-dir]
# Needs hyperfine, ffmpeg, sox, mkvmerge, GNU time and xvfb-run (scripts/install-deps.sh installs
# them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
convert=$(realpath "$build/bin/tarvex-convert")
startup=("$PWD/bench/startup.sh" "$(realpath "$build")")
probe=$(realpath "$build/bin/tarvex-probe-duration")
waveform=$(realpath "$build/bin/tarvex-waveform")
waveform_gui=$(realpath "$build/bin/tarvex-waveform-gui-stall")
open_gui=$(realpath "$build/bin/tarvex-open-gui-stall")
work=${BENCH_DIR:-/tmp/tarvex-bench}
mkdir -p "$work"
cd "$work"

# One hour of media, made once: a small H.264 video with AAC sound, and an AAC-only M4A; the same
# sound in Matroska (millisecond times), and the film written to a pipe, without a duration.
if [ ! -f hour.mp4 ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=10 -f lavfi -i "sine=f=440:r=44100" \
        -filter_complex "[1]aformat=channel_layouts=stereo[a]" -map 0:v -map "[a]" -t 3600 \
        -c:v libx264 -preset ultrafast -crf 35 -c:a aac -b:a 128k hour.mp4
fi
if [ ! -f hour.m4a ]; then
    ffmpeg -nostdin -v error -y -i hour.mp4 -vn -c:a copy hour.m4a
fi
if [ ! -f hour.mka ]; then
    ffmpeg -nostdin -v error -y -i hour.mp4 -vn -c:a copy hour.mka
fi
if [ ! -f hour-piped.mkv ]; then
    ffmpeg -nostdin -v error -y -i hour.mp4 -c copy -f matroska - >hour-piped.mkv
fi
if [ ! -f ten-minutes.m4a ]; then
    ffmpeg -nostdin -v error -y -i hour.m4a -t 600 -c:a copy ten-minutes.m4a
fi
# The film in Matroska as it is, and with its sound as AC-3, which is decoded in slices (AAC is
# not: its noise comes from one random generator that runs from the start of the stream).
if [ ! -f hour.mkv ]; then
    ffmpeg -nostdin -v error -y -i hour.mp4 -c copy hour.mkv
fi
if [ ! -f hour-ac3.mkv ]; then
    ffmpeg -nostdin -v error -y -i hour.mp4 -c:v copy -c:a ac3 -b:a 192k hour-ac3.mkv
fi
# An hour of FLAC (pink noise, 16-bit stereo) and two hours of the same as a WAV file.
if [ ! -f hour.flac ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=c=pink:a=0.3:r=44100:d=3600" -ac 2 \
        -sample_fmt s16 -c:a flac hour.flac
fi
# Two hours of 1920x1080 H.264 at 2 Mb/s with AAC stereo at 48 kHz (1.9 GB): ten seconds encoded,
# then repeated without encoding again.
if [ ! -f film-2h-1080p.mp4 ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=10 \
        -f lavfi -i "sine=f=440:r=48000:d=10" -ac 2 -c:v libx264 -preset ultrafast -b:v 2M \
        -maxrate 2M -bufsize 4M -c:a aac -b:a 128k -shortest ten-seconds-1080p.mp4
    ffmpeg -nostdin -v error -y -stream_loop 719 -i ten-seconds-1080p.mp4 -c copy film-2h-1080p.mp4
    rm -f ten-seconds-1080p.mp4
fi
if [ ! -f two-hours.wav ]; then
    ffmpeg -nostdin -v error -y -stream_loop 1 -i hour.flac -c:a pcm_s16le two-hours.wav
fi

echo "Cores: $(nproc); load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"

# The start-up: --help and a conversion of a tenth of a second, against ffmpeg's.
"${startup[@]}"

for input in hour.mp4 hour.m4a; do
    hyperfine --warmup 1 --runs 5 --export-markdown "whole-$input.md" \
        -n "tarvex-convert whole $input" "$convert $input out-tarvex.wav" \
        -n "ffmpeg whole $input" "ffmpeg -nostdin -v error -y -i $input -vn -c:a pcm_s16le out-ffmpeg.wav"
    hyperfine --warmup 1 --runs 10 --export-markdown "late-$input.md" \
        -n "tarvex-convert last minute $input" "$convert --start 3540 --end 3600 $input out-tarvex.wav" \
        -n "ffmpeg last minute $input" "ffmpeg -nostdin -v error -y -ss 3540 -to 3600 -i $input -vn -c:a pcm_s16le out-ffmpeg.wav"
done

# Matroska counts milliseconds: the seek is placed on the AAC frame grid (bench/containers.sh
# times the other containers and codecs).
hyperfine --warmup 1 --runs 5 --export-markdown late-hour.mka.md \
    -n "tarvex-convert last minute hour.mka" "$convert --start 3540 --end 3600 hour.mka out-tarvex.wav" \
    -n "ffmpeg last minute hour.mka" "ffmpeg -nostdin -v error -y -ss 3540 -to 3600 -i hour.mka -vn -c:a pcm_s16le out-ffmpeg.wav"

# Vorbis's last minute, pinned to 2 cores: an hour of pink noise in WebM, the same in Matroska
# beside an hour of 1280x720 H.264 at 2 Mb/s (0.9 GB), made as bench/containers.sh makes them, and
# an hour encoded straight to Ogg. One run, 2027-01-03, 15 cores, load average 3.7 (tarvex-convert
# against ffmpeg -ss, means): MKV 65.4 ms against 85.9 ms, WebM 43.9 against 75.4, Ogg 44.0
# against 73.1 (before the MKV and WebM rows were placed by the packets' times: 236.7 and 127.0).
[ -f film-loop.mkv ] || ffmpeg -nostdin -v error -y -f lavfi \
    -i "testsrc2=s=1280x720:r=25:d=10,noise=alls=40:allf=t+u" -c:v libx264 -preset ultrafast \
    -b:v 2M -maxrate 2M -bufsize 2M -g 50 film-loop.mkv
for container in webm ogg; do
    [ -f vorbis.$container ] || nice ffmpeg -nostdin -v error -y -f lavfi \
        -i "anoisesrc=c=pink:a=0.2:r=44100,aformat=channel_layouts=stereo" -t 3600 \
        -c:a libvorbis -q:a 2 vorbis.$container
done
[ -f vorbis-film.mkv ] || ffmpeg -nostdin -v error -y -stream_loop -1 -i film-loop.mkv \
    -i vorbis.webm -map 0:v -map 1:a -c copy -t 3600 vorbis-film.mkv
# mkvmerge's Matroska of the Ogg: laced packets, ticks of about a sample. One run, 2027-01-03,
# load average 0.3: 47.6 ms against ffmpeg's 79.4 ms (47.5 before its range was mended).
[ -f vorbis-mkvmerge.mka ] || mkvmerge -q -o vorbis-mkvmerge.mka vorbis.ogg
echo "Vorbis's last minute; load before it: $(uptime)"
for input in vorbis-film.mkv vorbis.webm vorbis.ogg vorbis-mkvmerge.mka; do
    taskset -c 0-1 hyperfine -N --warmup 2 --runs 10 --export-markdown "late-$input.md" \
        -n "tarvex-convert last minute $input" "$convert --start 3540 --end 3600 $input out-tarvex.wav" \
        -n "ffmpeg -ss last minute $input" \
        "ffmpeg -nostdin -v error -y -ss 3540 -to 3600 -i $input -vn -c:a pcm_s16le out-ffmpeg.wav"
done

# The whole hour pinned to 2 and to 4 cores. The slice limit is the same work as separate
# conversions of the slices' ranges at once (--threads 1 each), joined by nothing: what slicing
# can reach on those cores.
slice_limit() {  # slice_limit CORES SLICES INPUT SECONDS
    local cores=$1 slices=$2 input=$3 seconds=$4 jobs=""
    for ((i = 0; i < slices; i++)); do
        jobs+="$convert --threads 1 --start $((seconds * i / slices)) --end $((seconds * (i + 1) / slices)) $input part$i.wav & "
    done
    echo "taskset -c $cores bash -c '${jobs}wait'"
}
for cores in 0,1 0-3; do
    n=$([ $cores = 0,1 ] && echo 2 || echo 4)
    for input in hour.mp4 hour.mkv hour-ac3.mkv; do
        hyperfine --warmup 1 --runs 5 --export-markdown "whole-$n-cores-$input.md" \
            -n "tarvex-convert $input, $n cores" "taskset -c $cores $convert $input out-tarvex.wav" \
            -n "ffmpeg $input, $n cores" "taskset -c $cores ffmpeg -nostdin -v error -y -i $input -vn -c:a pcm_s16le out-ffmpeg.wav" \
            -n "slice limit $input, $n cores" "$(slice_limit $cores $n $input 3600)"
    done
    hyperfine --warmup 1 --runs 5 --export-markdown "flac-$n-cores.md" \
        -n "tarvex-convert hour.flac, $n cores" "taskset -c $cores $convert hour.flac out-tarvex.wav" \
        -n "sox hour.flac, $n cores" "taskset -c $cores sox hour.flac out-sox.wav" \
        -n "slice limit hour.flac, $n cores" "$(slice_limit $cores $n hour.flac 3600)"
done
# Same-format PCM is copied: against cp of the whole file.
hyperfine --warmup 1 --runs 5 --export-markdown wav-copy.md \
    -n "tarvex-convert two-hours.wav" "$convert two-hours.wav out-tarvex.wav" \
    -n "cp two-hours.wav" "cp two-hours.wav out-cp.wav"
rm -f part*.wav out-cp.wav out-sox.wav

# The duration probe: stated by the container, and taken from the packet times of the piped film.
hyperfine --warmup 1 --runs 10 --export-markdown duration.md \
    -n "duration stated, hour.mp4" "$probe hour.mp4" \
    -n "duration from packets, hour-piped.mkv" "$probe hour-piped.mkv"

# The timeline's waveform of the whole film against a whole-file decode to null (with the
# pictures, and the sound alone), then the longest stall of the GUI thread while it fills.
hyperfine --warmup 1 --runs 5 --export-markdown waveform.md \
    -n "tarvex-waveform hour.mp4" "$waveform hour.mp4" \
    -n "ffmpeg -f null hour.mp4" "ffmpeg -nostdin -v error -i hour.mp4 -f null -" \
    -n "ffmpeg -vn -f null hour.mp4" "ffmpeg -nostdin -v error -i hour.mp4 -vn -f null -"
for run in 1 2 3; do
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$waveform_gui" hour.mp4
done
# The same window watched with nothing loading: the stalls the machine's load alone causes, and
# those of one more process decoding the sound (the load the waveform's worker adds).
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$waveform_gui" --idle 10 hour.mp4
ffmpeg -nostdin -v error -i hour.mp4 -vn -f null - &
decoder=$!
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$waveform_gui" --idle 5 hour.mp4
# On a fast machine the decode may be over already: nothing to end then.
kill "$decoder" 2>/dev/null || true
wait "$decoder" 2>/dev/null || true

# The main window opening the two-hour film as a file never opened before (the bench's own peaks
# cache, emptied before each open): when the timeline first shows the whole film and when its whole
# waveform is in, pinned to 2 and to 4 cores; then the GUI thread's longest stall over 24 such opens
# and over 24 opens that find the peaks kept, on 2 cores. Each line is one open; the last one sums
# them up.
(
    export XDG_CACHE_HOME=$work/window-cache XDG_CONFIG_HOME=$work/window-config
    export XDG_MUSIC_DIR=$work/window-music DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/x
    # The X server shares the cores with the program, as on a machine with that many.
    window() {
        local cores=$1
        shift
        echo "window on cores $cores; load: $(cut -d' ' -f1-3 /proc/loadavg)"
        taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$open_gui" "$@"
    }
    window 0-1 --opens 5 --fresh film-2h-1080p.mp4
    window 0-3 --opens 5 --fresh film-2h-1080p.mp4
    window 0-1 --opens 24 --fresh film-2h-1080p.mp4
    window 0-1 --opens 24 film-2h-1080p.mp4
)

echo "Peak resident memory (kB) of a whole-file conversion:"
for input in ten-minutes.m4a hour.m4a hour.mp4 hour-ac3.mkv hour.flac; do
    for tool in tarvex ffmpeg; do
        if [ $tool = tarvex ]; then cmd=("$convert" "$input" out.wav)
        else cmd=(ffmpeg -nostdin -v error -y -i "$input" -vn -c:a pcm_s16le out.wav); fi
        kb=$(/usr/bin/time -f %M "${cmd[@]}" 2>&1 >/dev/null | tail -n 1)
        echo "  $tool $input: $kb"
    done
done
rm -f out.wav out-tarvex.wav out-ffmpeg.wav
