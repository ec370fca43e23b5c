#!/usr/bin/env bash
# dspctl diff: a processor's setting against a preset file, by name (needs dspsim).
set -u
dspctl=$1
bin=${3:-$(dirname "$dspctl")}
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"
source "$(dirname "$0")/lib/modes.sh"

if [ ! -x "$bin/dspsim" ]; then echo "no dspsim in $bin"; exit 1; fi
start_sim sim

check read 0 "*" -- "$dspctl" --host "$host" read -o "$tmp/same.mode"
check diff-same 0 "*" -- "$dspctl" --host "$host" diff "$tmp/same.mode"
[ -s "$tmp/out" ] && fail "diff-same printed: $(cat "$tmp/out")"

# The file's master microphone volume is 0.75 (75) and Mic A band 0 is switched off.
changed_mode "$tmp/same.mode" "$tmp/changed.mode"
check_differs diff -- "$dspctl" --host "$host" diff "$tmp/changed.mode"
printf 'parameter\tmic.master.volume\t50\t75\nband\t0.0\tgain=0 freq=25 q=1.414 type=peaking\tgain=0 freq=25 q=1.414 type=off\n' >"$tmp/want"
diff -u "$tmp/want" "$tmp/out" >/dev/null || fail "diff output: $(cat "$tmp/out")"

check_differs diff-json -- "$dspctl" --host "$host" diff "$tmp/changed.mode" --json
python3 - "$tmp/out" <<'PY' || fail "diff-json: $(cat "$tmp/out")"
import json, sys
d = json.load(open(sys.argv[1]))["differences"]
assert [(x["section"], x["name"]) for x in d] == [("parameter", "mic.master.volume"), ("band", "0.0")], d
assert d[0]["processor"]["value"] == 50 and d[0]["file"]["value"] == 75, d[0]
assert d[1]["processor"]["typeName"] == "peaking" and d[1]["file"]["typeName"] == "off", d[1]
PY

check diff-no-file 2 "*" -- "$dspctl" --host "$host" diff
check diff-missing 2 "*" -- "$dspctl" --host "$host" diff "$tmp/missing.mode"
check diff-no-link 2 "*" -- "$dspctl" diff "$tmp/same.mode"

[ "$fails" = 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "all passed"
