# Journey "zoomcopy", sourced by journeys_xvfb.sh:
# the zoom view of a selection copied with Ctrl+C puts a picture of its traces on the desktop's
# clipboard
xs_need xclip
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
pane=(140 190 900 390)
xs_drag 300 250 500 250
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys z
shown=0
for _ in $(seq 1 30); do
  xs_grab
  shown=$(ink "${pane[@]}" red)
  [ "$shown" -gt 0 ] && break
  sleep 0.2
done
[ "$shown" -gt 0 ] || fail "Window > Zoom View showed no traces of the selection"
xs_keys ctrl+c
clipboard_png "$xs_tmp/copied.png" || fail "Ctrl+C in the zoom view put no picture on the clipboard"
# The picture: mostly white paper with the traces' red in it.
png_check "$xs_tmp/copied.png" <<'PY' || fail "the copied picture shows no traces"
red = white = 0
for line in rows:
    for x in range(0, stride, bpp):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if r > 120 and r > g + 60 and r > b + 60:
            red += 1
        elif r > 240 and g > 240 and b > 240:
            white += 1
print("copied picture %dx%d: %d red, %d white" % (w, h, red, white))
sys.exit(0 if red >= 20 and white >= w * h // 3 else 1)
PY
