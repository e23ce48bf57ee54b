# Journey "dock", sourced by journeys_xvfb.sh:
# the trace window's float button makes it a window of its own, drawn with its traces and
# title; that window's dock button puts it back inside the main window, where its caption again
# reads the document's and view's name and the traces show
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The docked window's caption title and its float button.
trace_window || fail "no document window on the screen"
title=("${caption_title[@]}")
before=$(ink "${title[@]}")
[ "$before" -gt 100 ] || fail "the document window's caption shows no title ($before)"
xs_click "${float_button[@]}"
floating=$(xs_shown '^ecg.zeltvo: Trace view$' "the float button" 10) || exit 1
wait_for_traces || fail "the floating window shows no traces"
# The floating frame's dock button, left of its caption's right end.
read -r fx fy fw _ <<<"$(xs_geometry "$floating")"
dock_button=($((fx + fw - 99)) $((fy + 15)))
xs_click "${dock_button[@]}"
xs_gone '^ecg.zeltvo: Trace view$' 10 || fail "the dock button left the window floating"
wait_for_traces || fail "the docked window shows no traces"
docked_title() {
  xs_grab
  [ "$(ink "${title[@]}")" -ge $((before / 2)) ]
}
wait_for docked_title || fail "the docked window's caption lost its title ($(ink "${title[@]}"))"
