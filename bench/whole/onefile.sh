# Sourced by bench/run-whole.sh (from the top of the checkout): one file
# through each form beside cat, on tmpfs and on ext4.
# shellcheck shell=bash

onefile_rounds="${ONEFILE_ROUNDS:-11}"
onefile_sizes="${ONEFILE_SIZES_MIB:-256 1024}"

# One timed run in directory DIR on its m.txt; prints "seconds kib status".
# The named and in-place forms flush their output before it takes its
# name; cat and the filter leave theirs in the cache. cat-over writes over
# a file as large as its text, whose pages it frees as the in-place form
# frees the file it replaces.
onefile_one() {  # NAME DIR
  local dir="$2"
  case "$1" in
    cat) "${pin[@]}" "$tools/measure" --in "$dir/m.txt" --out "$dir/o-cat.txt" -- cat ;;
    cat-over) "${pin[@]}" "$tools/measure" --in "$dir/m.txt" --out "$dir/o-cat-over.txt" -- cat ;;
    cat-sync) "${pin[@]}" "$tools/measure" -- sh -c 'cat "$1" >"$2" && sync "$2"' sh "$dir/m.txt" "$dir/o-cat-sync.txt" ;;
    named-u) "${pin[@]}" "$tools/measure" -- "$bin/caseconv" u "$dir/m.txt" "$dir/o-named-u.txt" ;;
    named-m) "${pin[@]}" "$tools/measure" -- "$bin/caseconv" m "$dir/m.txt" "$dir/o-named-m.txt" ;;
    inplace-u) (cd "$dir" && "${pin[@]}" "$tools/measure" -- "$bin/caseconv" u inplace.txt) ;;
    filter-u) "${pin[@]}" "$tools/measure" --in "$dir/m.txt" --out "$dir/o-filter-u.txt" -- "$bin/caseconv" u - ;;
    filter-m) "${pin[@]}" "$tools/measure" --in "$dir/m.txt" --out "$dir/o-filter-m.txt" -- "$bin/caseconv" m - ;;
  esac
}

