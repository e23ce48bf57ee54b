# Journey "deletedata", sourced by journeys_xvfb.sh:
# Ctrl+A and Delete ask "Do you wish to delete the selected data for all channels?" with the
# question icon; Escape leaves it with the traces shown, and asked again, Return answers it;
# with a span dragged, Edit > Clear Selection... asks the same and Return takes the span out
# of the view; Edit > Undo puts it back
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
ask_delete
xs_keys Escape
question_gone || fail "Escape did not close the question"
wait_for_traces || fail "the traces went after Escape"
ask_delete
xs_keys Return
question_gone || fail "Return did not answer the question"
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
