# Journey "about", sourced by journeys_xvfb.sh:
# Help > About (the last item of the last menu, by keys) shows the splash picture in a window
# sized to it, titled with the product's name; a click anywhere on the picture closes it
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_keys F10 Down Left
xs_menu 5 >/dev/null || fail "F10, Down and Left opened no menu"
xs_keys Up Return
about=$(xs_shown '^About ' "Help > About" 10 "$xs_main") || exit 1
[ "$(xdotool getwindowname "$about")" = "About Quorvane Zarida" ] ||
  fail "the About box is titled \"$(xdotool getwindowname "$about")\""
sleep 0.5
read -r x y w h <<<"$(xs_geometry "$about")"
# The built-in picture is 420 x 280; the window adds its 3-pixel frame and 23-pixel caption.
[ "$w" -eq 426 ] && [ "$h" -eq 309 ] ||
  fail "the About box is ${w}x${h}, not the 420x280 picture in its frame (426x309)"
x=$((x + 3)) y=$((y + 26)) w=420 h=280
xs_grab
read -r white dark coloured <<<"$(xs_probe "$x" "$y" "$w" "$h")"
[ "$coloured" -ge 300 ] || fail "the About box shows no picture ($white $dark $coloured)"
xs_click $((x + w / 2)) $((y + h / 2))
xs_gone '^About ' 5 || fail "a click on the picture did not close the About box"
