#!/usr/bin/env bash
# Benchmarks a late range of one-hour files in the containers whose times count milliseconds or
# frames (Matroska, WebM, ASF, FLV, AVI) and of a three-hour film with a video stream over 2 GB,
# tarvex-convert against `ffmpeg -ss START -to END -i FILE -vn -c:a pcm_s16le`, side by side with
# hyperfine. Usage: bench/containers.sh [build-dir]  (media is made once in $BENCH_DIR/containers,
# by default /tmp/tarvex-bench/containers; about 6 GB, and half an hour on two busy cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
convert=$(realpath "$build/bin/tarvex-convert")
work=${BENCH_DIR:-/tmp/tarvex-bench}/containers
mkdir -p "$work"
cd "$work"

make() {  # make OUT SECONDS VIDEO(loop file or -) RATE AUDIO-OPTIONS...
    local out=$1 seconds=$2 video=$3 rate=$4
    shift 4
    [ -f "$out" ] && return
    local in=(-f lavfi -i "anoisesrc=c=pink:a=0.2:r=$rate,aformat=channel_layouts=stereo")
    local map=(-map 0:a)
    if [ "$video" != - ]; then
        in=(-stream_loop -1 -i "$video" "${in[@]}")
        map=(-map 0:v -map 1:a -c:v copy)
    fi
    nice ffmpeg -nostdin -v error -y "${in[@]}" "${map[@]}" -t "$seconds" "$@" "tmp-$out"
    mv "tmp-$out" "$out"
}

# Cheap pictures: ten seconds encoded once and copied over and over.
[ -f loop.mkv ] || ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=10:d=10 \
    -c:v libx264 -preset ultrafast -crf 35 -g 50 loop.mkv
# The film's pictures: about 2 Mb/s, so three hours hold 2.7 GB of video.
[ -f film-loop.mkv ] || ffmpeg -nostdin -v error -y -f lavfi \
    -i "testsrc2=s=1280x720:r=25:d=10,noise=alls=40:allf=t+u" -c:v libx264 -preset ultrafast \
    -b:v 2M -maxrate 2M -bufsize 2M -g 50 film-loop.mkv

# The encoders' fastest settings: hours of sound take minutes to encode on two shared cores.
aac=(-c:a aac -aac_coder fast -b:a 128k)
mp3=(-c:a libmp3lame -compression_level 9 -b:a 192k)
make aac.mkv 3600 loop.mkv 44100 "${aac[@]}"
make ac3.mkv 3600 loop.mkv 48000 -c:a ac3 -b:a 192k
make opus.webm 3600 - 48000 -c:a libopus -compression_level 0 -b:a 128k
make vorbis.webm 3600 - 44100 -c:a libvorbis -q:a 2
make film.mkv 10800 film-loop.mkv 48000 -c:a ac3 -b:a 384k
make eac3.mkv 3600 loop.mkv 48000 -c:a eac3 -b:a 192k
make flac.mkv 3600 loop.mkv 44100 -c:a flac -compression_level 0
make mp3.mkv 3600 loop.mkv 44100 "${mp3[@]}"
make wma.wma 3600 - 44100 -c:a wmav2 -b:a 128k
make aac.flv 3600 loop.mkv 44100 "${aac[@]}"
# AVI: MPEG-4 pictures, made along (a copy of looped H.264 does not go into AVI well).
avi() {  # avi OUT RATE AUDIO-OPTIONS...
    local out=$1 rate=$2
    shift 2
    [ -f "$out" ] && return
    nice ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=10 -f lavfi \
        -i "anoisesrc=c=pink:a=0.2:r=$rate,aformat=channel_layouts=stereo" -t 3600 \
        -c:v mpeg4 -q:v 20 -g 50 "$@" "tmp-$out"
    mv "tmp-$out" "$out"
}
avi mp3.avi 44100 "${mp3[@]}"
avi ac3.avi 48000 -c:a ac3 -b:a 192k
# Vorbis beside an hour of the film's pictures (0.9 GB): its frames vary in length, so the
# samples before the mark are placed by the packets' times after the seek (the README tells how).
[ -f vorbis-film.mkv ] || ffmpeg -nostdin -v error -y -stream_loop -1 -i film-loop.mkv \
    -i vorbis.webm -map 0:v -map 1:a -c copy -t 3600 vorbis-film.mkv
# Most Matroska files are made from an MP4 by a copy of its streams: H.264 with AAC whose priming
# frame the MP4's edit list had hidden.
make aac.mp4 3600 loop.mkv 44100 "${aac[@]}"
[ -f remux.mkv ] || ffmpeg -nostdin -v error -y -i aac.mp4 -c copy remux.mkv
[ "${MAKE_ONLY:-0}" = 1 ] && exit 0

late() {  # late FILE START END
    local file=$1 start=$2 end=$3
    hyperfine --warmup 1 --runs 5 --export-markdown "late-$file.md" \
        -n "tarvex-convert $file $start-$end" "$convert --start $start --end $end $file out-tarvex.wav" \
        -n "ffmpeg $file $start-$end" \
        "ffmpeg -nostdin -v error -y -ss $start -to $end -i $file -vn -c:a pcm_s16le out-ffmpeg.wav"
}
for file in aac.mkv remux.mkv ac3.mkv eac3.mkv opus.webm vorbis.webm flac.mkv mp3.mkv wma.wma aac.flv \
    mp3.avi ac3.avi; do
    [ -f "$file" ] && late "$file" 3540 3600
done
[ -f film.mkv ] && late film.mkv 10740 10800
[ -f vorbis-film.mkv ] && late vorbis-film.mkv 3540 3600
cat late-*.md
rm -f out-tarvex.wav out-ffmpeg.wav
