#!/usr/bin/env bash
# Fetches sound made by other encoders than FFmpeg's, from packages of Debian's archive, and lists
# the files that check_corpus.py converts: fetch_corpus.sh [CACHE_DIR].
#
# The packages are only downloaded and unpacked into CACHE_DIR, never installed. Each one is
# fetched once: a later run finds it unpacked and asks the archive for nothing. A package the
# archive no longer serves costs one line and is left out. When not a single package can be had,
# neither now nor from an earlier run, the exit status is 77 (the test is then skipped).
set -uo pipefail

cache=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex-corpus}

# Chosen for the kinds of sound they carry, not for what they are.
packages=(
    alsa-utils                  # PCM WAV test sounds
    sound-theme-freedesktop     # Ogg Vorbis (.oga)
    oxygen-sounds               # Ogg Vorbis
    pinball-data                # WAV, Ogg Vorbis
    deepin-sound-theme          # WAV
    libsdl2-tests               # MS ADPCM WAV
    python-pygame-doc           # 8-bit WAV, MS ADPCM, MP3, Vorbis, MPEG
    python3-scipy:30            # WAV of odd depths, WAVE_FORMAT_EXTENSIBLE, float, a cut-short one
    libpython3.11-testsuite     # AIFF, AIFF-C (u-law, A-law), Sun AU, VOC, 8SVX
    asterisk-core-sounds-en-wav # telephony prompts: 8 kHz WAV
    asterisk-core-sounds-en-gsm #   raw GSM 06.10
    asterisk-core-sounds-en-g722 #  raw G.722
    asterisk-moh-opsound-gsm    # minutes-long music in GSM and G.722, for ranges deep inside
    asterisk-moh-opsound-g722
    teeworlds-data              # WavPack
    grandorgue                  # WavPack, 24-bit WAV
    hydrogen-data               # FLAC, WAV
    lmms-common                 # Ogg Vorbis, FLAC, WAV samples
    chuck-data                  # 24-bit WAV, AIFF
    rockdodger                  # MOD, AIFF, float WAV
    pingus-data                 # IT, S3M modules
    tecnoballz-data             # MOD
    ri-li-data                  # XM, MOD, IT
    pachi-data                  # S3M, STM
    gltron                      # IT
    pangzero                    # VOC, MP3
    wims-help                   # MP3
    basic256                    # MP3
    photofilmstrip              # MP3
    forensics-samples-files     # MP3, AAC in MP4 and AVI, Vorbis with Theora
    python3-imageio             # AAC and MP3 in MP4
    python3-mecavideo           # AAC in MP4, MP3 in AVI
    golang-github-gabriel-vasile-mimetype-dev # AAC 5.1 in Matroska, AMR-NB in 3GP, WMA, AC-3 in RM, MP3 in FLV, WebM
    devede                      # MP2 in MPEG program streams
    linphone-common             # Opus in Matroska
    jami-daemon                 # Ogg Opus
    gourmand                    # Ogg Opus
    renpy-thequestion           # Ogg Opus
)
# At most this many files of one package with one extension (NAME:COUNT above sets another), so
# that a game's hundreds of sounds do not crowd out the rarer kinds.
per_kind=10
# Longer files add minutes to the run and no kind of sound that the shorter ones lack.
max_seconds=300
extensions='wav|oga|ogg|opus|flac|mp3|mp2|wv|it|xm|s3m|stm|mod|mkv|mka|mp4|m4a|mov|webm|aif|aiff|aifc|au|snd|gsm|g722|spx|mpg|mpeg|avi|ogv|wma|asf|caf|ape|tta|ac3|amr|3gp|flv|voc|w64|8svx|rmvb|rm|ra|mpc'

tree=$cache/tree
debs=$cache/debs
mkdir -p "$tree" "$debs" || exit 1

