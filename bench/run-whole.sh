#!/usr/bin/env bash
# Whole-run benchmark: times caseconv and mixcase against the tools a user
# would reach for instead and against the bare 32,767-byte copy loop, all in
# one run, alternating, over several rounds; prints the medians, the ratios
# of the goals, the in-place figure beside sed -i, the filter forms ("-")
# beside tr and perl in a pipeline, a sparse file converted in place beside
# cp, the peak resident memory for a small and a large file, and first the
# transforms' own speed.
#
#   bench/run-whole.sh            (ROUNDS=15 SIZE_MIB=256 by default)
#   ROUNDS=25 PERL_ROUNDS=5 bench/run-whole.sh
#   SPARSE_GIB=8 (the sparse file's size; it holds 1 MiB of text)
#   METER_ONLY=1 METER_ROUNDS=11 bench/run-whole.sh   (the progress meter's cost alone)
#   STARTUP_ONLY=1 STARTUP_ROUNDS=9 bench/run-whole.sh (the start-up cost alone)
#
# Before the meter, the start-up cost: on a 3-byte file, a loop of
# STARTUP_RUNS (200) runs of `caseconv u - <tiny >/dev/null` beside the same
# loop of `tr a-z A-Z`, and of `caseconv u tiny` (in place) beside
# `sed -i 's/.*/\U&/' tiny`, each loop one timed process, the four
# alternated over STARTUP_ROUNDS rounds (9 by default); per run, the medians.
#   BATCH_ONLY=1 BATCH_ROUNDS=5 bench/run-whole.sh    (many files in one command alone)
#   MANY_ONLY=1 MANY_ROUNDS=3 bench/run-whole.sh      (100,000 small files through find | xargs alone)
#   LOADED_ONLY=1 LOADED_ROUNDS=3 bench/run-whole.sh  (the small files beside another program's writes alone)
#   UTF8_ONLY=1 UTF8_ROUNDS=9 bench/run-whole.sh      (UTF-8 text, --utf8, alone)
#
# UTF-8 text, after the peak memory: 64 MiB of plain ASCII through the
# filter (caseconv u - and m -) with --utf8 beside the same without it, and
# 64 MiB of mixed European text (accented Latin, Greek, Cyrillic,
# typographic apostrophes; about half of its letters outside ASCII) with
# caseconv --utf8 u - beside caseconv u - on the same bytes, and beside
# perl -CSD -pe '$_=uc', python3's str.upper() and GNU sed 's/.*/\U&/' in
# C.UTF-8, over UTF8_ROUNDS rounds (9 by default; the other tools in the
# first UTF8_TOOL_ROUNDS, 3).
#
# Many files in one command, on fresh copies each round (BATCH_ROUNDS, 7 by
# default): 2,000 files of 4 KiB in one directory, caseconv -i u *.txt
# beside sed -i and perl -pi over the same files (one process each), and
# dos2unix -q *.txt as a yardstick where it is installed (the benchmark runs
# without it); the same 2,000 files converted already, which the batch only
# reads, beside their first conversion; then 20 files of 64 MiB, caseconv
# -i u over them beside 20 single runs of caseconv u F in one shell.
# caseconv syncs every file before its rename, the others do not.
#
# Last, the progress meter's cost: caseconv u on 1 GiB (long enough for the
# meter to show and redraw) with standard output a pseudo-terminal (through
# script(1)) against the same run with it a pipe, the output in /dev/shm,
# in METER_ROUNDS rounds (31 by default: the two differ by less than the
# runs of either wander on a shared machine).
#
# perl takes a hundred times as long as the rest, so it runs only in the
# first PERL_ROUNDS rounds (3 by default). Every timed command runs pinned to
# one processor (BENCH_CPU, the last one by default): unpinned runs on a
# shared virtual machine wander by a fifth or more. The goals are judged on
# the medians; the ratios of the fastest runs are shown beside them.
#
# Builds the bench preset first. The text and the outputs live under
# build/bench-data (BENCH_DATA overrides); the generated text is kept for
# the next run, the outputs are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds="${ROUNDS:-15}"
meter_rounds="${METER_ROUNDS:-31}"
perl_rounds="${PERL_ROUNDS:-3}"
size_mib="${SIZE_MIB:-256}"
sparse_gib="${SPARSE_GIB:-8}"
data="${BENCH_DATA:-build/bench-data}"
bin="$PWD/build/bench"
tools="$PWD/build/bench/bench"
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
export LC_ALL=C  # byte semantics and full speed for tr, sed and perl
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
for program in "$bin/caseconv" "$bin/mixcase" "$tools/measure" "$tools/copy_loop" "$tools/generate_text" \
  "$tools/generate_european_text"; do
  [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
done

mkdir -p "$data"
data="$(cd "$data" && pwd -P)"
# Every tree the benchmark removes lies inside $data: it must be a directory
# of its own, never the root.
case "$data" in
  /?*) ;;
  *) echo "the data directory '$data' is no directory of its own" >&2; exit 1 ;;
