# Journey "macrorepeat", sourced by journeys_xvfb.sh:
# while recording, Macro > Macro Commands > Begin Repeat... opens "Macro Repeat", where 3 is
# typed; Ctrl+K adds a comment, Macro > Macro Commands > End Repeat closes the block and the
# macro is saved as "Rep"; with that comment undone, Macro > Rep adds three comments (their
# number boxes stack at the middle of the selection)

fifth_box=(332 167 10 12)
box_shown() {
  xs_grab
  [ "$(green "$@")" -ge 300 ]
}
box_gone() {
  xs_grab
  [ "$(green "$@")" -le 20 ]
}
plot=(80 100 940 480)
# The macro indicator's red dot in the middle of the status bar, while a macro records.
indicator_red() {
  xs_grab
  read -r _ _ coloured <<<"$(xs_probe 900 874 200 26)"
  [ "$coloured" -ge 8 ]
}
# A window drawn on the screen: text and control outlines in ink.
inked() {
  local x y w h
  read -r x y w h <<<"$(xs_geometry "$1")"
  xs_grab
  [ "$(ink "$x" "$y" "$w" "$h")" -ge 100 ]
}
macro_menu() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+m
  xs_menu 5 >/dev/null || fail "Alt+M opened no menu"
}

xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
macro_menu
xs_keys r
wait_for indicator_red || fail "Record Macro showed no recording picture in the status bar"
macro_menu
xs_keys c b
dialog=$(xs_window '^Macro Repeat$' 10) || fail "Begin Repeat... showed no Macro Repeat dialog"
wait_for inked "$dialog" || fail "the Macro Repeat dialog is not drawn"
wait_for has_focus "$dialog" || fail "the Macro Repeat dialog does not take the keys"
xs_keys End shift+Home
xs_type 3
xs_keys Return
xs_gone '^Macro Repeat$' 10 || fail "OK did not close the Macro Repeat dialog"
add_comment "repeated note" ctrl+k
wait_for box_shown "${third_box[@]}" || fail "the recorded comment shows no number box"
macro_menu
xs_keys c e
macro_menu
xs_keys t
dialog=$(xs_window '^Save Macro$' 10) || fail "Stop Recording... showed no Save Macro dialog"
wait_for inked "$dialog" || fail "the Save Macro dialog is not drawn"
wait_for has_focus "$dialog" || fail "the Save Macro dialog does not take the keys"
xs_keys End shift+Home
xs_type Rep
xs_keys Return
xs_gone '^Save Macro$' 10 || fail "OK did not close the Save Macro dialog"
xs_keys ctrl+z
wait_for box_gone "${third_box[@]}" || fail "Ctrl+Z left the recorded comment"

macro_menu
xs_keys Up Return
wait_for box_shown "${fifth_box[@]}" || fail "Rep added fewer than three comments"
box_shown "${third_box[@]}" && box_shown "${fourth_box[@]}" ||
  fail "Rep's comments do not stack from the third box"
# Once the plot stops changing, no sixth box stands under the fifth.
region_settled "${plot[@]}" || fail "the plot kept changing after Rep"
box_gone 332 184 10 12 || fail "Rep added more than three comments"
echo "PASS: $journey"
exit 0
