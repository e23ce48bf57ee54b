# Journey "statustip", sourced by journeys_xvfb.sh:
# the pointer resting on the disk buffer gauge at the right end of the status bar shows the
# gauge's tooltip, "Disk buffer usage": a pale box with dark text above the pointer, wholly on
# the screen though the bar lies at the screen's bottom edge
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
# The gauge, left of the size grip; the tooltips' colour; where the tip may stand.
gauge=(1228 888)
tip_colour=(255 255 225)
around=(1060 840 220 60)
# The pale box of the last grab around the gauge: "left top right bottom" (nothing when none).
tip_box() {
  python3 - "$xs_tmp/screen.xwd" "${around[@]}" "${tip_colour[@]}" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh, r0, g0, b0 = (int(v) for v in sys.argv[2:9])
pixels = data[size + colours * 12:]
xs, ys = [], []
for yy in range(y, min(height, y + hh)):
    for xx in range(x, min(width, x + w)):
        o = yy * line + 4 * xx
        if (pixels[o + 2], pixels[o + 1], pixels[o]) == (r0, g0, b0):
            xs.append(xx); ys.append(yy)
if len(xs) > 200:
    print(min(xs), min(ys), max(xs) + 1, max(ys) + 1)
PY
}
xs_grab
[ -z "$(tip_box)" ] || fail "a tooltip shows before the pointer rests on the gauge"
xdotool mousemove "${gauge[0]}" "${gauge[1]}"
xdotool mousemove $((gauge[0] + 1)) "${gauge[1]}"
tip_shown() {
  xs_grab
  [ "$(xs_colour_share "${around[@]}" "${tip_colour[@]}")" -ge 40 ] && [ -n "$(tip_box)" ]
}
wait_for tip_shown || fail "resting on the disk gauge showed no tooltip"
read -r left top right bottom <<<"$(tip_box)"
[ "$bottom" -le "${gauge[1]}" ] && [ "$right" -le 1280 ] ||
  fail "the tooltip does not stand above the pointer on the screen ($left $top $right $bottom)"
# "Disk buffer usage": about 17 characters of dark text in the box.
read -r _ dark _ <<<"$(xs_probe "$left" "$top" $((right - left)) $((bottom - top)))"
[ "$dark" -ge 40 ] || fail "the tooltip holds no text ($dark)"
[ $((right - left)) -ge 70 ] && [ $((right - left)) -le 150 ] ||
  fail "the tooltip is not as wide as \"Disk buffer usage\" ($((right - left)) pixels)"
