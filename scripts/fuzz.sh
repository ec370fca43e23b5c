#!/usr/bin/env bash
# Runs every libFuzzer target for a fixed number of seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
dir=$(scripts/build.sh fuzz | tail -n 1)
shopt -s nullglob
for f in "$dir"/bin/fuzz_*; do
  [ -x "$f" ] || continue
  echo "fuzzing $(basename "$f") for ${secs}s"
  "$f" -max_total_time="$secs" -max_len=4096 -print_final_stats=0 >/dev/null 2>"$dir/$(basename "$f").log" \
    || { tail -n 40 "$dir/$(basename "$f").log"; exit 1; }
done
echo "fuzz: every target ran clean"
