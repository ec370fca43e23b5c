#!/usr/bin/env bash
# The dspctl eq and room contract: output formats, exit codes and refusals of bad input.
set -u
dspctl=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
source "$(dirname "$0")/lib/check.sh"

check design-peaking 0 "1.031577911 -1.919976144 0.904965631 -1.919976144 0.936543542" -- \
  "$dspctl" eq design 1 1000 6 1.41
check design-chebyshev 0 "0.007027179 0.014054359 0.007027179 -1.778766696 0.807200896" -- \
  "$dspctl" eq design 6 1000 0 1
check send-peaking 0 "09 00 01 15 05 3F F5 C1 C7 BF 6F C1 51 3F 84 0A BF BF F5 C1 C7 3F 67 AB D4
85 00 15 07 00 D2 03 E8 05 82 01" -- "$dspctl" eq send 0 3 1 1000 6 1.41
check send-lpf-music 0 "*" -- "$dspctl" eq send 6 10 2 120 0 0.707
[ "$("$dspctl" eq send 6 10 2 120 0 0.707 | tail -1)" = "85 01 DC 07 00 96 00 78 02 C3 02" ] \
  || { echo "FAIL send record of bank 6 record 10"; fails=$((fails+1)); }

"$dspctl" eq response 10 1000 0 1 >"$tmp/resp.txt"
[ "$(wc -l <"$tmp/resp.txt")" = 512 ] || { echo "FAIL response lines"; fails=$((fails+1)); }
# First point, 18 Hz, of a first-order low-pass at 1000 Hz: the bilinear design has
# |H|^2 = 1 / (1 + (tan(pi*18/48000) / tan(pi*1000/48000))^2) = 1 / (1 + (0.00117810 / 0.06554346)^2)
#       = 1 / 1.00032308, that is -10*log10(1.00032308) = -0.0014029 dB.
head -1 "$tmp/resp.txt" | grep -qx '18.000 -0.001403' || { echo "FAIL response first line: $(head -1 "$tmp/resp.txt")"; fails=$((fails+1)); }
grep -Eqv '^[0-9]+\.[0-9]{3} -?[0-9]+\.[0-9]{6}$' "$tmp/resp.txt" && { echo "FAIL response format"; fails=$((fails+1)); }


check room-level 0 "-1.242641 3F5DDFF1 3F6468EE 3F7EFF25 BFFF7EF1 3F5DDFF1 3F6468EE" -- \
  "$dspctl" room level -1 1 0 0
check room-level-on-spot 0 "3.000000 3FB4CE08 3FA9206C 3F7EFF25 BFFF7EF1 3FB4CE08 3FA9206C" -- \
  "$dspctl" room level 0.5 0.5 0.5 0.5
check room-level-1m 0 "0.000000 3F800000 3F800000 3F7EFF25 BFFF7EF1 3F800000 3F800000" -- \
  "$dspctl" room level 0 1 0 0
check room-bad 2 "" -- "$dspctl" room level 1 2 3
check room-nan 2 "" -- "$dspctl" room level 1 2 3 nan
check room-far 2 "" -- "$dspctl" room level 1 2 3 400

check design-zero-freq 2 "" -- "$dspctl" eq design 1 0 0 1
check design-nyquist 2 "" -- "$dspctl" eq design 1 24000 0 1
check design-bad-q 2 "" -- "$dspctl" eq design 1 1000 0 0
check design-bad-type 2 "" -- "$dspctl" eq design x 1000 0 1
check design-missing 2 "" -- "$dspctl" eq design 1 1000 0
check design-extra 2 "" -- "$dspctl" eq design 1 1000 0 1 7
check send-bad-bank 2 "" -- "$dspctl" eq send 16 0 1 1000 0 1
# eq send only prints: a processor named with it would be left without the band.
check send-with-host 2 "" -- "$dspctl" --host 127.0.0.1:9 eq send 0 3 1 1000 6 1.41
check send-with-usb 2 "" -- "$dspctl" --usb eq send 0 3 1 1000 6 1.41
check send-bad-band 2 "" -- "$dspctl" eq send 15 5 1 1000 0 1
check eq-unknown 2 "" -- "$dspctl" eq frob
check eq-help 0 "*" -- "$dspctl" eq --help

echo "$fails failed"
[ "$fails" = 0 ]
