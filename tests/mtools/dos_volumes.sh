#!/usr/bin/env bash
# d88dos against mtools on real volumes: for every geometry that d88dos
# knows without a boot sector, mkfs.fat makes the volume and mcopy -s -m
# fills it with a tree of files and folders with their times; the volume is
# wrapped into a D88 image as it lies, with its boot sector and with that
# sector wiped. `d88dos list --json` must list what `mdir -/ -b` lists, in
# the same order, with the sizes and times that mcopy gives the files it
# copies out; `d88dos extract` must write the very tree `mcopy -s -m` does:
# names, bytes and times of files and folders. Then Shift_JIS names written
# into the directory by hand come out byte for byte, and a PATH given in
# UTF-8 finds them.
#
#   tests/mtools/dos_volumes.sh D88DOS VOLUME_TO_D88
set -euo pipefail

d88dos="$1"
volume_to_d88="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

export TZ='CET-1CEST,M3.5.0,M10.5.0/3'
export LC_ALL=C.UTF-8
export SOURCE_DATE_EPOCH=631152000
printf 'mtools_skip_check=1\n' >mtoolsrc
export MTOOLSRC="$work/mtoolsrc"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The source tree: files of sizes around the cluster sizes, an empty one,
# folders two deep, odd and even seconds, summer and winter times.
make_source() {
  rm -rf src && mkdir -p src/GAMES/SAVES src/DOCS
  head -c 2500 /dev/urandom >src/README.TXT
  : >src/EMPTY.DAT
  head -c 1024 /dev/urandom >src/ONE.BIN
  head -c 1025 /dev/urandom >src/GAMES/PLAY.EXE
  head -c 700 /dev/urandom >src/GAMES/SAVES/SLOT1.SAV
  head -c 5000 /dev/urandom >src/DOCS/MANUAL.DOC
  touch -d '1990-03-04 12:34:56' src/README.TXT src/GAMES/SAVES/SLOT1.SAV
  touch -d '1995-07-01 23:59:59' src/EMPTY.DAT src/GAMES/PLAY.EXE
  touch -d '2001-12-31 00:00:02' src/ONE.BIN src/DOCS/MANUAL.DOC
}

# The entries of `d88dos list --json` as mdir -/ -b prints them, and one
# line per entry: path, size, time as seconds since 1970 (local time),
# health.
json_paths() {
  python3 -c '
import json, sys, time
doc = json.load(sys.stdin)
for e in doc["entries"]:
    path = bytes.fromhex(e["path_hex"]).decode("ascii")
    print("::/" + path + ("/" if e["folder"] else ""))
' <"$1"
}
json_times() {
  python3 -c '
import json, sys, time
doc = json.load(sys.stdin)
for e in doc["entries"]:
    path = bytes.fromhex(e["path_hex"]).decode("ascii")
    when = int(time.mktime(time.strptime(e["time"], "%Y-%m-%dT%H:%M:%S")))
    size = "-" if e["folder"] else str(e["size"])
    health = e["health"]
    print(path, size, when, health)
' <"$1"
}
# A listing's entries grouped by folder, each folder's in directory order:
# mdir lists a folder's entries before those of its folders.
by_folder() {
  sed 's|/$||; s|^\(.*\)/\([^/]*\)$|\1\t\2|' | sort -s -t "$(printf '\t')" -k1,1
}
tree_of() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %s %T@\n' | sed 's/ d [0-9]* / d - /' | sort)
}
files_of() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %s %T@\n' | sed 's/\.0*$//' |
    awk '{ print $1, ($2 == "d" ? "-" : $3), $4, "intact" }' | sort)
}

