# Sourced by bench/run-whole.sh (from the top of the checkout): the ratios of the goals, and whether each is met.
# shellcheck shell=bash

# The ratios of the goals, from the medians (med) and the fastest runs
# (best) of each name.
declare -A med best
figures_of() {  # FILE NAME: its median and fastest time, into med and best
  med[$2]="$(median_of "$1" "$2")"
  best[$2]="$(fastest_of "$1" "$2")"
}
# The table of each NAME's median and fastest time in FILE, ROUNDS runs
# each, the names in a column WIDTH wide; the figures into med and best.
figures_table() {  # FILE ROUNDS WIDTH NAME...
  local file="$1" rounds="$2" width="$3" name
  shift 3
  printf "%-${width}s %5s %10s %10s\n" "run" "runs" "median s" "fastest s"
  for name in "$@"; do
    figures_of "$file" "$name"
    printf "%-${width}s %5d %10.4f %10.4f\n" "$name" "$rounds" "${med[$name]}" "${best[$name]}"
  done
}
ratio() { awk -v a="${med[$1]}" -v b="${med[$2]}" 'BEGIN { printf "%.3f", a / b }'; }
best_ratio() { awk -v a="${best[$1]}" -v b="${best[$2]}" 'BEGIN { printf "%.3f", a / b }'; }
verdict() {  # RATIO LIMIT
  awk -v r="$1" -v l="$2" 'BEGIN { if (r <= l) print "met"; else printf "missed by %.1f%%\n", (r / l - 1) * 100 }'
}
goal() {  # LABEL A B LIMIT
  local r
  r="$(ratio "$2" "$3")"
  printf '%-32s %7s x %7s x   goal <= %-5s %s\n' "$1" "$r" "$(best_ratio "$2" "$3")" "$4" "$(verdict "$r" "$4")"
}
info() {  # LABEL A B [NOTE]
  printf '%-32s %7s x %7s x   %s\n' "$1" "$(ratio "$2" "$3")" "$(best_ratio "$2" "$3")" "${4:-}"
}
