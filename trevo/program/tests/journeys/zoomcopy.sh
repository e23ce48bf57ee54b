# Journey "zoomcopy", sourced by journeys_xvfb.sh:
# the zoom view of a selection copied with Ctrl+C puts a picture of its traces on the desktop's
# clipboard
xs_need xclip
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
pane=(140 190 900 390)
xs_drag 300 250 500 250
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys z
shown=0
for _ in $(seq 1 30); do
  xs_grab
  shown=$(ink "${pane[@]}" red)
  [ "$shown" -gt 0 ] && break
  sleep 0.2
done
[ "$shown" -gt 0 ] || fail "Window > Zoom View showed no traces of the selection"
xs_keys ctrl+c
got=""
for _ in $(seq 1 30); do
  if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$'; then
    xclip -selection clipboard -t image/png -o >"$xs_tmp/copied.png" 2>/dev/null && got=1
    [ -s "$xs_tmp/copied.png" ] && break
  fi
  sleep 0.2
done
[ -n "$got" ] && [ -s "$xs_tmp/copied.png" ] || fail "Ctrl+C in the zoom view put no picture on the clipboard"
# The picture: mostly white paper with the traces' red in it.
python3 - "$xs_tmp/copied.png" <<'PY' || fail "the copied picture shows no traces"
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
red = white = 0
for line in rows:
    for x in range(0, stride, bpp):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if r > 120 and r > g + 60 and r > b + 60:
            red += 1
        elif r > 240 and g > 240 and b > 240:
            white += 1
print("copied picture %dx%d: %d red, %d white" % (w, h, red, white))
sys.exit(0 if red >= 20 and white >= w * h // 3 else 1)
PY
