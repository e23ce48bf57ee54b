# Journey "convert", sourced by journeys_xvfb.sh:
# "/convert" of a damaged file opens no window, names the file on standard error and ends with 1
xs_program
xs_drawn "$xs_main" || fail "the main window before the conversion $xs_why"
# The converting process's own windows: the running program may map windows of its own
# meanwhile (later on a slower build).
(cd "$docs" && exec timeout 60 "$QV_PROGRAM" /convert noise.zeltvo out.zeltvo \
  >"$xs_tmp/convert.out" 2>"$xs_tmp/convert.err") &
convert_pid=$!
opened=""
while kill -0 "$convert_pid" 2>/dev/null; do
  for pid in $(pgrep -P "$convert_pid"); do
    [ -n "$(xs_search --onlyvisible --pid "$pid" 2>/dev/null)" ] && opened=yes
  done
  sleep 0.1
done
wait "$convert_pid"
status=$?
[ -z "$opened" ] || fail "the conversion opened a window"
[ "$status" -eq 1 ] || fail "the conversion ended with $status"
grep -q "noise.zeltvo" "$xs_tmp/convert.err" || fail "the message does not name the file"
grep -q "%1" "$xs_tmp/convert.err" && fail "the message has an unfilled placeholder"
[ -e "$docs/out.zeltvo" ] && fail "a failed conversion wrote its target"
xs_drawn "$xs_main" || fail "the main window after the conversion $xs_why"