esac
[ -n "$data" ] && [ "$data" != / ] || { echo "no data directory" >&2; exit 1; }

# Removes a tree the benchmark made: only a path strictly inside $data,
# with no ".." in it, is ever removed.
remove_tree() {  # DIR
  [ -n "$data" ] && [ "$data" != / ] || { echo "remove_tree: no data directory" >&2; exit 1; }
  case "$1" in
    "$data"/?*) ;;
    *) echo "remove_tree: $1 is not inside $data" >&2; exit 1 ;;
  esac
  case "/$1/" in */../*) echo "remove_tree: $1 climbs out" >&2; exit 1 ;; esac
  rm -rf -- "$1"
}

make_text() {  # FILE BYTES: the same text every time, made once
  if [ ! -f "$1" ] || [ "$(stat -c %s "$1")" -ne "$2" ]; then
    "$tools/generate_text" "$2" "$1"
  fi
}

# The median and the fastest of a name's figures in a file of "name
# figure..." lines; the median of the second field unless another is given.
median_of() {  # FILE NAME [FIELD]
  awk -v n="$2" -v f="${3:-2}" '$1 == n { print $f }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
fastest_of() { awk -v n="$2" '$1 == n { print $2 }' "$1" | sort -g | head -1; }  # FILE NAME

# Ends the benchmark when a timed run failed.
check_status() {  # WHAT STATUS
  [ "$2" -eq 0 ] || { echo "$1 failed with status $2" >&2; exit 1; }
}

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

if [ "${STARTUP_ONLY:-0}" = 1 ]; then
  trap 'rm -f "$data/tiny.txt"' EXIT
  startup_section
  exit 0
fi

# The ratios of the goals, from the medians (med) and the fastest runs
# (best) of each name.
declare -A med best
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

# Many files in one command. Each contender gets a fresh copy of the files
# before each of its runs, in one directory, and is timed there.
batch_rounds="${BATCH_ROUNDS:-7}"
batch_dir="$data/batch-work"

# One timed run in the batch directory; prints "seconds kib status".
batch_one() {
  case "$1" in
    small-caseconv) (cd "$batch_dir" && "${pin[@]}" "$tools/measure" -- "$bin/caseconv" -i u ./*.txt) ;;
    small-sed) (cd "$batch_dir" && "${pin[@]}" "$tools/measure" -- sed -i 's/.*/\U&/' ./*.txt) ;;
    small-perl) (cd "$batch_dir" && "${pin[@]}" "$tools/measure" -- perl -pi -e 'tr/a-z/A-Z/' ./*.txt) ;;
    small-dos2unix) (cd "$batch_dir" && "${pin[@]}" "$tools/measure" -- dos2unix -q ./*.txt) ;;
    large-caseconv) (cd "$batch_dir" && "${pin[@]}" "$tools/measure" -- "$bin/caseconv" -i u ./*.txt) ;;
    upper-caseconv) (cd "$batch_dir" && "${pin[@]}" "$tools/measure" -- "$bin/caseconv" -i u ./*.txt) ;;
    large-singles) (cd "$batch_dir" && "${pin[@]}" "$tools/measure" -- sh -c \
      'for f in *.txt; do "$0" u "$f" || exit 1; done' "$bin/caseconv") ;;
  esac
}

# The files of a part, made once: small, 2,000 pieces of 4 KiB of the
# text; upper, the same already converted; large, 20 copies of 64 MiB.
batch_sources() {
  local part="$1" source="$data/batch-$1"
  [ ! -f "$source/.complete" ] || return 0
  remove_tree "$source"
  mkdir -p "$source"
  if [ "$part" = small ]; then
    make_text "$data/text-batch-small.txt" $((2000 * 4096))
    split -b 4096 -a 4 -d --additional-suffix=.txt "$data/text-batch-small.txt" "$source/f"
  elif [ "$part" = upper ]; then
    # The same 2,000 files as the first conversion leaves them.
    batch_sources small
    for f in "$data/batch-small"/*.txt; do tr a-z A-Z <"$f" >"$source/${f##*/}"; done
  else
    make_text "$data/text-64m.txt" 67108864
    for ((i = 0; i < 20; i++)); do cp "$data/text-64m.txt" "$source/f$(printf %02d "$i").txt"; done
  fi
  touch "$source/.complete"
}

