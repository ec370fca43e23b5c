#!/usr/bin/env bash
# The preset commands of dspctl: mode show / diff of .mode files, and (with dspsim) full reads
# and writes, slot commands and remote key files over a link.
set -u
dspctl=$1
bin=${3:-$(dirname "$dspctl")}
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"
source "$(dirname "$0")/lib/modes.sh"

# A preset made by hand: version 20, model QM482, then the default image.
"$dspctl" image default -o "$tmp/default.img"
{ printf '\x14\x00\x00\x00QM482'; head -c 51 /dev/zero; cat "$tmp/default.img"; } >"$tmp/a.mode"

check show 0 "*" -- "$dspctl" mode show "$tmp/a.mode"
grep -qx $'model\tQM482' "$tmp/out" || fail "show: no model line"
grep -qx $'1.14\tmic.master.volume\thundredths\t50' "$tmp/out" || fail "show: no parameter line"
grep -q $'^7.9\tCH1 EQ\tgain=' "$tmp/out" || fail "show: no band line"
[ "$(sed -n '/^# parameters$/,/^# bands$/p' "$tmp/out" | wc -l)" = 232 ] || fail "show: parameter count"

check show-json 0 "*" -- "$dspctl" mode show --json "$tmp/a.mode"
python3 - "$tmp/out" <<'PY' || fail "show-json: content"
import json, sys
d = json.load(open(sys.argv[1]))
assert set(d) == {"identity", "parameters", "bands", "room"}, d.keys()
assert len(d["parameters"]) == 230
assert all(set(p) == {"key", "name", "kind", "value"} for p in d["parameters"])
assert d["identity"]["model"] == "QM482" and d["identity"]["version"] == 20
assert {"levels", "settings", "maxBassDb", "locate"} <= set(d["room"])
assert d["bands"][0]["bank"] == 0 and "gainDb" in d["bands"][0]
PY

# b.mode: master volume 50 -> 0.75 (hundredths 75) and the first band's type off.
changed_mode "$tmp/a.mode" "$tmp/b.mode"
check diff-same 0 "*" -- "$dspctl" mode diff "$tmp/a.mode" "$tmp/a.mode"
[ -s "$tmp/out" ] && fail "diff-same printed: $(cat "$tmp/out")"
check_differs diff -- "$dspctl" mode diff "$tmp/a.mode" "$tmp/b.mode"
printf 'parameter\tmic.master.volume\t50\t75\nband\t0.0\tgain=0 freq=25 q=1.414 type=peaking\tgain=0 freq=25 q=1.414 type=off\n' >"$tmp/want"
diff -u "$tmp/want" "$tmp/out" >/dev/null || fail "diff output: $(cat "$tmp/out")"

# Refusals: one line on stderr, exit 1.
head -c 60 "$tmp/a.mode" >"$tmp/header-only.mode"
{ printf '\x11\x00\x00\x00'; tail -c +5 "$tmp/a.mode"; } >"$tmp/v17.mode"
: >"$tmp/empty.mode"
check show-truncated 1 "*" -- "$dspctl" mode show "$tmp/header-only.mode"
check show-version-17 1 "*" -- "$dspctl" mode show "$tmp/v17.mode"
check show-empty 1 "*" -- "$dspctl" mode show "$tmp/empty.mode"
check show-missing 1 "*" -- "$dspctl" mode show "$tmp/missing.mode"
check show-no-file 2 "*" -- "$dspctl" mode show
check diff-one-file 2 "*" -- "$dspctl" mode diff "$tmp/a.mode"
# Trouble is 2, as diff(1) has it: never taken for "different" (1).
check diff-unreadable 2 "" -- "$dspctl" mode diff "$tmp/a.mode" "$tmp/v17.mode"
check diff-missing 2 "" -- "$dspctl" mode diff "$tmp/missing.mode" "$tmp/a.mode"
check mode-unknown 2 "*" -- "$dspctl" mode frob

