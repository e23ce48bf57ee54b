# Journey "navigate", sourced by journeys_xvfb.sh:
# the Commands menu shows Go to Start of Data, Go to End of Data and Continuous Auto Scale
# enabled (black text), Find Next greyed
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
sleep 0.5
xs_grab
# Black text is dark; a greyed item's text is not.
read -r _ greyed _ <<<"$(xs_probe 209 226 52 10)"
[ "$greyed" -le 10 ] || fail "Find Next is not greyed ($greyed)"
for item in "Go to Start of Data:88" "Go to End of Data:108" "Continuous Auto Scale:157"; do
  read -r _ dark _ <<<"$(xs_probe 209 "${item##*:}" 95 10)"
  [ "$dark" -ge 40 ] || fail "${item%%:*} is greyed ($dark)"
done
xs_keys Escape Escape
