# SPDX-License-Identifier: MIT
# Tab completion for caseconv and mixcase in bash (with bash-completion).
# The same file is installed under both names, so that bash-completion
# finds it for either program.
#
#   caseconv [OPTION...] [MODE [TARGET [OUTPUT]]]
#   caseconv [OPTION...] -i MODE FILE...
#   mixcase  [OPTION...] [TARGET [OUTPUT]]
#   mixcase  [OPTION...] -i FILE...
# The options stand anywhere before the -- that ends them, short ones also
# run together (-i8); after --help, -h or --version nothing goes.

# _caseconv_complete HAS_MODE: fills COMPREPLY for the word under the cursor.
_caseconv_complete() {
    local has_mode=$1 cur prev words cword
    _init_completion || return

    local ended=no in_place=no utf8=no full=no positional=0 i word
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $ended == no ]]; then
            case $word in
                --) ended=yes; continue ;;
                --in-place) in_place=yes; continue ;;
                --utf8) utf8=yes; continue ;;
                --full | --lang=*) full=yes; continue ;;
                --help | --version) return ;;  # nothing goes with them
                --*) continue ;;
                -?*)
                    [[ $word == *h* ]] && return
                    [[ $word == *i* ]] && in_place=yes
                    [[ $word == *8* ]] && utf8=yes
                    continue
                    ;;
            esac
        fi
        ((positional++))
    done

    if [[ $ended == no && $cur == -* ]]; then
        local options=(--)
        [[ $in_place == no ]] && options+=(-i --in-place)
        [[ $utf8 == no ]] && options+=(-8 --utf8)
        [[ $full == no ]] && options+=(--full --lang=tr --lang=az)
        ((cword == 1)) && options+=(-h --help --version)
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
        return
    fi

    local files_wanted
    if [[ $has_mode == yes ]]; then
        if ((positional == 0)); then
            # Only the first letter counts, in either case: offer the letter
            # in the case begun, lower case when none is.
            local modes="u d m"
            [[ $cur == [UDM]* ]] && modes="U D M"
            COMPREPLY=($(compgen -W "$modes" -- "$cur"))
            return
        fi
        ((positional--))
    fi
    # A batch takes any number of files; otherwise a target, then its output.
    if [[ $in_place == yes ]] || ((positional < 2)); then
        _filedir
    fi
}

_caseconv() { _caseconv_complete yes; }
_mixcase() { _caseconv_complete no; }
complete -F _caseconv caseconv
complete -F _mixcase mixcase
