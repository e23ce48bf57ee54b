# Journey "comment", sourced by journeys_xvfb.sh:
# a drag selects a span; Commands > Add Comment... and then Ctrl+K each add a comment through
# the Add Comment dialog (its number box shows over the traces); Ctrl+Z takes the second away,
# Ctrl+Shift+Z brings it back; Ctrl+S writes both texts into the file, which keeps its
# permissions (here 0640); after closing and a restart the reopened file shows it
chmod 0640 "$docs/ecg.zeltvo"
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
xs_grab
[ "$(green "${third_box[@]}")" -le 20 ] || fail "a comment box before any was added"
# Commands > Add Comment... by the menu's mnemonics.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
add_comment "first note" a
xs_grab
[ "$(green "${third_box[@]}")" -ge 300 ] || fail "the first comment shows no number box"
add_comment "second note" ctrl+k
wait_for fourth_shown || fail "the second comment shows no number box"
xs_keys ctrl+z
wait_for fourth_gone || fail "Ctrl+Z left the second comment"
xs_keys ctrl+shift+z
wait_for fourth_shown || fail "Ctrl+Shift+Z did not bring the second comment back"
xs_keys ctrl+s
wait_for file_has "$docs/ecg.zeltvo" "first note" "second note" ||
  fail "Ctrl+S did not write both comments into the file"
[ "$(stat -c %a "$docs/ecg.zeltvo")" = 640 ] ||
  fail "the save changed the file's permissions to $(stat -c %a "$docs/ecg.zeltvo")"
close_document_window
for _ in $(seq 1 30); do
  traces_shown || break
  sleep 0.2
done
traces_shown && fail "closing its window left the recording shown"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close after the save"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status after the save"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the saved file did not show its traces"
wait_for fourth_shown || fail "the reopened file shows no second comment"
