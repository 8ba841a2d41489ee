# Sourced by bench/run-whole.sh (from the top of the checkout): the trees
# it removes, the text it makes once, the medians and the fastest of its
# figures, the end of a run that failed.
# shellcheck shell=bash

# Removes a tree the benchmark made: only a path strictly inside $data,
# with no ".." in it, is ever removed.
remove_tree() {  # DIR
  [ -n "$data" ] && [ "$data" != / ] && [ -e "$data/.caseconv-bench" ] ||
    { echo "remove_tree: no data directory of the benchmark's own" >&2; exit 1; }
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
