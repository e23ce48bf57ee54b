# Journey "unsaved", sourced by journeys_xvfb.sh:
# a comment added and Alt+F4: "Do you want to save the changes?" comes up with the keyboard's
# focus; Escape (Cancel) keeps the program open, and asked again, N (No) ends it with the file
# unchanged, neither question clicked first
cp "$docs/ecg.zeltvo" "$docs/kept.zeltvo"
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
add_comment "unsaved note" ctrl+k
xs_keys alt+F4
question=$(unsaved_question) || fail "closing with an unsaved comment asked nothing"
sleep 0.3
xs_keys Escape
xs_gone '^ecg\.zeltvo$' 10 || fail "Escape did not close the question (no keyboard focus?)"
kill -0 "$xs_program_pid" 2>/dev/null || fail "Cancel on the question ended the program"
wait_for_traces || fail "the recording went after Cancel"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
question=$(unsaved_question) || fail "the second Alt+F4 asked nothing"
# N, the mnemonic of No, typed at once.
sleep 0.3
xs_keys n
xs_wait_exit 100 || fail "No on the question did not end the program"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status"
cmp -s "$docs/ecg.zeltvo" "$docs/kept.zeltvo" || fail "No changed the file"
echo "PASS: $journey"
exit 0
