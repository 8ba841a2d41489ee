# Sourced by bench/run-whole.sh (from the top of the checkout): the progress meter's cost.
# shellcheck shell=bash

# One timed run of caseconv u on 1 GiB, its standard output a
# pseudo-terminal (tty) or a pipe; prints "seconds kib status".
meter_one() {
  local in="$data/text-1024m.txt" out="$meter_out/caseconv-meter-$$.txt" result="$data/meter-result.txt"
  rm -f "$out" "$result"
  sync
  if [ "$1" = tty ]; then
    local command
    command="$(printf '%q ' "${pin[@]}" "$tools/measure" --out /dev/tty -- "$bin/caseconv" u "$in" "$out")"
    script -qfec "$command > $(printf '%q' "$result")" /dev/null </dev/null >/dev/null
  else
    # fd 3 is the pipe; measure's own line goes to the result file.
    "${pin[@]}" "$tools/measure" --out /dev/fd/3 -- "$bin/caseconv" u "$in" "$out" 3>&1 >"$result" | cat >/dev/null
  fi
  cat "$result"
}

# The meter's runs write into memory where they can (METER_OUT overrides):
# the disk's writeback of 1 GiB wanders by far more than what is measured.
meter_out="${METER_OUT:-/dev/shm}"
[ -d "$meter_out" ] && [ -w "$meter_out" ] || meter_out="$data"

meter_section() {
  command -v script >/dev/null || { echo "script(1) is missing: no meter figures" >&2; return; }
  make_text "$data/text-1024m.txt" 1073741824
  local meter_times="$data/meter-times.txt" kind order seconds status processor
  : >"$meter_times"
  echo "== progress meter: caseconv u on 1 GiB into $meter_out, standard output a pseudo-terminal or a pipe, $meter_rounds rounds"
  for ((round = 0; round < meter_rounds; round++)); do
    if ((round % 2)); then order="pipe tty"; else order="tty pipe"; fi
    for kind in $order; do
      read -r seconds _ status processor < <(meter_one "$kind")
      check_status "meter $kind" "$status"
      echo "$kind $seconds $processor" >>"$meter_times"
    done
  done
  cmp -s "$meter_out/caseconv-meter-$$.txt" <(tr a-z A-Z <"$data/text-1024m.txt") || echo "meter output DIFFERENT from tr" >&2
  rm -f "$meter_out/caseconv-meter-$$.txt" "$data/meter-result.txt"
  # Wall time, and the processor time of caseconv alone, which the
  # scheduling of the other jobs on this machine moves less.
  local field label tty pipe
  printf '%-20s %12s %12s %12s\n' "median" "terminal s" "pipe s" "ratio"
  for field in 2 3; do
    if [ "$field" = 2 ]; then label="wall time"; else label="processor time"; fi
    tty="$(median_of "$meter_times" tty "$field")"
    pipe="$(median_of "$meter_times" pipe "$field")"
    awk -v l="$label" -v a="$tty" -v b="$pipe" 'BEGIN { r = a / b
      printf "%-20s %12.3f %12.3f %10.3f x   goal <= 1.02 %s\n", l, a, b, r,
        r <= 1.02 ? "met" : sprintf("missed by %.1f%%", (r / 1.02 - 1) * 100) }'
  done
}
