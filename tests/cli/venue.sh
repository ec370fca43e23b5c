#!/usr/bin/env bash
# dspctl --venue against several simulated processors on loopback addresses, three of them
# faulty: every room gets its own line and its own reason, the summary names every failure, the
# exit status is 0 only when every room was done, and a hung room does not hold up the others.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

# start_room NAME ADDR [dspsim options]: a simulator listening on ADDR; sets $addr (ADDR:PORT).
start_room() {
  local name=$1 ip=$2; shift 2
  start_sim "$name" --bind "$ip" -v "$@"
  addr=$ip:$port
}
start_room a 127.0.0.2; a=$addr
start_room b 127.0.0.3; b=$addr
start_room silent 127.0.0.4 --silent-after 1; silent=$addr
start_room closing 127.0.0.5 --close-after 1; closing=$addr
start_room busy 127.0.0.6; busy=$addr
# Another host holds the busy processor's only connection for the whole test.
exec 3<>"/dev/tcp/127.0.0.6/${busy#*:}"
# Nothing listens on port 1: the connection is refused.
cat >"$tmp/venue.txt" <<VENUE
# test house
Lobby      $a
包厢 2     $b   # upstairs
包厢 3     $silent
包厢 4     $closing
包厢 17    $busy
包厢 9     127.0.0.7:1
VENUE
printf 'Lobby %s\n包厢 2 %s\n' "$a" "$b" >"$tmp/good.txt"

# Status of the whole venue: two online, four failures, each named with its reason.
check status-all 1 "*" -- "$dspctl" --venue "$tmp/venue.txt" status
grep -qxF "Lobby: online, QM482, command version 20, M1" "$tmp/out" || fail "status-all: Lobby: $(cat "$tmp/out")"
grep -qxF "包厢 2: online, QM482, command version 20, M1" "$tmp/out" || fail "status-all: 包厢 2"
grep -qxF "包厢 3: unreachable (no answer within 2 s)" "$tmp/out" || fail "status-all: silent: $(grep '包厢 3' "$tmp/out")"
grep -q "^包厢 4: unreachable (" "$tmp/out" || fail "status-all: closing: $(grep '包厢 4' "$tmp/out")"
grep -q "^包厢 9: unreachable (.*refused" "$tmp/out" || fail "status-all: refused: $(grep '包厢 9' "$tmp/out")"
grep -qxF "包厢 17: busy (processor busy with another host)" "$tmp/out" || fail "status-all: busy: $(grep '包厢 17' "$tmp/out")"
[ "$(wc -l <"$tmp/out")" = 7 ] || fail "status-all: not one line per room and a summary: $(cat "$tmp/out")"
tail -n 1 "$tmp/out" | grep -q "^2 of 6 done; failed: 包厢 3 (no answer within 2 s), 包厢 4 (connection closed by the processor), 包厢 17 (processor busy with another host), 包厢 9 (connection refused)$" ||
  fail "status-all: summary: $(tail -n 1 "$tmp/out")"
# The silent room waits out its time-out; the rooms that answer are reported before it.
[ "$(grep -n '^包厢 3:' "$tmp/out" | cut -d: -f1)" -gt "$(grep -n '^包厢 2:' "$tmp/out" | cut -d: -f1)" ] ||
  fail "status-all: the silent room held up an answering one"

# The same as JSON lines: one object per room, then the summary object.
check status-json 1 "*" -- "$dspctl" --venue "$tmp/venue.txt" --json status
python3 - "$tmp/out" "$a" <<'PY' || fail "status-json"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
rooms, summary = lines[:-1], lines[-1]
by = {r["room"]: r for r in rooms}
assert sorted(by) == sorted(["Lobby", "包厢 2", "包厢 3", "包厢 4", "包厢 17", "包厢 9"]), by.keys()
assert by["Lobby"] == {"room": "Lobby", "address": sys.argv[2], "ok": True, "state": "online",
                       "model": "QM482", "command_version": 20, "mode": 1}, by["Lobby"]
assert by["包厢 3"]["ok"] is False and by["包厢 3"]["state"] == "unreachable"
assert by["包厢 3"]["reason"] == "no answer within 2 s"
assert by["包厢 17"]["ok"] is False and by["包厢 17"]["state"] == "busy", by["包厢 17"]
assert by["包厢 9"]["reason"] == "connection refused", by["包厢 9"]
assert summary["rooms"] == 6 and summary["done"] == 2 and summary["interrupted"] is False
assert [f["room"] for f in summary["failed"]] == ["包厢 3", "包厢 4", "包厢 17", "包厢 9"]
assert summary["summary"].startswith("2 of 6 done; failed: 包厢 3 (no answer within 2 s)")
PY

