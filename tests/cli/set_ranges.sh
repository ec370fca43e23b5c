#!/usr/bin/env bash
# dspctl set holds every kind of parameter to its range: the ends are written, one step beyond
# either end is refused with exit 2, a one-line message naming the range and unit, and nothing
# reaches the processor (it reads back the same after the refusals as after the upper end).
# Needs dspsim.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

start_sim ranges

# One key of every kind: name, min, max, one step below, one step above, the range as named.
cases=(
  "mic.master.volume    0     99   -1    100   0..99_%"
  "mic.in1.gate         0     100  -1    101   0..100"
  "input.source         0     13   -1    14    0..13"
  "mic.master.on        0     100  -100  200   0..100_in_steps_of_100"
  "out6.delay.time      1.4   100  1.3   100.1 1.4..100_ms"
  "echo.a.time          160   260  159   261   160..260_ms"
  "feat.low.freq        70    450  69    451   70..450_Hz"
  "feat.high.gain       0     12   -1    13    0..12_dB"
  "out2.phase           -100  100  -300  300   -100..100_in_steps_of_200"
  "out3.room.level      0     500  -1    501   0..500_%"
  "music.pitch          -5    5    -6    6     -5..5"
)
for c in "${cases[@]}"; do
  read -r name min max below above range <<<"$c"
  range=${range//_/ }
  check "$name-min" 0 "" -- "$dspctl" --host "$host" set "$name" "$min"
  check "$name-max" 0 "" -- "$dspctl" --host "$host" set "$name" "$max"
  held=$("$dspctl" --host "$host" get "$name" | cut -f4)
  check "$name-below" 2 "" -- "$dspctl" --host "$host" set "$name" "$below"
  stderr_has "$name-below" "$range"
  check "$name-above" 2 "" -- "$dspctl" --host "$host" set "$name" "$above"
  stderr_has "$name-above" "$range"
  got=$("$dspctl" --host "$host" get "$name" | cut -f4)
  [ "$got" = "$held" ] || fail "$name: the processor holds '$got' after the refusals, '$held' before"
done
# The pitch comes back in the status block.
check pitch-status 0 "*" -- "$dspctl" --host "$host" status
grep -qx "pitch: 5" "$tmp/out" || fail "pitch after refusals: $(grep pitch "$tmp/out")"
# A value between the steps of an on/off key is refused too.
check on-between 2 "" -- "$dspctl" --host "$host" set mic.master.on 50
# A refused value never opens the link: with nothing listening, it is still exit 2, not 1.
check no-link-needed 2 "" -- "$dspctl" --host 127.0.0.1:1 set mic.master.volume 150

# Every writable key lists its range, step, unit and both names.
"$dspctl" param list --json >"$tmp/params.json"
python3 - "$tmp/params.json" <<'PY' || fail "param list --json lacks metadata"
import json, sys
rows = json.load(open(sys.argv[1]))
writable = [r for r in rows if r["writable"]]
assert len(writable) > 150, len(writable)
for r in writable:
    for f in ("min", "max", "step", "unit", "zh", "en"):
        assert f in r, (r["name"], f)
    assert r["min"] < r["max"] and r["step"] > 0 and r["zh"] and r["en"], r
vol = next(r for r in rows if r["name"] == "out6.delay.time")
assert (vol["min"], vol["max"], vol["step"], vol["unit"]) == (1.4, 100, 0.1, "ms"), vol
assert (vol["zh"], vol["en"]) == ("输出6 延时时间", "output 6 delay time"), vol
PY

echo "$fails failed"
[ "$fails" = 0 ]
