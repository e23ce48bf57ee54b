# Journey "marker", sourced by journeys_xvfb.sh:
# Commands > Set Selection selects 2 s to 3.794 s; before any marker is set no marker line is
# drawn; Commands > Set Marker > Maximum Point draws the marker's line at the ECG's maximum in
# the span, the beat at 2.6 s (x 309 of the plot: 0 s at x 72, 91 pixels a second), and
# First Point moves it to 2 s (x 254)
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
# A column of the marker's red (192, 0, 0) between x and x + w in the first channel's plot.
marker_near() {
  local from=$1 to=$2 x
  xs_grab
  for x in $(seq "$from" "$to"); do
    [ "$(xs_colour_share "$x" 130 1 180 192 0 0)" -ge 300 ] && return 0
  done
  return 1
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
wait_for marker_near 302 316 ||
  fail "Set Marker > Maximum Point drew no marker at the maximum (2.6 s)"
set_marker f
wait_for marker_near 248 260 || fail "Set Marker > First Point drew no marker at 2 s"
marker_near 302 316 && fail "the marker stayed at the maximum after First Point"
true
