# Journey "new", sourced by journeys_xvfb.sh:
# Ctrl+N opens a new, empty document window; closing it shows the recording again; File > New
# opens another
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_keys ctrl+n
answer_new_document
wait_for empty_document_shown || fail "Ctrl+N opened no new document"
close_document_window
wait_for_traces || fail "closing the new document's window did not show the recording again"
main_click "${file_title[@]}"
xs_menu 5 >/dev/null || fail "clicking File opened no menu"
xs_click "${new_item[@]}"
answer_new_document
wait_for empty_document_shown || fail "File > New opened no new document"
