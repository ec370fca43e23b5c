# Sourced by the command-line tests that compare preset files.
# changed_mode IN OUT: OUT is the .mode file IN with the master microphone volume at 0.75
# (hundredths 75) and the type of Mic A's band 0 switched off.
changed_mode() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
img = b[60:]
# the (1,14) record: group 1, index 14, count 1
i = img.index(bytes([1, 14, 1]), 1422)
img[i + 3:i + 7] = struct.pack('>f', 0.75 + 1e-7)
img[6] = 0
b[60:] = img
open(sys.argv[2], 'wb').write(b)
PY
}