# A place of each kind the runs can write to: tmpfs (ONEFILE_TMPFS, else
# /dev/shm), ext4 (ONEFILE_EXT4, else, as root, a loop device over an
# image in the data directory, mounted there and taken away at the end).
onefile_loop=""
onefile_tmpfs=""  # a directory of its own there, marked as the benchmark's
onefile_places() {
  local tmpfs="${ONEFILE_TMPFS:-/dev/shm}"
  if [ -d "$tmpfs" ] && [ -w "$tmpfs" ] && [ "$(stat -f -c %T "$tmpfs")" = tmpfs ] &&
    onefile_tmpfs="$(mktemp -d "$tmpfs/caseconv-onefile.XXXXXX")"; then
    touch "$onefile_tmpfs/.caseconv-bench"
    mkdir "$onefile_tmpfs/work" && echo "tmpfs $onefile_tmpfs/work"
  else
    echo "no tmpfs to write to: no tmpfs figures" >&2
  fi
  if [ -n "${ONEFILE_EXT4:-}" ]; then
    echo "ext4 $ONEFILE_EXT4"
  elif [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null && command -v losetup >/dev/null; then
    local size largest=0
    for size in $onefile_sizes; do [ "$size" -le "$largest" ] || largest="$size"; done
    # The text and five outputs of the largest file at once, and room.
    local need=$((largest * 7 + 512))
    truncate -s "${need}M" "$data/onefile-ext4.img"
    mkfs.ext4 -q -F "$data/onefile-ext4.img"
    onefile_loop="$(losetup -f --show "$data/onefile-ext4.img")"
    mkdir -p "$data/onefile-ext4"
    mount "$onefile_loop" "$data/onefile-ext4" && echo "ext4 $data/onefile-ext4"
  else
    echo "not root, and ONEFILE_EXT4 names no ext4 directory: no ext4 figures" >&2
  fi
}

onefile_cleanup() {
  if [ -n "$onefile_tmpfs" ]; then
    remove_inside "$onefile_tmpfs" "$onefile_tmpfs/work"
    rm -f -- "$onefile_tmpfs/.caseconv-bench" && rmdir -- "$onefile_tmpfs"
    onefile_tmpfs=""
  fi
  if [ -n "$onefile_loop" ]; then
    umount "$data/onefile-ext4" && losetup -d "$onefile_loop"
    rmdir "$data/onefile-ext4"
    rm -f "$data/onefile-ext4.img"
    onefile_loop=""
  fi
  [ -z "${ONEFILE_EXT4:-}" ] || rm -f "$ONEFILE_EXT4"/m.txt "$ONEFILE_EXT4"/o-*.txt "$ONEFILE_EXT4"/inplace.txt
}

onefile_section() {
  local contenders=(cat cat-over cat-sync named-u named-m inplace-u filter-u filter-m)
  local count=${#contenders[@]} kind dir size name round k seconds kib status times
  # In this shell, not a pipe's: the loop device it makes is taken away here.
  onefile_places >"$data/onefile-places.txt"
  while read -r kind dir; do
    for size in $onefile_sizes; do
      make_text "$data/text-${size}m.txt" $((size * 1048576))
      cp "$data/text-${size}m.txt" "$dir/m.txt"
      times="$data/onefile-times.txt"
      : >"$times"
      echo "== one file of $size MiB on $kind, $onefile_rounds rounds${pin:+, on processor $cpu}"
      for ((round = 0; round < onefile_rounds; round++)); do
        for ((k = 0; k < count; k++)); do
          name="${contenders[$(((round + k) % count))]}"
          rm -f "$dir/o-$name.txt"
          [ "$name" != inplace-u ] || cp "$dir/m.txt" "$dir/inplace.txt"
          [ "$name" != cat-over ] || cp "$dir/m.txt" "$dir/o-cat-over.txt"
          sync
          read -r seconds kib status _ < <(onefile_one "$name" "$dir")
          check_status "$name" "$status"
          rm -f "$dir/o-cat.txt" "$dir/o-cat-over.txt" "$dir/o-cat-sync.txt"
          echo "$name $seconds $kib" >>"$times"
        done
      done
      cmp -s "$dir/o-named-u.txt" "$dir/o-filter-u.txt" && cmp -s "$dir/o-named-u.txt" "$dir/inplace.txt" &&
        cmp -s "$dir/o-named-m.txt" "$dir/o-filter-m.txt" && echo "outputs: every form the same: ok" ||
        echo "outputs: DIFFERENT"
      printf '%-12s %10s %10s %10s\n' "run" "median s" "fastest s" "peak KiB"
      for name in "${contenders[@]}"; do
        figures_of "$times" "$name"
        printf '%-12s %10.4f %10.4f %10s\n' "$name" "${med[$name]}" "${best[$name]}" \
          "$(awk -v n="$name" '$1 == n && $3 > p { p = $3 } END { print p }' "$times")"
      done
      local limit=1.05
      [ "$kind" = tmpfs ] || limit=1.2
      printf '== ratios %24s %9s\n' "medians" "fastest"
      goal "filter u / cat" filter-u cat "$limit"
      goal "filter m / cat" filter-m cat "$limit"
      goal "named u / cat" named-u cat "$limit"
      goal "in place u / cat" inplace-u cat "$limit"
      info "in place u / cat over a file" inplace-u cat-over "(both free a file's pages)"
      info "named u / cat + sync" named-u cat-sync "(the named forms flush, as cat + sync)"
      info "in place u / cat + sync" inplace-u cat-sync
      rm -f "$dir/m.txt" "$dir"/o-*.txt "$dir/inplace.txt"
      echo
    done
  done <"$data/onefile-places.txt"
  onefile_cleanup
}
