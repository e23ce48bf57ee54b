# Journey "marker", sourced by journeys_xvfb.sh:
# Commands > Set Selection selects 2 s to 3.794 s; before any marker is set no marker is
# drawn; Commands > Set Marker > Maximum Point draws the marker's mark at the ECG's maximum in
# the span, the beat at 3.4 s (x 397 of the plot: 0 s at x 72, 10 s at its right edge, x 1029),
# and First Point moves it to 2 s (x 263)
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
xs_keys s
xs_window '^Set Selection - ecg' 10 >/dev/null || fail "Commands > Set Selection... showed no dialog"
sleep 0.5
xs_keys alt+a
xs_keys alt+s shift+Home
xs_type 2
xs_keys alt+e shift+Home
xs_type 3.794
sleep 2
xs_keys Escape
xs_gone '^Set Selection - ' 10 || fail "Escape did not close the Set Selection dialog"
# Whether the marker's mark stands between x from and to of a new grab: the triangle it draws
# at the top of the ECG's plot, rows 9, 7, 5 pixels wide of its red (192, 0, 0), which sets it
# apart from the ECG's own thin red trace.
marker_near() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
pixels = data[size + colours * 12:]
def red(x, y):
    o = y * line + 4 * x
    b, g, r = pixels[o], pixels[o + 1], pixels[o + 2]
    return r > 150 and g < 60 and b < 60
for x in range(int(sys.argv[2]), int(sys.argv[3]) + 1):
    for top in range(112, 145):
        if all(red(x - 4 + i + dx, top + i) for i in range(3) for dx in range(9 - 2 * i)):
            sys.exit(0)
sys.exit(1)
PY
}
marker_near 80 990 && fail "a marker line was drawn before a marker was set"
set_marker() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+c
  xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
  xs_keys m
  sleep 0.3
  xs_keys "$1"
}
set_marker a
wait_for marker_near 390 405 ||
  fail "Set Marker > Maximum Point drew no marker at the maximum (3.4 s)"
set_marker f
wait_for marker_near 256 270 || fail "Set Marker > First Point drew no marker at 2 s"
marker_near 390 405 && fail "the marker stayed at the maximum after First Point"
true