batch_prepare() {  # NAME
  remove_tree "$batch_dir"
  mkdir -p "$batch_dir"
  cp "$data/batch-${1%%-*}"/*.txt "$batch_dir/"
  sync
}

# The converted files of a run, joined, against tr of the sources.
batch_check() {  # NAME
  cmp -s <(cat "$batch_dir"/*.txt) <(cat "$data/batch-${1%%-*}"/*.txt | tr a-z A-Z) && echo ok || echo DIFFERENT
}

batch_section() {
  batch_sources small
  batch_sources upper
  batch_sources large
  local contenders=() name seconds kib status round k count checks=""
  # Until caseconv has the batch form, the others are still measured.
  local have_batch=1
  batch_prepare small
  (cd "$batch_dir" && "$bin/caseconv" -i u f0000.txt >/dev/null 2>&1) || have_batch=0
  [ "$have_batch" = 1 ] || echo "caseconv -i u FILE... failed: no figures for it" >&2
  [ "$have_batch" = 0 ] || contenders+=(small-caseconv upper-caseconv large-caseconv)
  contenders+=(small-sed small-perl large-singles)
  if command -v dos2unix >/dev/null; then contenders+=(small-dos2unix); else echo "dos2unix is not installed: no yardstick" >&2; fi
  count=${#contenders[@]}
  local batch_times="$data/batch-times.txt"
  : >"$batch_times"
  echo "== many files in one command: 2,000 of 4 KiB (and the same converted already), 20 of 64 MiB, $batch_rounds rounds, fresh copies${pin:+, on processor $cpu}"
  for ((round = 0; round < batch_rounds; round++)); do
    for ((k = 0; k < count; k++)); do
      name="${contenders[$(((round + k) % count))]}"
      batch_prepare "$name"
      read -r seconds kib status _ < <(batch_one "$name")
      check_status "$name" "$status"
      echo "$name $seconds $kib" >>"$batch_times"
      # dos2unix changes no case, and sed's \U changes bytes from 128 up.
      case "$name" in small-dos2unix | small-sed) ;; *)
        if ((round == batch_rounds - 1)); then checks+=" $name = tr: $(batch_check "$name"),"; fi ;;
      esac
    done
    echo "round $((round + 1)) of $batch_rounds done"
  done
  remove_tree "$batch_dir"
  echo "outputs:${checks%,}"
  printf '%-20s %5s %10s %10s\n' "run" "runs" "median s" "fastest s"
  for name in "${contenders[@]}"; do
    med[$name]="$(median_of "$batch_times" "$name")"
    best[$name]="$(fastest_of "$batch_times" "$name")"
    printf '%-20s %5d %10.4f %10.4f\n' "$name" "$(awk -v n="$name" '$1 == n' "$batch_times" | wc -l)" \
      "${med[$name]}" "${best[$name]}"
  done
  printf '== ratios %24s %9s\n' "medians" "fastest"
  if [ "$have_batch" = 1 ]; then
    goal "2,000 files: -i u / sed -i" small-caseconv small-sed 1.0
    goal "2,000 files: -i u / perl -pi" small-caseconv small-perl 1.0
    [ -z "${med[small-dos2unix]:-}" ] || info "2,000 files: -i u / dos2unix" small-caseconv small-dos2unix "(a yardstick)"
    goal "20 x 64 MiB: -i u / 20 runs" large-caseconv large-singles 1.02
    goal "2,000 converted already / first time" upper-caseconv small-caseconv 0.35
  else
    echo "(none without caseconv -i)"
  fi
}

# A tree of many small files, as find and xargs hand them over: MANY_FILES
# (100,000) files of 200 bytes in 100 directories, fresh copies each run,
# caseconv -i u beside perl -pi and sed -i, each once through xargs and once
# through xargs -P 8, in MANY_ROUNDS rounds (3). Not pinned: xargs -P 8 is
# there to use the processors. Only with MANY_ONLY=1 (it takes minutes).
many_files="${MANY_FILES:-100000}"
many_rounds="${MANY_ROUNDS:-3}"
many_dir="$data/many-work"

many_sources() {
  local source="$data/many-$many_files" d per=$((many_files / 100))
  [ ! -f "$source/.complete" ] || return 0
  remove_tree "$source"
  make_text "$data/text-many.txt" $((per * 200))
  mkdir -p "$source/d0"
  split -b 200 -a 6 -d --additional-suffix=.txt "$data/text-many.txt" "$source/d0/f"
  for ((d = 1; d < 100; d++)); do cp -r "$source/d0" "$source/d$d"; done
  touch "$source/.complete"
}

many_one() {  # NAME: prints "seconds kib status"
  local parallel=1 tool="${1%-p8}"
  [ "$tool" = "$1" ] || parallel=8
  case "$tool" in
    caseconv) set -- "$bin/caseconv" -i u ;;
    perl) set -- perl -pi -e 'tr/a-z/A-Z/' ;;
    sed) set -- sed -i 's/.*/\U&/' ;;
  esac
  (cd "$many_dir" && "$tools/measure" -- sh -c 'find . -type f -name "*.txt" -print0 | xargs -0 -P "$0" "$@"' \
    "$parallel" "$@")
}

