#!/usr/bin/env bash
# dspctl --venue against one processor: `status` and `backup` over 1, 10 and 50 simulators
# (each on its own loopback address 127.0.0.N), against the same command with --host to one
# simulator. Prints the median wall time of RUNS runs of each and its ratio to one processor.
# Usage: bench/venue.sh [BUILD_DIR (default build)] [RUNS (default 5)] [PARALLEL (default 16)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
runs=${2:-5}
parallel=${3:-16}
dspctl=$build/bin/dspctl
dspsim=$build/bin/dspsim
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# 50 simulators; the venue files take the first 1, 10 or 50.
for n in $(seq 1 50); do
  "$dspsim" --bind "127.0.0.$((n + 1))" --port 0 >"$scratch/sim$n.out" 2>/dev/null &
  pids+=($!)
done
for n in $(seq 1 50); do
  for _ in $(seq 1 200); do [ -s "$scratch/sim$n.out" ] && break; sleep 0.05; done
  echo "room $n 127.0.0.$((n + 1)):$(head -n 1 "$scratch/sim$n.out")" >>"$scratch/all.txt"
done
for n in 1 10 50; do head -n "$n" "$scratch/all.txt" >"$scratch/venue$n.txt"; done
one=$(head -n 1 "$scratch/all.txt" | awk '{print $3}')

# median_ms COMMAND...: the median wall time of $runs runs, in milliseconds; any failure stops.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    rm -rf "$scratch/out"
    local start=${EPOCHREALTIME/./}
    "$@" >/dev/null 2>"$scratch/err" || { echo "failed: $* ($(tail -n 1 "$scratch/err"))" >&2; exit 1; }
    times+=($(( (${EPOCHREALTIME/./} - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

printf '%-8s %-22s %10s %8s\n' command processors "median ms" "x one"
for cmd in status backup; do
  args=($cmd)
  [ "$cmd" = backup ] && args=(backup "$scratch/out")
  base=$(median_ms "$dspctl" --host "$one" "${args[@]}")
  printf '%-8s %-22s %10s %8s\n' "$cmd" "one (--host)" "$base" 1.0
  for n in 1 10 50; do
    t=$(median_ms "$dspctl" --venue "$scratch/venue$n.txt" --parallel "$parallel" "${args[@]}")
    printf '%-8s %-22s %10s %8s\n' "$cmd" "$n (--parallel $parallel)" "$t" \
      "$(awk -v a="$t" -v b="$base" 'BEGIN { printf "%.1f", a / b }')"
  done
done
