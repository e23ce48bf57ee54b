# Journey "marker", sourced by journeys_xvfb.sh:
# Commands > Set Selection selects 2 s to 3.794 s; before any marker is set no marker is
# drawn; Commands > Set Marker > Maximum Point draws the marker's mark at the ECG's maximum in
# the span, the beat at 3.4 s (its column found from the plot's edges on the screen: 0 s at
# its left, 10 s at its right), and First Point moves it to 2 s
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
trace_window || fail "no document window on the screen"
select_seconds 2 3.794
# Whether the marker's mark stands within 7 pixels of the time $1 (seconds) of a new grab, or
# with a second argument anywhere from time $1 to time $2: the triangle it draws
# at the top of the ECG's plot, rows 9, 7, 5 pixels wide of its red (192, 0, 0), which sets it
# apart from the ECG's own thin red trace.
marker_near() {
  xs_grab
  local from to
  from=$(($(time_x "$1") - 7))
  to=$(($(time_x "${2:-$1}") + 7))
  python3 - "$xs_tmp/screen.xwd" "$from" "$to" "$plot_top" <<'PY'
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
    for top in range(int(sys.argv[4]) - 4, int(sys.argv[4]) + 29):
        if all(red(x - 4 + i + dx, top + i) for i in range(3) for dx in range(9 - 2 * i)):
            sys.exit(0)
sys.exit(1)
PY
}
marker_near 0.1 9.5 && fail "a marker line was drawn before a marker was set"
set_marker() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+c
  xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
  xs_keys m
  sleep 0.3
  xs_keys "$1"
}
set_marker a
wait_for marker_near 3.4 ||
  fail "Set Marker > Maximum Point drew no marker at the maximum (3.4 s)"
set_marker f
wait_for marker_near 2 || fail "Set Marker > First Point drew no marker at 2 s"
marker_near 3.4 && fail "the marker stayed at the maximum after First Point"
true
