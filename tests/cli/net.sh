#!/usr/bin/env bash
# dspctl over the network against dspsim on a loopback port: status, get, set, refusals.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

start_sim main --board 0102030405FF --model QM-TEST --dump-image "$tmp/dump.img"
sim_pid=${pids[-1]}
host=127.0.0.1:$port
"$dspctl" --host "$host" status >"$tmp/status.txt" 2>"$tmp/err" || { echo "FAIL status: $(cat "$tmp/err")"; fails=$((fails+1)); }
for line in "model: QM-TEST" "command-version: 20" "input-board: 01 02 03 04 05 FF" "slot: M1" \
            "input-format: STEREO" "pitch: 0"; do
  grep -qx "$line" "$tmp/status.txt" || { echo "FAIL status line '$line'"; fails=$((fails+1)); }
done
grep -qE '^meters:( [0-9]+){6}$' "$tmp/status.txt" || { echo "FAIL status meters"; fails=$((fails+1)); }

check set-by-name 0 "" -- "$dspctl" --host "$host" set mic.master.volume 42
check set-delay-dotted 0 "" -- "$dspctl" --host "$host" set 5.18 2.5
check get-two 0 $'1.14\tmic.master.volume\thundredths\t42\n5.18\t'"$("$dspctl" param list | awk -F'\t' '$1=="5.18"{print $2"\t"$3}')"$'\t2.5' \
  -- "$dspctl" --host "$host" get mic.master.volume 5.18
[ "$("$dspctl" --host "$host" get | wc -l)" = 230 ] || { echo "FAIL get all rows"; fails=$((fails+1)); }
check set-special 2 "" -- "$dspctl" --host "$host" set 4.16 3
# The pitch goes through its own write (last byte pitch + 5) and comes back in the status.
check set-pitch 0 "" -- "$dspctl" --host "$host" set music.pitch -3
check status-pitch 0 "*" -- "$dspctl" --host "$host" status
grep -qx "pitch: -3" "$tmp/out" || { echo "FAIL status after set pitch: $(cat "$tmp/out")"; fails=$((fails+1)); }
check set-pitch-range 2 "" -- "$dspctl" --host "$host" set 4.21 6
check set-not-integer 2 "" -- "$dspctl" --host "$host" set mic.master.volume 4x
check set-no-value 2 "" -- "$dspctl" --host "$host" set mic.master.volume
check get-unknown 2 "" -- "$dspctl" --host "$host" get 4.10
check no-host 2 "" -- "$dspctl" status
check bad-port 2 "" -- "$dspctl" --host 127.0.0.1:70000 status

# The simulator's image holds what was set.
kill -USR1 "$sim_pid"
for _ in $(seq 1 100); do [ -s "$tmp/dump.img" ] && break; sleep 0.05; done
"$dspctl" image model "$tmp/dump.img" | grep -qx $'1.14\tmic.master.volume\thundredths\t42' \
  || { echo "FAIL dumped image"; fails=$((fails+1)); }

start_sim refusing --error-reply 0x21
check set-refused 1 "" -- "$dspctl" --host "127.0.0.1:$port" set mic.master.volume 10
grep -q "0x21" "$tmp/err" || { echo "FAIL refusal names the code: $(cat "$tmp/err")"; fails=$((fails+1)); }
start_sim deaf --drop-every 1
check set-unanswered 1 "" -- "$dspctl" --host "127.0.0.1:$port" set mic.master.volume 10
start_sim old --command-version 17
check get-old-version 1 "" -- "$dspctl" --host "127.0.0.1:$port" get mic.master.volume
# The option's first spelling, still used by scripts: a number after --version sets the version.
start_sim old-spelling --version 0x11
check status-old-spelling 0 "*" -- "$dspctl" --host "127.0.0.1:$port" status
grep -qx "command-version: 17" "$tmp/out" || { echo "FAIL old spelling: $(cat "$tmp/out")"; fails=$((fails+1)); }

# --version alone prints the project's version, on both programs.
version=$(sed -n 's/^project(dsp-console VERSION \([0-9.]*\).*/\1/p' "$2/CMakeLists.txt")
check dspsim-version 0 "dspsim $version" -- "$bin/dspsim" --version
check dspctl-version 0 "dspctl $version" -- "$dspctl" --version
check dspsim-help 0 "*" -- "$bin/dspsim" --help
grep -q -- "--command-version N" "$tmp/out" || { echo "FAIL dspsim --help lacks --command-version"; fails=$((fails+1)); }

# A port nobody listens on: the port of a simulator that has gone.
start_sim gone
gone=$port
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null
check refused 1 "" -- "$dspctl" --host "127.0.0.1:$gone" status

echo "$fails failed"
[ "$fails" = 0 ]
