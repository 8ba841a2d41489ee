# Sourced by bench/run-whole.sh (from the top of the checkout): a tree of many small files through find | xargs.
# shellcheck shell=bash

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
  figures_table "$times" "$many_rounds" 20 "${contenders[@]}"
  printf '== ratios %24s %9s\n' "medians" "fastest"
  goal "many files: -i u / perl -pi" caseconv perl 1.0
  goal "many files: -i u / sed -i" caseconv sed 1.0
  goal "xargs -P 8: -i u / sed -i" caseconv-p8 sed-p8 1.0
  info "xargs -P 8: -i u / perl -pi" caseconv-p8 perl-p8
}
