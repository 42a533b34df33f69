#!/usr/bin/env bash
# d88dos add, mkdir and remove on volumes made by mkfs.fat, in the PC-98
# 2HD, 720 KB and 1.44 MB geometries, wrapped into D88 images. After each
# write of the table: the image's headers and every byte outside the data
# of its sectors are as they were; `fsck.fat -n` on the raw volume finds
# nothing; mdir lists what `d88dos list` lists; the files mcopy copies out
# are those `d88dos extract` writes, bytes and times; and the files added
# come back out with their bytes and times (seconds rounded down to even).
# Then Shift_JIS names are written byte for byte, each refusal leaves the
# image byte-identical, and a write that fails on the disk (the failing
# disk's shim, when given) leaves the image as it was.
#
#   tests/mtools/dos_write.sh D88DOS VOLUME_TO_D88 [FAILING_DISK_SO]
set -euo pipefail

d88dos="$1"
volume_to_d88="$2"
failing_disk="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

export TZ='CET-1CEST,M3.5.0,M10.5.0/3'
export LC_ALL=C.UTF-8
printf 'mtools_skip_check=1\n' >mtoolsrc
export MTOOLSRC="$work/mtoolsrc"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The raw volume of a D88 image of one disk, its sectors in track order.
unwrap() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
size = struct.unpack_from("<I", d, 0x1C)[0]
out = bytearray()
for i in range(164):
    o = struct.unpack_from("<I", d, 0x20 + 4 * i)[0]
    if o == 0 or o >= size:
        continue
    count = struct.unpack_from("<H", d, o + 4)[0]
    records = []
    for _ in range(count):
        length = struct.unpack_from("<H", d, o + 14)[0]
        records.append((d[o + 2], d[o + 16:o + 16 + length]))
        o += 16 + length
    for _, data in sorted(records):
        out += data
open(sys.argv[2], "wb").write(out)
EOF
}

# Whether two D88 images differ only inside the data of their sectors.
same_outside_data() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
assert len(a) == len(b), "sizes differ"
size = struct.unpack_from("<I", a, 0x1C)[0]
mask = bytearray(len(a))
for i in range(164):
    o = struct.unpack_from("<I", a, 0x20 + 4 * i)[0]
    if o == 0 or o >= size:
        continue
    count = struct.unpack_from("<H", a, o + 4)[0]
    for _ in range(count):
        length = struct.unpack_from("<H", a, o + 14)[0]
        mask[o + 16:o + 16 + length] = b"\1" * length
        o += 16 + length
for i in range(len(a)):
    if not mask[i] and a[i] != b[i]:
        raise SystemExit("byte %d outside the sectors' data changed" % i)
EOF
}

tree_of() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %s %T@\n' | sed 's/ d [0-9]* / d - /' | sort)
}
by_folder() {
  sed 's|/$||; s|^\(.*\)/\([^/]*\)$|\1\t\2|' | sort -s -t "$(printf '\t')" -k1,1
}
json_paths() {
  python3 -c '
import json, sys
for e in json.load(sys.stdin)["entries"]:
    print("::/" + bytes.fromhex(e["path_hex"]).decode("ascii") + ("/" if e["folder"] else ""))
' <"$1"
}

