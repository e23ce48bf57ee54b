# Journey "damaged", sourced by journeys_xvfb.sh:
# a damaged file named in the dialog gives a message box; the program goes on
xs_program
open_through_dialog "$docs/noise.zeltvo"
# The message box is captioned with the product's name, the main window "Quorvane".
xs_shown '^Quorvane .+' "Opening the damaged file" 10 "$xs_main" >/dev/null
xs_keys Return
xs_gone '^Quorvane .+' 5 || fail "the message did not close with Return"
kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended after the damaged file"
xs_drawn "$xs_main" "" 10 || fail "after the damaged file the main window is $xs_why"
# The program goes on: the next file opens and shows.
open_through_dialog "$docs/ecg.zeltvo"
wait_for_traces || fail "no traces after the damaged file"
