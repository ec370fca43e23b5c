#!/usr/bin/env bash
# dspctl --usb on a machine without a processor: a clear refusal, never a hang.
set -u
dspctl=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
source "$(dirname "$0")/lib/check.sh"

check usb-without-processor 1 "*" -- timeout 20 "$dspctl" --usb status
check usb-and-host 2 "*" -- "$dspctl" --usb --host 127.0.0.1 status
echo "$fails failed"
[ "$fails" = 0 ]
