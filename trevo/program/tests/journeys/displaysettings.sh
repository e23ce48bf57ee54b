# Journey "displaysettings", sourced by journeys_xvfb.sh:
# Setup > Display Settings by keys, "Black background" switched on and OK'd: the dialog opened
# again shows the box checked; Cancel after switching it off keeps it
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
dialog=$(open_display_settings) || exit 1
background_checked "$dialog" && fail "a new document opened with a black background"
xs_keys alt+k
background_checked "$dialog" || fail "Alt+K did not check Black background"
xs_keys Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
dialog=$(open_display_settings) || exit 1
background_checked "$dialog" || fail "the background OK'd was not kept"
xs_keys alt+k
xs_keys Escape
xs_gone '^Display Settings$' 10 || fail "Escape did not close the dialog"
dialog=$(open_display_settings) || exit 1
background_checked "$dialog" || fail "Cancel changed the background"
xs_keys Escape
xs_gone '^Display Settings$' 10 || fail "Escape did not close the dialog"
