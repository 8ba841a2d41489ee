# Sourced by bench/run-whole.sh (from the top of the checkout): the small files beside another program's writes.
# shellcheck shell=bash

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
  figures_table "$times" "$loaded_rounds" 24 "${contenders[@]}"
  printf '== ratios %24s %9s\n' "medians" "fastest"
  for name in small many; do
    local what="2,000 files"
    [ "$name" = small ] || what="$many_files files"
    goal "$what, loaded: -i u / perl -pi" "$name-caseconv" "$name-perl" 2.0
    goal "$what, loaded: -i u / sed -i" "$name-caseconv" "$name-sed" 2.0
    goal "$what: loaded / quiet" "$name-caseconv" "$name-caseconv-quiet" 3.0
  done
}
