# Journey "unitlib", sourced by journeys_xvfb.sh:
# the units list of the Units Conversion dialog (a right click on the ECG trace, U) ends with
# "Define Unit..." and "Delete Unit...". Define Unit opens its dialog over the conversion
# dialog; the unit "beat" typed there and OK'd is the chosen unit at once (the list's field and
# the points' unit labels show it), and with the two points and OK the channel's title reads
# "ECG (beat)". In the dialog opened again, "Delete Unit..." (End in the open list) opens the
# Delete Unit dialog over it; "beat" picked there, Delete and OK take it out of the library,
# and the list's field falls back to "[No unit]".
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The ink of a rectangle "x y w h" of the last grab: a print and its amount.
ink_print() {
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
right = max((i % w for i, m in enumerate(mask) if m), default=-1)
print(hashlib.md5(mask).hexdigest()[:12], sum(mask), right)
PY
}
# The ECG band's title strip.
title_print() { xs_grab; ink_print 72 117 300 14; }
open_units() {
  local _
  xdotool mousemove 500 200 click 3
  dialog=""
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    xs_keys u
    dialog=$(xs_window '^Units Conversion for Channel 1$' 1) && break
  done
  [ -n "$dialog" ] || fail "the channel's menu gave no Units Conversion dialog"
  xs_drawn "$dialog" "" || fail "the Units Conversion dialog $xs_why"
  read -r dx dy _ <<<"$(xs_geometry "$dialog")"
}
# The units list's field, and the unit label right of the first point.
field_print() { xs_grab; ink_print $((dx + 348)) $((dy + 146)) 100 14; }
label_print() { xs_grab; ink_print $((dx + 548)) $((dy + 74)) 60 14; }
title0=$(title_print)
open_units
xs_keys alt+o
no_unit=$(field_print)
label0=$(label_print)
# The list dropped, turned to its end by the wheel: its last two items are the commands.
xs_click $((dx + 400)) $((dy + 153))
xdotool mousemove $((dx + 380)) $((dy + 230))
for _ in $(seq 1 15); do xdotool click 5; done
sleep 0.4
xs_grab
read -r _ dark _ <<<"$(xs_probe $((dx + 348)) $((dy + 276)) 80 30)"
[ "$dark" -ge 20 ] || fail "the list's end shows no Define Unit and Delete Unit items ($dark)"
xs_shot "$xs_tmp/unitlib-list.png"
xs_click $((dx + 383)) $((dy + 283))
define=$(xs_window '^Define Unit$' 10) || fail "Define Unit... opened no dialog"
xs_drawn "$define" "" || fail "the Define Unit dialog $xs_why"
read -r ex ey _ <<<"$(xs_geometry "$define")"
[ "$ex" -gt "$dx" ] && [ "$ey" -gt "$dy" ] || fail "the Define Unit dialog is not over its owner"
xs_keys alt+u ctrl+a
xs_type "beat"
xs_shot "$xs_tmp/unitlib-define.png"
xs_keys Return
xs_gone '^Define Unit$' 10 || fail "OK did not close the Define Unit dialog"
wait_for eval '[ "$(field_print)" != "$no_unit" ]' || fail "the new unit is not the list's choice"
[ "$(label_print)" != "$label0" ] || fail "the points show no unit after the new one was chosen"
beat=$(field_print)
xs_shot "$xs_tmp/unitlib-defined.png"
xs_click $((dx + 380)) $((dy + 80)); xs_type "0"
xs_click $((dx + 492)) $((dy + 80)); xs_type "0"
xs_click $((dx + 380)) $((dy + 110)); xs_type "1"
xs_click $((dx + 492)) $((dy + 110)); xs_type "100"
xs_click $((dx + 470)) $((dy + 295))
xs_gone '^Units Conversion' 10 || fail "OK did not close the Units Conversion dialog"
# "ECG (beat)" runs three letters further right than "ECG (V)".
wait_for eval '[ "$(title_print)" != "$title0" ]' || fail "the ECG title kept its unit"
read -r _ _ right0 <<<"$title0"
read -r _ _ right1 <<<"$(title_print)"
[ "$right1" -ge $((right0 + 15)) ] || fail "the title does not read ECG (beat) ($right0, then $right1)"

# Delete Unit: the list's last item, reached by End in the open list.
open_units
[ "$(field_print)" = "$beat" ] || fail "the dialog opened again does not show the channel's unit"
xs_click $((dx + 400)) $((dy + 153))
sleep 0.3
xs_keys End
remove=$(xs_window '^Delete Unit$' 10) || fail "Delete Unit... opened no dialog"
xs_drawn "$remove" "" || fail "the Delete Unit dialog $xs_why"
read -r rx ry _ <<<"$(xs_geometry "$remove")"
[ "$rx" -gt "$dx" ] && [ "$ry" -gt "$dy" ] || fail "the Delete Unit dialog is not over its owner"
# "beat" is the library's only unit beginning with b: a click gives the list the keys.
xs_click $((rx + 40)) $((ry + 45))
xs_keys b
xs_grab
read -r _ _ coloured <<<"$(xs_probe $((rx + 12)) $((ry + 12)) 140 230)"
[ "$coloured" -ge 10 ] || fail "typing b picked no unit in the Delete Unit list ($coloured)"
xs_shot "$xs_tmp/unitlib-delete.png"
xs_keys alt+d Return
xs_gone '^Delete Unit$' 10 || fail "OK did not close the Delete Unit dialog"
wait_for eval '[ "$(field_print)" = "$no_unit" ]' ||
  fail "the deleted unit is still the list's choice"
xs_shot "$xs_tmp/unitlib-deleted.png"
xs_keys Escape
xs_gone '^Units Conversion' 10 || fail "Escape did not close the Units Conversion dialog"
