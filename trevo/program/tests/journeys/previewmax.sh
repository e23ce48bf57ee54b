# Journey "previewmax", sourced by journeys_xvfb.sh:
# the main window maximised by its caption's button, File > Print Preview in its place; clicks
# on the bar's Next and Two keep the one page; Close: the main window comes back maximised
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# Maximised: the frame covers the screen, its borders off it.
maximised() {
  local mx mw
  read -r mx _ mw _ <<<"$(xs_geometry "$xs_main")"
  [ "$mx" -le 0 ] && [ "$mw" -ge 1280 ]
}
wait_maximised() {
  local _
  for _ in $(seq 1 30); do
    [ "$(maximised && echo yes || echo no)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# The caption's middle button: restore when maximised, else maximise.
middle_button() {
  local bx by bw
  read -r bx by bw _ <<<"$(xs_geometry "$xs_main")"
  if maximised; then xs_click "$((bx + bw - 62))" "$((by + 25))"
  else xs_click "$((bx + bw - 62))" "$((by + 18))"; fi
}
if maximised; then
  middle_button
  wait_maximised no || fail "the caption's restore button did not restore the main window"
fi
middle_button
wait_maximised yes || fail "the caption's maximise button did not maximise the main window"
wait_for_traces || fail "no traces in the maximised window"
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
xs_keys v
preview=$(xs_shown 'Print Preview$' "File > Print Preview" 10) || exit 1
wide_preview() {
  read -r x y w h <<<"$(xs_geometry "$preview")"
  [ "$w" -ge 1280 ]
}
wait_for wide_preview || fail "the preview did not take the maximised window's place ($w wide)"
page_shown() {
  xs_grab
  read -r white dark coloured <<<"$(xs_probe "$((x + 20))" "$((y + 60))" "$((w / 2 - 40))" "$((h / 3))")"
  [ "$white" -ge 300 ] && [ $((dark + coloured)) -ge 5 ]
}
wait_for page_shown || fail "the preview shows no traces on its page (white, dark: $white $dark)"
# Next and Two, the bar's second and fourth buttons: the trace view prints one page, so
# the page stays and no second one comes beside it. Then Close, the bar's last.
xs_click "$((x + 55))" "$((y + 42))"
xs_click "$((x + 115))" "$((y + 42))"
sleep 0.5
xs_grab
read -r white dark coloured <<<"$(xs_probe "$((x + 20))" "$((y + 60))" "$((w / 2 - 40))" "$((h / 3))")"
[ "$white" -ge 300 ] && [ $((dark + coloured)) -ge 5 ] ||
  fail "the page went after clicks on the bar (white, dark: $white $dark)"
read -r white _ _ <<<"$(xs_probe "$((x + w / 2 + 40))" "$((y + 60))" "$((w / 2 - 80))" "$((h / 3))")"
[ "$white" -lt 100 ] || fail "a second page of a one-page printout came up ($white white)"
xs_click "$((x + 143))" "$((y + 42))"
xs_gone 'Print Preview$' 10 || fail "the preview's Close did not close it"
xs_window '^Quorvane$' 10 >/dev/null || fail "the main window did not come back"
wait_maximised yes || fail "the main window came back from the preview not maximised"
wait_for_traces || fail "no traces after the preview"
