#!/usr/bin/env bash
# The contract of every dspctl command that talks to a processor, against every way dspsim can
# let it down: the exit status and the message of each cell. A failure is exit 1 (2 for the diff
# commands, as diff(1)) with one line that names what happened; nothing is reported as done that
# was not, and a reply that never came is never taken for a processor of another version.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"

# What each command needs besides the processor: a preset, learned keys, a backup, a filter file.
start_sim good
"$dspctl" --host "$host" read -o "$tmp/good.mode" 2>"$tmp/err" || { echo "FAIL setup read: $(cat "$tmp/err")"; exit 1; }
"$dspctl" --host "$host" backup "$tmp/backup" >/dev/null 2>"$tmp/err" || { echo "FAIL setup backup: $(cat "$tmp/err")"; exit 1; }
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(30)))' >"$tmp/keys.remo"
printf 'Filter 1: ON PK Fc 1000 Hz Gain 3.0 dB Q 1.00\n' >"$tmp/filters.txt"

# The commands, by the name the table uses.
declare -A commands=(
  [status]="status"
  [get]="get mic.master.volume"
  [set]="set mic.master.volume 40"
  [read]="read -o $tmp/OUT.mode"
  [write]="write $tmp/good.mode"
  [diff]="diff $tmp/good.mode"
  [mode-load]="mode load 2"
  [mode-store]="mode store 2"
  [mode-factory]="mode factory 2"
  [remote-save]="remote save $tmp/OUT.remo"
  [remote-load]="remote load $tmp/keys.remo"
  [backup]="backup $tmp/OUT"
  [restore]="restore $tmp/backup"
  [eq-import]="eq import $tmp/filters.txt --bank 0"
)
# The failures, by the name the table uses: the simulator's options ("busy": another host holds
# the processor, which then answers every newcomer with "ISCONNECTED").
declare -A failures=(
  [silent]="--silent-after 1"
  [closing]="--close-after 1"
  [refusing]="--error-reply 0x21"
  [busy]="--heartbeat-ms 60000"
  [empty]="--empty-replies"
)

# One cell, in the background: its own simulator, the command, and "EXIT<TAB>MESSAGE" in
# $tmp/cell.COMMAND.FAILURE.
run_cell() {
  local command=$1 failure=$2 name=$1.$2 port holder="" rc
  "$bin/dspsim" --port 0 ${failures[$failure]} >"$tmp/$name.sim" 2>&1 &
  local sim=$!
  for _ in $(seq 1 200); do port=$(head -n 1 "$tmp/$name.sim" 2>/dev/null); [ -n "$port" ] && break; sleep 0.05; done
  if [ "$failure" = busy ]; then
    exec {holder}<>"/dev/tcp/127.0.0.1/$port"
    # The holder is the processor's client once its heartbeat arrives.
    head -c 4 <&"$holder" >/dev/null
  fi
  local args=${commands[$command]//OUT/out.$name}
  # shellcheck disable=SC2086
  timeout 60 "$dspctl" --host "127.0.0.1:$port" $args >"$tmp/$name.out" 2>"$tmp/$name.err"
  rc=$?
  [ -n "$holder" ] && exec {holder}>&-
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  printf '%s\t%s\n' "$rc" "$(tr '\n' '|' <"$tmp/$name.err")" >"$tmp/cell.$name"
}

# What each cell must give: the exit status and a part of the one message line ("" when the
# command succeeds: silent or closing after the first command leaves a one-command job done,
# and a processor that refuses writes still answers reads). "version query" cells are the
# regression of a lost version reply once reported as a processor of command version 17.
V="did not answer the command version query (7F)"
M="did not answer the model name query (80)"
VL="command version query (7F)"  # the link went down before or while it was asked
BUSY="the processor is in use by another host: close the program connected to it"
REF="(error 0x21 on command"
table=$(cat <<TABLE
status       silent   1 $V
status       closing  1 $VL
status       refusing 0
status       busy     1 $BUSY
status       empty    1 $M
get          silent   1 $V
get          closing  1 $VL
get          refusing 0
get          busy     1 $BUSY
get          empty    1 $M
set          silent   0
set          closing  0
set          refusing 1 the processor refused the write of mic.master.volume $REF 09 00)
set          busy     1 $BUSY
set          empty    1 did not answer the write of mic.master.volume
read         silent   1 $V
read         closing  1 $VL
read         refusing 0
read         busy     1 $BUSY
read         empty    1 $M
write        silent   1 $V
write        closing  1 $VL
write        refusing 1 the processor refused 63 of 63 image blocks $REF 31 00)
write        busy     1 $BUSY
write        empty    1 $M
diff         silent   2 $V
diff         closing  2 $VL
diff         refusing 0
diff         busy     2 $BUSY
diff         empty    2 $M
mode-load    silent   1 $V
mode-load    closing  1 $VL
mode-load    refusing 0
mode-load    busy     1 $BUSY
mode-load    empty    1 $M
mode-store   silent   1 $V
mode-store   closing  1 $VL
mode-store   refusing 0
mode-store   busy     1 $BUSY
mode-store   empty    1 $M
mode-factory silent   1 $V
mode-factory closing  1 $VL
mode-factory refusing 0
mode-factory busy     1 $BUSY
mode-factory empty    1 $M
remote-save  silent   0
remote-save  closing  0
remote-save  refusing 0
remote-save  busy     1 $BUSY
remote-save  empty    1 did not answer the learned-key query (62)
remote-load  silent   1 did not answer the learned-key write (63)
remote-load  closing  1 learned-key write (63)
remote-load  refusing 1 the processor refused the learned-key write (63) $REF 63 00)
remote-load  busy     1 $BUSY
remote-load  empty    1 did not answer the learned-key query (62)
backup       silent   1 backup failed: the processor $V
backup       closing  1 backup failed: the link to the processor was lost
backup       refusing 0
backup       busy     1 $BUSY
backup       empty    1 backup failed: the processor $M
restore      silent   1 restore failed: the processor $V
restore      closing  1 restore failed: the link to the processor was lost
restore      refusing 1 restore failed: incomplete write while writing M1: the processor refused 63 of 63 image blocks $REF 31 00)
restore      busy     1 $BUSY
restore      empty    1 restore failed: the processor $M
eq-import    silent   1 $V
eq-import    closing  1 $VL
eq-import    refusing 1 the processor refused band 1 (error code 0x21); 0 of 15 bands were written
eq-import    busy     1 $BUSY
eq-import    empty    1 $M
TABLE
)