many_section() {
  many_sources
  local contenders=(caseconv perl sed caseconv-p8 perl-p8 sed-p8) name seconds kib status round k
  local count=${#contenders[@]} times="$data/many-times.txt"
  : >"$times"
  echo "== $many_files files of 200 bytes in 100 directories, find | xargs -0, $many_rounds rounds, fresh copies"
  for ((round = 0; round < many_rounds; round++)); do
    for ((k = 0; k < count; k++)); do
      name="${contenders[$(((round + k) % count))]}"
      remove_tree "$many_dir"
      cp -r "$data/many-$many_files" "$many_dir"
      sync
      read -r seconds kib status _ < <(many_one "$name")
      check_status "$name" "$status"
      echo "$name $seconds $kib" >>"$times"
    done
    echo "round $((round + 1)) of $many_rounds done"
  done
  remove_tree "$many_dir"
  printf '%-20s %5s %10s %10s\n' "run" "runs" "median s" "fastest s"
  for name in "${contenders[@]}"; do
    med[$name]="$(median_of "$times" "$name")"
    best[$name]="$(fastest_of "$times" "$name")"
    printf '%-20s %5d %10.4f %10.4f\n' "$name" "$many_rounds" "${med[$name]}" "${best[$name]}"
  done
  printf '== ratios %24s %9s\n' "medians" "fastest"
  goal "many files: -i u / perl -pi" caseconv perl 1.0
  goal "many files: -i u / sed -i" caseconv sed 1.0
  goal "xargs -P 8: -i u / sed -i" caseconv-p8 sed-p8 1.0
  info "xargs -P 8: -i u / perl -pi" caseconv-p8 perl-p8
}

# Beside another writer: the 2,000 files of 4 KiB in one directory and the
# 100,000 files of 200 bytes (through find | xargs) converted while another
# program writes a large file to the same file system without flushing it
# (a dd loop of 1.5 GB, started afresh before each timed run, timed once it
# has 256 MiB written, killed after it), caseconv -i u beside perl -pi and
# sed -i under the same load, and caseconv without it, in LOADED_ROUNDS
# rounds (3). Only with LOADED_ONLY=1. The writer's file lies in $data.
loaded_rounds="${LOADED_ROUNDS:-3}"
writer_file="$data/writer.bin"
writer_pid=""

writer_start() {
  rm -f "$writer_file"
  bash -c 'trap "kill \$child 2>/dev/null; exit 0" TERM
    while :; do dd if=/dev/zero of="$0" bs=1M count=1500 status=none & child=$!; wait $child; done' "$writer_file" &
  writer_pid=$!
  local waited=0
  while [ "$(stat -c %s "$writer_file" 2>/dev/null || echo 0)" -lt $((256 << 20)) ]; do
    sleep 0.05
    waited=$((waited + 1))
    ((waited < 1200)) || { echo "the writer wrote no 256 MiB in a minute (room for 1.5 GB in $data?)" >&2; exit 1; }
  done
}

writer_stop() {
  [ -n "$writer_pid" ] || return 0
  kill "$writer_pid" 2>/dev/null || true
  wait "$writer_pid" 2>/dev/null || true
  writer_pid=""
  rm -f "$writer_file"
}

loaded_section() {
  batch_sources small
  many_sources
  local contenders=() name seconds kib status round k count times="$data/loaded-times.txt"
  for name in small many; do
    contenders+=("$name-caseconv-quiet" "$name-caseconv" "$name-perl" "$name-sed")
  done
  count=${#contenders[@]}
  : >"$times"
  echo "== beside a writer: 2,000 of 4 KiB and $many_files of 200 bytes, each under a dd loop to the same file system, $loaded_rounds rounds, fresh copies"
  for ((round = 0; round < loaded_rounds; round++)); do
    for ((k = 0; k < count; k++)); do
      name="${contenders[$(((round + k) % count))]}"
      local part="${name%%-*}" tool="${name#*-}"
      if [ "$part" = small ]; then
        batch_prepare small
      else
        remove_tree "$many_dir"
        cp -r "$data/many-$many_files" "$many_dir"
        sync
      fi
      case "$tool" in caseconv-quiet) ;; *) writer_start ;; esac
      case "$part-${tool%-quiet}" in
        small-caseconv) read -r seconds kib status _ < <(batch_one small-caseconv) ;;
        small-perl) read -r seconds kib status _ < <(batch_one small-perl) ;;
        small-sed) read -r seconds kib status _ < <(batch_one small-sed) ;;
        many-*) read -r seconds kib status _ < <(many_one "${tool%-quiet}") ;;
      esac
      writer_stop
      check_status "$name" "$status"
      echo "$name $seconds $kib" >>"$times"
    done
    echo "round $((round + 1)) of $loaded_rounds done"
  done
  remove_tree "$batch_dir"
  remove_tree "$many_dir"
  printf '%-24s %5s %10s %10s\n' "run" "runs" "median s" "fastest s"
  for name in "${contenders[@]}"; do
    med[$name]="$(median_of "$times" "$name")"
    best[$name]="$(fastest_of "$times" "$name")"
    printf '%-24s %5d %10.4f %10.4f\n' "$name" "$loaded_rounds" "${med[$name]}" "${best[$name]}"
  done
  printf '== ratios %24s %9s\n' "medians" "fastest"
  for name in small many; do
    local what="2,000 files"
    [ "$name" = small ] || what="$many_files files"
    goal "$what, loaded: -i u / perl -pi" "$name-caseconv" "$name-perl" 2.0
    goal "$what, loaded: -i u / sed -i" "$name-caseconv" "$name-sed" 2.0
    goal "$what: loaded / quiet" "$name-caseconv" "$name-caseconv-quiet" 3.0
  done
}

