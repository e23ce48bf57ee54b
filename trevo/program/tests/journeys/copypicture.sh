# Journey "copypicture", sourced by journeys_xvfb.sh:
# a drag over the ECG in the trace view selects a span and Ctrl+C copies it; the picture on
# the desktop's clipboard (image/png) shows the selection's signal as the view draws it: the
# ECG's red trace in its band rises and falls over much of the band's height (its beats), not
# a flat line on a scale far wider than the signal; the trace view's own ECG trace is red too
xs_need xclip
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_grab
[ "$(ink 140 150 900 200 red)" -gt 0 ] || fail "the trace view shows no red ECG trace"
xs_drag 300 250 500 250
wait_for selection_shown || fail "the drag showed no selection"
copy_selection || fail "Ctrl+C over the selection offered nothing"
got=""
for _ in $(seq 1 30); do
  if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$'; then
    xclip -selection clipboard -t image/png -o >"$xs_tmp/copied.png" 2>/dev/null && got=1
    [ -s "$xs_tmp/copied.png" ] && break
  fi
  sleep 0.2
done
[ -n "$got" ] && [ -s "$xs_tmp/copied.png" ] || fail "Ctrl+C put no picture on the clipboard"
python3 - "$xs_tmp/copied.png" <<'PY' || fail "the copied picture does not show the ECG's beats"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, w, h, depth, kind = 8, b'', 0, 0, 0, 0
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos + 4])
    tag, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    if tag == b'IHDR':
        w, h, depth, kind = struct.unpack('>IIBB', body[:10])
    elif tag == b'IDAT':
        idat += body
    pos += 12 + n
bpp = {2: 3, 6: 4}[kind]
raw = zlib.decompress(idat)
stride = w * bpp
rows, prev = [], bytearray(stride)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
# The ECG's band is the upper half; the rows that hold its red trace.
red_rows = set()
for y, line in enumerate(rows[:h // 2]):
    for x in range(0, stride, bpp):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if r > 100 and r > g + 60 and r > b + 60:
            red_rows.add(y)
            break
extent = (max(red_rows) - min(red_rows) + 1) if red_rows else 0
print("copied picture %dx%d: the ECG's red spans %d of %d rows" % (w, h, extent, h // 2))
sys.exit(0 if extent >= h // 8 else 1)
PY
