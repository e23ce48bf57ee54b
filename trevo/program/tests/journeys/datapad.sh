# Journey "datapad", sourced by journeys_xvfb.sh:
# a drag selects a span; Commands > Add to Data Pad by the menu's mnemonics adds a row for it;
# Ctrl+S writes the data pad's part with that one row (its span not empty) into the file
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
[ -z "$(pad_rows "$docs/ecg.zeltvo")" ] || fail "the example file has a data pad already"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
xs_keys d
sleep 0.5
xs_keys ctrl+s
rows=""
for _ in $(seq 1 30); do
  rows=$(pad_rows "$docs/ecg.zeltvo") && [ -n "$rows" ] && break
  sleep 0.2
done
[ -n "$rows" ] || fail "Ctrl+S wrote no data pad into the file"
read -r count start end <<<"$rows"
[ "$count" -eq 1 ] || fail "the data pad has $count rows, not the one added"
[ "$end" -gt "$start" ] || fail "the row added does not keep the selection ($start to $end)"
