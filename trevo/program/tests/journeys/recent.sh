# Journey "recent", sourced by journeys_xvfb.sh:
# the file opened is the File menu's first recent file: with its window closed, Alt+F and 1 open
# it again, also after a restart
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
close_document_window
for _ in $(seq 1 30); do
  traces_shown || break
  sleep 0.2
done
traces_shown && fail "closing its window left the recording shown"
# 1, the mnemonic of the first recent file in the File menu.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
xs_keys 1
wait_for_traces || fail "File > 1 did not open the recent file"
# The list is kept: after a restart with no file, File > 1 opens it again.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*  # the new start writes its own
xs_program
traces_shown && fail "traces shown before a file was opened"
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu after the restart"
xs_keys 1
wait_for_traces || fail "File > 1 did not open the recent file after a restart"
