#!/usr/bin/env bash
# dspctl backup and restore against dspsim: a backup, a wrong factory recall of every slot and a
# restore give the processor back byte for byte, in the mode it was in with the setting it was
# playing; a link lost halfway is exit 1 with the reason, leaves the previous backup as it was
# and no file that looks like a good backup; Ctrl+C stops a restore and says what was written.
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

# The setting playing in M2 is not what M2 holds.
check unsaved-m2 0 "" -- "$dspctl" --host "$host" set mic.master.volume 55
check backup 0 "*" -- "$dspctl" --host "$host" backup "$tmp/b1"
grep -q "^backed up M1, M2, M3, M4, the working setting (M2), the learned keys and the machine settings of the QM482 into $tmp/b1 in [0-9.]* s$" "$tmp/out" ||
  fail "backup: success line: $(cat "$tmp/out")"
for f in working.mode M1.mode M2.mode M3.mode M4.mode keys.remo machine-settings.bin manifest.json; do
  [ -f "$tmp/b1/$f" ] || fail "backup: $f missing"
done
cmp -s "$tmp/keys.remo" "$tmp/b1/keys.remo" || fail "backup: keys.remo is not the learned table"
grep -q '"activeMode": "M2"' "$tmp/b1/manifest.json" || fail "backup: manifest lacks the active mode"
grep -q '"model": "QM482"' "$tmp/b1/manifest.json" || fail "backup: manifest lacks the model"

for n in 1 2 3 4; do check "factory-$n" 0 "*" -- "$dspctl" --host "$host" mode factory $n; done
printf '\x01\x99' >"$tmp/other.remo"
check keys-spoil 0 "" -- "$dspctl" --host "$host" remote load "$tmp/other.remo"
check backup-after-recall 0 "*" -- "$dspctl" --host "$host" backup "$tmp/spoilt"
cmp -s "$tmp/b1/M3.mode" "$tmp/spoilt/M3.mode" && fail "factory recall changed nothing"

check restore 0 "*" -- "$dspctl" --host "$host" restore "$tmp/b1"
grep -q "^restored and checked M1, M2, M3, M4, the learned keys, the machine settings and the working setting (M2) from $tmp/b1 in [0-9.]* s; the processor is in M2 with the backup's working setting$" "$tmp/out" ||
  fail "restore: success line: $(cat "$tmp/out")"
check restore-slot 0 "*" -- "$dspctl" --host "$host" status
grep -qx "slot: M2" "$tmp/out" || fail "restore: not in M2: $(cat "$tmp/out")"
check restore-working 0 "$(printf '1.14\tmic.master.volume\thundredths\t55')" -- \
  "$dspctl" --host "$host" get mic.master.volume
check backup-again 0 "*" -- "$dspctl" --host "$host" backup "$tmp/b2"
for f in working.mode M1.mode M2.mode M3.mode M4.mode keys.remo machine-settings.bin; do
  cmp -s "$tmp/b1/$f" "$tmp/b2/$f" || fail "restore: $f differs after the round trip"
done
# A manifest naming anything but the backup's own files is refused before anything is written.
cp -r "$tmp/b1" "$tmp/evil"
sed -i 's|"M4.mode"|"/etc/passwd"|' "$tmp/evil/manifest.json"
check restore-evil 1 "" -- "$dspctl" --host "$host" restore "$tmp/evil"
stderr_has restore-evil '"/etc/passwd" is not one of M1.mode .. M4.mode'
stderr_has restore-evil "the processor was not changed"
check restore-bad-slot 2 "" -- "$dspctl" --host "$host" restore "$tmp/b1" --slots 1,5
check restore-no-backup 1 "" -- "$dspctl" --host "$host" restore "$tmp"
stderr_has restore-no-backup "not a complete backup"

