#!/usr/bin/env bash
# dspctl against a processor that lets it down (lost, empty and refused replies) and against
# files that are not what they seem: it must say what went wrong and exit 1, never report
# success for work not done, never hang, never pass a processor's text raw to the terminal.
set -u
dspctl=$1
bin=$3
source "$(dirname "$0")/lib/sim.sh"
source "$(dirname "$0")/lib/check.sh"

# A good preset to start from, and an older file that a failed read must leave alone.
start_sim good
check read-good 0 "" -- "$dspctl" --host "$host" read -o "$tmp/good.mode"
printf 'previous' >"$tmp/keep.mode"

# Lost block replies: no file, the old one untouched, the count of missing blocks named.
start_sim lossy --drop-blocks 5,62
check read-lost-blocks 1 "" -- "$dspctl" --host "$host" read -o "$tmp/keep.mode"
stderr_has read-lost-blocks "2 of 63 image blocks did not arrive"
[ "$(cat "$tmp/keep.mode")" = previous ] || fail "read-lost-blocks: the old file was changed"
check get-lost-blocks 1 "" -- "$dspctl" --host "$host" get mic.master.volume
stderr_has get-lost-blocks "2 of 63 image blocks did not arrive"

# Refused and unacknowledged writes.
start_sim refusing --error-reply 0x21
check write-refused 1 "" -- "$dspctl" --host "$host" write "$tmp/good.mode"
stderr_has write-refused "the processor refused 63 of 63 image blocks (error 0x21 on command 31 00)"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(30)))' >"$tmp/keys.remo"
check remote-load-refused 1 "" -- "$dspctl" --host "$host" remote load "$tmp/keys.remo"
stderr_has remote-load-refused "refused the learned-key write (63) (error 0x21 on command 63 00)"
# Command 40 (the 36th block) goes unanswered.
start_sim forgetful --drop-every 40
check write-unacknowledged 1 "" -- "$dspctl" --host "$host" write "$tmp/good.mode"
stderr_has write-unacknowledged "1 of 63 image blocks were not acknowledged"

# Answers that are not answers.
start_sim empty --empty-replies
check status-empty-replies 1 "" -- "$dspctl" --host "$host" status
stderr_has status-empty-replies "the processor did not answer the model name query (80)"
start_sim noversion --drop-every 2
check status-lost-version 1 "" -- "$dspctl" --host "$host" status
stderr_has status-lost-version "the processor did not answer the command version query (7F)"
start_sim noversion2 --drop-every 2  # counts from the start: 7F is again the second command
check read-lost-version 1 "" -- "$dspctl" --host "$host" read -o "$tmp/nothing.mode"
stderr_has read-lost-version "the processor did not answer the command version query (7F)"
[ -e "$tmp/nothing.mode" ] && fail "read-lost-version wrote a file"

# A model name with an escape sequence, a tab and a newline: escaped, the lines stay whole.
start_sim hostile --model $'QM\e[2J\t482\nX'
"$dspctl" --host "$host" status >"$tmp/status.txt" 2>"$tmp/err" || fail "status-escaped: $(cat "$tmp/err")"
grep -qxF 'model: QM\x1B[2J\x09482\x0AX' "$tmp/status.txt" || fail "status-escaped: $(head -1 "$tmp/status.txt")"
[ "$(wc -l <"$tmp/status.txt")" = 9 ] || fail "status-escaped: line count"

# A preset whose identity is not text: mode show escapes it; --json is valid UTF-8.
python3 - "$tmp/good.mode" "$tmp/odd.mode" <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
b[4:36] = (b'QM\x1b]0;x\x07\xff\xc3(\x9b\t' + bytes(32))[:32]
open(sys.argv[2], 'wb').write(b)
PY
"$dspctl" mode show "$tmp/odd.mode" >"$tmp/show.txt" 2>"$tmp/err" || fail "show-escaped: $(cat "$tmp/err")"
grep -qxF $'model\tQM\\x1B]0;x\\x07\\xFF\\xC3(\\x9B\\x09' "$tmp/show.txt" || fail "show-escaped: $(grep ^model "$tmp/show.txt")"
"$dspctl" mode show --json "$tmp/odd.mode" >"$tmp/show.json"
python3 - "$tmp/show.json" <<'PY' || fail "show-json: not valid UTF-8 JSON"
import json, sys
d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', errors='strict'))
m = d["identity"]["model"]
assert m.startswith("QM\x1b]0;x\x07\ufffd") and m.endswith("\t") and "(" in m, repr(m)
PY

# Files that are not presets: a FIFO is refused at once, a truncated preset before anything is
# sent, a save never replaces a FIFO and follows a symbolic link.
mkfifo "$tmp/fifo.mode"
check show-fifo 1 "" -- timeout 10 "$dspctl" mode show "$tmp/fifo.mode"
stderr_has show-fifo "is a FIFO, not a regular file"
check write-fifo 1 "" -- timeout 10 "$dspctl" --host "$host" write "$tmp/fifo.mode"
check remote-load-fifo 1 "" -- timeout 10 "$dspctl" --host "$host" remote load "$tmp/fifo.mode"
head -c 3000 "$tmp/good.mode" >"$tmp/short.mode"
start_sim counting
check write-truncated 1 "" -- "$dspctl" --host "$host" write "$tmp/short.mode"
stderr_has write-truncated "truncated mode file (3000 bytes, a mode file has 3578)"
check read-over-fifo 1 "" -- timeout 10 "$dspctl" --host "$host" read -o "$tmp/fifo.mode"
[ -p "$tmp/fifo.mode" ] || fail "read-over-fifo: the FIFO was replaced"
mkdir "$tmp/real"
ln -s real/target.mode "$tmp/link.mode"
check read-over-link 0 "" -- "$dspctl" --host "$host" read -o "$tmp/link.mode"
[ -L "$tmp/link.mode" ] || fail "read-over-link: the link was replaced"
[ "$(stat -c %s "$tmp/real/target.mode")" = 3578 ] || fail "read-over-link: target not written"

echo "$fails failed"
[ "$fails" = 0 ]
