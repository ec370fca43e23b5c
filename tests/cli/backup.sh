#!/usr/bin/env bash
# dspctl backup and restore against dspsim: a backup, a wrong factory recall of every slot and a
# restore give the processor back byte for byte; a link lost halfway is exit 1 with the reason
# and leaves no file that looks like a good backup.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

start_sim venue
# Four different modes, learned keys; the processor left in M2.
for n in 1 2 3 4; do
  check "set-$n" 0 "" -- "$dspctl" --host "$host" set mic.master.volume $((10 * n))
  check "store-$n" 0 "*" -- "$dspctl" --host "$host" mode store $n
done
printf '\x01\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4a\x4b\x4c\x4d\x4e\x4f\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$tmp/keys.remo"
check keys-load 0 "" -- "$dspctl" --host "$host" remote load "$tmp/keys.remo"
check load-m2 0 "current mode: M2" -- "$dspctl" --host "$host" mode load 2

check backup 0 "" -- "$dspctl" --host "$host" backup "$tmp/b1"
for f in M1.mode M2.mode M3.mode M4.mode keys.remo machine-settings.bin manifest.json; do
  [ -f "$tmp/b1/$f" ] || fail "backup: $f missing"
done
cmp -s "$tmp/keys.remo" "$tmp/b1/keys.remo" || fail "backup: keys.remo is not the learned table"
grep -q '"activeMode": "M2"' "$tmp/b1/manifest.json" || fail "backup: manifest lacks the active mode"
grep -q '"model": "QM482"' "$tmp/b1/manifest.json" || fail "backup: manifest lacks the model"

for n in 1 2 3 4; do check "factory-$n" 0 "*" -- "$dspctl" --host "$host" mode factory $n; done
printf '\x01\x99' >"$tmp/other.remo"
check keys-spoil 0 "" -- "$dspctl" --host "$host" remote load "$tmp/other.remo"
check backup-after-recall 0 "" -- "$dspctl" --host "$host" backup "$tmp/spoilt"
cmp -s "$tmp/b1/M3.mode" "$tmp/spoilt/M3.mode" && fail "factory recall changed nothing"

check restore 0 "" -- "$dspctl" --host "$host" restore "$tmp/b1"
check backup-again 0 "" -- "$dspctl" --host "$host" backup "$tmp/b2"
for f in M1.mode M2.mode M3.mode M4.mode keys.remo machine-settings.bin; do
  cmp -s "$tmp/b1/$f" "$tmp/b2/$f" || fail "restore: $f differs after the round trip"
done
check restore-bad-slot 2 "" -- "$dspctl" --host "$host" restore "$tmp/b1" --slots 1,5
check restore-no-backup 1 "" -- "$dspctl" --host "$host" restore "$tmp"
stderr_has restore-no-backup "not a complete backup"

# The link drops in the middle of the second mode's read (identity 4, mode query 1, working
# setting 70, M1 71, then 30 commands into M2).
start_sim dropping --close-after 177
mkdir "$tmp/b3"
check backup-link-lost 1 "" -- "$dspctl" --host "$host" backup "$tmp/b3"
stderr_has backup-link-lost "backup failed: the link to the processor was lost"
[ -e "$tmp/b3/manifest.json" ] && fail "backup-link-lost: a manifest was written"
for f in "$tmp"/b3/*; do
  [ -e "$f" ] || continue
  case "$(basename "$f")" in
    M?.mode) [ "$(stat -c %s "$f")" = 3578 ] || fail "backup-link-lost: $(basename "$f") is not whole" ;;
    *) fail "backup-link-lost: unexpected file $(basename "$f")" ;;
  esac
done

# Ctrl+C halfway: the backup stops between transfers, exit 1, no manifest, and the processor is
# back in its mode (M3) with the change it had not stored. Slow replies leave time to press.
start_sim interrupted --latency-ms 2
check int-load-m3 0 "current mode: M3" -- "$dspctl" --host "$host" mode load 3
check int-unsaved 0 "" -- "$dspctl" --host "$host" set mic.master.volume 77
"$dspctl" --host "$host" backup "$tmp/b4" 2>"$tmp/int.err" &
backup_pid=$!
for _ in $(seq 1 400); do
  [ -f "$tmp/b4/M2.mode" ] && break
  sleep 0.05
done
[ -f "$tmp/b4/M2.mode" ] || fail "backup-interrupted: M2 never written"
kill -INT "$backup_pid"
wait "$backup_pid"
rc=$?
[ "$rc" = 1 ] || fail "backup-interrupted: exit $rc, expected 1"
grep -q "backup cancelled" "$tmp/int.err" || fail "backup-interrupted: stderr: $(cat "$tmp/int.err")"
[ -e "$tmp/b4/manifest.json" ] && fail "backup-interrupted: a manifest was written"
check int-status 0 "*" -- "$dspctl" --host "$host" status
grep -qx "slot: M3" "$tmp/out" || fail "backup-interrupted: not back in M3: $(cat "$tmp/out")"
check int-change-kept 0 "$(printf '1.14\tmic.master.volume\thundredths\t77')" -- \
  "$dspctl" --host "$host" get mic.master.volume

echo "$fails failed"
[ "$fails" = 0 ]
