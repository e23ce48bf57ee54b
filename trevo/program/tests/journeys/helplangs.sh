# Journey "helplangs", sourced by journeys_xvfb.sh:
# Help > Select Help Languages (by keys, the second item) shows the "Select Help
# languages" dialog drawn over the main window, the program's help file chosen under "For
# Help for:" and English offered under "Use:", not chosen at first; a click on English
# chooses it; OK (Enter) closes the dialog; opened again, it shows English chosen, and
# Escape closes it

open_languages() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys F10 Down Left
  xs_menu 5 >/dev/null || fail "F10, Down and Left opened no menu"
  xs_keys Down Down Return
}
# The shares "white dark coloured" of a rectangle of the dialog given in dialog units
# "left top right bottom" of its 186 x 150 template (the window's frame is 3 pixels, its
# caption 23).
dialog_probe() {
  local x y w h cw ch
  read -r x y w h <<<"$(xs_geometry "$dialog")"
  cw=$((w - 6)) ch=$((h - 29))
  xs_probe $((x + 3 + $1 * cw / 186)) $((y + 26 + $2 * ch / 150)) \
    $((($3 - $1) * cw / 186)) $((($4 - $2) * ch / 150))
}
dialog_point() {
  local x y w h
  read -r x y w h <<<"$(xs_geometry "$dialog")"
  echo $((x + 3 + $1 * (w - 6) / 186)) $((y + 26 + $2 * (h - 29) / 150))
}

xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
open_languages
dialog=$(xs_shown '^Select Help languages$' "Help > Select Help Languages" 10 "$xs_main") ||
  exit 1
xs_grab
read -r _ _ files <<<"$(dialog_probe 9 18 115 26)"
[ "$files" -ge 300 ] || fail "no help file is chosen under \"For Help for:\" ($files)"
read -r _ dark before <<<"$(dialog_probe 9 89 115 96)"
[ "$dark" -ge 5 ] || fail "no language is offered under \"Use:\" ($dark)"
[ "$before" -lt 100 ] || fail "a language is chosen before any was ($before)"
xs_click $(dialog_point 40 92)
xs_grab
read -r _ _ chosen <<<"$(dialog_probe 9 89 115 96)"
[ "$chosen" -ge 300 ] || fail "a click on English did not choose it ($before, then $chosen)"
xs_keys Return
xs_gone '^Select Help languages$' 5 || fail "OK did not close the dialog"
open_languages
dialog=$(xs_shown '^Select Help languages$' "Help > Select Help Languages again" 10 "$xs_main") ||
  exit 1
xs_grab
read -r _ _ kept <<<"$(dialog_probe 9 89 115 96)"
[ "$kept" -ge 300 ] || fail "opened again, the dialog does not show English chosen ($kept)"
xs_keys Escape
xs_gone '^Select Help languages$' 5 || fail "Escape did not close the dialog"
