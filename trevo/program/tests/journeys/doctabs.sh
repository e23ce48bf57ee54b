# Journey "doctabs", sourced by journeys_xvfb.sh:
# with two recordings open, their buttons in the bottom strip are enabled (dark labels); a
# click on the first one's button brings its trace window back in front of the other
# document's (the screen shows what it showed with that document alone), and a click on the
# second one's button brings the second back.
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The document area above the strip, as a digest of the last grab.
area_digest() {
  python3 - "$xs_tmp/screen.xwd" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
pixels = data[size + colours * 12:]
digest = hashlib.md5()
for yy in range(90, 860):
    digest.update(pixels[yy * line:yy * line + 4 * min(width, 1100)])
print(digest.hexdigest())
PY
}
# The pointer away from the traces (their readout follows it).
xdotool mousemove 1200 700
sleep 0.5
xs_grab
alone=$(area_digest)
cp "$docs/ecg.zeltvo" "$docs/two.zeltvo"
open_through_dialog "$docs/two.zeltvo"
wait_for_traces || fail "the second recording was not shown"
sleep 0.5
xdotool mousemove 1200 700
xs_grab
both=$(area_digest)
[ "$both" != "$alone" ] || fail "the second recording's window did not come in front"
# The buttons' labels (the strip at the bottom: the first button from x 6, the second from 128).
read -r _ dark1 _ <<<"$(xs_probe 30 882 70 14)"
read -r _ dark2 _ <<<"$(xs_probe 150 882 70 14)"
[ "$dark1" -ge 20 ] || fail "the first document's button is drawn disabled ($dark1)"
[ "$dark2" -ge 20 ] || fail "the second document's button is drawn disabled ($dark2)"
# A click on the first document's label switches to it.
xs_click 50 889
xdotool mousemove 1200 700
first=""
for _ in $(seq 1 25); do
  xs_grab
  first=$(area_digest)
  [ "$first" = "$alone" ] && break
  sleep 0.2
done

[ "$first" = "$alone" ] || fail "a click on the first document's button did not bring it back"
wait_for_traces || fail "no traces after the switch"
# And back to the second.
xs_click 170 889
xdotool mousemove 1200 700
for _ in $(seq 1 25); do
  xs_grab
  [ "$(area_digest)" != "$alone" ] && break
  sleep 0.2
done
[ "$(area_digest)" != "$alone" ] || fail "a click on the second document's button did not switch"
wait_for_traces || fail "no traces after switching back"
