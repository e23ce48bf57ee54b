# Journey "datapadvalues", sourced by journeys_xvfb.sh:
# Commands > Set Selection selects 2 s to 3.794 s of the example (its ECG in volts); in
# Window > Data Pad the blank column's title adds Maximum Value, Minimum Value and Mean
# columns (any channel); Add to Data Pad shows a row whose cells, as Ctrl+S saves them, are the
# ECG's maximum, minimum and mean over that span in volts, computed here from the example's
# wave; a click on the first column's own title sets it up again as Minimum Value, and its cell
# of the row already there becomes the minimum; Commands > Multiple Add to Data Pad... opens
# its dialog, drawn over the main window, and OK closes it, adding one row per interval of its
# default (1 s windows stepped through the record): ten rows, seen in the grid and saved
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"

# The saved data pad part: "columns" on the first line, then per row "start end cell...".
pad_cells() {
  python3 - "$docs/ecg.zeltvo" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = data.find(b'QVDP\x01\x00\x00\x00')
if at < 0:
    sys.exit(1)
at += 8
columns, = struct.unpack_from('<I', data, at)
at += 4 + 12 * columns
rows, = struct.unpack_from('<I', data, at)
at += 4
print(columns)
for _ in range(rows):
    start, end = struct.unpack_from('<QQ', data, at + 12)
    at += 28
    cells = []
    for _ in range(columns):
        kind = data[at]
        at += 1
        if kind == 1:
            cells.append(repr(struct.unpack_from('<d', data, at)[0]))
            at += 8
        elif kind == 2:
            cells.append(str(struct.unpack_from('<i', data, at)[0]))
            at += 4
        elif kind == 3:
            n, = struct.unpack_from('<I', data, at)
            cells.append(data[at + 4:at + 4 + 2 * n].decode('utf-16-le').replace(' ', '_'))
            at += 4 + 2 * n
        else:
            cells.append('-')
    print(start, end, *cells)
PY
}
# Ctrl+S, then the saved part once it has the rows asked for.
saved_rows=""
save_and_read() {
  local want=$1 _
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys ctrl+s
  for _ in $(seq 1 40); do
    saved_rows=$(pad_cells) && [ "$(($(wc -l <<<"$saved_rows") - 1))" -ge "$want" ] && return 0
    sleep 0.25
  done
  return 1
}
# Whether the number (first argument) is within a thousandth of the expected one.
near() {
  python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); sys.exit(abs(a - b) > 1e-3 * max(1, abs(b)))" "$1" "$2"
}
read -r want_max want_min want_mean <<<"$(python3 - <<'PY'
import math, struct
def ecg(t):
    beat = math.fmod(t, 0.8)
    return (0.1 * math.sin(2 * math.pi * 0.3 * t) + 1.2 * math.exp(-((beat - 0.2) / 0.012) ** 2)
            - 0.2 * math.exp(-((beat - 0.23) / 0.01) ** 2) + 0.3 * math.exp(-((beat - 0.45) / 0.04) ** 2))
v = [struct.unpack('f', struct.pack('f', ecg(i / 1000)))[0] for i in range(2000, 3794)]
print(max(v), min(v), sum(v) / len(v))
PY
)"

select_seconds 2 3.794

# The data pad window over the trace view: the title row at y 145 to 158; a column is 130
# pixels wide from x 86; row 1's cells at y 161.
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys p
pad_shown() {
  xs_grab
  [ "$(xs_colour_share 86 145 400 12 255 255 255)" -lt 9000 ]
}
wait_for pad_shown || fail "Window > Data Pad showed no grid"
# Adds a column through the blank column's title at x, choosing the function downs steps down.
add_column() {
  local x=$1 downs=$2 keys=() _
  xs_click "$x" 151
  xs_window '^Data Pad Column [0-9]+ Setup$' 10 >/dev/null ||
    fail "a click on the blank column's title at x $x opened no column dialog"
  sleep 0.3
  for _ in $(seq 1 "$downs"); do keys+=(Down); done
  xs_keys "${keys[@]}" Return
  xs_gone '^Data Pad Column [0-9]+ Setup$' 10 || fail "OK left the column dialog open"
}
add_column 150 6  # Maximum Value
add_column 280 8  # Minimum Value
add_column 410 1  # Mean
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C over the data pad opened no menu"
xs_keys d
row_shown() {
  xs_grab
  [ "$(ink 90 164 380 13)" -gt 20 ]
}
wait_for row_shown || fail "Add to Data Pad showed no row of values"
save_and_read 1 || fail "Ctrl+S wrote no data pad row"
read -r columns <<<"$(head -1 <<<"$saved_rows")"
[ "$columns" -eq 3 ] || fail "the data pad has $columns columns, not the three added"
read -r _ _ max min mean <<<"$(sed -n 2p <<<"$saved_rows")"
near "$max" "$want_max" || fail "Maximum Value is $max, the ECG's maximum is $want_max V"
near "$min" "$want_min" || fail "Minimum Value is $min, the ECG's minimum is $want_min V"
near "$mean" "$want_mean" || fail "Mean is $mean, the ECG's mean is $want_mean V"

# The first column set up again as Minimum Value: two steps down from Maximum Value.
xs_click 150 151
xs_window '^Data Pad Column 1 Setup$' 10 >/dev/null ||
  fail "a click on the first column's title opened no dialog for column 1"
sleep 0.3
xs_keys Down Down Return
xs_gone '^Data Pad Column 1 Setup$' 10 || fail "OK left the column 1 dialog open"
wait_for row_shown || fail "the row's cells went blank after the column was set up again"
save_and_read 1 || fail "Ctrl+S wrote no data pad row after the column changed"
read -r _ _ first _ <<<"$(sed -n 2p <<<"$saved_rows")"
near "$first" "$want_min" || fail "column 1 set up as Minimum Value still holds $first"

# Multiple Add: its dialog drawn, OK closes it.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
xs_keys l
dialog=$(xs_window '^Multiple Add to Data Pad$' 10) ||
  fail "Commands > Multiple Add to Data Pad... showed no dialog"
sleep 0.5
read -r dx dy dw dh <<<"$(xs_geometry "$dialog")"
xs_grab
read -r _ dark _ <<<"$(xs_probe "$dx" "$dy" "$dw" "$dh")"
[ "$dark" -ge 10 ] || fail "the Multiple Add dialog shows no text or controls ($dark)"
xs_keys Return
xs_gone '^Multiple Add to Data Pad$' 10 || fail "OK did not close the Multiple Add dialog"
# Its default, a 1 s selection stepped through the 10 s record, adds one row per second: the
# grid shows rows below the first, and the saved rows after the first are the ten intervals.
more_rows_shown() {
  xs_grab
  [ "$(ink 90 $((164 + 4 * 16)) 380 13)" -gt 20 ]
}
wait_for more_rows_shown || fail "Multiple Add showed no rows below the first"
save_and_read 11 || fail "Multiple Add with its defaults did not add ten rows ($(($(wc -l <<<"$saved_rows") - 2)))"
tail -n +3 <<<"$saved_rows" | python3 -c '
import sys
rows = [line.split() for line in sys.stdin if line.strip()]
spans = [(int(r[0]) & 0xFFFFFFFF, int(r[1]) & 0xFFFFFFFF) for r in rows]
want = [(1000 * i, 1000 * (i + 1)) for i in range(10)]
sys.exit(0 if spans == want else "rows %s, not one per second %s" % (spans, want))
' || fail "the rows Multiple Add added are not the ten 1 s intervals"
