# Journey "units", sourced by journeys_xvfb.sh:
# a right click on the ECG channel's trace opens the channel's menu; its "Units Conversion..."
# opens the dialog for channel 1, drawn over the main window. On, 0 V -> 0 and 1 V -> 100 in
# "%" and OK convert the channel: its title, its scale's labels and the cursor's readout
# change (the title reads "ECG (%)", the readout's values a hundredfold); Ctrl+Z brings back the
# first picture; Save As and a new start show the converted one.
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The ink of a rectangle "x y w h" of the screen as one fingerprint.
ink_print() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" "$@" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
mask = bytearray()
for yy in range(y, y + hh):
    for xx in range(x, x + w):
        o = yy * line + 4 * xx
        mask.append(max(pixels[o], pixels[o + 1], pixels[o + 2]) < 120)
print(hashlib.md5(mask).hexdigest()[:12], sum(mask))
PY
}
# The ECG band's scale labels, its title strip, and the readout at the strip's right, with
# the pointer resting over the ECG trace.
scale_print() { ink_print 4 140 66 210; }
title_print() { ink_print 72 117 300 14; }
readout_print() { xdotool mousemove 500 200; sleep 0.3; ink_print 600 117 430 14; }
wait_for eval '[ "$(readout_print | cut -d" " -f2)" -gt 20 ]' || fail "no readout over the ECG trace"
scale0=$(scale_print); title0=$(title_print); readout0=$(readout_print)
xs_shot "$xs_tmp/units-before.png"
xdotool mousemove 500 200 click 3
dialog=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  xs_keys u
  dialog=$(xs_window '^Units Conversion for Channel 1$' 1) && break
done
[ -n "$dialog" ] || fail "the channel's menu gave no Units Conversion dialog"
xs_drawn "$dialog" || fail "the Units Conversion dialog $xs_why"
read -r dx dy _ <<<"$(xs_geometry "$dialog")"
read -r mx my _ <<<"$(xs_geometry "$xs_main")"
[ "$dx" -gt "$mx" ] && [ "$dy" -gt "$my" ] || fail "the dialog is not over the main window"
xs_keys alt+o
# The two points: base value, then the value it stands for.
xs_click $((dx + 380)) $((dy + 80)); xs_type "0"
xs_click $((dx + 492)) $((dy + 80)); xs_type "0"
xs_click $((dx + 380)) $((dy + 110)); xs_type "1"
xs_click $((dx + 492)) $((dy + 110)); xs_type "100"
# The units list, and its second entry, "%".
xs_click $((dx + 400)) $((dy + 153))
sleep 0.4
xs_click $((dx + 365)) $((dy + 194))
sleep 0.3
xs_shot "$xs_tmp/units-dialog.png"
xs_click $((dx + 470)) $((dy + 295))
xs_gone '^Units Conversion' 10 || fail "OK did not close the Units Conversion dialog"
wait_for eval '[ "$(scale_print)" != "$scale0" ]' || fail "the ECG scale kept its labels after the conversion"
[ "$(title_print)" != "$title0" ] || fail "the ECG title kept its unit after the conversion"
[ "$(readout_print)" != "$readout0" ] || fail "the readout kept its values after the conversion"
scale1=$(scale_print); title1=$(title_print); readout1=$(readout_print)
xs_shot "$xs_tmp/units-after.png"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+z
wait_for eval '[ "$(scale_print)" = "$scale0" ]' || fail "Ctrl+Z did not bring the scale's labels back"
[ "$(title_print)" = "$title0" ] || fail "Ctrl+Z did not bring the title's unit back"
[ "$(readout_print)" = "$readout0" ] || fail "Ctrl+Z did not bring the readout back"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+shift+z
wait_for eval '[ "$(scale_print)" = "$scale1" ]' || fail "Ctrl+Shift+Z did not convert the scale again"
# Save As and a new start: the converted picture.
main_click "${file_title[@]}"
xs_menu 5 >/dev/null || fail "clicking File opened no menu"
xs_click "${save_as_item[@]}"
xs_window '^Save As$' 10 >/dev/null || fail "File > Save As showed no dialog"
sleep 0.3
xs_type "$docs/percent.zeltvo"
xs_keys Return
xs_gone '^Save As$' 10 || fail "the Save As dialog did not close"
wait_for test -s "$docs/percent.zeltvo" || fail "Save As wrote no file"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
status=$(xs_wait_exit 100) || fail "the program did not close after the save"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program "$docs/percent.zeltvo"
wait_for_traces || fail "the saved file did not show its traces"
wait_for eval '[ "$(scale_print)" = "$scale1" ]' || fail "the reopened file shows the scale unconverted"
[ "$(title_print)" = "$title1" ] || fail "the reopened file shows another title"
wait_for eval '[ "$(readout_print)" = "$readout1" ]' || fail "the reopened file's readout is not converted"