# B media sectors-per-track heads cylinders sectors-per-cluster root-entries
rows=(
  "1024 FE 8 2 77 1 192"
  "512 FE 8 1 40 1 64"
  "512 FC 9 1 40 1 64"
  "512 FF 8 2 40 2 112"
  "512 FD 9 2 40 2 112"
  "512 FA 8 1 80 2 112"
  "512 F8 9 1 80 2 112"
  "512 FB 8 2 80 2 112"
  "512 F9 9 2 80 2 112"
  "512 F9 15 2 80 1 224"
  "512 F0 18 2 80 1 224"
)
for row in "${rows[@]}"; do
  read -r bytes media spt heads cylinders spc root <<<"$row"
  name="$bytes-$media-$spt-$heads-$cylinders"
  sectors=$((spt * heads * cylinders))
  rm -f v.img
  mkfs.fat -C -S "$bytes" -s "$spc" -f 2 -R 1 -r "$root" -M "0x$media" -g "$heads/$spt" -h 0 \
    -F 12 -i 1990ABCD -n DOSTEST v.img $((sectors * bytes / 1024)) >/dev/null
  make_source
  mcopy -s -m -i v.img src/README.TXT src/EMPTY.DAT src/ONE.BIN src/GAMES src/DOCS ::/
  rm -rf mcopy-out && mkdir mcopy-out
  mcopy -s -m -n -i v.img '::*' mcopy-out/
  mdir -/ -b -i v.img :: >mdir.txt

  # The same volume without its boot sector: d88dos takes the media byte's
  # geometry.
  cp v.img wiped.img
  dd if=/dev/zero of=wiped.img bs="$bytes" count=1 conv=notrunc status=none
  for volume in v wiped; do
    case="$name $volume"
    "$volume_to_d88" wrap "$volume.img" "$bytes" "$spt" "$heads" "$volume.d88"
    if ! "$d88dos" list --json "$volume.d88" >list.json 2>list.err; then
      fail "$case: d88dos list failed: $(cat list.err)"
      continue
    fi
    from_bpb="$(python3 -c 'import json,sys; print(json.load(sys.stdin)["geometry"]["from_bpb"])' <list.json)"
    [[ "$from_bpb" == "$([[ $volume == v ]] && echo True || echo False)" ]] ||
      fail "$case: from_bpb is $from_bpb"
    label="$(python3 -c 'import json,sys; print(bytes.fromhex(json.load(sys.stdin)["label_hex"]).decode())' <list.json)"
    [[ "$label" == DOSTEST ]] || fail "$case: label '$label'"
    diff -u <(by_folder <mdir.txt) <(json_paths list.json | by_folder) ||
      fail "$case: listing differs from mdir's"
    json_times list.json | sort | diff -u <(files_of mcopy-out) - || fail "$case: sizes or times differ"
    rm -rf d88dos-out && mkdir d88dos-out
    if ! "$d88dos" extract -C d88dos-out "$volume.d88" >extract.out 2>extract.err; then
      fail "$case: d88dos extract failed: $(cat extract.err)"
    fi
    diff -r mcopy-out d88dos-out >/dev/null || fail "$case: bytes or names differ"
    diff -u <(tree_of mcopy-out) <(tree_of d88dos-out) || fail "$case: times differ"
  done
done

# Shift_JIS names, written into the PC-98 volume's root by hand: a kanji
# name, one whose first byte is 0xE5 (recorded as 0x05) and one with a
# trail byte 0x5C.
rm -f v.img
mkfs.fat -C -S 1024 -s 1 -f 2 -R 1 -r 192 -M 0xFE -g 2/8 -h 0 -F 12 -i 1990ABCD v.img 1232 \
  >/dev/null
make_source
mcopy -m -i v.img src/README.TXT src/ONE.BIN src/EMPTY.DAT ::/
python3 - v.img <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
root = 5 * 1024
names = {
    b"README  TXT": "漢字".encode("cp932").ljust(8) + b"TXT",
    b"ONE     BIN": b"\x05" + "蛛".encode("cp932")[1:] + b"      BIN",
    b"EMPTY   DAT": "表".encode("cp932").ljust(8) + b"DAT",
}
for slot in range(192):
    at = root + 32 * slot
    new = names.get(bytes(data[at:at + 11]))
    if new is not None:
        data[at:at + 11] = new
open(path, "wb").write(bytes(data))
EOF
"$volume_to_d88" wrap v.img 1024 8 2 sjis.d88
rm -rf sjis && mkdir sjis
"$d88dos" extract -C sjis sjis.d88 >/dev/null || fail "Shift_JIS: extract failed"
python3 - sjis src <<'EOF' || fail "Shift_JIS: names or bytes differ"
import os, sys
out, src = sys.argv[1], sys.argv[2]
expected = {
    "漢字.TXT".encode("cp932"): "README.TXT",
    "蛛.BIN".encode("cp932"): "ONE.BIN",
    "表.DAT".encode("cp932"): "EMPTY.DAT",
}
found = set(os.listdir(out.encode()))
assert found == set(expected), (found, set(expected))
for name, source in expected.items():
    a = open(os.path.join(out.encode(), name), "rb").read()
    b = open(os.path.join(src, source), "rb").read()
    assert a == b, name
    assert int(os.stat(os.path.join(out.encode(), name)).st_mtime) == int(os.stat(os.path.join(src, source)).st_mtime) // 2 * 2, name
EOF
# A PATH in the terminal's UTF-8, matched as code page 932.
for path in 漢字.TXT 蛛.bin /表.DAT; do
  "$d88dos" list --json sjis.d88 "$path" >one.json || fail "Shift_JIS: '$path' not found"
  count="$(python3 -c 'import json,sys; print(len(json.load(sys.stdin)["entries"]))' <one.json)"
  [[ "$count" == 1 ]] || fail "Shift_JIS: '$path' lists $count entries"
done

if ((failures > 0)); then
  exit 1
fi
echo "d88dos agrees with mtools on ${#rows[@]} geometries, with and without the boot sector"
