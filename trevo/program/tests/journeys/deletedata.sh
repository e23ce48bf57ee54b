# Journey "deletedata", sourced by journeys_xvfb.sh:
# Ctrl+A and Delete ask "Do you wish to delete the selected data for all channels?" with the
# question icon; Escape leaves it with the traces shown, and asked again, Return answers it
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
ask_delete
xs_keys Escape
question_gone || fail "Escape did not close the question"
wait_for_traces || fail "the traces went after Escape"
ask_delete
xs_keys Return
question_gone || fail "Return did not answer the question"
