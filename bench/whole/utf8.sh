# Sourced by bench/run-whole.sh (from the top of the checkout): UTF-8 text, --utf8 beside the other tools.
# shellcheck shell=bash

utf8_rounds="${UTF8_ROUNDS:-9}"
utf8_tool_rounds="${UTF8_TOOL_ROUNDS:-3}"

# One timed run on UTF-8 text, standard input the file, standard output
# /dev/null (the conversion's own cost) or, for the check, a file.
utf8_one() {  # NAME IN [OUT]
  local out="${3:-/dev/null}"
  case "$1" in
    ascii-u | euro-u) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" u - ;;
    ascii-u8 | euro-u8) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" --utf8 u - ;;
    ascii-m) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" m - ;;
    ascii-m8 | euro-m8) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" --utf8 m - ;;
    ascii-full | euro-full) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" --full u - ;;
    euro-fullm) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" --full m - ;;
    euro-d8) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" --utf8 d - ;;
    euro-fulld) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" --full d - ;;
    euro-tr) "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- "$bin/caseconv" --lang=tr u - ;;
    euro-perl | ascii-perl) LC_ALL=C.UTF-8 "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- perl -CSD -pe '$_=uc' ;;
    euro-python | ascii-python) LC_ALL=C.UTF-8 "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- python3 -c \
      'import sys; sys.stdout.write(sys.stdin.read().upper())' ;;
    euro-sed) LC_ALL=C.UTF-8 "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- sed 's/.*/\U&/' ;;
  esac
}

utf8_section() {
  local ascii="$data/ascii-64m.txt" euro="$data/european-64m.txt" utf8_times="$data/utf8-times.txt"
  make_text "$data/text-64m.txt" 67108864
  # The benchmark's text with every byte from 128 up made a space.
  [ -f "$ascii" ] && [ "$(stat -c %s "$ascii")" -eq 67108864 ] || tr '\200-\377' ' ' <"$data/text-64m.txt" >"$ascii"
  [ -f "$euro" ] && [ "$(stat -c %s "$euro")" -eq 67108864 ] || "$tools/generate_european_text" 67108864 "$euro"
  local contenders=(ascii-u ascii-u8 ascii-m ascii-m8 ascii-full euro-u euro-u8 euro-d8 euro-m8 euro-full euro-fulld
    euro-fullm euro-tr)
  local tools_too=(euro-perl euro-python euro-sed ascii-perl ascii-python) name seconds status round k count in
  for name in "${tools_too[@]}"; do
    case "$name" in *-perl) command -v perl ;; *-python) command -v python3 ;; euro-sed) command -v sed ;; esac \
      >/dev/null && contenders+=("$name") || echo "$name: not installed, no figure" >&2
  done
  count=${#contenders[@]}
  : >"$utf8_times"
  echo "== UTF-8 text: 64 MiB of ASCII, 64 MiB of European text, filter forms, $utf8_rounds rounds${pin:+, on processor $cpu}"
  for ((round = 0; round < utf8_rounds; round++)); do
    for ((k = 0; k < count; k++)); do
      name="${contenders[$(((round + k) % count))]}"
      case "$name" in *-perl | *-python | euro-sed) [ "$round" -lt "$utf8_tool_rounds" ] || continue ;; esac
      case "$name" in ascii-*) in="$ascii" ;; *) in="$euro" ;; esac
      read -r seconds _ status _ < <(utf8_one "$name" "$in")
      check_status "$name" "$status"
      echo "$name $seconds" >>"$utf8_times"
    done
    echo "round $((round + 1)) of $utf8_rounds done"
  done
  # The outputs: as long as the input; on ASCII the same bytes with and
  # without the option.
  local checks=""
  for name in ascii-u ascii-u8 ascii-m ascii-m8 ascii-full euro-u8 euro-full; do
    case "$name" in ascii-*) in="$ascii" ;; *) in="$euro" ;; esac
    utf8_one "$name" "$in" "$data/out-$name.txt" >/dev/null
  done
  cmp -s "$data/out-ascii-u.txt" "$data/out-ascii-u8.txt" && checks+=" u ascii same: ok," || checks+=" u ascii same: DIFFERENT,"
  cmp -s "$data/out-ascii-m.txt" "$data/out-ascii-m8.txt" && checks+=" m ascii same: ok," || checks+=" m ascii same: DIFFERENT,"
  [ "$(stat -c %s "$data/out-euro-u8.txt")" -eq 67108864 ] && checks+=" --utf8 u length kept: ok," || checks+=" --utf8 u length: CHANGED,"
  cmp -s "$data/out-ascii-u.txt" "$data/out-ascii-full.txt" && checks+=" --full u ascii same: ok," || checks+=" --full u ascii same: DIFFERENT,"
  # ß and ΐ grow in Upcase; the rest is the length-keeping way's.
  [ "$(stat -c %s "$data/out-euro-full.txt")" -gt 67108864 ] && checks+=" --full u longer: ok" || checks+=" --full u longer: NOT"
  rm -f "$data"/out-ascii-*.txt "$data/out-euro-u8.txt" "$data/out-euro-full.txt"
  echo "outputs:$checks"
  printf '%-20s %5s %10s %10s %10s\n' "run" "runs" "median s" "MB/s" "fastest s"
  for name in "${contenders[@]}"; do
    figures_of "$utf8_times" "$name"
    printf '%-20s %5d %10.4f %10.0f %10.4f\n' "$name" "$(awk -v n="$name" '$1 == n' "$utf8_times" | wc -l)" \
      "${med[$name]}" "$(awk -v s="${med[$name]}" 'BEGIN { print 67108864 / s / 1e6 }')" "${best[$name]}"
  done
  printf '== ratios %24s %9s\n' "medians" "fastest"
  goal "ASCII: --utf8 u / u" ascii-u8 ascii-u 1.1
  goal "ASCII: --utf8 m / m" ascii-m8 ascii-m 1.1
  goal "European: --utf8 u / u" euro-u8 euro-u 3
  info "European: --utf8 m / u" euro-m8 euro-u
  goal "ASCII: --full u / --utf8 u" ascii-full ascii-u8 1.2
  goal "European: --full u / --utf8 u" euro-full euro-u8 1.2
  goal "European: --full d / --utf8 d" euro-fulld euro-d8 1.2
  goal "European: --full m / --utf8 m" euro-fullm euro-m8 1.2
  info "European: --lang=tr u / --utf8 u" euro-tr euro-u8
  for name in euro-perl euro-python euro-sed; do
    [ -z "${med[$name]:-}" ] || info "European: ${name#euro-} / --utf8 u" "$name" euro-u8
  done
  # Each form of ours at most a tenth of the time of the tools' upcase.
  for name in perl python; do
    [ -n "${med[euro-$name]:-}" ] || continue
    goal "European: --utf8 u / $name" euro-u8 "euro-$name" 0.1
    goal "European: --full u / $name" euro-full "euro-$name" 0.1
    goal "ASCII: --utf8 u / $name" ascii-u8 "ascii-$name" 0.1
  done
}