# --only picks rooms by name; a name the file does not have is a usage error.
check only 0 "*" -- "$dspctl" --venue "$tmp/venue.txt" --only "包厢 2,Lobby" --parallel 1 status
[ "$(tail -n 1 "$tmp/out")" = "2 of 2 done" ] || fail "only: $(cat "$tmp/out")"
check only-unknown 2 "" -- "$dspctl" --venue "$tmp/venue.txt" --only "包厢 99" status
stderr_has only-unknown 'no room "包厢 99" in the venue'

# The Prometheus file, parsed back; a room that stops answering keeps its last success time.
prom=$tmp/venue.prom
check prometheus 0 "*" -- "$dspctl" --venue "$tmp/good.txt" status --prometheus "$prom"
cat >"$tmp/parse.py" <<'PY'
import re, sys
sample = re.compile(r'^([a-z_]+)\{room="((?:[^"\\]|\\.)*)",address="([^"]*)"\} (\S+)$')
seen = {}
helped = set()
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith("# HELP ") or line.startswith("# TYPE "):
        helped.add(line.split()[2]); continue
    m = sample.match(line)
    assert m, "not a sample line: " + line
    assert m.group(1) in helped, "no HELP/TYPE before " + line
    seen[(m.group(1), m.group(2))] = float(m.group(4))
for want in sys.argv[2:]:
    name, room, op, value = re.match(r'(\w+)\{(.*)\}(==|>=|none)(.*)', want).groups()
    got = seen.get((name, room))
    if op == "none":
        assert got is None, want + " but got " + str(got)
    elif op == "==":
        assert got == float(value), want + " but got " + str(got)
    else:
        assert got is not None and got >= float(value), want + " but got " + str(got)
PY
now=$(date +%s)
python3 "$tmp/parse.py" "$prom" "dsp_processor_up{Lobby}==1" "dsp_processor_up{包厢 2}==1" \
  "dsp_processor_mode{Lobby}==1" "dsp_processor_command_version{包厢 2}==20" \
  "dsp_processor_last_success_timestamp_seconds{Lobby}>=$((now - 60))" || fail "prometheus: first file"
grep "last_success.*Lobby" "$prom" | awk '{print $2}' >"$tmp/lobby-success"
ls -A "$tmp" | grep -q 'venue.prom.' && fail "prometheus: a temporary file was left"
# The lobby's processor moved away: the same room name, nobody answering.
printf 'Lobby 127.0.0.7:1\n包厢 2 %s\n' "$b" >"$tmp/down.txt"
check prometheus-down 1 "*" -- "$dspctl" --venue "$tmp/down.txt" status --prometheus "$prom"
python3 "$tmp/parse.py" "$prom" "dsp_processor_up{Lobby}==0" "dsp_processor_up{包厢 2}==1" \
  "dsp_processor_mode{Lobby}none" \
  "dsp_processor_last_success_timestamp_seconds{Lobby}==$(cat "$tmp/lobby-success")" ||
  fail "prometheus: after the lobby went down"

# write: without --yes only the plan, nothing sent (the simulators log every command).
check read-one 0 "" -- "$dspctl" --host "$b" read -o "$tmp/b.mode"
check set-b 0 "*" -- "$dspctl" --venue "$tmp/good.txt" --only "包厢 2" set mic.master.volume 37
grep -qxF "包厢 2: done" "$tmp/out" || fail "set-b: $(cat "$tmp/out")"
before=$(wc -l <"$tmp/b.err")
check write-plan 2 "*" -- "$dspctl" --venue "$tmp/good.txt" write "$tmp/b.mode" --slot 3
grep -qF "would write $tmp/b.mode to 2 rooms and store it in slot 3:" "$tmp/out" || fail "write-plan: $(cat "$tmp/out")"
grep -qxF "  包厢 2 ($b)" "$tmp/out" || fail "write-plan: rooms not named"
[ "$(wc -l <"$tmp/b.err")" = "$before" ] || fail "write-plan: something was sent"

# diff: the room that was changed differs in one setting, which --json names.
check diff 0 "*" -- "$dspctl" --venue "$tmp/good.txt" diff "$tmp/b.mode"
grep -qxF "Lobby: same as $tmp/b.mode" "$tmp/out" || fail "diff: $(cat "$tmp/out")"
grep -qxF "包厢 2: 1 setting differs" "$tmp/out" || fail "diff: $(cat "$tmp/out")"
check diff-json 0 "*" -- "$dspctl" --venue "$tmp/good.txt" --json diff "$tmp/b.mode"
python3 - "$tmp/out" <<'PY' || fail "diff-json"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
by = {r["room"]: r for r in lines[:-1]}
assert by["Lobby"]["differing"] == 0 and by["Lobby"]["differences"] == []
d = by["包厢 2"]["differences"]
assert len(d) == 1 and by["包厢 2"]["differing"] == 1, d
assert d[0]["processor"] != d[0]["file"], d
PY

