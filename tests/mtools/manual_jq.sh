#!/usr/bin/env bash
# Every example of d88info's manual page that pipes d88info --json into jq
# runs without a word from jq, on a disk1.d88 and a shelf that hold the
# sample, and on ones that hold a file that is not a D88 image. Skipped
# (77) without jq.
#   manual_jq.sh D88INFO
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
info=$(realpath "$1")
if ! command -v jq >/dev/null; then
  echo "jq is not installed" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$info" "$work/bin/d88info"

# The Linux lines of the examples, their escapes as they show.
sed -n 's/^\.el \(d88info .*| jq .*\)$/\1/p' "$root/doc/d88info.1" |
  sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' >"$work/examples"
if [ ! -s "$work/examples" ]; then
  echo "doc/d88info.1 has no example that pipes d88info --json into jq" >&2
  exit 1
fi

failed=0
for image in "$root/examples/sample.d88" "$root/README.md"; do
  rm -rf "$work/shelf" && mkdir "$work/shelf"
  cp "$image" "$work/disk1.d88"
  cp "$image" "$work/shelf/disk1.d88"
  cp "$root/examples/sample.d88" "$work/shelf/disk2.d88"
  while IFS= read -r example; do
    if ! (cd "$work" && PATH="$work/bin:$PATH" bash -c "$example"' >/dev/null; exit ${PIPESTATUS[1]}') \
      2>"$work/err" || [ -s "$work/err" ]; then
      echo "with disk1.d88 from $(basename "$image"): $example" >&2
      cat "$work/err" >&2
      failed=1
    fi
  done <"$work/examples"
done
exit "$failed"
