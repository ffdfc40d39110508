#!/bin/sh
# A bounded libFuzzer run over the media path, seeded with small media of many formats made by
# the ffmpeg command. Usage: fuzz_media_run.sh FUZZER WORK_FOLDER
set -eu
fuzzer=$1
work=$2
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus"
cd "$work/seeds"
gen() { ffmpeg -nostdin -v error -y "$@"; }
tone="sine=f=440:d=0.3:r=8000"
gen -f lavfi -i "$tone" -c:a pcm_s16le s16.wav
gen -f lavfi -i "$tone" -c:a pcm_u8 u8.wav
gen -f lavfi -i "$tone" -ac 2 -c:a flac stereo.flac
gen -f lavfi -i "$tone" -c:a libmp3lame -b:a 16k tone.mp3
gen -f lavfi -i "$tone" -c:a libvorbis tone.ogg
gen -f lavfi -i "sine=d=0.3:r=48000" -c:a libopus -b:a 16k tone.opus
gen -f lavfi -i "$tone" -c:a aac -b:a 16k tone.m4a
gen -f lavfi -i "$tone" -c:a wmav2 -b:a 32k tone.wma
gen -f lavfi -i "sine=d=0.3:r=48000" -ac 6 -c:a ac3 -b:a 96k surround.ac3
gen -f lavfi -i "testsrc2=s=16x16:r=5:d=0.4" -f lavfi -i "$tone" -c:v libx264 -c:a aac \
    -b:a 16k -shortest clip.mp4
gen -f lavfi -i "testsrc2=s=16x16:r=5:d=0.4" -f lavfi -i "$tone" -c:v mpeg4 -c:a pcm_s16le \
    -shortest clip.mkv
cd "$work"
# Each input: its first byte picks the range, the rest is the file.
for seed in seeds/*; do
    { printf '\001'; cat "$seed"; } > "corpus/$(basename "$seed")"
done
exec "$fuzzer" -seed=1 -runs=30000 -max_total_time=60 -timeout=20 -max_len=65536 \
    -artifact_prefix="$work/" corpus