have=()
unreachable=()
for entry in "${packages[@]}"; do
    p=${entry%%:*}
    if [ -e "$tree/$p/.unpacked" ]; then
        have+=("$entry")
        continue
    fi
    if [ ${#unreachable[@]} -gt 0 ]; then
        unreachable+=("$p")
        continue
    fi
    if ! apt-cache show --no-all-versions "$p" > /dev/null 2>&1; then
        echo "corpus: $p is not in the archive's lists; left out"
        continue
    fi
    rm -f "$debs/${p}"_*.deb
    # Run as root, apt hands the download to its _apt user, who may not write in CACHE_DIR. The
    # time-out keeps an archive out of reach from costing minutes per package.
    if ! error=$(cd "$debs" && apt-get download -qq -o APT::Sandbox::User=root -o Acquire::Retries=0 \
                     -o Acquire::http::Timeout=20 -o Acquire::https::Timeout=20 "$p" 2>&1 > /dev/null); then
        if grep -q '404' <<< "$error"; then
            echo "corpus: $p is no longer served by the archive; left out"
        else
            # Not this package but the archive: the others would fail the same way.
            echo "corpus: Debian's archive cannot be reached ($(grep -m1 '^E:' <<< "$error" || echo "$error" | head -1))"
            unreachable+=("$p")
        fi
        continue
    fi
    rm -rf "$tree/$p.part"
    if ! dpkg-deb -x "$debs/${p}"_*.deb "$tree/$p.part"; then
        echo "corpus: $p could not be unpacked; left out"
        rm -rf "$tree/$p.part"
        continue
    fi
    rm -rf "$tree/$p"
    mv "$tree/$p.part" "$tree/$p" && touch "$tree/$p/.unpacked"
    # The unpacked tree is what is kept; the package itself would only double the space.
    rm -f "$debs/${p}"_*.deb
    have+=("$entry")
done

if [ ${#unreachable[@]} -gt 0 ]; then
    echo "corpus: left out for now, not fetched: ${unreachable[*]}"
fi
if [ ${#have[@]} -eq 0 ]; then
    echo "corpus: no package could be had from Debian's archive (no network, or no apt lists); skipped"
    exit 77
fi

# The list is made again only when the packages at hand or the choice changed.
list=$cache/files.txt
stamp="$(printf '%s\n' "${have[@]}") $per_kind $max_seconds $extensions"
if [ -e "$list" ] && [ "$(cat "$cache/files.stamp" 2> /dev/null)" = "$stamp" ]; then
    echo "corpus: $(wc -l < "$list") files from ${#have[@]} packages, listed in $list"
    exit 0
fi

# True when ffprobe finds an audio stream and a duration of at most max_seconds (or none).
has_short_audio() {
    local out duration
    out=$(ffprobe -v quiet -show_entries stream=codec_type:format=duration -of default=nw=1 "$1") ||
        return 1
    grep -qx 'codec_type=audio' <<< "$out" || return 1
    duration=$(sed -n 's/^duration=//p' <<< "$out")
    [[ $duration =~ ^[0-9.]+$ ]] || return 0
    awk -v d="$duration" -v m="$max_seconds" 'BEGIN { exit !(d <= m) }'
}

declare -A seen
: > "$list.part"
for entry in "${have[@]}"; do
    p=${entry%%:*}
    cap=$per_kind
    [ "$p" = "$entry" ] || cap=${entry#*:}
    declare -A taken=()
    # A fixed shuffle (by the hash of each name) rather than the sorted order, so that the files
    # taken of a kind come from all over the package and not from the first folder alone.
    while IFS= read -r f; do
        ext=${f##*.}
        ext=${ext,,}
        [ "${taken[$ext]:-0}" -lt "$cap" ] || continue
        sum=$(md5sum < "$f" | cut -c1-32)
        [ -z "${seen[$sum]:-}" ] || continue
        seen[$sum]=1
        has_short_audio "$f" || continue
        taken[$ext]=$((${taken[$ext]:-0} + 1))
        printf '%s\n' "$f" >> "$list.part"
    done < <(find "$tree/$p" -type f -regextype posix-extended -iregex ".*\.($extensions)" |
             while IFS= read -r f; do
                 printf '%s %s\n' "$(printf '%s' "${f#"$tree"/}" | md5sum | cut -c1-8)" "$f"
             done | sort | cut -d' ' -f2-)
    unset taken
done
sort "$list.part" > "$list" && rm -f "$list.part"
printf '%s' "$stamp" > "$cache/files.stamp"
echo "corpus: $(wc -l < "$list") files from ${#have[@]} packages, listed in $list"
