# Journey "copypicture", sourced by journeys_xvfb.sh:
# a drag over the ECG in the trace view selects a span and Ctrl+C copies it; the picture on
# the desktop's clipboard (image/png) shows the selection's signal as the view draws it: the
# ECG's red trace in its band rises and falls over much of the band's height (its beats), not
# a flat line on a scale far wider than the signal; the trace view's own ECG trace is red too
xs_need xclip
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_grab
[ "$(ink 140 150 900 200 red)" -gt 0 ] || fail "the trace view shows no red ECG trace"
xs_drag 300 250 500 250
wait_for selection_shown || fail "the drag showed no selection"
copy_selection || fail "Ctrl+C over the selection offered nothing"
clipboard_png "$xs_tmp/copied.png" || fail "Ctrl+C put no picture on the clipboard"
png_check "$xs_tmp/copied.png" <<'PY' || fail "the copied picture does not show the ECG's beats"
# The ECG's band is the upper half; the rows that hold its red trace.
red_rows = set()
for y, line in enumerate(rows[:h // 2]):
    for x in range(0, stride, bpp):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if r > 100 and r > g + 60 and r > b + 60:
            red_rows.add(y)
            break
extent = (max(red_rows) - min(red_rows) + 1) if red_rows else 0
print("copied picture %dx%d: the ECG's red spans %d of %d rows" % (w, h, extent, h // 2))
sys.exit(0 if extent >= h // 8 else 1)
PY