# The link drops in the middle of the second mode's read (identity 4, mode query 1, working
# setting 70, M1 71, then 30 commands into M2).
start_sim dropping --close-after 177
mkdir "$tmp/b3"
check backup-link-lost 1 "" -- "$dspctl" --host "$host" backup "$tmp/b3"
stderr_has backup-link-lost "backup failed: the link to the processor was lost"
stderr_has backup-link-lost "the processor was left in M2, not in M1 where it was"
stderr_has backup-link-lost "the working setting it had is saved in $tmp/b3/working.mode"
grep -qF "()" "$tmp/err" && fail "backup-link-lost: an empty detail: $(cat "$tmp/err")"
[ -e "$tmp/b3/manifest.json" ] && fail "backup-link-lost: a manifest was written"
for f in "$tmp"/b3/* "$tmp"/b3/.[!.]*; do
  [ -e "$f" ] || continue
  case "$(basename "$f")" in
    M?.mode|working.mode) [ "$(stat -c %s "$f")" = 3578 ] || fail "backup-link-lost: $(basename "$f") is not whole" ;;
    *) fail "backup-link-lost: unexpected file $(basename "$f")" ;;
  esac
done
# The same into the folder of a good backup: that backup survives byte for byte.
cp -r "$tmp/b1" "$tmp/b1-before"
start_sim dropping-again --close-after 177
check backup-over-good 1 "" -- "$dspctl" --host "$host" backup "$tmp/b1"
stderr_has backup-over-good "the backup $tmp/b1 held before is unchanged"
for f in "$tmp"/b1-before/*; do
  cmp -s "$f" "$tmp/b1/$(basename "$f")" || fail "backup-over-good: $(basename "$f") changed"
done
ls "$tmp"/b1/working-failed-*.mode >/dev/null 2>&1 || fail "backup-over-good: the working setting was not saved"

# Ctrl+C halfway: the backup stops between transfers, exit 1, no manifest, and the processor is
# back in its mode (M3) with the change it had not stored. Slow replies leave time to press.
start_sim interrupted --latency-ms 2 -v
check int-load-m3 0 "current mode: M3" -- "$dspctl" --host "$host" mode load 3
check int-unsaved 0 "" -- "$dspctl" --host "$host" set mic.master.volume 77
"$dspctl" --host "$host" backup "$tmp/b4" 2>"$tmp/int.err" &
backup_pid=$!
# M3 is loaded for its read: M1 and M2 have been read.
for _ in $(seq 1 400); do
  [ "$(grep -c "cmd 05 02" "$tmp/interrupted.err")" -ge 2 ] && break
  sleep 0.05
done
[ "$(grep -c "cmd 05 02" "$tmp/interrupted.err")" -ge 2 ] || fail "backup-interrupted: M3 never loaded"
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

# Ctrl+C during a restore: it stops between transfers, exit 1, names the slots written, and the
# processor is back in M3 with its unsaved change. The simulator's log shows when M2 is stored.
start_sim interrupted-restore --latency-ms 2 -v
check intr-load-m3 0 "current mode: M3" -- "$dspctl" --host "$host" mode load 3
check intr-unsaved 0 "" -- "$dspctl" --host "$host" set mic.master.volume 66
"$dspctl" --host "$host" restore "$tmp/b1" 2>"$tmp/intr.err" &
restore_pid=$!
for _ in $(seq 1 600); do
  grep -q "cmd 04 01" "$tmp/interrupted-restore.err" && break
  sleep 0.05
done
grep -q "cmd 04 01" "$tmp/interrupted-restore.err" || fail "restore-interrupted: M2 never stored"
kill -INT "$restore_pid"
wait "$restore_pid"
rc=$?
[ "$rc" = 1 ] || fail "restore-interrupted: exit $rc, expected 1"
grep -q "^dspctl: restore cancelled; M1, M2.* already written with the backup's setting; the processor is back in M3 with its working setting$" "$tmp/intr.err" ||
  fail "restore-interrupted: stderr: $(cat "$tmp/intr.err")"
check intr-status 0 "*" -- "$dspctl" --host "$host" status
grep -qx "slot: M3" "$tmp/out" || fail "restore-interrupted: not back in M3: $(cat "$tmp/out")"
check intr-change-kept 0 "$(printf '1.14\tmic.master.volume\thundredths\t66')" -- \
  "$dspctl" --host "$host" get mic.master.volume

echo "$fails failed"
[ "$fails" = 0 ]
