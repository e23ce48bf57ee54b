# Journey "config", sourced by journeys_xvfb.sh:
# Help > Configuration (by keys) shows the Configuration Information window; the arrow keys
# move through its tabs and show another text; asking again keeps one window; Copy to
# Clipboard (Alt+T) puts "Generated on <date>", an empty line and a "---------" block per
# section on the clipboard, read back with xclip when it is installed; Close (Alt+C) closes it

open_configuration() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys F10 Down Left
  xs_menu 5 >/dev/null || fail "F10, Down and Left opened no menu"
  # From About, up past Send Feedback to Configuration.
  xs_keys Up Up Up Return
}
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
open_configuration
config=$(xs_shown '^Configuration Information$' "Help > Configuration" 10 "$xs_main") || exit 1
sleep 0.5
read -r x y w h <<<"$(xs_geometry "$config")"
[ "$w" -ge 300 ] && [ "$h" -ge 200 ] || fail "the window is only ${w}x${h}"
xs_grab
first=$(region_digest $((x + 20)) $((y + 90)) $((w - 40)) $((h - 150)))
xs_keys Right
sleep 0.3
xs_grab
second=$(region_digest $((x + 20)) $((y + 90)) $((w - 40)) $((h - 150)))
[ "$first" != "$second" ] || fail "the Right key on the tabs did not show another section"
# Asked for again, the open window comes to the top: still one.
open_configuration
sleep 0.5
[ "$(xs_search --onlyvisible --name '^Configuration Information$' | wc -l)" -eq 1 ] ||
  fail "a second Help > Configuration opened a second window"
xdotool windowactivate --sync "$config" 2>/dev/null
xs_keys alt+t
if command -v xclip >/dev/null; then
  timeout 10 xclip -selection clipboard -t text/plain -o >"$xs_tmp/config.txt" 2>/dev/null ||
    fail "Copy to Clipboard offered no text"
  head -1 "$xs_tmp/config.txt" | grep -q '^Generated on .*[0-9]' ||
    fail "the copy does not begin with its date: $(head -c 80 "$xs_tmp/config.txt")"
  [ "$(sed -n 2p "$xs_tmp/config.txt" | tr -d '\r')" = "" ] ||
    fail "no empty line after the date"
  for title in System Quorvane Add-Ons Documents; do
    grep -q "^--------- $title"$'\r'"\?$" "$xs_tmp/config.txt" ||
      fail "the copy has no \"$title\" section"
  done
  grep -q 'ecg' "$xs_tmp/config.txt" || fail "the documents section does not name the recording"
  grep -q '^--------- Contacts' "$xs_tmp/config.txt" && fail "the copy holds a Contacts section"
fi
xs_keys alt+c
xs_gone '^Configuration Information$' 5 || fail "Close (Alt+C) did not close the window"
