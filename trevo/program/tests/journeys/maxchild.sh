# Journey "maxchild", sourced by journeys_xvfb.sh:
# the trace window zoomed in (Up) and maximised by a double click on its caption fills the
# area between the toolbar and the document strip at the bottom: its caption bar stays at
# the top, the time axis and the whole horizontal scroll bar (track, thumb and arrows) show
# above the strip, and a click on the scroll bar's right arrow scrolls the traces and the time
# axis. The graticule reaches the right end of the widened traces.
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# A click gives the traces the keyboard; Up zooms in, which brings the scroll bar.
xs_click 460 340
xs_keys Up
# The rows of the scroll bar of a maximised window, just above the strip (from y 876), its
# track's colour, and its arrows.
bar=(40 861 1200 12)
track=(247 247 247)
track_share() { xs_grab; xs_colour_share "${bar[@]}" "${track[@]}"; }
xdotool mousemove 600 101 click --repeat 2 --delay 80 1
wait_for eval '[ "$(track_share)" -ge 300 ]' ||
  fail "the maximised window shows no scroll bar above the strip ($(track_share))"
xs_shot "$xs_tmp/maxchild.png"
read -r _ dark _ <<<"$(xs_probe 4 861 14 12)"
[ "$dark" -ge 10 ] || fail "the scroll bar's left arrow is not shown ($dark)"
read -r _ dark _ <<<"$(xs_probe 1262 861 14 12)"
[ "$dark" -ge 10 ] || fail "the scroll bar's right arrow is not shown ($dark)"
# The caption bar at the top of the window, with its title.
read -r _ dark _ <<<"$(xs_probe 28 94 120 14)"
[ "$dark" -ge 20 ] || fail "the maximised window lost its caption bar ($dark)"
# The time axis' labels above the bar, and the graticule's columns out to the right end.
axis_print() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
pixels = data[size + colours * 12:]
ink = bytearray()
for yy in range(838, 854):
    for xx in range(70, 1270):
        o = yy * line + 4 * xx
        ink.append(max(pixels[o], pixels[o + 1], pixels[o + 2]) < 120)
print(hashlib.md5(bytes(ink)).hexdigest()[:12], sum(ink))
PY
}
axis0=$(axis_print)
[ "${axis0#* }" -ge 100 ] || fail "no time axis labels above the scroll bar ($axis0)"
grid=(64 255 255)
xs_grab
[ "$(xs_colour_share 1100 150 160 300 "${grid[@]}")" -ge 5 ] ||
  fail "the graticule stops short of the widened traces' right end"
xs_click 1269 867
xs_click 1269 867
wait_for eval '[ "$(axis_print)" != "$axis0" ]' || fail "the scroll bar's right arrow did not scroll"
