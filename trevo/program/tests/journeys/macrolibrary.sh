# Journey "macrolibrary", sourced by journeys_xvfb.sh:
# with two recordings open, the second one's Macro > Record Macro puts the red recording
# picture into the status bar, and "A" and "B" (each an auto scale) are recorded and saved
# with the document (Ctrl+S); Macro > Delete Macro... lists both, deleting the first leaves a
# Macro menu one entry shorter; "B" recorded again takes A's place; Macro > Import Macros...
# of the saved file brings A back without asking and asks "Confirm Macro Replace" about B,
# whose Yes leaves the menu with two entries again; with the windows tiled, a click on the
# other recording's window leaves the menu without entries, a click back shows them again

"$maker" --example pressure "$docs/pressure.zeltvo" || fail "no second recording written"

# The middle of the status bar, where the macro indicator flashes: coloured pixels (its red
# dot, fading and back) in thousandths of those looked at. The bar starts below the document
# windows' frames (a window filling the client area has its coloured edge at y 873 to 875).
indicator=(900 878 200 22)
# The main window's client area, where the document windows are.
documents=(0 60 1280 800)
indicator_red() {
  xs_grab
  read -r _ _ coloured <<<"$(xs_probe "${indicator[@]}")"
  [ "$coloured" -ge 8 ]
}
indicator_gone() {
  xs_grab
  read -r _ _ coloured <<<"$(xs_probe "${indicator[@]}")"
  [ "$coloured" -le 1 ]
}
macro_menu() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+m
  xs_menu 5 || fail "Alt+M opened no menu"
}
# The height of the Macro menu's drop-down, which grows by one row a macro.
menu_height() {
  local menu x y w h
  menu=$(macro_menu)
  read -r x y w h <<<"$(xs_geometry "$menu")"
  xs_keys Escape Escape
  xs_gone_menu
  echo "$h"
}
xs_gone_menu() {
  local _
  for _ in $(seq 1 30); do
    [ -z "$(xs_menus)" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits for a visible window named $1 other than the window $2; prints its id.
other_window() {
  local id _
  for _ in $(seq 1 50); do
    for id in $(xs_search --onlyvisible --name "$1"); do
      [ "$id" != "$2" ] && echo "$id" && return 0
    done
    sleep 0.2
  done
  return 1
}
# Records an auto scale as the macro named $1, replacing the one of that name when $2 is given.
record() {
  macro_menu >/dev/null
  xs_keys r
  wait_for indicator_red || fail "recording $1 showed no recording picture in the status bar"
  xs_keys ctrl+u
  macro_menu >/dev/null
  xs_keys t
  local dialog
  dialog=$(xs_window '^Save Macro$' 10) || fail "Stop Recording... showed no Save Macro dialog"
  wait_for dialog_shown "$dialog" || fail "the Save Macro dialog is not drawn over the main window"
  wait_for has_focus "$dialog" || fail "the Save Macro dialog does not take the keys"
  xs_keys ctrl+a
  xs_type "$1"
  xs_keys Return
  if [ -n "${2:-}" ]; then
    # A macro of that name exists: the question over the main window, answered Yes.
    local asked
    asked=$(other_window '^Save Macro$' "$dialog") || fail "saving $1 again asked nothing"
    wait_for dialog_shown "$asked" || fail "the question about replacing $1 is not drawn"
    wait_for has_focus "$asked" || fail "the question about replacing $1 does not take the keys"
    xs_keys Return
  fi
  xs_gone '^Save Macro$' 10 || fail "OK did not close the Save Macro dialog"
}

xs_program "$docs/ecg.zeltvo" "$docs/pressure.zeltvo"
wait_for_traces || fail "the recordings were not shown"
indicator_gone || fail "the recording picture shows before anything is recorded"
none=$(menu_height)
record A
xs_shot "$xs_tmp/recording.png"
wait_for indicator_gone || fail "the recording picture stayed after the macro was saved"
record B
two=$(menu_height)
[ "$two" -gt "$none" ] || fail "the Macro menu did not grow with two macros ($none, $two)"
xs_keys ctrl+s
wait_for file_has "$docs/pressure.zeltvo" "A" "B" ||
  fail "Ctrl+S did not write the macros into the file"

# Delete Macro... lists A and B; the first is deleted.
macro_menu >/dev/null
xs_keys d
dialog=$(xs_shown '^Delete Macro$' "Macro > Delete Macro..." 10 "$xs_main") || exit 1
xs_keys Home
xs_keys Return
xs_gone '^Delete Macro$' 10 || fail "Delete did not close the Delete Macro dialog"
one=$(menu_height)
[ "$one" -lt "$two" ] && [ "$one" -gt "$none" ] ||
  fail "deleting a macro did not leave one entry ($none, $one, $two)"

# A new B, then the saved file's macros imported: A comes back, B is asked about.
record B replace
[ "$(menu_height)" -eq "$one" ] || fail "recording B again did not replace B"
macro_menu >/dev/null
xs_keys i
dialog=$(xs_shown '^Import Macros$' "Macro > Import Macros..." 10 "$xs_main") || exit 1
xs_type "$docs/pressure.zeltvo"
xs_keys Return
xs_gone '^Import Macros$' 10 || fail "the Import Macros dialog did not close"
question=$(xs_shown '^Confirm Macro Replace$' "importing a macro of an existing name" 10 "$xs_main") ||
  exit 1
xs_shot "$xs_tmp/replace.png"
xs_keys Return
xs_gone '^Confirm Macro Replace$' 10 || fail "Yes did not close the replace question"
[ "$(menu_height)" -eq "$two" ] || fail "the import did not bring A back beside B"

# The Macro menu follows the active document.
xs_grab
cascaded=$(region_digest "${documents[@]}")
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys t
region_settled "${documents[@]}" "$cascaded" || fail "Window > Tile changed nothing on the screen"
# Tiled, the recording with the macros is on the left, the other one on the right.
xs_click 960 300
[ "$(menu_height)" -eq "$none" ] || fail "the other recording's Macro menu lists macros"
xs_click 320 300
[ "$(menu_height)" -eq "$two" ] || fail "back in the recording with macros its menu lists none"
echo "PASS: $journey"
exit 0