if [ "${LOADED_ONLY:-0}" = 1 ]; then
  trap 'writer_stop; remove_tree "$data/batch-work"; remove_tree "$data/many-work"' EXIT
  loaded_section
  exit 0
fi

if [ "${MANY_ONLY:-0}" = 1 ]; then
  trap 'remove_tree "$data/many-work"' EXIT
  many_section
  exit 0
fi

if [ "${BATCH_ONLY:-0}" = 1 ]; then
  trap 'remove_tree "$data/batch-work"; remove_tree "$data/batch-large"' EXIT
  batch_section
  exit 0
fi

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
    euro-perl) LC_ALL=C.UTF-8 "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- perl -CSD -pe '$_=uc' ;;
    euro-python) LC_ALL=C.UTF-8 "${pin[@]}" "$tools/measure" --in "$2" --out "$out" -- python3 -c \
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
  local contenders=(ascii-u ascii-u8 ascii-m ascii-m8 euro-u euro-u8 euro-m8)
  local tools_too=(euro-perl euro-python euro-sed) name seconds status round k count in
  for name in "${tools_too[@]}"; do
    case "$name" in euro-perl) command -v perl ;; euro-python) command -v python3 ;; euro-sed) command -v sed ;; esac \
      >/dev/null && contenders+=("$name") || echo "$name: not installed, no figure" >&2
  done
  count=${#contenders[@]}
  : >"$utf8_times"
  echo "== UTF-8 text: 64 MiB of ASCII, 64 MiB of European text, filter forms, $utf8_rounds rounds${pin:+, on processor $cpu}"
  for ((round = 0; round < utf8_rounds; round++)); do
    for ((k = 0; k < count; k++)); do
      name="${contenders[$(((round + k) % count))]}"
      case "$name" in euro-perl | euro-python | euro-sed) [ "$round" -lt "$utf8_tool_rounds" ] || continue ;; esac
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
  for name in ascii-u ascii-u8 ascii-m ascii-m8 euro-u8; do
    case "$name" in ascii-*) in="$ascii" ;; *) in="$euro" ;; esac
    utf8_one "$name" "$in" "$data/out-$name.txt" >/dev/null
  done
  cmp -s "$data/out-ascii-u.txt" "$data/out-ascii-u8.txt" && checks+=" u ascii same: ok," || checks+=" u ascii same: DIFFERENT,"
  cmp -s "$data/out-ascii-m.txt" "$data/out-ascii-m8.txt" && checks+=" m ascii same: ok," || checks+=" m ascii same: DIFFERENT,"
  [ "$(stat -c %s "$data/out-euro-u8.txt")" -eq 67108864 ] && checks+=" --utf8 u length kept: ok" || checks+=" --utf8 u length: CHANGED"
  rm -f "$data"/out-ascii-*.txt "$data/out-euro-u8.txt"
  echo "outputs:$checks"
  printf '%-20s %5s %10s %10s %10s\n' "run" "runs" "median s" "MB/s" "fastest s"
  for name in "${contenders[@]}"; do
    med[$name]="$(median_of "$utf8_times" "$name")"
    best[$name]="$(fastest_of "$utf8_times" "$name")"
    printf '%-20s %5d %10.4f %10.0f %10.4f\n' "$name" "$(awk -v n="$name" '$1 == n' "$utf8_times" | wc -l)" \
      "${med[$name]}" "$(awk -v s="${med[$name]}" 'BEGIN { print 67108864 / s / 1e6 }')" "${best[$name]}"
  done
  printf '== ratios %24s %9s\n' "medians" "fastest"
  goal "ASCII: --utf8 u / u" ascii-u8 ascii-u 1.1
  goal "ASCII: --utf8 m / m" ascii-m8 ascii-m 1.1
  goal "European: --utf8 u / u" euro-u8 euro-u 3
  info "European: --utf8 m / u" euro-m8 euro-u
  for name in euro-perl euro-python euro-sed; do
    [ -z "${med[$name]:-}" ] || info "European: ${name#euro-} / --utf8 u" "$name" euro-u8
  done
}

