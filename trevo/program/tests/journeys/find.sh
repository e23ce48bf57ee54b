# Journey "find", sourced by journeys_xvfb.sh:
# a drag selects a span; Commands > Find... opens "Find and Select"; Escape closes it with the
# selection kept; opened again, "End of file" picked in its kind list by keys shows its
# description, and Return (Find) closes it and moves the selection from the span to the end of
# the file; "Find Comment" from there finds nothing and says so in a message, which Return
# closes, and the selection stays; from the start of the file (Go, "Start of file") the same
# search moves the active point to the first comment, "Baseline" at 1 s
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
trace_window || fail "no document window on the screen"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
open_find() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+c
  xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
  xs_keys f
  xs_shown '^Find and Select$' "Commands > Find..." 10 "$xs_main" >/dev/null
  sleep 0.3
}
# Cancel: the dialog goes, the selection stays.
open_find
xs_keys Escape
xs_gone '^Find and Select$' 10 || fail "Escape did not close the Find and Select dialog"
sleep 0.3
selection_shown || fail "Cancel moved the selection"
# "Go" is chosen: in its kind list Home, then Down to "End of file"; the description
# follows the kind; Return is Find and closes the dialog.
open_find
xs_keys Tab Tab Home Down
sleep 0.3
xs_grab
read -r _ dark _ <<<"$(xs_probe 436 383 140 12)"
[ "$dark" -ge 20 ] || fail "the kind shows no description ($dark)"
xs_keys Return
xs_gone '^Find and Select$' 10 || fail "Find did not close the Find and Select dialog"
# The found end of the file is the selection now: the dragged span has gone and the
# active point's line stands at 10 s in the current channel's plot.
wait_for find_selected_the_end ||
  fail "Find did not move the selection to the end of the file"
# Find Comment, "Search for comment", forward from where the selection is.
find_comment() {
  open_find
  xs_keys Tab Home Down Down Tab Home
  sleep 0.3
  xs_keys Return
  xs_gone '^Find and Select$' 10 || fail "Find did not close the Find and Select dialog"
}
find_comment
message=$(delete_question) || fail "a search for a comment after the end found nothing and said nothing"
sleep 0.3
read -r mx my _ <<<"$(xs_geometry "$message")"
xs_grab
read -r _ dark _ <<<"$(xs_probe $((mx + 55)) "$my" 120 60)"
[ "$dark" -ge 10 ] || fail "the message that nothing was found shows no text ($dark)"
xs_keys Return
question_gone || fail "Return did not close the message that nothing was found"
find_selected_the_end || fail "a search that found nothing moved the selection"
# Back to the start, then the first comment, at 1 s.
open_find
xs_keys Tab Home Tab Home
xs_keys Return
xs_gone '^Find and Select$' 10 || fail "Find did not close the Find and Select dialog"
find_comment
# Where the selection went, as a data pad row keeps it: Add to Data Pad, then Ctrl+S.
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
read -r _ start _ <<<"$rows"
[ "${start:-0}" -eq 1000 ] ||
  fail "Find Comment from the start selected tick ${start:-none}, not the comment at 1 s (tick 1000)"
xs_grab
[ "$(xs_colour_share $((plot_right - 53)) 130 13 220 0 96 192)" -lt 40 ] ||
  fail "the active point's line stayed at the end of the file after the comment was found"
# "Containing": a search for "deep" from the first comment finds "Deep breath" at 6 s (the
# next comment), which a second data pad row keeps; a search for text no comment holds says
# that nothing was found.
find_comment_containing() {
  open_find
  xs_keys Tab Home Down Down Tab Home
  sleep 0.3
  xs_keys alt+o ctrl+a
  xs_type "$1"
  sleep 0.3
  xs_grab
  read -r _ dark _ <<<"$(xs_probe 200 300 300 40)"
  [ "$dark" -ge 10 ] || fail "the Containing box shows no text after typing \"$1\" ($dark)"
  xs_keys Return
  xs_gone '^Find and Select$' 10 || fail "Find did not close the Find and Select dialog"
}
last_row_start() {
  python3 - "$docs/ecg.zeltvo" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = data.find(b'QVDP\x01\x00\x00\x00')
if at < 0:
    sys.exit(1)
rows, = struct.unpack_from('<I', data, at + 12)
start, _ = struct.unpack_from('<QQ', data, at + 16 + 28 * (rows - 1) + 12)
print(rows, start)
PY
}
find_comment_containing deep
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
xs_keys d
sleep 0.5
xs_keys ctrl+s
for _ in $(seq 1 30); do
  read -r count start <<<"$(last_row_start)"
  [ "${count:-0}" -ge 2 ] && break
  sleep 0.2
done
[ "${count:-0}" -ge 2 ] || fail "Ctrl+S wrote no second data pad row"
[ "${start:-0}" -eq 6000 ] ||
  fail "Find Comment containing \"deep\" selected tick ${start:-none}, not \"Deep breath\" at 6 s (tick 6000)"
find_comment_containing zzz
message=$(delete_question) || fail "a search for a comment containing \"zzz\" found nothing and said nothing"
xs_keys Return
question_gone || fail "Return did not close the message that nothing was found"
