#!/usr/bin/env bash
# dspctl eq import: the report of a filter file, refusals of what is not one, and the bands
# reaching dspsim only when every write was acknowledged.
set -u
dspctl=$1
src=$2
bin=$3
samples=$src/tests/filters
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

# dump PID FILE: the simulator's current image (it writes $tmp/image) into FILE.
dump() {
  rm -f "$tmp/image"
  kill -USR1 "$1"
  for _ in $(seq 1 100); do [ -s "$tmp/image" ] && { mv "$tmp/image" "$2"; return 0; }; sleep 0.05; done
  fail "dspsim wrote no image"
}
# record FILE OFFSET: seven bytes of a band record, uppercase hex.
record() { od -An -tx1 -j "$2" -N 7 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' | tr a-f A-F; }

check autoeq-dry-run 0 "File: AutoEq parametric EQ, 10 filters
Bank: Record EQ, 5 bands: 5 imported, 0 reset to flat
Preamp -6.2 dB: no band of its own, not applied
Filter 1 (line 2, LSC): band 1: LS 105 Hz +6.5 dB Q 0.700, taken as is
Filter 2 (line 3, PK): band 2: PEQ 154 Hz -3.3 dB Q 0.480, taken as is
Filter 3 (line 4, PK): band 3: PEQ 1370 Hz +2.4 dB Q 1.330, taken as is
Filter 4 (line 5, PK): band 4: PEQ 2988 Hz -4.1 dB Q 2.850, taken as is
Filter 5 (line 6, PK): band 5: PEQ 5440 Hz +3.6 dB Q 4.330, taken as is
Filter 6 (line 7, PK): not placed: all 5 bands of the bank are taken
Filter 7 (line 8, PK): not placed: all 5 bands of the bank are taken
Filter 8 (line 9, PK): not placed: all 5 bands of the bank are taken
Filter 9 (line 10, PK): not placed: all 5 bands of the bank are taken
Filter 10 (line 11, HSC): not placed: all 5 bands of the bank are taken
Largest deviation from the file's response: $("$dspctl" eq import "$samples/autoeq_parametric.txt" --bank 15 --json | sed -n 's/.*"maxDeviationDb": \([0-9.]*\),/\1/p' | awk '{printf "%.2f", $1}') dB at $("$dspctl" eq import "$samples/autoeq_parametric.txt" --bank 15 --json | sed -n 's/.*"deviationFrequency": \([0-9.]*\)/\1/p' | awk '{printf "%.0f", $1}') Hz" -- \
  "$dspctl" eq import "$samples/autoeq_parametric.txt" --bank 15 --dry-run
"$dspctl" eq import "$samples/apo_config.txt" --bank 6 --json >"$tmp/apo.json" || fail "json exit"
if command -v python3 >/dev/null; then
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["imported"]==6 and len(d["bands"])==10 and d["bands"][1]=={"type":4,"frequency":105,"gain":4.0,"q":0.707} and [f["outcome"] for f in d["filters"]].count("skipped")==2, d' \
    "$tmp/apo.json" || fail "json content"
fi

: >"$tmp/empty.txt"
printf 'Freq(Hz),SPL(dB)\n20,75.3\n25,76.1\n' >"$tmp/measurement.csv"
truncate -s 100M "$tmp/huge.txt"
check empty 1 "" -- "$dspctl" eq import "$tmp/empty.txt" --bank 0
grep -q "the file is empty" "$tmp/err" || fail "empty says why: $(cat "$tmp/err")"
check not-filters 1 "" -- "$dspctl" eq import "$tmp/measurement.csv" --bank 0
grep -q "not a filter file" "$tmp/err" || fail "csv says why: $(cat "$tmp/err")"
check huge 1 "" -- "$dspctl" eq import "$tmp/huge.txt" --bank 0
grep -q "too large" "$tmp/err" || fail "huge says why: $(cat "$tmp/err")"
check missing 1 "" -- "$dspctl" eq import "$tmp/none.txt" --bank 0
# Terminal escape sequences in a file are printed escaped, as every other output does.
printf 'Filter 1: ON \033]0;pwned\007 Fc 1000 Hz Gain 3 dB Q 1\nFilter 2: ON PK\033[2J Fc 2000 Hz Gain 1 dB Q 1\n' >"$tmp/escapes.txt"
check escapes 0 "*" -- "$dspctl" eq import "$tmp/escapes.txt" --bank 0
grep -q $'\e' "$tmp/out" && fail "escapes: an escape byte reached the terminal: $(cat -v "$tmp/out")"
grep -qF 'Filter 1 (line 1, \x1B]0;pwned\x07): skipped: unknown filter type "\x1B]0;pwned\x07"' "$tmp/out" ||
  fail "escapes: $(head -3 "$tmp/out")"
grep -qF 'Filter 2 (line 2, PK\x1B[2J)' "$tmp/out" || fail "escapes: $(head -4 "$tmp/out")"
check no-bank 2 "" -- "$dspctl" eq import "$samples/apo_config.txt"
check bad-bank 2 "" -- "$dspctl" eq import "$samples/apo_config.txt" --bank 16
check no-file 2 "" -- "$dspctl" eq import --bank 3
check two-files 2 "" -- "$dspctl" eq import "$samples/apo_config.txt" "$samples/apo_config.txt" --bank 3

start_sim main --dump-image "$tmp/image"
sim=${pids[-1]}
host=127.0.0.1:$port
dump "$sim" "$tmp/before"
# Refused files and dry runs leave the processor as it was.
check empty-to-sim 1 "" -- "$dspctl" --host "$host" eq import "$tmp/empty.txt" --bank 7
check huge-to-sim 1 "" -- "$dspctl" --host "$host" eq import "$tmp/huge.txt" --bank 7
check dry-run-to-sim 0 "*" -- "$dspctl" --host "$host" eq import "$samples/rew_two_lists.txt" --bank 7 --dry-run
dump "$sim" "$tmp/untouched"
cmp -s "$tmp/before" "$tmp/untouched" || fail "refused imports changed the processor"

check rew-to-sim 0 "*" -- "$dspctl" --host "$host" eq import "$samples/rew_two_lists.txt" --bank 7
dump "$sim" "$tmp/after"
# CH1 EQ starts at 483: band 1 PEQ 64 Hz -5.0 dB Q 4.000, band 7 PEQ 16 kHz +15 dB Q 0.1,
# band 9 reset to PEQ 8 kHz 0 dB Q 1.41.
[ "$(record "$tmp/after" 483)" = "00 64 00 40 0F A0 01" ] || fail "band 1: $(record "$tmp/after" 483)"
[ "$(record "$tmp/after" 525)" = "01 2C 3E 80 00 64 01" ] || fail "band 7: $(record "$tmp/after" 525)"
[ "$(record "$tmp/after" 539)" = "00 96 1F 40 05 82 01" ] || fail "band 9: $(record "$tmp/after" 539)"
# The crossover band and its sections (records 9..12) are never touched.
cmp -s <(od -An -tx1 -j 546 -N 28 "$tmp/before") <(od -An -tx1 -j 546 -N 28 "$tmp/after") \
  || fail "the crossover records changed"

start_sim refusing --error-reply 0x21
check refused 1 "*" -- "$dspctl" --host "127.0.0.1:$port" eq import "$samples/apo_config.txt" --bank 6
grep -q "0x21" "$tmp/err" || fail "refusal names the code: $(cat "$tmp/err")"
start_sim forgetful --drop-every 9
check unacknowledged 1 "*" -- "$dspctl" --host "127.0.0.1:$port" eq import "$samples/apo_config.txt" --bank 6
grep -q "did not acknowledge" "$tmp/err" || fail "a lost reply is reported: $(cat "$tmp/err")"

echo "$fails failed"
[ "$fails" = 0 ]
