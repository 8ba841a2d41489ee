# Sourced by bench/run-whole.sh (from the top of the checkout): the start-up cost, on a 3-byte file.
# shellcheck shell=bash

startup_rounds="${STARTUP_ROUNDS:-9}"
startup_runs="${STARTUP_RUNS:-200}"

# One timed loop of a start-up contender: $startup_runs runs from one shell
# loop, whose forks every contender pays alike; prints "seconds kib status".
startup_one() {
  local body
  case "$1" in
    filter) body='"$2" u - <"$3" >/dev/null' ;;
    tr) body='tr a-z A-Z <"$3" >/dev/null' ;;
    inplace) body='"$2" u tiny.txt >/dev/null' ;;
    sed) body='sed -i "s/.*/\\U&/" tiny.txt' ;;
  esac
  (cd "$data" && "${pin[@]}" "$tools/measure" -- sh -c \
    'i=0; while [ "$i" -lt "$1" ]; do '"$body"' || exit 1; i=$((i + 1)); done' sh "$startup_runs" \
    "$bin/caseconv" "$data/tiny.txt")
}

startup_section() {
  local startup_times="$data/startup-times.txt" kind seconds status round
  : >"$startup_times"
  echo "== start-up: $startup_runs runs each on a 3-byte file, $startup_rounds rounds, order rotated${pin:+, on processor $cpu}"
  local kinds=(filter tr inplace sed)
  # Both in-place runs must make the same upper-case file.
  printf 'ab\n' >"$data/tiny.txt"
  (cd "$data" && "$bin/caseconv" u tiny.txt >/dev/null)
  [ "$(cat "$data/tiny.txt")" = AB ] || { echo "start-up: caseconv u tiny gave $(cat "$data/tiny.txt")" >&2; exit 1; }
  printf 'ab\n' >"$data/tiny.txt"
  (cd "$data" && sed -i 's/.*/\U&/' tiny.txt)
  [ "$(cat "$data/tiny.txt")" = AB ] || { echo "start-up: sed -i gave $(cat "$data/tiny.txt")" >&2; exit 1; }
  for ((round = 0; round < startup_rounds; round++)); do
    for ((k = 0; k < 4; k++)); do
      kind="${kinds[$(((round + k) % 4))]}"
      printf 'ab\n' >"$data/tiny.txt"
      sync
      read -r seconds _ status _ < <(startup_one "$kind")
      check_status "start-up $kind" "$status"
      echo "$kind $seconds" >>"$startup_times"
    done
  done
  rm -f "$data/tiny.txt"
  local name
  declare -A per_run
  printf '%-36s %12s %12s\n' "run" "median ms" "fastest ms"
  for name in filter tr inplace sed; do
    per_run[$name]="$(awk -v s="$(median_of "$startup_times" "$name")" -v n="$startup_runs" 'BEGIN { print s / n * 1000 }')"
    printf '%-36s %12.3f %12.3f\n' "$(case "$name" in
      filter) echo "caseconv u - <tiny >/dev/null" ;; tr) echo "tr a-z A-Z <tiny >/dev/null" ;;
      inplace) echo "caseconv u tiny (in place)" ;; sed) echo "sed -i 's/.*/\\U&/' tiny" ;; esac)" \
      "${per_run[$name]}" "$(awk -v s="$(fastest_of "$startup_times" "$name")" -v n="$startup_runs" 'BEGIN { print s / n * 1000 }')"
  done
  awk -v a="${per_run[filter]}" -v b="${per_run[tr]}" -v c="${per_run[inplace]}" -v d="${per_run[sed]}" 'BEGIN {
    r = a / b; printf "%-36s %10.3f x   goal <= 1.1 %s\n", "caseconv u - / tr", r, r <= 1.1 ? "met" : sprintf("missed by %.1f%%", (r / 1.1 - 1) * 100)
    r = c / d; printf "%-36s %10.3f x   goal <= 1.2 %s\n", "caseconv u tiny / sed -i", r, r <= 1.2 ? "met" : sprintf("missed by %.1f%%", (r / 1.2 - 1) * 100) }'
}