# Everything the tools say about the image after a write.
check_image() {
  local case="$1" image="$2" before="$3"
  same_outside_data "$before" "$image" || fail "$case: bytes outside the sectors' data changed"
  unwrap "$image" raw.img
  local fsck
  fsck="$(fsck.fat -n raw.img 2>&1)" || fail "$case: fsck.fat failed: $fsck"
  [[ "$(printf '%s\n' "$fsck" | grep -cv -e '^fsck.fat ' -e '^raw.img: [0-9]* files, ')" == 0 ]] ||
    fail "$case: fsck.fat says: $fsck"
  "$d88dos" list --json "$image" >list.json || fail "$case: d88dos list failed"
  mdir -/ -b -i raw.img :: >mdir.txt 2>/dev/null || true
  diff -u <(by_folder <mdir.txt) <(json_paths list.json | by_folder) ||
    fail "$case: d88dos lists what mdir does not"
  rm -rf mcopy-out d88dos-out && mkdir mcopy-out d88dos-out
  mcopy -s -m -n -i raw.img '::*' mcopy-out/ 2>/dev/null || true
  "$d88dos" extract -C d88dos-out "$image" >/dev/null || fail "$case: d88dos extract failed"
  diff -r mcopy-out d88dos-out >/dev/null || fail "$case: mcopy and d88dos extract differ"
  diff -u <(tree_of mcopy-out) <(tree_of d88dos-out) || fail "$case: times differ from mcopy's"
}

# Whether each file under `source` came back under `out` with its bytes and
# its time, seconds rounded down to even.
gives_back() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
source, out = sys.argv[1], sys.argv[2]
for root, folders, files in os.walk(source):
    for name in files:
        a = os.path.join(root, name)
        b = os.path.join(out, os.path.relpath(a, source).upper())
        assert open(a, "rb").read() == open(b, "rb").read(), b
        want = int(os.stat(a).st_mtime) // 2 * 2
        assert int(os.stat(b).st_mtime) == want, (b, os.stat(b).st_mtime, want)
EOF
}

