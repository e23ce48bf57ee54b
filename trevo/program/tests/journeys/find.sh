# Journey "find", sourced by journeys_xvfb.sh:
# a drag selects a span; Commands > Find... opens "Find and Select"; Escape closes it with the
# selection kept; opened again, "End of file" picked in its kind list by keys shows its
# description, and Return (Find) closes it and moves the selection from the span to the end of
# the file
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
open_find() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+c
  xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
  xs_keys f
  xs_shown '^Find and Select$' "Commands > Find..." 10 "$xs_main" >/dev/null
  sleep 0.3
}
# Cancel: the dialog goes, the selection stays.
open_find
xs_keys Escape
xs_gone '^Find and Select$' 10 || fail "Escape did not close the Find and Select dialog"
sleep 0.3
selection_shown || fail "Cancel moved the selection"
# "Go" is chosen: in its kind list Home, then Down to "End of file"; the description
# follows the kind; Return is Find and closes the dialog.
open_find
xs_keys Tab Tab Home Down
sleep 0.3
xs_grab
read -r _ dark _ <<<"$(xs_probe 436 383 140 12)"
[ "$dark" -ge 20 ] || fail "the kind shows no description ($dark)"
xs_keys Return
xs_gone '^Find and Select$' 10 || fail "Find did not close the Find and Select dialog"
# The found end of the file is the selection now: the dragged span has gone and the
# active point's line stands at 10 s in the current channel's plot.
wait_for find_selected_the_end ||
  fail "Find did not move the selection to the end of the file"
