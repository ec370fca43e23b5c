#!/usr/bin/env bash
# Start-up to the first painted window: dspconsole against a minimal Qt Widgets program
# (bench/minimal_qt_window.cpp), alternately in one run on one Xvfb server, so both see the
# same machine. Each program prints when its window was first painted and flushed
# (--report-first-paint); the time counts from the launch. The first run of each is a warm-up.
# The load before and after and the CPUs the runs were allowed on are printed with the figures.
# Usage: bench/startup.sh [BUILD_DIR (default build)] [RUNS (default 15)]
set -euo pipefail

# Runs on the Xvfb display: one line "PROGRAM WALL_US CPU_US" per measured start.
inner() {
  local build=$1 runs=$2 scratch=$3
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_RUNTIME_DIR=$scratch/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  export QT_QPA_PLATFORM=xcb
  for ((i = 0; i <= runs; i++)); do
    for p in minimal_qt_window dspconsole; do
      local start=${EPOCHREALTIME/./} painted cpu
      read -r painted cpu < <("$build/bin/$p" --report-first-paint 2>/dev/null |
                               sed -n 's/^first-paint //p')
      [ -n "${cpu:-}" ] || { echo "$p reported no paint" >&2; exit 1; }
      # EPOCHREALTIME is in microseconds, the report in nanoseconds.
      if ((i > 0)); then echo "$p $((painted / 1000 - start)) $((cpu / 1000))"; fi
    done
  done
}
if [ "${1:-}" = --inner ]; then shift; inner "$@"; exit; fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
runs=${2:-15}
for p in dspconsole minimal_qt_window; do
  [ -x "$build/bin/$p" ] || { echo "missing $build/bin/$p (build it first)" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian: xvfb)" >&2; exit 2; }
# shellcheck source=bench/bench_env.sh
. "$root/bench/bench_env.sh"
load0=$(machine_line)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
xvfb-run -a -s "-screen 0 1600x900x24" "$root/bench/startup.sh" --inner "$build" "$runs" \
  "$scratch" >"$scratch/times"

stats() {  # median and 90th percentile, in ms, of one program's times (column 2 wall, 3 CPU)
  awk -v p="$1" -v c="$2" '$1 == p {print $c / 1000}' "$scratch/times" | sort -n |
    awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                           i = int(NR * 0.9 + 0.5); if (i < 1) i = 1; printf "%.1f %.1f", m, v[i]}'
}
read -r ref ref90 <<<"$(stats minimal_qt_window 2)"
read -r con con90 <<<"$(stats dspconsole 2)"
read -r refc refc90 <<<"$(stats minimal_qt_window 3)"
read -r conc conc90 <<<"$(stats dspconsole 3)"
echo "before: $load0"
echo "after:  $(machine_line)"
echo "first painted window, $runs runs each, alternating: median (p90) in ms"
echo "                                 from launch         CPU time used"
printf '  reference: minimal Qt Widgets  %7.1f (%6.1f)  %7.1f (%6.1f)\n' "$ref" "$ref90" "$refc" "$refc90"
printf '  dspconsole                     %7.1f (%6.1f)  %7.1f (%6.1f)\n' "$con" "$con90" "$conc" "$conc90"
awk -v c="$con" -v r="$ref" -v cc="$conc" -v rc="$refc" \
  'BEGIN {printf "  ratio                          %7.2f           %7.2f   (target <= 2)\n", c / r, cc / rc}'
