# Journey "databuffering", sourced by journeys_xvfb.sh:
# Edit > Preferences > Data Buffering opens the "Data Buffering" dialog over the main window,
# drawn with the drive it buffers to, its drive list, the regular-update box (checked: the
# default) and its buttons; Alt+R clears the box and OK keeps that: the dialog opened again
# shows it cleared, and so does a new start; Cancel after a change keeps what was there
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
open_data_buffering() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+e
  xs_menu 5 >/dev/null || fail "Alt+E opened no menu"
  # Preferences is the menu's last item: Up reaches it, Right opens its submenu.
  xs_keys Up Right
  sleep 0.3
  xs_keys b
  xs_shown '^Data Buffering$' "Edit > Preferences > Data Buffering" 10 "$xs_main"
}
# The regular-update box, as the dialog at $1 draws it: dark pixels of a check mark inside it.
update_checked() {
  local x y _ white dark
  sleep 0.3
  read -r x y _ <<<"$(xs_geometry "$1")"
  xs_grab
  read -r white dark _ <<<"$(xs_probe $((x + box_dx)) $((y + box_dy)) 6 6)"
  [ "$dark" -ge 100 ]
}
# The inside of the box, from the dialog frame's top left corner.
box_dx=19
box_dy=116
dialog=$(open_data_buffering) || exit 1
read -r dx dy dw dh <<<"$(xs_geometry "$dialog")"
xs_shot "$xs_tmp/databuffering.png"
# The drive it buffers to and the explanations in ink, the drive list's field, the buttons.
[ "$(ink "$dx" "$dy" "$dw" $((dh / 4)))" -ge 60 ] || fail "the dialog shows no drive text"
[ "$(ink "$dx" $((dy + dh / 2)) "$dw" $((dh / 4)))" -ge 100 ] || fail "the dialog shows no warning text"
[ "$(ink $((dx + dw / 2)) $((dy + dh * 4 / 5)) $((dw / 2)) $((dh / 5)))" -ge 20 ] ||
  fail "the dialog shows no buttons"
update_checked "$dialog" || fail "regular updates are not checked at first"
xs_keys alt+r
update_checked "$dialog" && fail "Alt+R did not clear the regular-update box"
xs_keys Return
xs_gone '^Data Buffering$' 10 || fail "OK did not close the dialog"
dialog=$(open_data_buffering) || exit 1
update_checked "$dialog" && fail "the cleared box was not kept"
xs_keys alt+r
update_checked "$dialog" || fail "Alt+R did not check the box again"
xs_keys Escape
xs_gone '^Data Buffering$' 10 || fail "Escape did not close the dialog"
dialog=$(open_data_buffering) || exit 1
update_checked "$dialog" && fail "Cancel changed the setting"
xs_keys Escape
xs_gone '^Data Buffering$' 10 || fail "Escape did not close the dialog"
# A new start reads the setting back.
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close"
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown after the new start"
dialog=$(open_data_buffering) || exit 1
update_checked "$dialog" && fail "the setting was not kept over a new start"
xs_keys Escape
xs_gone '^Data Buffering$' 10 || fail "Escape did not close the dialog"
true
