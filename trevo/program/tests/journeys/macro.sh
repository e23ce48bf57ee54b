# Journey "macro", sourced by journeys_xvfb.sh:
# with the ECG scale dragged off its fit, Macro > Record Macro shows "Recording Macro" in the
# status bar; a drag selects a span, Ctrl+K adds a comment and Ctrl+U scales all channels; Macro > Stop Recording... saves the macro as
# "Three" and the status text goes; Ctrl+Z takes the comment back, the scale is dragged off
# again and a click drops the selection; Macro > Three (the menu's last entry) plays the three steps: the traces, the
# selection and the comment look as they did after recording; Ctrl+S saves, and after a
# restart the Macro menu still ends with Three, which adds the comment once more

# The plot area of the trace view, the ECG band under its readout line (its scale, traces
# and the selection's shading), and the status bar's text beside the macro indicator.
plot=(80 100 940 480)
ecg_band=(72 136 950 215)
status_text=(1100 880 160 18)

third_shown() {
  xs_grab
  [ "$(green "${third_box[@]}")" -ge 300 ]
}
third_gone() {
  xs_grab
  [ "$(green "${third_box[@]}")" -le 20 ]
}
status_ink() {
  xs_grab
  ink "${status_text[@]}"
}
# The Macro menu by its mnemonic; prints the drop-down's window.
macro_menu() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+m
  xs_menu 5 || fail "Alt+M opened no menu"
}
# Whether the last entry of the open drop-down shows its text.
last_entry_drawn() {
  local x y w h
  read -r x y w h <<<"$(xs_geometry "$1")"
  xs_grab
  [ "$(ink $((x + 24)) $((y + h - 22)) $((w - 48)) 18)" -ge 150 ]
}
selection_gone() { ! selection_shown; }
plays_like_recorded() {
  keep_screen played
  [ "$(screen_diff "$xs_tmp/recorded.xwd" "$xs_tmp/played.xwd" "${ecg_band[@]}")" -le 5 ] &&
    third_shown
}

# The ECG channel's scale dragged down, off the fit of its data.
drag_scale() { xs_drag 40 200 40 280; }

xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
drag_scale
keep_screen opened
quiet=$(status_ink)
macro_menu >/dev/null
xs_keys r
recording=0
for _ in $(seq 1 30); do
  recording=$(status_ink)
  [ "$recording" -gt $((quiet + 100)) ] && break
  sleep 0.2
done
[ "$recording" -gt $((quiet + 100)) ] ||
  fail "Record Macro showed no recording text in the status bar ($quiet, $recording)"
xs_shot "$xs_tmp/recording.png"

xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
add_comment "recorded note" ctrl+k
wait_for third_shown || fail "the comment shows no number box"
xs_grab
scaled_before=$(region_digest "${plot[@]}")
xs_keys ctrl+u
region_settled "${plot[@]}" "$scaled_before" || fail "Ctrl+U changed nothing on the screen"
keep_screen recorded
[ "$(screen_diff "$xs_tmp/opened.xwd" "$xs_tmp/recorded.xwd" "${plot[@]}")" -ge 20 ] ||
  fail "the three steps changed nothing on the screen"

macro_menu >/dev/null
xs_keys t
dialog=$(xs_window '^Save Macro$' 10) || fail "Stop Recording... showed no Save Macro dialog"
wait_for dialog_shown "$dialog" || fail "the Save Macro dialog is not drawn over the main window"
wait_for has_focus "$dialog" || fail "the Save Macro dialog does not take the keys"
xs_keys ctrl+a
xs_type Three
xs_keys Return
xs_gone '^Save Macro$' 10 || fail "OK did not close the Save Macro dialog"
stopped=$recording
for _ in $(seq 1 30); do
  stopped=$(status_ink)
  [ "$stopped" -le $((quiet + 20)) ] && break
  sleep 0.2
done
[ "$stopped" -le $((quiet + 20)) ] || fail "the status bar still tells of a recording ($stopped)"

# Back to the file as it was before recording: the comment undone, the scale dragged off its
# fit again, the selection dropped by a click.
xs_keys ctrl+z
wait_for third_gone || fail "Ctrl+Z left the comment"
drag_scale
xs_click 700 460
wait_for selection_gone || fail "the click left the selection"
region_settled "${plot[@]}" || fail "the plot kept changing after the click"
keep_screen undone
[ "$(screen_diff "$xs_tmp/recorded.xwd" "$xs_tmp/undone.xwd" "${plot[@]}")" -ge 20 ] ||
  fail "undoing changed nothing on the screen"

menu=$(macro_menu)
last_entry_drawn "$menu" || fail "the Macro menu shows no entry of the macro"
xs_keys Up Return
wait_for plays_like_recorded ||
  fail "playing Three did not show what recording showed ($(screen_diff "$xs_tmp/recorded.xwd" "$xs_tmp/played.xwd" "${ecg_band[@]}"))"

xs_keys ctrl+s
wait_for file_has "$docs/ecg.zeltvo" "Three" || fail "Ctrl+S did not write the macro into the file"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close after the save"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status after the save"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the saved file did not show its traces"
wait_for third_shown || fail "the reopened file shows no played comment"
menu=$(macro_menu)
last_entry_drawn "$menu" || fail "after reopening the Macro menu shows no entry of the macro"
xs_keys Up Return
wait_for fourth_shown || fail "Three played after reopening added no comment"
echo "PASS: $journey"
exit 0