if [ "${UTF8_ONLY:-0}" = 1 ]; then
  utf8_section
  exit 0
fi

if [ "${METER_ONLY:-0}" = 1 ]; then
  trap 'rm -f "$data/text-1024m.txt" "$meter_out/caseconv-meter-$$.txt"' EXIT
  meter_section
  exit 0
fi

echo "== transforms on one 32,767-byte chunk (medians of 9, one core)"
"${pin[@]}" "$tools/transforms_bench" --benchmark_filter='dispatch|reference' --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_median"$/ { name = $1; gsub(/"|_median/, "", name)
    gbs = $6 / 1e9; goal = name ~ /reference/ ? "" : (gbs >= 8 ? "goal >= 8 GB/s met" : "goal >= 8 GB/s MISSED")
    printf "%-28s %8.2f GB/s   %s\n", name, gbs, goal }'
echo

text="$data/text-${size_mib}m.txt"
make_text "$text" $((size_mib * 1048576))
sync

times="$data/times.txt"
: >"$times"
cleanup() {
  rm -f "$data"/out-*.txt "$data/inplace.txt" "$data/text-1024m.txt" "$data"/sparse-*.img "$meter_out/caseconv-meter-$$.txt"
  remove_tree "$data/batch-work"
  remove_tree "$data/batch-large"
}
trap cleanup EXIT

upper_y='y/abcdefghijklmnopqrstuvwxyz/ABCDEFGHIJKLMNOPQRSTUVWXYZ/'
mixed_perl="s/([A-Za-z']+)/\\u\\L\$1/g"

# One timed run of a contender; prints "seconds kib status".
run_one() {
  local name="$1" in="$2" out="$data/out-$1.txt"
  case "$name" in
    caseconv-u) "${pin[@]}" "$tools/measure" -- "$bin/caseconv" u "$in" "$out" ;;
    caseconv-d) "${pin[@]}" "$tools/measure" -- "$bin/caseconv" d "$in" "$out" ;;
    caseconv-m) "${pin[@]}" "$tools/measure" -- "$bin/caseconv" m "$in" "$out" ;;
    mixcase) "${pin[@]}" "$tools/measure" -- "$bin/mixcase" "$in" "$out" ;;
    copy-loop) "${pin[@]}" "$tools/measure" -- "$tools/copy_loop" "$in" "$out" ;;
    tr) "${pin[@]}" "$tools/measure" --in "$in" --out "$out" -- tr a-z A-Z ;;
    dd) "${pin[@]}" "$tools/measure" -- dd if="$in" of="$out" conv=ucase status=none ;;
    perl) "${pin[@]}" "$tools/measure" --in "$in" --out "$out" -- perl -pe "$mixed_perl" ;;
    # The filter forms: standard input a file, or a pipe on both sides.
    filter-u-file) "${pin[@]}" "$tools/measure" --in "$in" -- "$bin/caseconv" u - ;;
    tr-file) "${pin[@]}" "$tools/measure" --in "$in" -- tr a-z A-Z ;;
    filter-u-pipe) "${pin[@]}" "$tools/measure" -- sh -c 'cat "$1" | "$2" u - | cat >/dev/null' sh "$in" "$bin/caseconv" ;;
    tr-pipe) "${pin[@]}" "$tools/measure" -- sh -c 'cat "$1" | tr a-z A-Z | cat >/dev/null' sh "$in" ;;
    mixcase-filter) "${pin[@]}" "$tools/measure" --in "$in" --out "$out" -- "$bin/mixcase" - ;;
    # In place: the file of the current directory is replaced through the
    # scratch file, which is synced before the rename.
    inplace-caseconv-u) (cd "$data" && "${pin[@]}" "$tools/measure" -- "$bin/caseconv" u inplace.txt) ;;
    inplace-sed) "${pin[@]}" "$tools/measure" -- sed -i "$upper_y" "$data/inplace.txt" ;;
  esac
}

