# Journey "wheel", sourced by journeys_xvfb.sh:
# the plain mouse wheel over the traces scrolls them: zoomed in with Up, a turn down moves
# what the traces show, the same turn up brings it back
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The traces' pane (left of it the scales, below it the time axis).
pane=(140 150 640 380)
# A print of the pane's ink (traces, labels, marks: pixels whose channels add up below 300) as
# the last grab holds it; the dotted graticule, whose dots may start anywhere, is left out.
pane_print() {
  python3 - "$xs_tmp/screen.xwd" "${pane[@]}" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
ink = bytearray()
for yy in range(y, y + hh):
    for xx in range(x, x + w):
        o = yy * line + 4 * xx
        ink.append(pixels[o] + pixels[o + 1] + pixels[o + 2] < 300)
print(hashlib.md5(bytes(ink)).hexdigest())
PY
}
# Waits up to three seconds for the pane to differ from $1 (or, with "same", to equal it).
pane_until() {
  local _ now
  for _ in $(seq 1 15); do
    xs_grab
    now=$(pane_print)
    if [ "${2:-}" = same ]; then [ "$now" = "$1" ] && return 0; else [ "$now" != "$1" ] && return 0; fi
    sleep 0.2
  done
  return 1
}
# A click gives the traces the keyboard; its mark is drawn before the first print.
xs_click 460 340
xs_grab
whole=$(pane_print)
pane_until "$whole" same 2>/dev/null
whole=$(pane_print)
# Up zooms in by two about the middle: the traces show the record's middle half.
xs_keys Up
pane_until "$whole" || fail "Up did not zoom the traces in"
xs_grab
read -r white dark coloured <<<"$(xs_probe "${pane[@]}")"
[ "$white" -ge 400 ] && [ $((dark + coloured)) -ge 10 ] || fail "the zoomed traces are not drawn"
zoomed=$(pane_print)
# Three notches down with the pointer over the traces, no key held.
xdotool click 5 click 5 click 5
pane_until "$zoomed" || fail "the wheel turned down did not scroll the traces"
xs_shot "$xs_tmp/wheel-down.png"
read -r white dark coloured <<<"$(xs_probe "${pane[@]}")"
[ "$white" -ge 400 ] && [ $((dark + coloured)) -ge 10 ] || fail "the scrolled traces are not drawn"
xdotool click 4 click 4 click 4
pane_until "$zoomed" same || fail "the wheel turned up did not scroll the traces back"
