# Journey "autoscale", sourced by journeys_xvfb.sh:
# pressure.zeltvo's arterial trace fits its band with room above and below; a drag on its
# amplitude scale moves the trace down so that its peaks leave the top of the band; Ctrl+U
# (Auto Scale) fits it in the band again, peaks and base where they were.
"$maker" --example pressure "$docs/pressure.zeltvo" || fail "no pressure recording written"
xs_program "$docs/pressure.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The arterial trace's red in the top rows of its band (its peaks) and in its lowest rows.
peaks() { xs_grab; xs_colour_share 72 131 956 18 213 0 0; }
base() { xs_grab; xs_colour_share 72 250 956 18 213 0 0; }
wait_for eval '[ "$(peaks)" -ge 3 ]' || fail "the arterial peaks are not at the top of the band ($(peaks))"
peaks_before=$(peaks)
base_before=$(base)
[ "$base_before" -ge 10 ] || fail "the arterial base is not in the band's lowest rows ($base_before)"
# The band's top rows stay clear: the fitted band keeps a margin above the highest peak.
[ "$(xs_colour_share 72 129 956 3 213 0 0)" -eq 0 ] || fail "the peaks touch the band's top row"
xs_shot "$xs_tmp/autoscale-before.png"
# A drag down the scale between two of its ticks shifts the trace down by as much.
xs_drag 40 193 40 233
wait_for eval '[ "$(peaks)" -eq 0 ]' || fail "the drag on the scale did not move the trace ($(peaks))"
xs_shot "$xs_tmp/autoscale-dragged.png"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+u
wait_for eval '[ "$(peaks)" -ge $((peaks_before / 2)) ]' ||
  fail "Ctrl+U did not bring the peaks back into the band ($(peaks), was $peaks_before)"
[ "$(base)" -ge $((base_before / 2)) ] || fail "Ctrl+U did not bring the base back ($(base))"
xs_shot "$xs_tmp/autoscale-after.png"
