# Journey "recover", sourced by journeys_xvfb.sh:
# a comment added to ecg.zeltvo goes to the document's disk buffer, not to the file; the
# program killed (SIGKILL) before any save, the next start draws the recovery question over
# the main window, with its text and its two buttons; Yes brings the recording back with its
# traces and the comment's number box, and the file itself was never written
xs_program "$docs/ecg.zeltvo"
# The disk-buffer folder under the account's folders.
buffers=$(find "$xs_tmp/home" -type d -name ZELWMDiskBuffers 2>/dev/null | head -1)
[ -n "$buffers" ] || fail "no disk-buffer folder under $xs_tmp/home"
wait_for_traces || fail "the recording was not shown"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
add_comment "kept note" ctrl+k
xs_grab
[ "$(green "${third_box[@]}")" -ge 300 ] || fail "the comment shows no number box"
third_shown() {
  xs_grab
  [ "$(green "${third_box[@]}")" -ge 300 ]
}
# The document's buffer, listed in the master, holds the comment.
buffered() {
  local f
  for f in "$buffers"/ZEL_DOC_*.zelbak; do
    [ -f "$f" ] && file_has "$f" "kept note" && return 0
  done
  return 1
}
wait_for buffered || fail "the comment did not reach a disk buffer in $buffers ($(ls "$buffers" 2>&1 | tr '\n' ' '))"
[ -f "$buffers/DuzirArovozDiskBufW.ZELBuf" ] || fail "no master disk buffer in $buffers"
kill -KILL "$xs_program_pid"
wait "$xs_program_pid" 2>/dev/null
xs_program_pid=""
xs_gone '^Quorvane' 10 || fail "the killed program left its main window"
file_has "$docs/ecg.zeltvo" "kept note" && fail "the comment was written into the file before a save"

rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program
question=$(xs_shown '^Quorvane Data Recovery$' "the start after the kill" 20 "$xs_main") || exit 1
read -r qx qy qw qh <<<"$(xs_geometry "$question")"
xs_shot "$xs_tmp/recover.png"
# Its sentences to the right of the icon, in ink; its buttons below them.
[ "$(ink $((qx + 60)) $((qy + 10)) $((qw - 70)) $((qh / 2)))" -ge 150 ] ||
  fail "the recovery question shows no text"
[ "$(ink "$qx" $((qy + qh * 3 / 4)) "$qw" $((qh / 4)))" -ge 100 ] ||
  fail "the recovery question shows no buttons"
traces_shown && fail "the recording was shown before the question was answered"
xs_keys alt+y
xs_gone '^Quorvane Data Recovery$' 10 || fail "Yes did not close the recovery question"
wait_for_traces || fail "Yes brought no recording back"
wait_for third_shown || fail "the recovered recording shows no comment"
file_has "$docs/ecg.zeltvo" "kept note" && fail "the recovery wrote the comment into the file"
true
