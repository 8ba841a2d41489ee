# Sourced by bench/run-whole.sh (from the top of the checkout): the trees
# it removes, the text it makes once, the medians and the fastest of its
# figures, the end of a run that failed.
# shellcheck shell=bash

# Removes a tree the benchmark made: only a path strictly inside ROOT,
# a directory marked as the benchmark's own, with no ".." in it, is ever
# removed.
remove_inside() {  # ROOT DIR
  [ -n "$1" ] && [ "$1" != / ] && [ -d "$1" ] && [ -e "$1/.caseconv-bench" ] ||
    { echo "remove_inside: ${1:-(none)} is no directory of the benchmark's own" >&2; exit 1; }
  case "$2" in
    "$1"/?*) ;;
    *) echo "remove_inside: $2 is not inside $1" >&2; exit 1 ;;
  esac
  case "/$2/" in */../*) echo "remove_inside: $2 climbs out" >&2; exit 1 ;; esac
  # Nor through a link: the directory that holds it, resolved, is still
  # inside ROOT resolved.
  [ -e "$2" ] || [ -L "$2" ] || return 0
  local root holder
  root=$(realpath -e -- "$1") && holder=$(realpath -e -- "$(dirname -- "$2")") ||
    { echo "remove_inside: $2 cannot be resolved" >&2; exit 1; }
  case "$holder/" in
    "$root"/*) ;;
    *) echo "remove_inside: $2 leads out of $1" >&2; exit 1 ;;
  esac
  rm -rf -- "$2"
}

# A tree inside the data directory.
remove_tree() { remove_inside "$data" "$1"; }  # DIR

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
