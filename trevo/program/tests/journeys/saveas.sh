# Journey "saveas", sourced by journeys_xvfb.sh:
# a drag selects a span (shaded), File > Save As through its dialog (drawn on the screen) writes
# the file and renames
# the document's button, closing the window closes it; after a restart the saved file shows
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
selection_shown && fail "a selection is shown before the drag"
before_name=$(button_text_end)
[ "$before_name" -gt 20 ] || fail "no name on the document's button ($before_name)"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
main_click "${file_title[@]}"
xs_menu 5 >/dev/null || fail "clicking File opened no menu"
xs_click "${save_as_item[@]}"
dialog=$(xs_shown '^Save As$' "File > Save As" 10 "$xs_main") || exit 1
# The dialog as the user sees it on the screen: its list and name box white, its labels dark.
read -r x y w h <<<"$(xs_geometry "$dialog")"
save_as_drawn() {
  xs_grab
  read -r white dark _ <<<"$(xs_probe "$x" "$y" "$w" "$h")"
  [ "$white" -ge 100 ] && [ "$dark" -ge 3 ] && [ "$dark" -le 600 ]
}
wait_for save_as_drawn || fail "the Save As dialog is not drawn on the screen (white, dark: $white $dark)"
xs_type "$docs/saved.zeltvo"
xs_keys Return
xs_gone '^Save As$' 10 || fail "the Save As dialog did not close"
for _ in $(seq 1 30); do
  [ -s "$docs/saved.zeltvo" ] && break
  sleep 0.2
done
[ -s "$docs/saved.zeltvo" ] || fail "Save As wrote no file"
# The document's button at the bottom takes the new, longer name.
renamed=""
for _ in $(seq 1 20); do
  xs_grab
  [ "$(button_text_end)" -gt $((before_name + 4)) ] && renamed=yes && break
  sleep 0.2
done
[ -n "$renamed" ] || fail "the document's button kept its old name after Save As"
close_document_window
for _ in $(seq 1 30); do
  traces_shown || break
  sleep 0.2
done
traces_shown && fail "closing its window left the recording shown"
# The program ends, and a new start opens the saved file.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close after the save"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status after the save"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*  # the new start writes its own
xs_program "$docs/saved.zeltvo"
wait_for_traces || fail "the saved file did not show its traces"
