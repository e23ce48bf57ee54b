# Journey "layout", sourced by journeys_xvfb.sh:
# the toolbar's New Layout button opens "Add Layout 1" (its label, tooltip and options drawn
# over the main window); OK adds a layout button beside it; the document window dragged
# elsewhere comes back to where it stood when that button is clicked; the button's right-click
# menu's Edit opens "Edit Layout 1", whose new label changes the button's picture

# The Layout group's New Layout button and the place of the first layout button after it.
new_layout=(56 56)
first_layout=(80 56)
layout_button=(68 44 24 26)
# The document window's caption, and the workspace where it stands as opened.
caption=(500 101)
workspace=(0 90 1100 560)

window_back() {
  keep_screen restored
  [ "$(screen_diff "$xs_tmp/placed.xwd" "$xs_tmp/restored.xwd" "${workspace[@]}")" -le 5 ]
}

xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
sleep 0.5
keep_screen placed
main_click "${new_layout[@]}"
dialog=$(xs_window '^Add Layout 1$' 10) || fail "New Layout showed no Add Layout 1 dialog"
sleep 0.3
wait_for dialog_shown "$dialog" || fail "the Add Layout 1 dialog is not drawn over the main window"
xs_keys Return
xs_gone '^Add Layout 1$' 10 || fail "OK did not close the Add Layout 1 dialog"
sleep 0.5
keep_screen added
[ "$(screen_diff "$xs_tmp/placed.xwd" "$xs_tmp/added.xwd" "${layout_button[@]}")" -ge 100 ] ||
  fail "OK added no layout button"

xs_drag "${caption[@]}" 700 300
sleep 0.5
keep_screen moved
[ "$(screen_diff "$xs_tmp/placed.xwd" "$xs_tmp/moved.xwd" "${workspace[@]}")" -ge 50 ] ||
  fail "dragging the caption did not move the document window"
main_click "${first_layout[@]}"
wait_for window_back ||
  fail "the layout button did not put the window back ($(screen_diff "$xs_tmp/placed.xwd" "$xs_tmp/restored.xwd" "${workspace[@]}"))"

xdotool mousemove "${first_layout[0]}" "${first_layout[1]}" click 3
menu=$(xs_menu 5) || fail "a right click on the layout button opened no menu"
xs_keys e
dialog=$(xs_window '^Edit Layout 1$' 10) || fail "Edit showed no Edit Layout 1 dialog"
sleep 0.3
wait_for dialog_shown "$dialog" || fail "the Edit Layout 1 dialog is not drawn"
keep_screen before_edit
xs_keys alt+l End shift+Home
xs_type XY
xs_keys Return
xs_gone '^Edit Layout 1$' 10 || fail "OK did not close the Edit Layout 1 dialog"
sleep 0.5
keep_screen edited
[ "$(screen_diff "$xs_tmp/added.xwd" "$xs_tmp/edited.xwd" "${layout_button[@]}")" -ge 30 ] ||
  fail "the new label did not change the layout button's picture"
xs_shot "$xs_tmp/edited.png"
echo "PASS: $journey"
exit 0
