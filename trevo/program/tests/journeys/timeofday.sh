# Journey "timeofday", sourced by journeys_xvfb.sh:
# Setup > Display Settings, "Time of day" (Alt+T) and OK: the time axis under the traces
# changes from seconds since the start of the file ("0" to "10") to clock times (hours,
# minutes and seconds: far more ink in the same strip); Ctrl+Z brings the seconds back and
# Ctrl+Shift+Z the clock times; after Save As and a new start the saved file shows clock times.
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
trace_window || fail "no document window on the screen"
# The time axis' labels under the traces, as a print of its ink and the ink's amount.
axis_print() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" "$plot_left" "$plot_right" "$plot_bottom" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
left, right, bottom = (int(v) for v in sys.argv[2:5])
pixels = data[size + colours * 12:]
ink = bytearray()
for yy in range(bottom + 4, bottom + 24):
    for xx in range(left - 32, right + 4):
        o = yy * line + 4 * xx
        ink.append(max(pixels[o], pixels[o + 1], pixels[o + 2]) < 120)
print(hashlib.md5(bytes(ink)).hexdigest()[:12], sum(ink))
PY
}
undo() { xdotool windowactivate --sync "$xs_main" 2>/dev/null; xs_keys ctrl+z; }
redo() { xdotool windowactivate --sync "$xs_main" 2>/dev/null; xs_keys ctrl+shift+z; }
# The pointer away from the traces (over the toolbar's empty end), whose readout follows it.
xdotool mousemove 1200 60
seconds=$(axis_print)
[ "${seconds#* }" -ge 40 ] || fail "no time axis labels under the traces ($seconds)"
xs_shot "$xs_tmp/timeofday-before.png"
open_display_settings >/dev/null || exit 1
xs_keys alt+t Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for eval '[ "$(axis_print)" != "$seconds" ]' || fail "Time of day left the time axis as it was"
clock=$(axis_print)
[ "${clock#* }" -gt $((2 * ${seconds#* })) ] ||
  fail "the time axis shows no clock times ($seconds, then $clock)"
xs_shot "$xs_tmp/timeofday-clock.png"
undo
wait_for eval '[ "$(axis_print)" = "$seconds" ]' || fail "Ctrl+Z did not bring the seconds back"
redo
wait_for eval '[ "$(axis_print)" = "$clock" ]' || fail "Ctrl+Shift+Z did not bring the clock times back"
# Save As and a new start: the saved file shows clock times.
main_click "${file_title[@]}"
xs_menu 5 >/dev/null || fail "clicking File opened no menu"
xs_click "${save_as_item[@]}"
xs_window '^Save As$' 10 >/dev/null || fail "File > Save As showed no dialog"
sleep 0.3
xs_type "$docs/clock.zeltvo"
xs_keys Return
xs_gone '^Save As$' 10 || fail "the Save As dialog did not close"
wait_for test -s "$docs/clock.zeltvo" || fail "Save As wrote no file"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close after the save"
[ "$xs_status" -eq 0 ] || fail "the program ended with $xs_status after the save"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program "$docs/clock.zeltvo"
wait_for_traces || fail "the saved file did not show its traces"
trace_window || fail "no document window on the screen after the new start"
xdotool mousemove 1200 60
wait_for eval '[ "$(axis_print)" = "$clock" ]' || fail "the saved file shows its times as $(axis_print), not $clock"
