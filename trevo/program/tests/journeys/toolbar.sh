# Journey "toolbar", sourced by journeys_xvfb.sh:
# with a recording open the toolbar row shows the commands' coloured pictures, and a click on
# the Find button (the magnifier of the Commands group) opens the Find dialog
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
sleep 0.5
xs_grab
read -r _ _ coloured <<<"$(xs_probe 0 44 480 26)"
[ "$coloured" -ge 15 ] || fail "the toolbar row shows no pictures ($coloured)"
main_click 267 56
xs_shown '^Find and Select$' "The Find button" 10 "$xs_main" >/dev/null
echo "PASS: $journey"
exit 0
