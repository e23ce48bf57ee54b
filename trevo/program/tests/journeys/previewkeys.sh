# Journey "previewkeys", sourced by journeys_xvfb.sh:
# the print preview closed by Alt+F4 brings the main window back with its keyboard: Alt+F opens
# the File menu
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
xs_keys v
preview=$(xs_shown 'Print Preview$' "File > Print Preview" 10) || exit 1
sleep 1
xs_keys alt+F4
xs_gone 'Print Preview$' 10 || fail "Alt+F4 did not close the preview"
xs_window '^Quorvane$' 10 >/dev/null || fail "the main window did not come back"
wait_for_traces || fail "no traces after the preview"
sleep 0.5
xs_keys alt+f
xs_menu 5 >/dev/null || fail "after Alt+F4 on the preview, Alt+F opened no menu"
xs_keys Escape Escape
sleep 0.3
# A shortcut reaches it too: Ctrl+P shows the print dialog.
xs_keys ctrl+p
xs_shown '^Print$' "Ctrl+P after Alt+F4 on the preview" 10 "$xs_main" >/dev/null
xs_keys Escape
xs_gone '^Print$' 10 || fail "Escape did not close the print dialog"
