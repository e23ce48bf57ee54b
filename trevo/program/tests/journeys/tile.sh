# Journey "tile", sourced by journeys_xvfb.sh:
# two recordings, Window > Tile: the left window's right border strip shows no piece of the
# traces the windows showed before, and the right window's right border is drawn whole (none
# of the workspace grey where the window's wider client area lay before)
"$maker" --example pressure "$docs/pressure.zeltvo" || fail "no second recording written"
xs_program "$docs/ecg.zeltvo" "$docs/pressure.zeltvo"
wait_for_traces || fail "the recordings were not shown"
sleep 1
# T, the mnemonic of Tile in the Window menu.
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys t
sleep 2
# The left window ends at x 639; its border strip left of the outline, right of the traces
# (which run to the client's edge), is plain. The right window ends at x 1277; its border
# strip, from below the caption to the bottom, is the frame's, not the workspace's grey
# (171, 171, 171). Both once the tiled windows are drawn (a loaded machine draws late).
tiled_clean() {
  xs_grab
  read -r _ dark _ <<<"$(xs_probe 636 140 3 440)"
  grey=$(xs_colour_share 1272 120 6 740 171 171 171)
  [ "$dark" -le 5 ] && [ "$grey" -le 5 ]
}
wait_for tiled_clean || {
  [ "$dark" -le 5 ] || fail "trace fragments on the tiled window's border ($dark)"
  fail "the right window's border shows the workspace ($grey)"
}