# Every run starts from the same state: a new output, no dirty pages left
# behind by the run before.
prepare() {
  rm -f "$data/out-$1.txt"
  case "$1" in inplace-*) cp "$text" "$data/inplace.txt" ;; esac
  sync
}

contenders=(caseconv-u caseconv-d caseconv-m mixcase copy-loop tr dd perl inplace-caseconv-u inplace-sed
  filter-u-file tr-file filter-u-pipe tr-pipe mixcase-filter)
count=${#contenders[@]}
echo "== ${size_mib} MiB of mixed-case text, $rounds rounds, order rotated each round${pin:+, on processor $cpu}"
for ((round = 0; round < rounds; round++)); do
  for ((k = 0; k < count; k++)); do
    name="${contenders[$(((round + k) % count))]}"
    [ "$name" != perl ] || [ "$round" -lt "$perl_rounds" ] || continue
    prepare "$name"
    read -r seconds kib status _ < <(run_one "$name" "$text")
    check_status "$name" "$status"
    echo "$name $seconds $kib" >>"$times"
  done
  echo "round $((round + 1)) of $rounds done"
done

# The outputs of the last round must say the same thing.
same() { cmp -s "$data/out-$1.txt" "$data/out-$2.txt" && echo "ok" || echo "DIFFERENT"; }
echo
echo "outputs: caseconv u = tr: $(same caseconv-u tr), dd = tr: $(same dd tr)," \
  "caseconv m = perl: $(same caseconv-m perl), mixcase = perl: $(same mixcase perl)," \
  "mixcase - = perl: $(same mixcase-filter perl)," \
  "copy = input: $(cmp -s "$text" "$data/out-copy-loop.txt" && echo ok || echo DIFFERENT)"

echo
printf '%-20s %5s %10s %10s %10s\n' "run" "runs" "median s" "MB/s" "fastest s"
for name in "${contenders[@]}"; do
  med[$name]="$(median_of "$times" "$name")"
  best[$name]="$(fastest_of "$times" "$name")"
  printf '%-20s %5d %10.3f %10.0f %10.3f\n' "$name" "$(awk -v n="$name" '$1 == n' "$times" | wc -l)" \
    "${med[$name]}" "$(awk -v s="${med[$name]}" -v m="$size_mib" 'BEGIN { print m * 1048576 / s / 1e6 }')" \
    "${best[$name]}"
done

echo
printf '== ratios %24s %9s\n' "medians" "fastest"
goal "caseconv u / tr a-z A-Z" caseconv-u tr 0.6
goal "caseconv m / caseconv u" caseconv-m caseconv-u 1.1
goal "mixcase / caseconv u" mixcase caseconv-u 1.1
goal "caseconv u / copy loop" caseconv-u copy-loop 1.15
goal "caseconv d / copy loop" caseconv-d copy-loop 1.15
goal "caseconv m / copy loop" caseconv-m copy-loop 1.15
goal "mixcase / copy loop" mixcase copy-loop 1.15
info "dd conv=ucase / caseconv u" dd caseconv-u
info "perl Mixedcase / caseconv m" perl caseconv-m
info "in place: caseconv u / sed -i" inplace-caseconv-u inplace-sed "(caseconv syncs before its rename, sed -i does not)"
goal "caseconv u - <f / tr <f" filter-u-file tr-file 0.6
goal "cat|caseconv u -|cat / tr" filter-u-pipe tr-pipe 0.6
info "perl Mixedcase / mixcase -" perl mixcase-filter

echo
echo "== a sparse file of $sparse_gib GiB holding 1 MiB of text (16 pieces of 64 KiB), $rounds rounds"
# The source is made once; each round converts a fresh copy in place
# (scratch file synced, renamed) and times cp of it with sync of the copy.
sparse_src="$data/sparse-source.img"
rm -f "$sparse_src"
truncate -s "${sparse_gib}G" "$sparse_src"
step=$((sparse_gib * 1024))  # in 64 KiB blocks: the pieces spread over the whole file
for ((i = 0; i < 16; i++)); do
  dd if="$text" of="$sparse_src" bs=64K count=1 skip="$i" seek=$((i * step)) conv=notrunc status=none
done
sync
sparse_times="$data/sparse-times.txt"
: >"$sparse_times"
for ((round = 0; round < rounds; round++)); do
  rm -f "$data/sparse-inplace.img" "$data/sparse-copy.img"
  cp --sparse=always "$sparse_src" "$data/sparse-inplace.img"
  sync
  read -r seconds _ status _ < <(cd "$data" && "${pin[@]}" "$tools/measure" -- "$bin/caseconv" u sparse-inplace.img)
  check_status "sparse in place" "$status"
  echo "inplace $seconds" >>"$sparse_times"
  read -r seconds _ status _ < <("${pin[@]}" "$tools/measure" -- sh -c 'cp "$1" "$2" && sync "$2"' sh \
    "$sparse_src" "$data/sparse-copy.img")
  check_status cp "$status"
  echo "cp $seconds" >>"$sparse_times"
done
for name in inplace cp; do
  med[sparse-$name]="$(median_of "$sparse_times" "$name")"
  best[sparse-$name]="$(fastest_of "$sparse_times" "$name")"
done
src_blocks=$(($(stat -c '%b * %B' "$sparse_src")))
out_blocks=$(($(stat -c '%b * %B' "$data/sparse-inplace.img")))
cp_blocks=$(($(stat -c '%b * %B' "$data/sparse-copy.img")))
printf '%-32s %10s %10s\n' "run" "median s" "fastest s"
printf '%-32s %10.4f %10.4f\n' "caseconv u FILE in place" "${med[sparse-inplace]}" "${best[sparse-inplace]}" \
  "cp FILE COPY && sync COPY" "${med[sparse-cp]}" "${best[sparse-cp]}"
goal "in place / cp + sync" sparse-inplace sparse-cp 3
printf 'allocated bytes: source %d, converted %d, cp %d (apparent size %d)\n' "$src_blocks" "$out_blocks" \
  "$cp_blocks" "$(stat -c %s "$sparse_src")"
awk -v a="$src_blocks" -v b="$out_blocks" 'BEGIN { d = a > b ? a - b : b - a; l = a / 100 > 65536 ? a / 100 : 65536
  printf "%-32s %10d bytes apart   goal <= %d   %s\n", "converted / source blocks", d, l, d <= l ? "met" : "MISSED" }'
