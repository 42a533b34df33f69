#!/usr/bin/env bash
# Times d88dos adding a folder of 100 files to a PC-98 2HD disk against
# mcopy -s copying the same folder onto the raw volume, each the whole
# process from start to exit:
#
#   bench/dos_add_speed.sh [BUILD]        (BUILD defaults to build)
#
# BUILD must hold d88dos and testing/volume_to_d88 (cmake --workflow
# --preset linux). The volume is made by mkfs.fat (77 cylinders, 2 heads,
# 8 sectors of 1,024 bytes) and wrapped into a D88 image; the folder holds
# 100 files of 1 to 8 KB (400 KB in all). Each round starts from fresh
# copies of the image and the raw volume; the two programs take turns,
# RUNS rounds of them (default 50, after 5 not counted). Printed: each
# one's median and quartiles in milliseconds, the quotient of the medians
# and the median of the rounds' own quotients.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
runs=${RUNS:-50}
d88dos="$build/d88dos"
volume_to_d88="$build/testing/volume_to_d88"

if [ -z "${EPOCHREALTIME:-}" ]; then
  echo "dos_add_speed.sh: needs bash 5 or later" >&2
  exit 1
fi
for program in "$d88dos" "$volume_to_d88"; do
  if [ ! -x "$program" ]; then
    echo "dos_add_speed.sh: $program is missing; build it first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'mtools_skip_check=1\n' >mtoolsrc
export MTOOLSRC="$work/mtoolsrc"
mkfs.fat -C -S 1024 -s 1 -f 2 -R 1 -r 192 -M 0xFE -g 2/8 -h 0 -F 12 volume.img 1232 >/dev/null
"$volume_to_d88" wrap volume.img 1024 8 2 disk.d88
mkdir FILES
for i in $(seq -w 1 100); do
  head -c $(((10#$i % 8 + 1) * 1000)) /dev/urandom >"FILES/F$i.BIN"
done

# Milliseconds that one run of "$@" took.
time_one() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || echo "dos_add_speed.sh: $* failed" >&2
  local end=$EPOCHREALTIME
  echo "$(((${end/./} - ${start/./})))"
}

dos_times=()
mcopy_times=()
quotients=()
for ((round = 0; round < runs + 5; ++round)); do
  cp disk.d88 run.d88
  cp volume.img run.img
  d=$(time_one "$d88dos" add run.d88 FILES)
  m=$(time_one mcopy -s -m -i run.img FILES ::/)
  if ((round >= 5)); then
    dos_times+=("$d")
    mcopy_times+=("$m")
    quotients+=("$(awk -v d="$d" -v m="$m" 'BEGIN { printf "%.3f", d / m }')")
  fi
done

summary() {
  local scale=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v scale="$scale" '
    { v[NR] = $1 / scale }
    END { printf "%.3f %.3f %.3f", v[int((NR + 1) / 2)], v[int((NR + 3) / 4)], v[int((3 * NR + 1) / 4)] }'
}

read -r d d1 d3 <<<"$(summary 1000 "${dos_times[@]}")"
read -r m m1 m3 <<<"$(summary 1000 "${mcopy_times[@]}")"
read -r q _ _ <<<"$(summary 1 "${quotients[@]}")"
echo "rounds: $runs"
echo "d88dos add, 100 files: median $d ms (quartiles $d1-$d3)"
echo "mcopy -s, 100 files:   median $m ms (quartiles $m1-$m3)"
echo "quotient of the medians: $(awk -v d="$d" -v m="$m" 'BEGIN { printf "%.2f", d / m }')"
echo "median of the rounds' quotients: $q"
