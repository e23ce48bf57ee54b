# Journey "close", sourced by journeys_xvfb.sh:
# File > Close by its mnemonic takes the document's window off the screen, its caption buttons
# with it
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
trace_window || fail "no document window on the screen"
buttons=("${caption_buttons[@]}")
[ "$(ink "${buttons[@]}")" -gt 0 ] || fail "no caption buttons at first"
# C, the mnemonic of Close in the File menu.
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
xs_keys c
gone=""
for _ in $(seq 1 30); do
  sleep 0.2
  traces_shown && continue
  xs_grab
  [ "$(ink "${buttons[@]}")" -eq 0 ] && gone=yes && break
done
[ -n "$gone" ] || fail "File > Close left the document's window on the screen"
kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended after File > Close"
