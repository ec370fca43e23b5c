#!/usr/bin/env bash
# dspctl eq fit: the report and JSON of a fit, refusals of bad files and options, and the bands
# reaching dspsim only when asked for and every write was acknowledged.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

dump() {
  rm -f "$tmp/image"
  kill -USR1 "$1"
  for _ in $(seq 1 100); do [ -s "$tmp/image" ] && { mv "$tmp/image" "$2"; return 0; }; sleep 0.05; done
  fail "dspsim wrote no image"
}

# A REW text export at 1/48 octave: a room mode of +8 dB at 60 Hz and a dip of 5 dB at 2 kHz
# on 80 dB, with decimal commas on CRLF lines to make it harder.
{
  printf '* Measurement data measured by REW V5.20.13\r\n* Freq(Hz) SPL(dB) Phase(degrees)\r\n'
  awk 'BEGIN { for (i = 0; i <= 480; i++) { f = 20 * 2 ^ (i / 48);
    x = log(f / 60) / log(2) / 0.3; y = log(f / 2000) / log(2) / 0.5;
    db = 80 + 8 * exp(-x * x) - 5 * exp(-y * y);
    s = sprintf("%.4f %.3f 0.0", f, db); gsub(/\./, ",", s); printf "%s\r\n", s } }'
} >"$tmp/room.txt"
head -n 11 "$tmp/room.txt" >"$tmp/short.txt"
printf '20 80\n30 80\n25 80\n' >"$tmp/backwards.txt"
printf '* house\n20 6\n100 3\n1000 0\n20000 -3\n' >"$tmp/house.txt"

check text 0 "*" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15
out=$(cat "$tmp/out")
[ "$(sed -n 1p "$tmp/out")" = "Measurement: $tmp/room.txt, 481 points, 20-20000 Hz, 1/12-octave smoothing" ] \
  || fail "measurement line: $(sed -n 1p "$tmp/out")"
grep -q '^Target: flat, level offset +8[0-9]\.[0-9] dB$' "$tmp/out" || fail "target line: $out"
grep -q '^Bank: Record EQ, 5 of 5 bands fitted, maximum boost +6.0 dB$' "$tmp/out" || fail "bank line: $out"
[ "$(grep -c '^Band [1-5]: \(PEQ\|LS\|HS\) [0-9]* Hz [-+][0-9]*\.[0-9] dB Q [0-9]*\.[0-9]\{3\}$' "$tmp/out")" = 5 ] \
  || fail "band lines: $out"
grep -q '^Before: [0-9.]* dB RMS, largest [0-9.]* dB at [0-9]* Hz$' "$tmp/out" || fail "before: $out"
grep -q '^After: 0\.[0-9]* dB RMS, largest [0-9.]* dB at [0-9]* Hz$' "$tmp/out" || fail "after: $out"

check json 0 "*" -- "$dspctl" eq fit "$tmp/room.txt" --bank 8 --bands 4 --max-boost 3 --json
if command -v python3 >/dev/null; then
  python3 - "$tmp/out" <<'PY' || fail "json content: $(cat "$tmp/out")"
import json, sys
d = json.load(open(sys.argv[1]))
b = d["bands"]
assert len(b) == 9 and d["fitted"] == 4, d
for x in b[:4]:
    assert x["type"] in (1, 4, 5) and 20 <= x["frequency"] <= 20000, x
    assert -15 <= x["gain"] <= 3 and 0.1 <= x["q"] <= 30, x
assert all(x == {"type": 1, "frequency": x["frequency"], "gain": 0.0, "q": 1.41} for x in b[4:]), b
assert d["rmsAfter"] < d["rmsBefore"] / 3 and d["maxAfter"] < 3, d
assert 79 < d["levelOffset"] < 81, d
PY
fi
# The same input gives the same bands.
"$dspctl" eq fit "$tmp/room.txt" --bank 8 --bands 4 --max-boost 3 --json | cmp -s - "$tmp/out" \
  || fail "a second fit differs"
check house 0 "*" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15 --house 4,-1 --range 30-16000 --smooth 1/6
grep -q '^Target: house curve, bass +4.0 dB, tilt -1.0 dB per decade, level offset' "$tmp/out" \
  || fail "house target: $(cat "$tmp/out")"
grep -q '30-16000 Hz, 1/6-octave smoothing' "$tmp/out" || fail "range: $(cat "$tmp/out")"
check target-file 0 "*" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15 --target "$tmp/house.txt"

check too-short 1 "" -- "$dspctl" eq fit "$tmp/short.txt" --bank 15
stderr_has too-short "too few points (9, at least 10)"
check backwards 1 "" -- "$dspctl" eq fit "$tmp/backwards.txt" --bank 15
stderr_has backwards "line 3: the frequencies do not increase (25 Hz after 30 Hz)"
check missing 1 "" -- "$dspctl" eq fit "$tmp/none.txt" --bank 15
check bad-target 1 "" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15 --target "$tmp/backwards.txt"
check no-bank 2 "" -- "$dspctl" eq fit "$tmp/room.txt"
check both-targets 2 "" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15 --house 3 --target "$tmp/house.txt"
check crossover-band 2 "" -- "$dspctl" eq fit "$tmp/room.txt" --bank 7 --bands 10
check bad-range 2 "" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15 --range 2000-100
check bad-smooth 2 "" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15 --smooth 12
check bad-boost 2 "" -- "$dspctl" eq fit "$tmp/room.txt" --bank 15 --max-boost -1

start_sim main --dump-image "$tmp/image"
sim=${pids[-1]}
dump "$sim" "$tmp/before"
check dry-run-to-sim 0 "*" -- "$dspctl" --host "$host" eq fit "$tmp/room.txt" --bank 7 --dry-run
dump "$sim" "$tmp/untouched"
cmp -s "$tmp/before" "$tmp/untouched" || fail "a dry run changed the processor"
check to-sim 0 "*" -- "$dspctl" --host "$host" eq fit "$tmp/room.txt" --bank 7 --json
dump "$sim" "$tmp/after"
if command -v python3 >/dev/null; then
  # CH1 EQ's records start at 483: bands 1..9 as the JSON says, records 9..14 untouched.
  python3 - "$tmp/out" "$tmp/before" "$tmp/after" <<'PY' || fail "records differ from the JSON"
import json, sys
d = json.load(open(sys.argv[1]))
before, after = open(sys.argv[2], "rb").read(), open(sys.argv[3], "rb").read()
for n, b in enumerate(d["bands"]):
    rec = after[483 + 7 * n: 490 + 7 * n]
    want = (round((b["gain"] + 15) * 10).to_bytes(2, "big") + b["frequency"].to_bytes(2, "big")
            + round(b["q"] * 1000).to_bytes(2, "big") + bytes([b["type"]]))
    assert rec == want, (n, rec.hex(), want.hex())
assert before[483 + 63: 483 + 105] == after[483 + 63: 483 + 105]
PY
fi
start_sim refusing --error-reply 0x21
check refused 1 "*" -- "$dspctl" --host "$host" eq fit "$tmp/room.txt" --bank 6
stderr_has refused "0x21"

echo "$fails failed"
[ "$fails" = 0 ]
