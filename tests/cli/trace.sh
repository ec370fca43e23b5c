#!/usr/bin/env bash
# dspctl --record, trace show and dspsim --replay: a recording of dspctl set names the parameter
# and value; a recorded full read answered by dspsim --replay reads back the same preset.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

start_sim live
check record-set 0 "" -- "$dspctl" --host "$host" --record "$tmp/set.rec" set mic.master.volume 50
# The write of 50 to (1, 14) is 09 00 01 0E 01 3F 00 00 02, framed with the 81 prefix.
grep -Eq '^[0-9]+ TX TCP 55 0B 81 09 00 01 0E 01 3F 00 00 02 4F$' "$tmp/set.rec" ||
  fail "record-set: the write frame is not in the recording: $(cat "$tmp/set.rec")"
grep -Eq '^[0-9]+ RX TCP 55 03 01 09 F4$' "$tmp/set.rec" || fail "record-set: the reply is missing"
check trace-show 0 "*" -- "$dspctl" trace show "$tmp/set.rec"
grep -Eq '^[0-9]+\.[0-9]{6} TX TCP set mic.master.volume \(1\.14\) = 50$' "$tmp/out" ||
  fail "trace-show: no line names the write: $(cat "$tmp/out")"
grep -q 'RX TCP parameter write acknowledged' "$tmp/out" || fail "trace-show: reply not named"
check trace-param 0 "*" -- "$dspctl" trace show "$tmp/set.rec" --param mic.master.volume
[ "$(wc -l <"$tmp/out")" = 1 ] || fail "trace-param: expected only the write: $(cat "$tmp/out")"
check trace-param-other 0 "" -- "$dspctl" trace show "$tmp/set.rec" --param music.master.volume
check trace-param-unknown 2 "" -- "$dspctl" trace show "$tmp/set.rec" --param no.such.thing
check trace-missing 1 "" -- "$dspctl" trace show "$tmp/nothing.rec"
check record-unwritable 1 "" -- "$dspctl" --host "$host" --record "$tmp/no/such/dir.rec" status
# Only a regular file takes a recording: a FIFO would hang the run until someone reads it, and
# /dev/full would swallow it. A recording whose writes fail (a full disk; here a file size limit)
# says so and the run ends with exit 1.
mkfifo "$tmp/fifo"
check record-fifo 1 "" -- timeout 20 "$dspctl" --host "$host" --record "$tmp/fifo" status
stderr_has record-fifo "$tmp/fifo: not a regular file"
check record-device 1 "" -- "$dspctl" --host "$host" --record /dev/full status
stderr_has record-device "/dev/full: not a regular file"
check record-full 1 "*" -- bash -c 'trap "" XFSZ; ulimit -f 1; exec "$0" "$@"' \
  "$dspctl" --host "$host" --record "$tmp/full.rec" get mic.master.volume
stderr_has record-full "the recording into $tmp/full.rec stopped: File too large"

# Mode slots are named as the user numbers them: a load of slot 2 is "load mode M2".
check record-load 0 "current mode: M2" -- "$dspctl" --host "$host" --record "$tmp/load.rec" mode load 2
check trace-load 0 "*" -- "$dspctl" trace show "$tmp/load.rec"
grep -Eq 'TX TCP load mode M2$' "$tmp/out" ||
  fail "trace-load: the load of slot 2 is not named 'load mode M2': $(grep -E 'mode M' "$tmp/out")"
grep -Eq 'RX TCP current mode M2$' "$tmp/out" ||
  fail "trace-load: the mode reply is not named 'current mode M2': $(grep -E 'mode M' "$tmp/out")"

# A setting of the field, recorded while it was read; the replay alone gives the same preset.
check set-field 0 "" -- "$dspctl" --host "$host" set music.master.volume 33
check record-read 0 "" -- "$dspctl" --host "$host" --record "$tmp/read.rec" read -o "$tmp/field.mode"
start_sim replay --replay "$tmp/read.rec"
check replay-read 0 "" -- "$dspctl" --host "$host" read -o "$tmp/replayed.mode"
cmp -s "$tmp/field.mode" "$tmp/replayed.mode" || fail "replay-read: the preset differs"
check replay-no-file 1 "" -- "$bin/dspsim" --port 0 --replay "$tmp/nothing.rec"

echo "$fails failed"
[ "$fails" = 0 ]
