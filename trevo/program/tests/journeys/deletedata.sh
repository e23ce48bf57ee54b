# Journey "deletedata", sourced by journeys_xvfb.sh:
# Ctrl+A shades the whole trace as the selection, from its left end to its right;
# Ctrl+A and Delete ask "Do you wish to delete the selected data for all channels?" with the
# question icon; Escape leaves it with the traces shown, and asked again, Return deletes the
# whole recording, which Edit > Undo puts back; with a span dragged, Edit > Clear Selection... asks the same and Return takes the span out
# of the view; Edit > Undo puts it back
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The selection's light blue at the traces' left end, in their middle and at their right end.
whole_selected() {
  local x
  xs_grab
  for x in 90 520 960; do
    [ "$(xs_colour_share "$x" 140 60 200 204 228 255)" -ge 300 ] || return 1
  done
}
whole_selected && fail "the recording opened with all of it selected"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+a
wait_for whole_selected || fail "Ctrl+A did not show the whole trace selected"
xs_shot "$xs_tmp/deletedata-selectall.png"
ask_delete
xs_keys Escape
question_gone || fail "Escape did not close the question"
whole_selected || fail "Escape did not leave the whole trace selected"
ask_delete
xs_keys Return
question_gone || fail "Return did not answer the question"
wait_for empty_document_shown || fail "Ctrl+A and Delete left traces in the view"
xs_shot "$xs_tmp/deletedata-deleted.png"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+z
# The traces' ink back, over the white or under the selection's shading.
traces_back() {
  local dark coloured
  xs_grab
  read -r _ dark coloured <<<"$(xs_probe 80 140 700 420)"
  [ $((dark + coloured)) -ge 10 ]
}
wait_for traces_back || fail "Undo did not put the deleted recording back"
# The trace view's pixels (a digest of the last grab's traces area).
traces_digest() {
  python3 - "$xs_tmp/screen.xwd" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, line, colours = h[0], h[12], h[19]
pixels = data[size + colours * 12:]
print(hashlib.md5(b''.join(pixels[y * line + 4 * 80:y * line + 4 * 1020] for y in range(120, 600))).hexdigest())
PY
}
# A span dragged over the traces: Edit > Clear Selection... is offered and asks the same
# question; Return takes the span out (its light blue goes, the traces right of it move
# left); Edit > Undo puts it back.
xs_drag 300 250 500 250
wait_for selection_shown || fail "the drag showed no selection"
before=$(traces_digest)
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+e
xs_menu 5 >/dev/null || fail "Alt+E opened no menu"
xs_keys a
dialog=$(delete_question) || fail "Edit > Clear Selection... with a span selected asked nothing"
xs_drawn "$dialog" "$xs_main" || fail "the question of Clear Selection $xs_why"
sleep 0.3
xs_keys Return
question_gone || fail "Return did not answer the question of Clear Selection"
span_cleared() { ! selection_shown && [ "$(traces_digest)" != "$before" ]; }
wait_for span_cleared || fail "Clear Selection left the span in the view"
wait_for_traces || fail "Clear Selection took more than the span: no traces left"
cleared=$(traces_digest)
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+z
undone() { xs_grab; [ "$(traces_digest)" != "$cleared" ]; }
wait_for undone || fail "Undo did not put the cleared span back"
