# Journey "handoff", sourced by journeys_xvfb.sh:
# a cut recording handed over by a second instance: its message box comes up focused in front,
# Return answers it, and the program goes on
xs_program
xs_drawn "$xs_main" "" 10 || fail "before the hand-off the main window is $xs_why"
# The second instance waits while the first one shows its answer.
timeout 30 "$QV_PROGRAM" "$docs/cut.zeltvo" >"$xs_tmp/second.out" 2>&1 &
box=$(xs_shown '^Quorvane .+' "The cut recording handed over" 10 "$xs_main") || exit 1
for _ in $(seq 1 50); do
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ] && break
  sleep 0.1
done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ] || fail "the message box is not in front"
xs_keys Return
xs_gone '^Quorvane .+' 5 || fail "the message did not close with Return"
kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended after the cut recording"
# The main window is drawn again where the box was.
xs_drawn "$xs_main" "" 10 || fail "after the cut recording the main window is $xs_why"
