#!/usr/bin/env bash
# CPU of the console while connected and idle: `dspconsole --simulator` (its built-in simulated
# processor runs in the same process and is counted too) beside a minimal Qt Widgets program,
# both on one Xvfb server, measured over the same window of time from their own usage figures
# (/proc: the scheduler's time on a CPU, and context switches as wake-ups), with the wake-ups of each of
# the console's threads, the load and the CPUs they ran on.
# Targets: <= 0.5 % of a core and <= 5 wake-ups/s idle; <= 1 % with the level meters on. With the
# meters on, the reference also repaints six LED bars at the meters' pace (its --meters 6).
# Usage: bench/idle_cpu.sh [BUILD_DIR (default build)] [SECONDS (default 30)] [SETTLE (default 8)]
#                          [meters]   (the level meters on, as the page's "Level meters" switch)
set -euo pipefail

# cpu_ns PID: nanoseconds on a CPU of all the process's threads (the scheduler's own count, far
# finer than the clock ticks of user + system time: 20 s at 1 % are only 20 ticks); gui_cpu_ns:
# of its main (window) thread alone.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%d\n", n}'; }
gui_cpu_ns() { awk '{print $1}' "/proc/$1/task/$1/schedstat"; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}'
}
# One line per thread: "TID NAME SWITCHES".
thread_switches() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" -v name="$(cat "$t/comm")" \
      '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print tid, name, n}' "$t/status"
  done 2>/dev/null
}

inner() {
  local build=$1 seconds=$2 settle=$3 scratch=$4 meters=$5
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_RUNTIME_DIR=$scratch/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  export QT_QPA_PLATFORM=xcb
  local extra=() reference=()
  # With the meters on, the reference repaints six LED bars at the meters' pace: what Qt and the
  # X server cost for those repaints alone, the floor of the console's figure.
  [ "$meters" = meters ] && extra=(--level-meters) && reference=(--meters 6)
  "$build/bin/dspconsole" --simulator "${extra[@]}" >/dev/null 2>&1 &
  local console=$!
  "$build/bin/minimal_qt_window" "${reference[@]}" >/dev/null 2>&1 &
  local minimal=$!
  # shellcheck disable=SC2064 # the ids are fixed now
  trap "kill $console $minimal 2>/dev/null || true" EXIT
  # The connection's full read and the first paints are over well before this.
  sleep "$settle"
  local c0 g0 m0 ms0 c1 g1 m1 ms1 load0 load1
  load0=$(machine_line)
  thread_switches $console >"$scratch/threads0"
  c0=$(cpu_ns $console); g0=$(gui_cpu_ns $console); m0=$(cpu_ns $minimal)
  ms0=$(switches $minimal)
  sleep "$seconds"
  c1=$(cpu_ns $console); g1=$(gui_cpu_ns $console); m1=$(cpu_ns $minimal)
  ms1=$(switches $minimal)
  thread_switches $console >"$scratch/threads1"
  load1=$(machine_line)
  local conCpus minCpus
  conCpus=$(ran_on $console); minCpus=$(ran_on $minimal)
  kill $console $minimal
  wait $console $minimal 2>/dev/null || true
  echo "before: $load0"
  echo "after:  $load1"
  # Summed over the threads, each from its own start: a thread that ended meanwhile would take
  # its whole count out of a process-wide difference.
  local threadSwitches
  threadSwitches=$(awk 'NR == FNR {before[$1] = $3; next}
    {n += $3 - ($1 in before ? before[$1] : 0)} END {print n + 0}' \
    "$scratch/threads0" "$scratch/threads1")
  awk -v s="$seconds" -v t=1000000000 -v c=$((c1 - c0)) -v g=$((g1 - g0)) \
      -v m=$((m1 - m0)) -v cs="$threadSwitches" -v ms=$((ms1 - ms0)) -v what="$meters" \
      -v cc="$conCpus" -v mc="$minCpus" 'BEGIN {
    printf "%s CPU over %d s, %% of one core (context switches per second) [CPUs last run on]\n",
           what == "meters" ? "level meters on:" : "idle", s
    printf "  reference: minimal Qt Widgets program %6.2f %%  (%.1f/s)  [%s]%s\n",
           100 * m / t / s, ms / s, mc, what == "meters" ? "  with six LED bars as the meters" : ""
    printf "  dspconsole --simulator, whole         %6.2f %%  (%.1f/s)  [%s]\n",
           100 * c / t / s, cs / s, cc
    printf "  dspconsole, window thread only        %6.2f %%\n", 100 * g / t / s
    if (what == "meters") {
      if (m > 0) printf "  ratio whole console / reference       %6.2f\n", c / m
      printf "  target: whole console <= 1.00 %%\n"
    }
    else printf "  target: whole console <= 0.50 %% and <= 5 wake-ups/s\n"
  }'
  echo "  wake-ups per second by thread (the window thread has the process's id):"
  awk -v s="$seconds" 'NR == FNR {before[$1] = $3; next}
    {n = $3 - ($1 in before ? before[$1] : 0); if (n > 0) printf "    %-8s %-16s %6.1f/s\n", $1, $2, n / s}' \
    "$scratch/threads0" "$scratch/threads1"
}
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_env.sh
. "$root/bench/bench_env.sh"
if [ "${1:-}" = --inner ]; then shift; inner "$@"; exit; fi

build=$(cd "$root" && cd "${1:-build}" && pwd)
seconds=${2:-30}
settle=${3:-8}
meters=${4:-idle}
for p in dspconsole minimal_qt_window; do
  [ -x "$build/bin/$p" ] || { echo "missing $build/bin/$p (build it first)" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian: xvfb)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
xvfb-run -a -s "-screen 0 1600x900x24" "$root/bench/idle_cpu.sh" --inner "$build" "$seconds" \
  "$settle" "$scratch" "$meters"
