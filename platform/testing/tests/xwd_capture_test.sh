#!/usr/bin/env bash
# The screen captures' readers (xsession.sh) on dumps as xwd writes them: one of 24-bit
# pixels packed three bytes each in rows of the 32-bit stride (the screen's windows using
# more than one colormap) reads as the same screen as one of 32-bit pixels, and a 32-bit dump
# is left as it is. Needs python3 only: no X server.
set -u
command -v python3 >/dev/null || { echo "SKIP: no python3"; exit 77; }
source "$(dirname "$0")/../xsession.sh"
xs_tmp=$(mktemp -d)
trap 'rm -rf "$xs_tmp"' EXIT

# A 64x8 screen: its left half white, its right half red (0xff0000), as a dump of $1-bit
# pixels; the stride is always 4 bytes a pixel, the bytes after a packed row's end are junk.
dump() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
bpp, path = int(sys.argv[1]), sys.argv[2]
w, h = 64, 8
line = w * 4
rows = b''
for y in range(h):
    px = b''.join((b'\xff\xff\xff' if x < w // 2 else b'\x00\x00\xff') +
                  (b'\x00' if bpp == 32 else b'') for x in range(w))
    rows += px + b'\x5a' * (line - len(px))
name = b'root\x00'
head = [100 + len(name), 7, 2, 24, w, h, 0, 0, 32, 0, 8 if bpp == 24 else 32, bpp, line, 5,
        0xff0000, 0xff00, 0xff, 8, 256, 2, w, h, 0, 0, 0]
colours = b'\x00' * 24
open(path, 'wb').write(struct.pack('>25I', *head) + name + colours + rows)
PY
}

failed=0
check() {  # what, got, wanted
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: $2, not $3"
    failed=1
  fi
}

for bpp in 24 32; do
  dump "$bpp" "$xs_tmp/screen.xwd"
  cp "$xs_tmp/screen.xwd" "$xs_tmp/before.xwd"
  xs_xwd32 "$xs_tmp/screen.xwd" || { echo "FAIL: the $bpp-bit dump not read"; failed=1; }
  check "white in the left half of the $bpp-bit dump" "$(xs_colour_share 0 0 32 8 255 255 255)" 1000
  check "red in the right half of the $bpp-bit dump" "$(xs_colour_share 32 0 32 8 255 0 0)" 1000
  check "white, dark, coloured in the right half of the $bpp-bit dump" "$(xs_probe 32 0 32 8)" \
    "0 0 1000"
done
cmp -s "$xs_tmp/before.xwd" "$xs_tmp/screen.xwd" || { echo "FAIL: the 32-bit dump changed"; failed=1; }

# A dump shorter than its rows is an error, not a screen.
dump 24 "$xs_tmp/short.xwd"
truncate -s -100 "$xs_tmp/short.xwd"
xs_xwd32 "$xs_tmp/short.xwd" 2>/dev/null && { echo "FAIL: a cut dump read"; failed=1; }
exit "$failed"