cmp -s <(tr a-z A-Z <"$sparse_src") "$data/sparse-inplace.img" && echo "sparse bytes: caseconv u = tr: ok" ||
  echo "sparse bytes: caseconv u = tr: DIFFERENT"
rm -f "$data"/sparse-*.img

echo
echo "== peak resident memory (KiB, the largest of 3 runs)"
make_text "$data/text-1m.txt" 1048576
make_text "$data/text-1024m.txt" 1073741824
printf '%-12s %10s %10s   %s\n' "run" "1 MiB" "1 GiB" "goal: the same, under 4096"
for name in caseconv-u caseconv-m mixcase copy-loop; do  # the copy loop for comparison
  small="" large=""
  for size in 1m 1024m; do
    peak=0
    for _ in 1 2 3; do
      prepare "$name"
      read -r _ kib status _ < <(run_one "$name" "$data/text-$size.txt")
      check_status "$name" "$status"
      [ "$kib" -le "$peak" ] || peak="$kib"
    done
    if [ "$size" = 1m ]; then small="$peak"; else large="$peak"; fi
  done
  rm -f "$data/out-$name.txt"
  # Page accounting wanders by a few pages from run to run; within 128 KiB is
  # "the same" (a 1 GiB file is 32,768 chunks: anything kept per chunk shows).
  printf '%-12s %10s %10s   %s\n' "$name" "$small" "$large" "$(awk -v a="$small" -v b="$large" -v n="$name" 'BEGIN {
    d = a > b ? a - b : b - a; m = a > b ? a : b
    if (n == "copy-loop") print "(for comparison)"
    else if (d <= 128 && m < 4096) print "met"
    else if (d > 128) print "missed: differs by " d " KiB"
    else print "missed: above 4096 KiB" }')"
done

echo
utf8_section

echo
startup_section

echo
batch_section

echo
meter_section
