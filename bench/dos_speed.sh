#!/usr/bin/env bash
# Times d88dos extract against mtools on a full PC-98 2HD disk, and
# measures the peak memory of each on few files and on many:
#
#   bench/dos_speed.sh [BUILD]        (BUILD defaults to build)
#
# BUILD must hold d88dos and testing/volume_to_d88:
#
#   cmake --build build -j2 --target d88dos volume_to_d88
#
# The volume is made by mkfs.fat as a PC-98 2HD disk is laid out (1,232
# sectors of 1,024 bytes, 8 a track on 2 heads, 1 sector a cluster, 2 FATs,
# 192 root entries, media 0xFE), filled by mcopy -s -m with files in the root
# and in folders two deep until about 1% of it is free, and wrapped
# into a D88 image with volume_to_d88. Then, on the same disk, each in a
# fresh folder:
#   d88dos  d88dos extract of the D88 image;
#   mcopy   mcopy -s -m -n of every file and folder from the raw volume.
# The two take turns, RUNS rounds of them (default 100, after 5 rounds not
# counted), so that both meet the same load on the machine. Printed: the
# median of the rounds' own quotients d88dos / mcopy with its quartiles,
# each one's median and quartiles, and the peak memory (GNU time's maximum
# resident set size) of one run of each on the full disk and on a disk of
# the same size holding 4 large files, and, when strace is there, the
# system calls of one run of each.
#
# Needs bash 5, mtools, dosfstools and GNU time (Debian packages of the same
# names).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
runs=${RUNS:-100}
d88dos="$build/d88dos"
converter="$build/testing/volume_to_d88"

if [ -z "${EPOCHREALTIME:-}" ]; then
  echo "dos_speed.sh: needs bash 5 or later" >&2
  exit 1
fi
for tool in mkfs.fat mcopy /usr/bin/time; do
  if ! command -v "$tool" >/dev/null && [ ! -x "/usr/sbin/$tool" ] && [ ! -x "/sbin/$tool" ]; then
    echo "dos_speed.sh: $tool is missing (apt-get install mtools dosfstools time)" >&2
    exit 1
  fi
done
export PATH="$PATH:/usr/sbin:/sbin"
for program in "$d88dos" "$converter"; do
  if [ ! -x "$program" ]; then
    echo "dos_speed.sh: $program is missing; build it first:" >&2
    echo "  cmake --build $build -j2 --target d88dos volume_to_d88" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TZ=UTC LC_ALL=C
export MTOOLSRC="$work/mtoolsrc"
printf 'mtools_skip_check=1\n' >"$MTOOLSRC"

# An empty PC-98 2HD volume in $1.
format() {
  rm -f "$1"
  mkfs.fat -C -S 1024 -s 1 -f 2 -R 1 -r 192 -M 0xFE -g 2/8 -h 0 -F 12 -i 1990ABCD -n BENCH \
    "$1" 1232 >/dev/null
}

# A file of $2 random bytes at $1, dated by its number $3.
make_file() {
  head -c "$2" /dev/urandom >"$1"
  touch -d "1990-03-04 12:$(printf '%02d:%02d' $(($3 / 30 % 60)) $(($3 % 30 * 2)))" "$1"
}

# --- The full disk: 1,221 clusters; files fill all but a few ---
# Sizes from 100 bytes to 12 KiB, in the root (up to 150 of them) and in
# three folders with a subfolder each.
mkdir many
sizes=(700 1024 3000 5000 9000 12288 200 2047 6144 100 1500 4096)
folders=(many many/GAMES many/GAMES/SAVE many/DOCS many/DOCS/OLD many/DATA many/DATA/MAPS)
for folder in "${folders[@]}"; do
  mkdir -p "$folder"