# A read that runs out of time says how many blocks were missing: blocks 40..62 go unanswered,
# 2 s each, far more than the read's 30 s. Runs beside the table.
slow_read() {
  "$bin/dspsim" --port 0 --drop-blocks "$(seq -s, 40 62)" >"$tmp/slow.sim" 2>&1 &
  local sim=$! port
  for _ in $(seq 1 200); do port=$(head -n 1 "$tmp/slow.sim" 2>/dev/null); [ -n "$port" ] && break; sleep 0.05; done
  timeout 90 "$dspctl" --host "127.0.0.1:$port" read -o "$tmp/slow.mode" >/dev/null 2>"$tmp/slow.err"
  echo $? >"$tmp/slow.rc"
  kill "$sim"
  wait "$sim" 2>/dev/null
}
slow_read &
slow=$!

# The cells mostly wait for replies that never come, so many run at once.
cells=()
while read -r command failure _; do
  [ -n "${commands[$command]:-}" ] && [ -n "${failures[$failure]:-}" ] || { fail "table: $command $failure"; continue; }
  while [ "$(jobs -rp | wc -l)" -ge 24 ]; do wait -n; done
  run_cell "$command" "$failure" &
  cells+=($!)
done <<<"$table"
wait "${cells[@]}"

while read -r command failure status message; do
  name="$command/$failure"
  IFS=$'\t' read -r rc err <"$tmp/cell.$command.$failure"
  if [ "$rc" != "$status" ]; then
    fail "$name: exit $rc, expected $status: $err"
  elif [ "$status" = 0 ] && [ -n "$err" ]; then
    fail "$name: succeeded with a message: $err"
  elif [ "$status" != 0 ] && [ "$(tr -cd '|' <<<"$err")" != "|" ]; then
    fail "$name: the message should be one line: $err"
  elif [ "$status" != 0 ] && [[ "$err" != "dspctl: "*"$message"* ]]; then
    fail "$name: message lacks '$message': $err"
  elif [[ "$err" == *"version 17"* ]]; then
    fail "$name: a lost reply reported as a processor of version 17: $err"
  else
    echo "ok   $name"
  fi
done <<<"$table"
wait "$slow"
if [ "$(cat "$tmp/slow.rc")" != 1 ] ||
  ! grep -qxF "dspctl: reading: the transfer did not end in time (23 of 63 image blocks did not arrive)" "$tmp/slow.err"; then
  fail "read/out-of-time: exit $(cat "$tmp/slow.rc"): $(cat "$tmp/slow.err")"
else
  echo "ok   read/out-of-time"
fi
[ -e "$tmp/slow.mode" ] && fail "read/out-of-time: a file was written"

# Every command of the tree that talks to a processor is in the table.
for command in "${!commands[@]}"; do
  grep -q "^$command " <<<"$table" || fail "table: no cells for $command"
done
echo "$fails failed"
[ "$fails" = 0 ]
