# bash completion for tarvex-convert: its options as its --help names them, the values of the
# format options, and file names.
_tarvex_convert() {
    local cur prev words cword split
    _init_completion -s || return

    # After "--" every word is a name.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done

    case $prev in
        --bits)
            COMPREPLY=($(compgen -W 'source 16 24 32f' -- "$cur"))
            return
            ;;
        --rate)
            COMPREPLY=($(compgen -W 'source 44100 48000' -- "$cur"))
            return
            ;;
        --channels)
            COMPREPLY=($(compgen -W 'source 1 2' -- "$cur"))
            return
            ;;
        --start | --end | --range | --track | --threads | --shortest-slice)
            # A time, a range of times or a number: nothing to offer.
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1" | sort -u)' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
} &&
    complete -F _tarvex_convert tarvex-convert
