# Journey "datapad", sourced by journeys_xvfb.sh:
# a drag selects a span; Commands > Add to Data Pad by the menu's mnemonics adds a row for it
# and, the pad having no columns, a message says the row keeps only the selection;
# Ctrl+S writes the data pad's part with that one row (its span not empty) into the file;
# Window > Data Pad shows the pad with its row 1; a click on the blank column's title opens
# the column dialog, whose first function and OK add a column; Add to Data Pad then shows row 2
# with a value in it; Ctrl+Z takes row 2 away and Ctrl+Shift+Z brings it back; a right click
# on the grid opens the pad's menu, whose Add to Data Pad adds row 3; closing the
# document closes its data pad window
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
[ -z "$(pad_rows "$docs/ecg.zeltvo")" ] || fail "the example file has a data pad already"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
xs_keys d
pad_without_columns_told
xs_keys ctrl+s
rows=""
for _ in $(seq 1 30); do
  rows=$(pad_rows "$docs/ecg.zeltvo") && [ -n "$rows" ] && break
  sleep 0.2
done
[ -n "$rows" ] || fail "Ctrl+S wrote no data pad into the file"
read -r count start end <<<"$rows"
[ "$count" -eq 1 ] || fail "the data pad has $count rows, not the one added"
[ "$end" -gt "$start" ] || fail "the row added does not keep the selection ($start to $end)"

# The data pad's window opens over the trace view: its grid's title row at y 145 to 158, the
# blank column from x 86 to 214, row 1 from y 161 (its number), row 2 from y 181 (its first
# cell).
first_header=(42 164 38 13)
second_row=(92 184 118 13)
blank_title=(150 151)
pad_row_shown() {
  xs_grab
  [ "$(ink "$@")" -gt 20 ]
}
pad_row_gone() { ! pad_row_shown "$@"; }
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys p
wait_for pad_row_shown "${first_header[@]}" || fail "Window > Data Pad showed no row 1"
xs_grab
[ "$(ink "${second_row[@]}")" -le 20 ] || fail "the data pad shows a second row before one was added"
xs_click "${blank_title[@]}"
xs_shown '^Data Pad Column 1 Setup$' "A click on the blank column's title" 10 "$xs_main" >/dev/null
sleep 0.3
# The channel list dropped (Alt+C, Alt+Down): its channel names are drawn in black, as
# choices, not greyed; Escape closes the list, Alt+F goes back to the functions.
column_dialog=$(xs_window '^Data Pad Column 1 Setup$' 10) || fail "no column dialog"
read -r cx cy _ <<<"$(xs_geometry "$column_dialog")"
xs_keys alt+c alt+Down
sleep 0.5
xs_grab
read -r _ dark _ <<<"$(xs_probe $((cx + 192)) $((cy + 206)) 120 24)"
[ "$dark" -ge 15 ] || fail "the column dialog's channel list draws the channel names grey ($dark)"
xs_keys Escape alt+f
sleep 0.3
xs_keys Down Return
xs_gone '^Data Pad Column 1 Setup$' 10 || fail "OK with a function chosen left the column dialog open"
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C over the data pad opened no menu"
xs_keys d
wait_for pad_row_shown "${second_row[@]}" || fail "Add to Data Pad showed no row 2 with a value"
xs_keys ctrl+z
wait_for pad_row_gone "${second_row[@]}" || fail "Ctrl+Z left row 2 in the data pad"
xs_keys ctrl+shift+z
wait_for pad_row_shown "${second_row[@]}" || fail "Ctrl+Shift+Z did not bring row 2 back"
# A right click on the grid opens the pad's menu, drawn with its items; its Add to Data Pad
# adds row 3 with a value.
third_row=(92 204 118 13)
xdotool mousemove 500 400 click 3
menu=$(xs_menu 5) || fail "a right click on the data pad opened no menu"
read -r mx my mw mh <<<"$(xs_geometry "$menu")"
xs_grab
read -r _ dark _ <<<"$(xs_probe "$mx" "$my" "$mw" "$mh")"
[ "$dark" -ge 10 ] || fail "the data pad's menu shows no items ($dark)"
xs_keys a
wait_for pad_row_shown "${third_row[@]}" || fail "the data pad menu's Add to Data Pad showed no row 3"
# Window > Close All closes the document (No to saving the new row), and its data pad window
# goes with it.
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys e
question=$(unsaved_question) || fail "closing the changed document asked nothing"
sleep 0.3
read -r qx qy qw qh <<<"$(xs_geometry "$question")"
xs_click $((qx + qw / 2)) $((qy + 20))
xs_keys n
xs_gone '^ecg\.zeltvo$' 10 || fail "No did not close the question"
wait_for pad_row_gone "${first_header[@]}" || fail "the data pad window stayed after its document closed"
