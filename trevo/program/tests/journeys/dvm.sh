# Journey "dvm", sourced by journeys_xvfb.sh:
# a selection dragged over the traces, then Window > DVM > Time shows the time readout, drawn
# with its digits; a second selection further on changes the digits it shows; choosing the
# item again closes it; Window > DVM > Date shows the recording's date, read glyph by glyph as
# "NNNN-NN-NN", the same for a later selection; Window > DVM > Channels 1-16 > Channel 1
# shows the ECG's value there, read as a number with its decimal point and a unit after a
# space, which changes as the selection moves
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_drag 200 250 300 250
open_time_readout() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+w
  xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
  # V and T, the mnemonics of DVM and of its Time.
  xs_keys v
  xs_keys t
}
open_time_readout
readout=$(xs_window '^Time$' 10) || fail "Window > DVM > Time showed no readout"
xs_drawn "$readout" "" 10 || fail "the time readout: $xs_why"
read -r rx ry rw rh <<<"$(xs_geometry "$readout")"
# The readout's display field: its digits are dark on white.
field=($((rx + 10)) $((ry + 10)) $((rw - 20)) $((rh - 20)))
xs_grab
read -r white dark _ <<<"$(xs_probe "${field[@]}")"
[ "$white" -ge 300 ] && [ "$dark" -ge 10 ] ||
  fail "the time readout shows no digits on its field (white $white, dark $dark)"
# The digits' pixels as a fingerprint of what the field shows.
field_print() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" "${field[@]}" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
rows = b''.join(pixels[yy * line + 4 * x:yy * line + 4 * (x + w)] for yy in range(y, y + hh))
print(hashlib.sha1(rows).hexdigest())
PY
}
before=$(field_print)
# A later selection: the readout follows it.
xs_drag 700 250 800 250
changed() { [ "$(field_print)" != "$before" ]; }
wait_for changed || fail "the time readout did not follow the new selection"
xs_grab
read -r white dark _ <<<"$(xs_probe "${field[@]}")"
[ "$dark" -ge 10 ] || fail "the time readout lost its digits after the selection ($dark)"
# The item chosen again closes the readout.
open_time_readout
xs_gone '^Time$' 10 || fail "Window > DVM > Time chosen again left the readout open"

# The glyphs of a readout's field as a reader sees them: runs of columns with ink, each as
# "w:h:b" (width, ink height and ink bottom, in pixels), a "_" for a gap wider than a letter
# space (the space between words).
field_glyphs() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" "${field[@]}" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
def dark(xx, yy):
    o = yy * line + 4 * xx
    return max(pixels[o], pixels[o + 1], pixels[o + 2]) < 110
runs, start = [], None
for xx in range(x, x + w + 1):
    ink = xx < x + w and any(dark(xx, yy) for yy in range(y, y + hh))
    if ink and start is None:
        start = xx
    elif not ink and start is not None:
        rows = [yy for yy in range(y, y + hh) if any(dark(c, yy) for c in range(start, xx))]
        runs.append((start, xx, max(rows) - min(rows) + 1, max(rows) - y))
        start = None
out = []
gaps = [b[0] - a[1] for a, b in zip(runs, runs[1:])]
letter = sorted(gaps)[len(gaps) // 2] if gaps else 0
for i, r in enumerate(runs):
    if i and gaps[i - 1] > max(2 * letter, letter + 6):
        out.append('_')
    out.append('%d:%d:%d' % (r[1] - r[0], r[2], r[3]))
print(' '.join(out))
PY
}
# "NNNN-NN-NN": ten glyphs, the fifth and the eighth short dashes between full-height digits.
reads_as_date() {
  python3 - "$1" <<'PY'
import sys
g = sys.argv[1].split()
ok = len(g) == 10 and '_' not in g
if ok:
    heights = [int(t.split(':')[1]) for t in g]
    tall = max(heights)
    ok = all((heights[i] < tall / 3) == (i in (4, 7)) for i in range(10))
sys.exit(0 if ok else 1)
PY
}
# A number with a decimal point (a short glyph at the digits' foot), a space, then a unit.
reads_as_value_with_unit() {
  python3 - "$1" <<'PY'
import sys
g = sys.argv[1].split()
ok = g.count('_') == 1 and 0 < g.index('_') < len(g) - 1
if ok:
    number = [t.split(':') for t in g[:g.index('_')]]
    tall = max(int(t[1]) for t in number)
    foot = max(int(t[2]) for t in number)
    points = [t for t in number if int(t[1]) < tall / 3 and int(t[2]) >= foot - 2]
    ok = len(points) == 1 and len(number) >= 3
sys.exit(0 if ok else 1)
PY
}
open_readout() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+w
  xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
  xs_keys v
  xs_keys "$@"
}
xs_drag 200 250 300 250
open_readout d
readout=$(xs_window '^Date$' 10) || fail "Window > DVM > Date showed no readout"
xs_drawn "$readout" "" 10 || fail "the date readout: $xs_why"
read -r rx ry rw rh <<<"$(xs_geometry "$readout")"
field=($((rx + 10)) $((ry + 10)) $((rw - 20)) $((rh - 20)))
date_glyphs=$(field_glyphs)
reads_as_date "$date_glyphs" || fail "the date readout does not read as a date ($date_glyphs)"
date_print=$(field_print)
xs_drag 700 250 800 250
sleep 0.5
[ "$(field_print)" = "$date_print" ] || fail "the date changed within one day's recording"
open_readout d
xs_gone '^Date$' 10 || fail "Window > DVM > Date chosen again left the readout open"
# Channel 1, the ECG: Channels 1-16 is the third item of the DVM menu.
xs_drag 200 250 300 250
open_readout Down Down Right
xs_menu 5 >/dev/null || fail "Channels 1-16 opened no menu"
xs_keys Return
readout=$(xs_window '^ECG$' 10) || fail "Window > DVM > Channel 1 showed no readout"
xs_drawn "$readout" "" 10 || fail "the channel readout: $xs_why"
read -r rx ry rw rh <<<"$(xs_geometry "$readout")"
field=($((rx + 10)) $((ry + 10)) $((rw - 20)) $((rh - 20)))
value_glyphs=$(field_glyphs)
reads_as_value_with_unit "$value_glyphs" ||
  fail "the channel readout does not read as a value with its unit ($value_glyphs)"
before=$(field_print)
xs_drag 560 250 640 250
wait_for changed || fail "the channel readout did not follow the new selection"
value_glyphs=$(field_glyphs)
reads_as_value_with_unit "$value_glyphs" ||
  fail "after the move the channel readout does not read as a value with its unit ($value_glyphs)"
true
