#!/usr/bin/env bash
# The dspctl contract: output formats, exit codes and refusals of bad input.
set -u
dspctl=$1
src=$2
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
fails=0
source "$(dirname "$0")/lib/check.sh"

check encode-hundredths 0 "09 00 01 0E 01 3F 00 00 02" -- "$dspctl" encode set 1 14 50
check encode-by-name 0 "09 00 01 0E 01 3F 00 00 02" -- "$dspctl" encode set mic.master.volume 50
check encode-dotted 0 "09 00 05 12 01 00 00 00 60" -- "$dspctl" encode set 5.18 2.0
check encode-delay-decimal 0 "09 00 07 12 01 00 00 00 78" -- "$dspctl" encode set out3.delay.time 2.5
check encode-byte-wraps 0 "09 00 04 17 01 00 00 00 2C" -- "$dspctl" encode set 4 23 300
check encode-special-ignored 0 "" -- "$dspctl" encode set 4 21 3
check encode-no-row-ignored 0 "" -- "$dspctl" encode set 4 10 3
check encode-bad-integer 2 "" -- "$dspctl" encode set 1 14 5x
check encode-decimal-for-integer 2 "" -- "$dspctl" encode set 1 14 0.5
check encode-bad-name 2 "" -- "$dspctl" encode set mic.nothing 5
check encode-bad-group 2 "" -- "$dspctl" encode set 256 1 5
check encode-missing-value 2 "" -- "$dspctl" encode set 1 14
check unknown-command 2 "" -- "$dspctl" frobnicate
check unknown-option 2 "" -- "$dspctl" --frob image
check help 0 "*" -- "$dspctl" --help
check sub-help 0 "*" -- "$dspctl" encode --help

check image-default 0 "" -- "$dspctl" image default -o "$tmp/default.img"
[ "$(stat -c %s "$tmp/default.img")" = 3518 ] || { echo "FAIL image size"; fails=$((fails+1)); }
check image-model 0 "*" -- "$dspctl" image model "$tmp/default.img"
"$dspctl" image model "$tmp/default.img" >"$tmp/model.txt"
grep -qx $'1.14\tmic.master.volume\thundredths\t50' "$tmp/model.txt" || { echo "FAIL model line"; fails=$((fails+1)); }
grep -qx $'1.38\tmic.a.shift.freq\tspecial\t5' "$tmp/model.txt" || { echo "FAIL shift line"; fails=$((fails+1)); }
[ "$(wc -l <"$tmp/model.txt")" = 230 ] || { echo "FAIL model rows"; fails=$((fails+1)); }
"$dspctl" image model --json "$tmp/default.img" >"$tmp/model.json"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d)==230; assert d[0]["key"]=="1.4"' "$tmp/model.json" \
  || { echo "FAIL model json"; fails=$((fails+1)); }
check param-list 0 "*" -- "$dspctl" param list
[ "$("$dspctl" param list | wc -l)" = 230 ] || { echo "FAIL param rows"; fails=$((fails+1)); }

head -c 100 "$tmp/default.img" >"$tmp/short.img"
check image-short 1 "" -- "$dspctl" image model "$tmp/short.img"
check image-missing 1 "" -- "$dspctl" image model "$tmp/nothing.img"
check image-directory 1 "" -- "$dspctl" image model "$tmp"
check image-no-output 2 "" -- "$dspctl" image default
# A failed save leaves the file that was there untouched.
mkdir "$tmp/ro"; echo keep >"$tmp/ro/x.img"; chmod a-w "$tmp/ro"
if [ "$(id -u)" != 0 ]; then
  check image-readonly-dir 1 "" -- "$dspctl" image default -o "$tmp/ro/x.img"
fi
[ "$(cat "$tmp/ro/x.img")" = keep ] || { echo "FAIL old file changed"; fails=$((fails+1)); }
check image-bad-target 1 "" -- "$dspctl" image default -o "$tmp/no/such/dir/x.img"

# The parameter reference is generated from the table.
if ! diff -u "$src/docs/parameters.md" <("$dspctl" param list --markdown) >"$tmp/docdiff"; then
  echo "FAIL docs/parameters.md is out of date (scripts/gen-docs):"; head -20 "$tmp/docdiff"; fails=$((fails+1))
fi

echo "$fails failed"
[ "$fails" = 0 ]
