#!/bin/bash
# The bash completion of tarvex-convert as bash uses it: loaded by bash-completion from the
# build's share/ on first use, then asked for each command line of a table the way bash asks on
# Tab (COMP_WORDS split as readline splits them, "=" a word of its own). The options it offers
# are those --help names, and the values of --bits, --rate and --channels those the program
# takes.
# Usage: check_completion.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
loader=/usr/share/bash-completion/bash_completion
[[ -r $loader ]] || { echo "FAIL: bash-completion is not installed (scripts/install-deps.sh)"; exit 1; }
export PATH=$build/bin:$PATH XDG_DATA_DIRS=$build/share BASH_COMPLETION_USER_DIR=/nonexistent
# shellcheck source=/dev/null
source "$loader"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch film.mp4 film.mkv notes.txt ./--odd.wav
mkdir folder
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

_completion_loader tarvex-convert
registered=$(complete -p tarvex-convert 2>/dev/null)
[[ $registered == *"-F _tarvex_convert"* ]] || fail "bash-completion found no completion: '$registered'"
function=${registered#*-F }
function=${function%% *}

# The words offered for the line, sorted, one space apart.
offers() {
    local line=$1 word
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    for word in $line; do
        if [[ $word == ?*=* ]]; then
            COMP_WORDS+=("${word%%=*}" "=")
            [[ -n ${word#*=} ]] && COMP_WORDS+=("${word#*=}")
        else
            COMP_WORDS+=("$word")
        fi
    done
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function" tarvex-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u | paste -sd ' '
}

# The long options --help names before their descriptions.
help_options=$(tarvex-convert --help | grep -E '^ +-' | sed 's/^ *//; s/  .*//' |
    grep -oE -- '(^|[ ,])--[a-z][-a-z]*' | tr -d ' ,' | sort -u | paste -sd ' ')
# The values the program names when it refuses one ("(use source, 16, 24 or 32f)").
taken() {
    tarvex-convert "$1" bogus in out 2>&1 | sed -n 's/.*(use \(.*\))$/\1/p' |
        sed 's/,//g; s/ or / /' | tr ' ' '\n' | sort | paste -sd ' '
}

cases=(
    "tarvex-convert -|$help_options"
    "tarvex-convert --b|--bits"
    "tarvex-convert --list-|--list-chapters --list-tracks"
    "tarvex-convert --bits |$(taken --bits)"
    "tarvex-convert --rate |$(taken --rate)"
    "tarvex-convert --channels |$(taken --channels)"
    "tarvex-convert --bits=3|32f"
    "tarvex-convert --rate 4|44100 48000"
    "tarvex-convert --channels=|$(taken --channels)"
    "tarvex-convert --start |"
    "tarvex-convert --range 1-|"
    "tarvex-convert fi|film.mkv film.mp4"
    "tarvex-convert --force film.mp4 |--odd.wav film.mkv film.mp4 folder notes.txt"
    "tarvex-convert --chapters film.mp4 fo|folder"
    "tarvex-convert -- --o|--odd.wav"
    "tarvex-convert --bits 16 -- -|--odd.wav"
)
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=${entry#*|}
    got=$(offers "$line")
    if [[ $got == "$expected" ]]; then
        echo "ok   '$line' -> '$got'"
    else
        fail "'$line': offered '$got', expected '$expected'"
    fi
done
# The table holds what it means to: the options and values are there to compare.
[[ $help_options == *--bits*--version* ]] || fail "no options read from --help: '$help_options'"
[[ $(taken --bits) == "16 24 32f source" ]] || fail "the values of --bits: '$(taken --bits)'"

[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
echo "all cases passed"