make_sources() {
  rm -rf src && mkdir -p src/GAMES/SAVES src/DOCS src/more src/GAMES2/GAMES src/many
  head -c 2500 /dev/urandom >src/readme.txt
  : >src/EMPTY.DAT
  head -c 1024 /dev/urandom >src/ONE.BIN
  head -c 1025 /dev/urandom >src/GAMES/PLAY.EXE
  head -c 700 /dev/urandom >src/GAMES/SAVES/SLOT1.SAV
  head -c 5000 /dev/urandom >src/DOCS/MANUAL.DOC
  head -c 3000 /dev/urandom >src/more/PLAY.EXE
  head -c 100 /dev/urandom >src/GAMES2/GAMES/NEW.DAT
  for i in $(seq -w 1 40); do head -c $((10#$i * 37)) /dev/urandom >"src/many/F$i.BIN"; done
  touch -d '1990-03-04 12:34:57' src/readme.txt src/GAMES/SAVES/SLOT1.SAV src/many/*
  touch -d '1995-07-01 23:59:59' src/EMPTY.DAT src/GAMES/PLAY.EXE src/more/PLAY.EXE
  touch -d '2001-12-31 00:00:02' src/ONE.BIN src/DOCS/MANUAL.DOC src/GAMES src/DOCS
  touch -d '1970-01-02 00:00:00' src/GAMES2/GAMES/NEW.DAT
}

# name bytes-per-sector sectors-per-cluster root-entries media heads/sectors kilobytes
geometries=(
  "pc98-2hd 1024 1 192 0xFE 2/8 1232"
  "720k 512 2 112 0xF9 2/9 720"
  "1440k 512 1 224 0xF0 2/18 1440"
)
# The writes, in order, each on the image the last one left.
writes=(
  "add IMAGE src/readme.txt src/EMPTY.DAT src/ONE.BIN src/GAMES src/DOCS"
  "add --to games IMAGE src/more/PLAY.EXE"
  "add IMAGE src/GAMES2/GAMES"
  "mkdir -p IMAGE NEW/DEEP /NEW/deep/er"
  "add --to NEW/DEEP IMAGE src/many"
  "remove IMAGE ONE.BIN games/saves/slot1.sav"
  "remove -r IMAGE NEW/DEEP/MANY"
  "add --to /new/deep IMAGE src/many"
  "remove -r IMAGE DOCS NEW"
)
make_sources
for row in "${geometries[@]}"; do
  read -r name bytes spc root media hs kilobytes <<<"$row"
  rm -f v.img
  mkfs.fat -C -S "$bytes" -s "$spc" -f 2 -R 1 -r "$root" -M "$media" -g "$hs" -h 0 -F 12 \
    -i 1990ABCD v.img "$kilobytes" >/dev/null
  "$volume_to_d88" wrap v.img "$bytes" "${hs#*/}" "${hs%/*}" "$name.d88"
  chmod 640 "$name.d88"
  for write in "${writes[@]}"; do
    case="$name: d88dos ${write/IMAGE/$name.d88}"
    cp "$name.d88" before.d88
    # shellcheck disable=SC2086
    if ! "$d88dos" ${write/IMAGE/$name.d88} >out.txt 2>err.txt || [[ -s out.txt || -s err.txt ]]; then
      fail "$case: $(cat out.txt err.txt)"
      continue
    fi
    [[ "$(stat -c %a "$name.d88")" == 640 ]] || fail "$case: the image's permission bits changed"
    check_image "$case" "$name.d88" before.d88
    if [[ "$write" == "add IMAGE src/GAMES2/GAMES" ]]; then
      # A time before 1980 is held at its first second.
      python3 - list.json <<'PY' || fail "$case: a time before 1980 is not held at 1980"
import json, sys
times = {bytes.fromhex(e["path_hex"]).decode(): e["time"] for e in json.load(open(sys.argv[1]))["entries"]}
assert times["GAMES/NEW.DAT"] == "1980-01-01T00:00:00", times["GAMES/NEW.DAT"]
PY
    fi
    if [[ "$write" == "add IMAGE src/readme.txt"* ]]; then
      rm -rf back && mkdir back
      "$d88dos" extract -C back "$name.d88" >/dev/null
      (cd src && mkdir -p ../added && cp -a readme.txt EMPTY.DAT ONE.BIN GAMES DOCS ../added/)
      gives_back added back || fail "$case: extract does not give back the files added"
      rm -rf added
    fi
  done
  ls "$work" | grep -q "^$name.d88." && fail "$name: a temporary file is left"
  # With -o the image stays as it is, and OUTPUT gets the change.
  cp "$name.d88" before.d88
  "$d88dos" add -o "out-$name.d88" "$name.d88" src/ONE.BIN || fail "$name: add -o failed"
  cmp -s before.d88 "$name.d88" || fail "$name: add -o changed IMAGE"
  check_image "$name: add -o" "out-$name.d88" before.d88
done

# Shift_JIS names: a kana name, one whose first byte is 0xE5 (stored as
# 0x05), and one with a trail byte 0x5C; lower-case ASCII upper-cased.
rm -rf sjis && mkdir sjis
printf 'text' >sjis/テスト.txt
printf 'data' >sjis/螢.DAT
printf 'doc' >sjis/ソフト.doc
rm -f v.img
mkfs.fat -C -S 1024 -s 1 -f 2 -R 1 -r 192 -M 0xFE -g 2/8 -h 0 -F 12 v.img 1232 >/dev/null
"$volume_to_d88" wrap v.img 1024 8 2 sjis.d88
"$d88dos" add sjis.d88 sjis/テスト.txt sjis/螢.DAT sjis/ソフト.doc || fail "Shift_JIS: add failed"
unwrap sjis.d88 raw.img
python3 - raw.img <<'EOF' || fail "Shift_JIS: entries' names differ"
import sys
data = open(sys.argv[1], "rb").read()
root = 5 * 1024
names = [data[root + 32 * i:root + 32 * i + 11] for i in range(3)]
want = [b"\x83\x65\x83\x58\x83\x67  TXT", b"\x05\xa3      DAT", b"\x83\x5c\x83\x74\x83\x67  DOC"]
assert names == want, names
EOF
rm -rf sjis-out && mkdir sjis-out
LC_ALL=C "$d88dos" extract -C sjis-out sjis.d88 >/dev/null || fail "Shift_JIS: extract failed"
python3 - sjis-out <<'EOF' || fail "Shift_JIS: names do not come back"
import os, sys
found = {n: open(os.path.join(sys.argv[1].encode(), n), "rb").read() for n in os.listdir(sys.argv[1].encode())}
want = {"テスト.TXT".encode("cp932"): b"text", "螢.DAT".encode("cp932"): b"data", "ソフト.DOC".encode("cp932"): b"doc"}
assert found == want, found
EOF
"$d88dos" remove sjis.d88 ソフト.DOC 螢.dat || fail "Shift_JIS: remove by UTF-8 name failed"

# A time after 2107 is held at the last one an entry holds. (mtools reads
# dates after 2100 a day late, so this one is checked on its own.)
printf 'late' >LATE.DAT
touch -d '2110-06-01 00:00:00' LATE.DAT
"$d88dos" add sjis.d88 LATE.DAT || fail "late time: add failed"
"$d88dos" list --json sjis.d88 LATE.DAT >late.json || fail "late time: list failed"
python3 -c '
import json, sys
entry = json.load(sys.stdin)["entries"][0]
assert entry["time"] == "2107-12-31T23:59:58", entry["time"]
' <late.json || fail "late time: not held at 2107-12-31 23:59:58"

# Refusals: status 1, the message, and the image byte for byte as it was.
rm -f v.img
mkfs.fat -C -S 1024 -s 1 -f 2 -R 1 -r 192 -M 0xFE -g 2/8 -h 0 -F 12 v.img 1232 >/dev/null
"$volume_to_d88" wrap v.img 1024 8 2 base.d88
"$d88dos" add base.d88 src/GAMES src/ONE.BIN
mkdir -p bad rfull
for i in $(seq 1 191); do : >"rfull/R$i"; done
: >bad/toolongname.txt
: >bad/a+b.txt
: >bad/noext.
: >bad/GAMES
mkdir -p bad/ONE.BIN
mkfifo bad/FIFO
head -c 1300000 /dev/zero >big.bin
ln -s base.d88 link.d88
: >exists.d88
ln -s nowhere.d88 dangling.d88
# Images made for a refusal: write-protected, a bad FAT sector, a bad
# sector where the next cluster would go.
python3 - base.d88 <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
protected = bytearray(d)
protected[0x1A] = 0x10
open("protected.d88", "wb").write(protected)
def record(data, c, h, r):
    o = struct.unpack_from("<I", data, 0x20 + 4 * (c * 2 + h))[0]
    for _ in range(struct.unpack_from("<H", data, o + 4)[0]):
        if data[o:o + 3] == bytes([c, h, r]):
            return o
        o += 16 + struct.unpack_from("<H", data, o + 14)[0]
bad_fat = bytearray(d)
bad_fat[record(bad_fat, 0, 0, 2) + 8] = 0xE0
open("bad-fat.d88", "wb").write(bad_fat)
# Cluster 2 is sector 11 (C0 H1 R4); src/GAMES and ONE.BIN take 2-7, so
# the next is cluster 8, sector 17 (C1 H0 R2).
bad_data = bytearray(d)
bad_data[record(bad_data, 1, 0, 2) + 8] = 0xE0
open("bad-data.d88", "wb").write(bad_data)
# The root's first sector, 5 (C0 H0 R6), read to find every name.
bad_root = bytearray(d)
bad_root[record(bad_root, 0, 0, 6) + 8] = 0xE0
open("bad-root.d88", "wb").write(bad_root)
EOF
# image | arguments | stderr's words
refusals=(
  "protected.d88|add IMAGE src/EMPTY.DAT|the disk is write-protected; --force writes it all the same"
  "bad-fat.d88|add IMAGE src/EMPTY.DAT|sector C0 H0 R2 (the FAT) is not good"
  "bad-data.d88|add IMAGE src/DOCS|is not good"
  "bad-root.d88|mkdir IMAGE NEW|sector C0 H0 R6 (a folder on the way) is not good"
  "base.d88|add IMAGE big.bin|needs 1270 clusters, 1215 are free"
  "base.d88|add IMAGE src/EMPTY.DAT rfull/*|the root folder is full"
  "base.d88|add IMAGE src/EMPTY.DAT bad/toolongname.txt|'toolongname.txt' is not an 8.3 name"
  "base.d88|add IMAGE bad/a+b.txt|'a+b.txt' is not an 8.3 name"
  "base.d88|add IMAGE bad/noext.|'noext.' is not an 8.3 name"
  "base.d88|mkdir IMAGE NEW/FOLDER|no such file or folder on the disk"
  "base.d88|mkdir IMAGE GAMES|a folder of that name is there already"
  "base.d88|mkdir IMAGE x.y.z|'x.y.z' is not an 8.3 name"
  "base.d88|add IMAGE bad/GAMES|a folder of that name is in the folder"
  "base.d88|add IMAGE bad/ONE.BIN|a file of that name is in the folder"
  "base.d88|add IMAGE src/EMPTY.DAT bad/FIFO|neither a regular file nor a folder"
  "base.d88|remove IMAGE GAMES|the folder is not empty; -r removes it with its contents"
  "base.d88|remove IMAGE ONE.BIN NOTHERE.TXT|no such file or folder on the disk"
  "base.d88|add --to ONE.BIN IMAGE src/EMPTY.DAT|a file is on its way, not a folder"
  "base.d88|add -o exists.d88 IMAGE src/EMPTY.DAT|exists; --force replaces it"
  "base.d88|add -o dangling.d88 IMAGE src/EMPTY.DAT|is a link; give a path that is none"
  "base.d88|add -o ./base.d88 IMAGE src/EMPTY.DAT|is the image itself"
  "link.d88|add IMAGE src/EMPTY.DAT|is a link; give the image file itself"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r image arguments words <<<"$row"
  case="d88dos ${arguments/IMAGE/$image}"
  cp "$image" before.d88
  status=0
  # shellcheck disable=SC2086
  "$d88dos" ${arguments/IMAGE/$image} >out.txt 2>err.txt || status=$?
  [[ "$status" == 1 ]] || fail "$case: status $status"
  grep -qF -- "$words" err.txt || fail "$case: says '$(cat err.txt)', not '$words'"
  [[ ! -s out.txt ]] || fail "$case: prints $(cat out.txt)"
  cmp -s before.d88 "$image" || fail "$case: the image changed"
  [[ ! -e exists.d88 || ! -s exists.d88 ]] || fail "$case: OUTPUT was written"
  ls | grep -q '\.d88\.' && fail "$case: a temporary file is left"
done
cp protected.d88 before.d88
"$d88dos" add --force protected.d88 src/EMPTY.DAT || fail "--force does not write a protected disk"
check_image "write-protected with --force" protected.d88 before.d88
"$d88dos" add --force -o exists.d88 base.d88 src/EMPTY.DAT || fail "--force does not replace OUTPUT"
check_image "-o over an existing file with --force" exists.d88 base.d88

# A write that fails on the disk leaves the image as it was.
if [[ -n "$failing_disk" ]]; then
  cp base.d88 before.d88
  status=0
  env LD_PRELOAD="$failing_disk" D88_FAIL_WRITES_TO='base.d88.*' \
    "$d88dos" add base.d88 src/DOCS >out.txt 2>err.txt || status=$?
  [[ "$status" == 1 ]] || fail "failing disk: status $status"
  grep -qF "d88dos: cannot write 'base.d88': No space left on device" err.txt ||
    fail "failing disk: says '$(cat err.txt)'"
  cmp -s before.d88 base.d88 || fail "failing disk: the image changed"
  ls | grep -q '^base\.d88\.' && fail "failing disk: a temporary file is left"
fi

if ((failures > 0)); then
  exit 1
fi
echo "d88dos writes ${#writes[@]} changes on ${#geometries[@]} geometries, and ${#refusals[@]} refusals change nothing"