check write-yes 0 "*" -- "$dspctl" --venue "$tmp/good.txt" write "$tmp/b.mode" --slot 3 --yes
grep -qxF "包厢 2: written and stored in slot 3" "$tmp/out" || fail "write-yes: $(cat "$tmp/out")"
check diff-after-write 0 "*" -- "$dspctl" --venue "$tmp/good.txt" diff "$tmp/b.mode"
grep -qxF "包厢 2: same as $tmp/b.mode" "$tmp/out" || fail "diff-after-write: $(cat "$tmp/out")"
check mode-load 0 "*" -- "$dspctl" --venue "$tmp/good.txt" mode load 2
grep -qxF "Lobby: current mode M2" "$tmp/out" || fail "mode-load: $(cat "$tmp/out")"

# read -o DIR and backup DIR: one file or folder per room, named after it.
check read-dir 1 "*" -- "$dspctl" --venue "$tmp/venue.txt" --only "Lobby,包厢 2,包厢 9" read -o "$tmp/reads"
[ "$(stat -c %s "$tmp/reads/包厢 2.mode")" = 3578 ] || fail "read-dir: 包厢 2.mode"
[ "$(stat -c %s "$tmp/reads/Lobby.mode")" = 3578 ] || fail "read-dir: Lobby.mode"
[ -e "$tmp/reads/包厢 9.mode" ] && fail "read-dir: a file for the unreachable room"
tail -n 1 "$tmp/out" | grep -q "^2 of 3 done; failed: 包厢 9 (" || fail "read-dir: $(tail -n 1 "$tmp/out")"
check backup-dir 0 "*" -- "$dspctl" --venue "$tmp/good.txt" backup "$tmp/backups"
for room in Lobby "包厢 2"; do
  [ -f "$tmp/backups/$room/manifest.json" ] || fail "backup-dir: no backup of $room"
done
cmp -s "$tmp/reads/包厢 2.mode" "$tmp/backups/包厢 2/M2.mode" || fail "backup-dir: M2 of 包厢 2 is not the setting read"

# Ctrl+C: one room at a time; once the first backup runs, no other room starts, the running one
# stops cleanly and the summary says which rooms were not started.
before=$(wc -l <"$tmp/a.err")
"$dspctl" --venue "$tmp/good.txt" --parallel 1 backup "$tmp/stopped" >"$tmp/out" 2>"$tmp/err" &
ctl=$!
for _ in $(seq 1 400); do
  [ "$(wc -l <"$tmp/a.err")" -gt $((before + 20)) ] && break
  sleep 0.05
done
kill -INT "$ctl"
wait "$ctl"; rc=$?
[ "$rc" = 1 ] || fail "interrupt: exit $rc"
grep -q "^Lobby: " "$tmp/out" || fail "interrupt: the running room was not reported: $(cat "$tmp/out")"
tail -n 1 "$tmp/out" | grep -q "not started (interrupted): 包厢 2$" || fail "interrupt: $(tail -n 1 "$tmp/out")"
[ -e "$tmp/stopped/包厢 2" ] && fail "interrupt: the second room was started"
grep -q "interrupted" "$tmp/err" || fail "interrupt: no notice on stderr"

# Usage and file errors.
check with-host 2 "" -- "$dspctl" --venue "$tmp/venue.txt" --host "$a" status
check not-venue-command 2 "" -- "$dspctl" --venue "$tmp/venue.txt" restore "$tmp/backups"
check yes-alone 2 "" -- "$dspctl" --host "$a" write "$tmp/b.mode" --yes
check bad-parallel 2 "" -- "$dspctl" --venue "$tmp/venue.txt" --parallel 0 status
printf 'a %s\n\nb %s\n' "$a" "$a" >"$tmp/dup.txt"
check duplicate 1 "" -- "$dspctl" --venue "$tmp/dup.txt" status
stderr_has duplicate "dup.txt:3: address $a is already used on line 1"
check write-bad-file 1 "" -- "$dspctl" --venue "$tmp/good.txt" write "$tmp/venue.txt" --yes

exec 3<&-
echo "$fails failed"
[ "$fails" = 0 ]
