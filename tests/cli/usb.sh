#!/usr/bin/env bash
# dspctl --usb on a machine without a processor: a clear refusal, never a hang.
set -u
dspctl=$1
fails=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
expect() {  # expect NAME STATUS -- command...
  local name=$1 want=$2; shift 3
  "$@" >/dev/null 2>"$err"; local rc=$?
  if [ "$rc" != "$want" ] || [ "$(wc -l <"$err")" != 1 ]; then
    echo "FAIL $name: exit $rc (wanted $want), stderr: $(cat "$err")"; fails=$((fails+1))
  else
    echo "ok   $name"
  fi
}
expect usb-without-processor 1 -- timeout 20 "$dspctl" --usb status
expect usb-and-host 2 -- "$dspctl" --usb --host 127.0.0.1 status
echo "$fails failed"
[ "$fails" = 0 ]
