# Journey "keyboard", sourced by journeys_xvfb.sh:
# the menus by keyboard alone: F10 and Down, Right to the next menu, Alt+F, Down and Right and
# Left, the mnemonic of Open..., Ctrl+O
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_keys F10 Down
xs_menu 5 >/dev/null || fail "F10 and Down opened no menu"
first=$(menu_left)
xs_keys Right
sleep 0.3
second=$(menu_left) || fail "Right closed the menus"
[ "$second" -gt "$first" ] || fail "Right did not open the next menu ($first, then $second)"
xs_keys Escape Escape Escape
sleep 0.3
[ -z "$(xs_menus)" ] || fail "Escape left a menu open"
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
[ "$(menu_left)" -eq "$first" ] || fail "Alt+F opened another menu than File"
# Opened by Alt+F and walked with Down, Right moves to the next menu and Left back.
xs_keys Down Down Right
sleep 0.3
after=$(menu_left) || fail "Right after Alt+F and Down closed the menus"
[ "$after" -gt "$first" ] || fail "Right after Alt+F and Down did not open the next menu"
read -r mx my mw mh <<<"$(xs_geometry "$(xs_menus | tail -1)")"
xs_grab
read -r _ dark _ <<<"$(xs_probe "$mx" "$my" "$mw" "$mh")"
[ "$dark" -ge 3 ] && [ "$dark" -le 600 ] || fail "the next menu is not drawn on the screen ($dark)"
xs_keys Left
sleep 0.3
[ "$(menu_left)" -eq "$first" ] || fail "Left did not go back to the File menu"
# O, the mnemonic of Open..., shows the file dialog.
xs_keys o
xs_shown '^Open$' "O in the File menu" 10 "$xs_main" >/dev/null
xs_keys Escape
xs_gone '^Open$' 10 || fail "Escape did not close the file dialog"
# Ctrl+O, File > Open's key, shows it too.
xs_keys ctrl+o
xs_shown '^Open$' "Ctrl+O" 10 "$xs_main" >/dev/null
xs_keys Escape
xs_gone '^Open$' 10 || fail "Escape did not close the file dialog"
