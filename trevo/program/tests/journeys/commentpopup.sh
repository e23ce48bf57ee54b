# Journey "commentpopup", sourced by journeys_xvfb.sh:
# in the zoom view of a selection around the first comment, holding the button on the comment's
# number box shows its popup; the release removes it
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# From 0.5 s to 2.4 s of the trace view, around the comment at 1 s.
trace_window || fail "no document window on the screen"
xs_drag "$(time_x 0.5)" 250 "$(time_x 2.4)" 250
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys z
sleep 1.5
# Where the popup stands: over the white plot of the zoom view, right of the comment's stem.
popup_area=(420 570 180 24)
xs_grab
read -r before _ <<<"$(xs_probe "${popup_area[@]}")"
[ "$before" -ge 900 ] || fail "no white plot where the popup will stand ($before)"
# The number box of comment 1 stands on the time scale under the stem at 1 s.
xdotool mousemove 363 614 mousedown 1
shown=""
for _ in $(seq 1 20); do
  sleep 0.1
  xs_grab
  read -r held _ <<<"$(xs_probe "${popup_area[@]}")"
  [ "$held" -le 300 ] && shown=yes && break
done
xdotool mouseup 1
[ -n "$shown" ] || fail "holding the button on the comment showed no popup ($held)"
gone=""
for _ in $(seq 1 20); do
  sleep 0.1
  xs_grab
  read -r after _ <<<"$(xs_probe "${popup_area[@]}")"
  [ "$after" -ge 900 ] && gone=yes && break
done
[ -n "$gone" ] || fail "the popup stayed after the release ($after)"
# The zoom view's close button: the program still ends badly with a zoom view open beside
# the trace view, which is not this journey's subject.
close_document_window
sleep 0.5
