# Journey "calculation", sourced by journeys_xvfb.sh:
# in Channel Settings (Ctrl+Y) the ECG row's Calculation cell opens its menu under the cell,
# drawn, with "No Calculation" and the calculation kinds; Derivative and OK draw the ECG band
# anew, its title reading the unit per second (wider by "/s") and its trace in the channel's
# red; undone (one Ctrl+Z) the recorded title and trace come back; Absolute Value draws the
# ECG anew in the same unit; saved (Ctrl+S) and opened again, the file draws the ECG's
# absolute value as before
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"

# The right end of the title's ink in the ECG band's title strip.
title_end() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
pixels = data[size + colours * 12:]
end = 0
for xx in range(72, 420):
    for yy in range(117, 131):
        o = yy * line + 4 * xx
        if max(pixels[o], pixels[o + 1], pixels[o + 2]) < 120:
            end = xx
            break
print(end)
PY
}
ecg_red() { xs_grab; xs_colour_share 70 135 950 215 213 0 0; }
band_print() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
pixels = data[size + colours * 12:]
print(hashlib.sha1(b''.join(pixels[y * line + 280:y * line + 4100] for y in range(117, 355))).hexdigest())
PY
}
started=$(date +%s)
recorded_title=$(title_end)
recorded_band=$(band_print)
[ "$(ecg_red)" -ge 3 ] || fail "the ECG trace is not drawn in its red"

# The ECG row's Calculation cell, its menu and a choice in it (n: the item, 1 No Calculation).
choose_calculation() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys ctrl+y
  dialog=$(xs_shown '^Channel Settings$' "Ctrl+Y" 10) || exit 1
  sleep 0.5
  read -r x y _ <<<"$(xs_geometry "$dialog")"
  xs_click $((x + 918)) $((y + 64))
  menu=$(xs_menu 5) || fail "the Calculation cell opened no menu"
  xs_drawn "$menu" || fail "the calculation menu: $xs_why"
  read -r mx my _ <<<"$(xs_geometry "$menu")"
  [ "$mx" -ge $((x + 830)) ] && [ "$my" -ge $((y + 60)) ] ||
    fail "the calculation menu opened at $mx,$my, not under the cell"
  local keys=()
  for _ in $(seq 1 "$1"); do keys+=(Down); done
  xs_keys "${keys[@]}" Return
  sleep 0.3
  xs_click $((x + 904)) $((y + 422))
  xs_gone '^Channel Settings$' 10 || fail "OK did not close Channel Settings"
}
choose_calculation 3
wait_for eval '[ "$(title_end)" -ge $((recorded_title + 8)) ]' ||
  fail "the ECG title does not read a unit per second after Derivative ($(title_end), was $recorded_title)"
[ "$(band_print)" != "$recorded_band" ] || fail "the ECG band was not drawn anew for the derivative"
[ "$(ecg_red)" -ge 3 ] || fail "the derivative is not drawn in the ECG's red"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
# The calculation chosen and OK are one step: one Ctrl+Z takes it back.
xs_keys ctrl+z
wait_for eval '[ "$(title_end)" -eq "$recorded_title" ]' ||
  fail "one Ctrl+Z did not bring the recorded ECG title back ($(title_end))"
wait_for eval '[ "$(band_print)" = "$recorded_band" ]' ||
  fail "one Ctrl+Z did not bring the recorded ECG trace back"
choose_calculation 2
wait_for eval '[ "$(band_print)" != "$recorded_band" ]' ||
  fail "Absolute Value did not draw the ECG anew"
[ "$(title_end)" -eq "$recorded_title" ] || fail "Absolute Value changed the ECG's unit"
[ "$(ecg_red)" -ge 3 ] || fail "the absolute value is not drawn in the ECG's red"
absolute_print=$(band_print)
# Saved and opened again: the file keeps the calculation on its channel.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+s
wait_for eval '[ "$(stat -c %Y "$docs/ecg.zeltvo")" -ge "$started" ]' || fail "Ctrl+S did not save the file"
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close after the save"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the saved file did not show its traces"
wait_for eval '[ "$(band_print)" = "$absolute_print" ]' ||
  fail "the reopened file does not draw the ECG's absolute value"
[ "$(title_end)" -eq "$recorded_title" ] || fail "the reopened file shows another ECG unit"
true
