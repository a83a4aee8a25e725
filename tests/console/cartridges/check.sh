#!/bin/sh
# Plays a third-party cartridge in the full console with a scripted joypad and compares the picture
# hashes at its key frames and the final work memory with the checked-in expectations.
#   check.sh RUNNER CARTRIDGE FRAMES PRESSES KEY_FRAMES EXPECTED [--write]
# KEY_FRAMES is a comma-separated list. With --write the expectations are written instead
# (scripts/regen-cartridge-pictures does this, after its screenshots were looked at).
set -eu
runner=$1 cartridge=$2 frames=$3 presses=$4 keys=$5 expected=$6 mode=${7:-}
if [ ! -f "$cartridge" ]; then
  echo "missing cartridge $cartridge" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$runner" "$cartridge" --mode full --frames "$frames" --press "$presses" --frame-hashes "$scratch/hashes" \
  --dump-ram "$scratch/ram"
{
  for key in $(echo "$keys" | tr ',' ' '); do
    grep "^$key " "$scratch/hashes" || echo "$key missing"
  done
  echo "ram $(sha256sum < "$scratch/ram" | cut -d' ' -f1)"
} > "$scratch/actual"
if [ "$mode" = "--write" ]; then
  cp "$scratch/actual" "$expected"
  exit 0
fi
if ! diff -u "$expected" "$scratch/actual" > "$scratch/diff"; then
  echo "$(basename "$expected"): the pictures differ:" >&2
  head -n 40 "$scratch/diff" >&2
  exit 1
fi
echo "$(basename "$expected" .expected): $(echo "$keys" | tr ',' '\n' | wc -l) key frames as expected"
