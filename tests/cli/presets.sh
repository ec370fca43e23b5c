#!/usr/bin/env bash
# The preset commands of dspctl: mode show / diff of .mode files, and (with dspsim) full reads
# and writes, slot commands and remote key files over a link.
set -u
dspctl=$1
bin=${3:-$(dirname "$dspctl")}
tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$tmp"; }
trap cleanup EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
check() {  # check NAME EXPECTED_STATUS -- command...
  local name=$1 status=$2; shift 3
  "$@" >"$tmp/out" 2>"$tmp/err"; local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: exit $rc, expected $status; stderr: $(cat "$tmp/err")"; return; fi
  if [ "$status" != 0 ] && [ "$(wc -l <"$tmp/err")" != 1 ]; then
    fail "$name: stderr should be one line, was: $(cat "$tmp/err")"; return
  fi
  echo "ok   $name"
}

# A preset made by hand: version 20, model QM482, then the default image.
"$dspctl" image default -o "$tmp/default.img"
{ printf '\x14\x00\x00\x00QM482'; head -c 51 /dev/zero; cat "$tmp/default.img"; } >"$tmp/a.mode"

check show 0 -- "$dspctl" mode show "$tmp/a.mode"
grep -qx $'model\tQM482' "$tmp/out" || fail "show: no model line"
grep -qx $'1.14\tmic.master.volume\thundredths\t50' "$tmp/out" || fail "show: no parameter line"
grep -q $'^7.9\tCH1 EQ\tgain=' "$tmp/out" || fail "show: no band line"
[ "$(sed -n '/^# parameters$/,/^# bands$/p' "$tmp/out" | wc -l)" = 232 ] || fail "show: parameter count"

check show-json 0 -- "$dspctl" mode show --json "$tmp/a.mode"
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
python3 - "$tmp/a.mode" "$tmp/b.mode" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
img = b[60:]
# find the (1,14) record: group 1, index 14, count 1
i = img.index(bytes([1, 14, 1]), 1422)
img[i + 3:i + 7] = struct.pack('>f', 0.75 + 1e-7)
img[6] = 0
b[60:] = img
open(sys.argv[2], 'wb').write(b)
PY
check diff-same 0 -- "$dspctl" mode diff "$tmp/a.mode" "$tmp/a.mode"
[ -s "$tmp/out" ] && fail "diff-same printed: $(cat "$tmp/out")"
check diff 0 -- "$dspctl" mode diff "$tmp/a.mode" "$tmp/b.mode"
printf 'parameter\tmic.master.volume\t50\t75\nband\t0.0\tgain=0 freq=25 q=1.414 type=peaking\tgain=0 freq=25 q=1.414 type=off\n' >"$tmp/want"
diff -u "$tmp/want" "$tmp/out" >/dev/null || fail "diff output: $(cat "$tmp/out")"

# Refusals: one line on stderr, exit 1.
head -c 60 "$tmp/a.mode" >"$tmp/header-only.mode"
{ printf '\x11\x00\x00\x00'; tail -c +5 "$tmp/a.mode"; } >"$tmp/v17.mode"
: >"$tmp/empty.mode"
check show-truncated 1 -- "$dspctl" mode show "$tmp/header-only.mode"
check show-version-17 1 -- "$dspctl" mode show "$tmp/v17.mode"
check show-empty 1 -- "$dspctl" mode show "$tmp/empty.mode"
check show-missing 1 -- "$dspctl" mode show "$tmp/missing.mode"
check show-no-file 2 -- "$dspctl" mode show
check diff-one-file 2 -- "$dspctl" mode diff "$tmp/a.mode"
check mode-unknown 2 -- "$dspctl" mode frob

echo "$fails failed"
[ "$fails" = 0 ]
