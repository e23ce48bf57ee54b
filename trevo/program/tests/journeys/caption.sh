# Journey "caption", sourced by journeys_xvfb.sh:
# a document window minimised and restored by its caption buttons has its buttons back at the
# right end of its caption
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The document window's caption: its buttons at the right end, the title at the left.
trace_window || fail "no document window on the screen"
before=$(ink "${caption_buttons[@]}")
[ "$before" -gt 0 ] || fail "no caption buttons at first"
xs_click "${minimise_button[@]}"
sleep 0.5
# Minimised, its bar at the bottom of the client: its first button restores it.
xs_click 100 862
sleep 0.8
wait_for_traces || fail "the window did not come back"
trace_window || fail "the restored document window is not on the screen"
after=$(ink "${caption_buttons[@]}")
[ "$after" -ge $((before / 2)) ] ||
  fail "the restored window's caption buttons are gone from the right ($before, then $after)"
