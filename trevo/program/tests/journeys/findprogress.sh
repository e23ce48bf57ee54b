# Journey "findprogress", sourced by journeys_xvfb.sh:
# over a generated 24 h recording of one channel at 10 kHz (864 million samples), a drag
# selects a span near the end; Commands > Find..., "Find Data" > "Data above" backward with a
# limit of 1000 V, which no sample reaches, and Return (Find) starts a search of the file
# back to its start. Its progress window "Find Data" comes up drawn over the main window while the search
# runs; Escape stops the search: the progress window goes, no "Nothing was found" message
# comes, and the selection and its readout stay as they were.
"$maker" --long 24 1 10000 "$docs/day.zeltvo" || fail "no 24 h recording written"
xs_program "$docs/day.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The selection's band (its light blue) over the plot from x 900 to 960, and its readout at
# the foot of the plot, right-aligned.
trace_window || fail "no document window on the screen"
band() { xs_colour_share 904 140 50 200 204 228 255; }
readout() { xs_probe $((plot_right - 438)) $((plot_bottom - 19)) 436 18; }
xs_drag 900 200 960 200
wait_for eval '[ "$(xs_grab; band)" -ge 300 ]' || fail "the drag showed no selection ($(band))"
xs_grab
band_before=$(band)
readout_before=$(readout)
read -r _ dark _ <<<"$readout_before"
[ "$dark" -ge 20 ] || fail "the selection's readout shows no text ($readout_before)"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
xs_keys f
dialog=$(xs_shown '^Find and Select$' "Commands > Find..." 10 "$xs_main")
sleep 0.3
# "Find Data" in the category list, "Data above" (its third kind) in the kind list, and the
# backward one of the two direction buttons.
xs_keys Tab Home Down Tab Home Down Down
sleep 0.3
read -r dx dy _ <<<"$(xs_geometry "$dialog")"
xs_click $((dx + 369)) $((dy + 44))
# The limit's box in the kind's own panel, which the dialog's tab order passes by.
xs_click $((dx + 142)) $((dy + 193))
xs_keys ctrl+a
xs_type 1000
xs_grab
read -r _ dark _ <<<"$(xs_probe $((dx + 100)) $((dy + 182)) 90 22)"
[ "$dark" -ge 10 ] || fail "the Above box shows no limit after typing 1000 ($dark)"
xs_keys Return
# The progress window comes once the search looks like outlasting about a second, and from
# then on at least as long again remains: it is looked at and Escape pressed in that time.
progress=
for _ in $(seq 1 200); do
  progress=$(xs_search --onlyvisible --name '^Find Data$' | head -1) && [ -n "$progress" ] && break
  [ "$(xs_search --onlyvisible --name '^Quorvane$' | wc -l)" -ge 2 ] &&
    fail "the search ended before its progress window came"
  sleep 0.05
done
[ -n "$progress" ] || fail "Find Data over 24 h showed no progress window"
xs_drawn "$progress" "$xs_main" 5 || fail "the progress window: $xs_why"
[ "$(xs_search --onlyvisible --name '^Quorvane$' | wc -l)" -lt 2 ] ||
  fail "the search ended before its progress window was seen"
# Straight on, while at least a second of the search remains.
xs_keys Escape
xs_gone '^Find Data$' 10 || fail "Escape did not stop the search (its progress window stays)"
for _ in $(seq 1 10); do
  [ "$(xs_search --onlyvisible --name '^Quorvane$' | wc -l)" -lt 2 ] ||
    fail "a stopped search said that nothing was found"
  sleep 0.1
done
xs_shot "$xs_tmp/findprogress-stopped.png"
[ "$(band)" -ge $((band_before * 9 / 10)) ] || fail "the stopped search moved the selection ($(band), was $band_before)"
[ "$(readout)" = "$readout_before" ] ||
  fail "the selection's readout changed after the stopped search ($(readout), was $readout_before)"
