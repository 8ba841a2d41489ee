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
#   ONEFILE_ONLY=1 ONEFILE_ROUNDS=11 bench/run-whole.sh (one file through each form beside cat, alone)
#
# One file through each form, on tmpfs (ONEFILE_TMPFS, /dev/shm by default)
# and on ext4 (ONEFILE_EXT4, a directory on one; else, as root, a loop
# device over an image in the data directory, taken away at the end), of
# each of ONEFILE_SIZES_MIB ("256 1024"): caseconv u F OUT, m F OUT, u F in
# place, u - <F >OUT and m - <F >OUT beside cat F >OUT, and beside cat and
# sync, which the named forms' flush is like; in place also beside cat over
# a file as large, which frees that file's pages as the replacement frees
# the old text's; the peak memory of each.
#
# UTF-8 text, after the peak memory: 64 MiB of plain ASCII through the
# filter (caseconv u - and m -) with --utf8 beside the same without it, and
# 64 MiB of mixed European text (accented Latin, Greek, Cyrillic,
# typographic apostrophes; about half of its letters outside ASCII) with
# caseconv --utf8 u - beside caseconv u - on the same bytes; --full u on
# both texts and --full d and m on the European one beside --utf8 in the
# same mode, and --lang=tr u beside --utf8 u; the European text beside perl -CSD -pe '$_=uc', python3's
# str.upper() and GNU sed 's/.*/\U&/' in C.UTF-8, the ASCII beside perl
# and python3 too, over UTF8_ROUNDS rounds (9 by default; the other tools
# in the first UTF8_TOOL_ROUNDS, 3).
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
# Each part's functions are in bench/whole/, sourced in the order below.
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
# A directory the benchmark made is marked so; one that holds anything
# else (BENCH_DATA set to a home or a shared folder) is refused whole.
if [ ! -e "$data/.caseconv-bench" ]; then
  case "$data" in
    "$(pwd -P)"/build/?*) ;;  # the build tree's: the benchmark's own before it was marked
    *) [ -z "$(ls -A "$data")" ] || { echo "the data directory '$data' holds files not of the benchmark" >&2; exit 1; } ;;
  esac
  : >"$data/.caseconv-bench"
fi

source bench/whole/shared.sh

source bench/whole/meter.sh

source bench/whole/startup.sh

if [ "${STARTUP_ONLY:-0}" = 1 ]; then
  trap 'rm -f "$data/tiny.txt"' EXIT
  startup_section
  exit 0
fi

source bench/whole/goals.sh

source bench/whole/batch.sh

source bench/whole/many-files.sh

source bench/whole/loaded.sh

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

source bench/whole/utf8.sh

source bench/whole/onefile.sh

if [ "${ONEFILE_ONLY:-0}" = 1 ]; then
  trap onefile_cleanup EXIT
  onefile_section
  exit 0
fi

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
  figures_of "$times" "$name"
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

echo
onefile_section
