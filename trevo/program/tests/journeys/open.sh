# Journey "open", sourced by journeys_xvfb.sh:
# File > Open through the file dialog shows the recording's traces
xs_program
open_through_dialog "$docs/ecg.zeltvo"
wait_for_traces || fail "no traces after File > Open (white, dark: $white $dark)"
