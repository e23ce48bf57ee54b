# Journey "macrosaveas", sourced by journeys_xvfb.sh:
# File > Save As shows the plain Save As dialog; while a macro records, File > Save As shows
# the macro's Save As instead, drawn over the main window, taller by its "When playing macro"
# panel (its text and boxes in ink) and offering the recording's file kind; the name chosen
# there saves the recording under it with the time appended, Macro > Stop Recording... keeps
# that step as "Saver", and each play of Saver writes one more such file

indicator_red() {
  xs_grab
  read -r _ _ coloured <<<"$(xs_probe 900 874 200 26)"
  [ "$coloured" -ge 8 ]
}
macro_menu() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+m
  xs_menu 5 >/dev/null || fail "Alt+M opened no menu"
}
save_as() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  main_click "${file_title[@]}"
  xs_menu 5 >/dev/null || fail "clicking File opened no menu"
  xs_click "${save_as_item[@]}"
}
# The files the recorded save wrote: "kept", the time, ".zeltvo".
kept() { ls "$docs"/kept*.zeltvo 2>/dev/null | wc -l; }
kept_files() { [ "$(kept)" -eq "$1" ]; }

xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
save_as
plain=$(xs_shown '^Save As$' "File > Save As" 10 "$xs_main") || exit 1
read -r _ _ _ plain_h <<<"$(xs_geometry "$plain")"
wait_for has_focus "$plain" || fail "the Save As dialog does not take the keys"
xs_keys Escape
xs_gone '^Save As$' 10 || fail "Escape did not close the Save As dialog"

macro_menu
xs_keys r
wait_for indicator_red || fail "Record Macro showed no recording picture in the status bar"
save_as
dialog=$(xs_shown '^Save As$' "File > Save As while a macro records" 10 "$xs_main") || exit 1
read -r x y w h <<<"$(xs_geometry "$dialog")"
[ "$h" -ge $((plain_h + 40)) ] ||
  fail "the Save As of a recording macro has no panel of its own ($plain_h, $h)"
xs_shot "$xs_tmp/macrosaveas.png"
# The panel below the standard controls: its group box, radio buttons and boxes in ink.
xs_grab
[ "$(ink "$x" $((y + h - (h - plain_h) - 10)) "$w" $((h - plain_h)))" -ge 100 ] ||
  fail "the panel of the macro's Save As is not drawn"
wait_for has_focus "$dialog" || fail "the macro's Save As does not take the keys"
xs_type "$docs/kept.zeltvo"
xs_keys Return
xs_gone '^Save As$' 10 || fail "the macro's Save As did not close"
wait_for kept_files 1 || fail "the recorded Save As wrote $(kept) files, not one"

macro_menu
xs_keys t
dialog=$(xs_shown '^Save Macro$' "Macro > Stop Recording..." 10 "$xs_main") || exit 1
wait_for has_focus "$dialog" || fail "the Save Macro dialog does not take the keys"
xs_keys ctrl+a
xs_type Saver
xs_keys Return
xs_gone '^Save Macro$' 10 || fail "OK did not close the Save Macro dialog"
macro_menu
xs_keys Up Return
wait_for kept_files 2 || fail "playing Saver wrote $(( $(kept) - 1 )) files, not one"
