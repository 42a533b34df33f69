#!/usr/bin/env bash
# Times d88info --brief over the shelves that cost a folder's walk the most:
# folders of 1,000, 2,000 and 4,000 empty subfolders, and 20,000 empty
# *.d88 files, walked through their folder and given as arguments.
#
#   bench/walk.sh [BUILD]        (BUILD defaults to build; ROUNDS=5)
#
# BUILD must hold d88info. Each time is the wall time of one run, output to
# /dev/null; the median of ROUNDS runs is printed with the lowest and
# highest. It needs bc.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
info=$(realpath "${1:-$here/build}")/d88info
rounds=${ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in 1000 2000 4000; do
  mkdir "$work/sub$n"
  (cd "$work/sub$n" && seq -f 'd%05g' 1 "$n" | xargs mkdir)
done
mkdir "$work/files"
(cd "$work/files" && seq -f 'f%05g.d88' 1 20000 | xargs touch)

seconds() {  # seconds COMMAND...: the wall time of one run, in seconds
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

times() {  # times COMMAND...: median (lowest-highest) of ROUNDS runs
  for _ in $(seq "$rounds"); do seconds "$@"; done | sort -n |
    awk '{ v[NR] = $1 } END { printf "%s s (%s-%s)\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

cd "$work"
for n in 1000 2000 4000; do
  echo "$n empty subfolders: $(times "$info" --brief "sub$n")"
done
echo "20000 empty *.d88, the folder: $(times "$info" --brief files)"
echo "20000 empty *.d88, as arguments: $(times "$info" --brief files/*.d88)"
