# Sourced by the command-line tests that run dspsim. Needs $bin, the folder holding dspsim.
# Sets up $tmp (a scratch folder), $pids (the simulators started), $fails and fail(); on exit
# every simulator is stopped and the scratch folder removed.
tmp=$(mktemp -d)
pids=()
fails=0
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL $*"; fails=$((fails+1)); }

# start_sim NAME [dspsim options...]: starts dspsim on a free port and waits (at most 10 s) until
# it names the port; sets $port and $host. The simulator's pid is ${pids[-1]}, its output
# $tmp/NAME.out and $tmp/NAME.err.
start_sim() {
  local name=$1; shift
  "$bin/dspsim" --port 0 "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  pids+=($!)
  for _ in $(seq 1 200); do
    port=$(head -n 1 "$tmp/$name.out" 2>/dev/null)
    [ -n "$port" ] && { host=127.0.0.1:$port; return 0; }
    sleep 0.05
  done
  echo "FAIL $name: dspsim did not start: $(cat "$tmp/$name.err")"; exit 1
}
