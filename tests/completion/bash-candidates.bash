# bash --norc --noprofile bash-candidates.bash MAIN_SCRIPT COMPLETION_FILE LINE...
# Loads bash-completion and the programs' completion, then completes each
# LINE at its end as Tab would; prints "@@ LINE" and then the candidates,
# one a line. A LINE that ends in a blank completes an empty word.
source "$1" || exit 3
source "$2" || exit 3
shift 2
for line in "$@"; do
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    registered=$(complete -p "${COMP_WORDS[0]}") || exit 4
    function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registered")
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '@@ %s\n' "$line"
    if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}"; fi
done
