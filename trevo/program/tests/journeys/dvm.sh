# Journey "dvm", sourced by journeys_xvfb.sh:
# a selection dragged over the traces, then Window > DVM > Time shows the time readout, drawn
# with its digits; a second selection further on changes the digits it shows; choosing the
# item again closes it
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_drag 200 250 300 250
open_time_readout() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+w
  xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
  # V and T, the mnemonics of DVM and of its Time.
  xs_keys v
  xs_keys t
}
open_time_readout
readout=$(xs_window '^Time$' 10) || fail "Window > DVM > Time showed no readout"
xs_drawn "$readout" "" 10 || fail "the time readout: $xs_why"
read -r rx ry rw rh <<<"$(xs_geometry "$readout")"
# The readout's display field: its digits are dark on white.
field=($((rx + 10)) $((ry + 10)) $((rw - 20)) $((rh - 20)))
xs_grab
read -r white dark _ <<<"$(xs_probe "${field[@]}")"
[ "$white" -ge 300 ] && [ "$dark" -ge 10 ] ||
  fail "the time readout shows no digits on its field (white $white, dark $dark)"
# The digits' pixels as a fingerprint of what the field shows.
field_print() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" "${field[@]}" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
rows = b''.join(pixels[yy * line + 4 * x:yy * line + 4 * (x + w)] for yy in range(y, y + hh))
print(hashlib.sha1(rows).hexdigest())
PY
}
before=$(field_print)
# A later selection: the readout follows it.
xs_drag 700 250 800 250
changed() { [ "$(field_print)" != "$before" ]; }
wait_for changed || fail "the time readout did not follow the new selection"
xs_grab
read -r white dark _ <<<"$(xs_probe "${field[@]}")"
[ "$dark" -ge 10 ] || fail "the time readout lost its digits after the selection ($dark)"
# The item chosen again closes the readout.
open_time_readout
xs_gone '^Time$' 10 || fail "Window > DVM > Time chosen again left the readout open"
true