done
# The folders' own clusters: two each, and room to spare.
used=15
index=0
while :; do
  size=${sizes[$((index % ${#sizes[@]}))]}
  clusters=$(((size + 1023) / 1024))
  if [ $((used + clusters)) -gt 1215 ]; then
    break
  fi
  folder=${folders[$((index % ${#folders[@]}))]}
  make_file "$folder/$(printf 'F%04d.DAT' "$index")" "$size" "$index"
  used=$((used + clusters))
  index=$((index + 1))
done
format full.img
mcopy -s -m -i full.img many/* ::/
"$converter" wrap full.img 1024 8 2 full.d88
file_count=$(find many -type f | wc -l)
folder_count=$(($(find many -type d | wc -l) - 1))
file_bytes=$(find many -type f -exec cat {} + | wc -c)
free_bytes=$(mdir -i full.img :: | awk '/bytes free/ { gsub(/ /, "", $0); sub(/bytesfree/, ""); print }')

# --- The same size in 4 files ---
mkdir few
for i in 0 1 2 3; do
  make_file "few/BIG$i.DAT" 300000 "$i"
done
format few.img
mcopy -m -i few.img few/* ::/
"$converter" wrap few.img 1024 8 2 few.d88

# --- Both must give the same tree, bytes and times, before they are timed ---
mkdir d88dos-check mcopy-check
"$d88dos" extract -C d88dos-check full.d88 >/dev/null
mcopy -s -m -n -i full.img '::*' mcopy-check/
tree_of() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p %s %TY-%Tm-%Td %TH:%TM:%TS\n' | sort)
}
if ! diff -r d88dos-check mcopy-check >/dev/null || ! diff -r many mcopy-check >/dev/null ||
  [ "$(tree_of d88dos-check | grep -v '^d')" != "$(tree_of mcopy-check | grep -v '^d')" ]; then
  echo "dos_speed.sh: d88dos and mcopy do not give the same files" >&2
  exit 1
fi

# --- Times ---
# Runs "$@" in a fresh folder `out`, its output thrown away, and appends the
# microseconds it took to the file $1.
run() {
  local times=$1
  shift
  rm -rf out && mkdir out
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null
  local end=${EPOCHREALTIME/./}
  echo $((end - start)) >>"$times"
}
for ((round = -5; round < runs; round++)); do
  suffix="times"
  if [ "$round" -lt 0 ]; then
    suffix="warm-up"  # not counted
  fi
  run "d88dos.$suffix" "$d88dos" extract -C out full.d88
  run "mcopy.$suffix" mcopy -s -m -n -i full.img '::*' out/
done

# The value at quantile q of a file of numbers.
quantile() {
  sort -g "$1" | awk -v q="$2" '{ v[NR] = $1 } END { printf "%s", v[int(q * (NR - 1)) + 1] }'
}
ms() {
  awk -v v="$(quantile "$1" "$2")" 'BEGIN { printf "%.3f", v / 1000 }'
}
row() {
  printf '| %-24s | %7s ms | %15s ms |\n' "$1" "$(ms "$2" 0.5)" "$(ms "$2" 0.25)-$(ms "$2" 0.75)"
}
paste d88dos.times mcopy.times | awk '{ printf "%.6f\n", $1 / $2 }' >ratios
ratio() {
  awk -v v="$(quantile ratios "$1")" 'BEGIN { printf "%.2f", v }'
}

# Peak memory of one run, in KiB.
peak() {
  rm -rf out && mkdir out
  /usr/bin/time -f '%M' -o peak.kib "$@" >/dev/null
  cat peak.kib
}

# System calls of one run of each (strace -c -f), in all and the most made.
syscalls() {
  rm -rf out && mkdir out
  strace -c -f -S calls -o calls.strace "$@" >/dev/null
  awk '$NF == "total" { total = $4 }
    /^-----/ { section++; next }
    section == 1 && $1 ~ /^[0-9.]+$/ && count < 6 {
      count++; most = most sprintf("%s%s %s", (count > 1 ? ", " : ""), $4, $NF) }
    END { printf "%s: %s", total, most }' calls.strace
}

echo "d88dos extract against mcopy -s -m -n on a full PC-98 2HD disk:" \
  "$file_count files in $folder_count folders, $file_bytes bytes, $free_bytes bytes free;" \
  "$runs rounds"
echo
echo "| measure                                  | value |"
echo "|------------------------------------------|-------|"
echo "| d88dos / mcopy (median of rounds)        | $(ratio 0.5) (quartiles $(ratio 0.25)-$(ratio 0.75)) |"
echo
echo "| run                      | median     | quartiles          |"
echo "|--------------------------|------------|--------------------|"
row "d88dos extract" d88dos.times
row "mcopy -s -m -n" mcopy.times
echo
echo "| peak memory (max RSS)    | $file_count files | 4 files |"
echo "|--------------------------|-----------|---------|"
echo "| d88dos extract           | $(peak "$d88dos" extract -C out full.d88) KiB |" \
  "$(peak "$d88dos" extract -C out few.d88) KiB |"
echo "| mcopy -s -m -n           | $(peak mcopy -s -m -n -i full.img '::*' out/) KiB |" \
  "$(peak mcopy -s -m -n -i few.img '::*' out/) KiB |"
if command -v strace >/dev/null; then
  echo
  echo "| system calls (strace -c -f) | calls: the most made |"
  echo "|-----------------------------|----------------------|"
  echo "| d88dos extract              | $(syscalls "$d88dos" extract -C out full.d88) |"
  echo "| mcopy -s -m -n              | $(syscalls mcopy -s -m -n -i full.img '::*' out/) |"
fi
