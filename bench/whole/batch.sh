# Sourced by bench/run-whole.sh (from the top of the checkout): many files in one command.
# shellcheck shell=bash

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
    figures_of "$batch_times" "$name"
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
