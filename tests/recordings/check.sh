#!/bin/sh
# Replays a checked-in input movie and compares the picture hash of every frame and the final
# work memory with the checked-in expectations; prints what differs.
#   check.sh RUNNER CARTRIDGE MOVIE EXPECTED [--write]
# With --write the expectations are written instead (scripts/regen-recordings does this).
set -eu
runner=$1 cartridge=$2 movie=$3 expected=$4 mode=${5:-}
if [ ! -f "$cartridge" ]; then
  echo "missing cartridge $cartridge" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$runner" "$cartridge" --replay "$movie" --frame-hashes "$scratch/hashes" --dump-ram "$scratch/ram" \
  --dump-vram "$scratch/vram" --dump-oam "$scratch/oam"
{
  cat "$scratch/hashes"
  for part in ram vram oam; do
    echo "$part $(sha256sum < "$scratch/$part" | cut -d' ' -f1)"
  done
} > "$scratch/actual"
if [ "$mode" = "--write" ]; then
  cp "$scratch/actual" "$expected"
  exit 0
fi
if ! diff -u "$expected" "$scratch/actual" > "$scratch/diff"; then
  echo "$(basename "$movie"): the replay differs from $(basename "$expected"):" >&2
  head -n 40 "$scratch/diff" >&2
  exit 1
fi
echo "$(basename "$movie"): $(wc -l < "$scratch/hashes") frames as expected"