# ---- Over a link to simulators ----
if [ -x "$bin/dspsim" ]; then
  start_sim one; one=127.0.0.1:$port
  start_sim two; two=127.0.0.1:$port
  start_sim old --version 17; old=127.0.0.1:$port

  # A changed setting goes to the first processor and into its slot M3.
  check write-slot 0 "*" -- "$dspctl" --host "$one" write "$tmp/b.mode" --slot 3
  check read-one 0 "*" -- "$dspctl" --host "$one" read -o "$tmp/r1.mode"
  [ "$(stat -c %s "$tmp/r1.mode")" = 3578 ] || fail "read: file size"
  cmp -s <(tail -c 3518 "$tmp/b.mode") <(tail -c 3518 "$tmp/r1.mode") || fail "read: image differs from what was written"
  check show-read 0 "*" -- "$dspctl" mode show "$tmp/r1.mode"
  grep -qx $'1.14\tmic.master.volume\thundredths\t75' "$tmp/out" || fail "show-read: master volume"
  # ... then from the file to a second processor and back: the same bytes.
  check write-two 0 "*" -- "$dspctl" --host "$two" write "$tmp/r1.mode"
  check read-two 0 "*" -- "$dspctl" --host "$two" read -o "$tmp/r2.mode"
  cmp -s "$tmp/r1.mode" "$tmp/r2.mode" || fail "round trip: the second processor's file differs"

  # Slots: M3 holds the written setting; a factory recall brings back M1's own.
  check load-3 0 "current mode: M3" -- "$dspctl" --host "$one" mode load 3
  check read-3 0 "*" -- "$dspctl" --host "$one" read -o "$tmp/r3.mode"
  cmp -s <(tail -c 3518 "$tmp/b.mode") <(tail -c 3518 "$tmp/r3.mode") || fail "slot M3 does not hold the file"
  check factory-1 0 "current mode: M1" -- "$dspctl" --host "$one" mode factory 1
  check store-4 0 "current mode: M4" -- "$dspctl" --host "$one" mode store 4
  check slot-range 2 "*" -- "$dspctl" --host "$one" mode load 5
  check slot-missing 2 "*" -- "$dspctl" --host "$one" mode store

  # Remote keys: a file goes to the processor and comes back (it reports bytes 0..15).
  python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(0x40, 0x40 + 30)))' >"$tmp/keys.remo"
  check remote-load 0 "*" -- "$dspctl" --host "$one" remote load "$tmp/keys.remo"
  check remote-save 0 "*" -- "$dspctl" --host "$one" remote save "$tmp/back.remo"
  [ "$(stat -c %s "$tmp/back.remo")" = 30 ] || fail "remote save: size"
  cmp -s <(head -c 16 "$tmp/keys.remo") <(head -c 16 "$tmp/back.remo") || fail "remote: keys differ"
  check remote-missing 1 "*" -- "$dspctl" --host "$one" remote load "$tmp/none.remo"
  check remote-usage 2 "*" -- "$dspctl" --host "$one" remote frob "$tmp/keys.remo"

  # Refusals.
  check read-no-host 2 "*" -- "$dspctl" read -o "$tmp/x.mode"
  check read-no-output 2 "*" -- "$dspctl" --host "$one" read
  check read-old-version 1 "*" -- "$dspctl" --host "$old" read -o "$tmp/old.mode"
  [ -e "$tmp/old.mode" ] && fail "read-old-version wrote a file"
  check write-bad-file 1 "*" -- "$dspctl" --host "$one" write "$tmp/v17.mode"
  check write-unreachable 1 "*" -- "$dspctl" --host 127.0.0.1:1 write "$tmp/a.mode"
  check read-bad-target 1 "*" -- "$dspctl" --host "$one" read -o "$tmp/no/such/dir/x.mode"
fi

echo "$fails failed"
[ "$fails" = 0 ] || exit 1
if [ ! -x "$bin/dspsim" ]; then
  echo "link tests not run: no dspsim in $bin"
  exit 77  # reported as skipped, never as passed
fi
