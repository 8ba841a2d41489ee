# zsh -f zsh-candidates.zsh COMPLETION_DIR CANDIDATES_FILE LINE...
# Starts an interactive zsh on a pseudo-terminal with the completion
# directory first in $fpath and compinit run, types each LINE and Tab, and
# notes every candidate the completion adds; then prints "@@ LINE" and
# the candidates (each may come more than once), one a line.
zmodload zsh/zpty || exit 3
dir=$1 out=$2
shift 2
: >$out || exit 3
zpty shell zsh -f -i
zpty -w shell "PS1='' RPS1=''; fpath=(${(q)dir} \$fpath); autoload -U compinit; compinit -u -D"
# Every candidate goes through compadd: it notes them, then adds them.
zpty -w shell 'compadd() { local -a added; builtin compadd -A added "$@"; print -rl -- $added >>'"${(q)out}"'; builtin compadd "$@"; }'
# Tab completes, then says so: the next keys are typed only once it has,
# as keys typed ahead of a completion may stop it before it adds anything.
zpty -w shell 'tab-then-mark() { zle expand-or-complete; print -n -- "tab-$((30 + 3))"; }; zle -N tab-then-mark; bindkey "^I" tab-then-mark'
zpty -w shell 'print -r -- ready-$((20 + 6))'
zpty -r -m shell reply '*ready-26*' || exit 4
for line in "$@"; do
  zpty -w shell "print -r -- ${(q)${:-@@ $line}} >>${(q)out}"
  zpty -w -n shell "$line"$'\t'
  zpty -r -m shell reply '*tab-33*' || exit 6
  # Ctrl-U drops the line typed; the marker says the completion is over.
  zpty -w shell $'\C-u'"print -r -- done-\$((40 + 2))"
  zpty -r -m shell reply '*done-42*' || exit 5
done
zpty -d shell
cat -- $out
