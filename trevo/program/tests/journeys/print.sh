# Journey "print", sourced by journeys_xvfb.sh:
# File > Print Preview shows the traces on the page in place of the main window, Close brings
# the main window back; Ctrl+P and the print dialog's OK write a PDF whose page shows the traces
xs_need pdftoppm
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# V, the mnemonic of Print Preview.
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
xs_keys v
preview=$(xs_shown 'Print Preview$' "File > Print Preview" 10) || exit 1
sleep 1
xs_grab
read -r x y w h <<<"$(xs_geometry "$preview")"
# The page: white paper with the view's dark traces on it, in the preview's left half.
read -r white dark coloured <<<"$(xs_probe "$((x + 20))" "$((y + 60))" "$((w / 2 - 40))" "$((h / 3))")"
[ "$white" -ge 300 ] && [ $((dark + coloured)) -ge 5 ] ||
  fail "the preview shows no traces on its page (white, dark: $white $dark)"
xs_search --onlyvisible --name '^Quorvane$' >/dev/null &&
  fail "the main window stayed up beside the preview"
# Close, the last button of the preview's bar.
xs_click "$((x + 143))" "$((y + 42))"
xs_gone 'Print Preview$' 10 || fail "the preview's Close did not close it"
xs_window '^Quorvane$' 10 >/dev/null || fail "the main window did not come back"
wait_for_traces || fail "no traces after the preview"
# Print to the PDF printer through the print dialog.
xs_keys ctrl+p
xs_shown '^Print$' "Ctrl+P" 10 "$xs_main" >/dev/null
sleep 0.3
xs_keys Return
xs_gone '^Print$' 10 || fail "the print dialog did not close"
pdf=""
for _ in $(seq 1 50); do
  pdf=$(ls "$TMPDIR"/quorvane-print-*.pdf 2>/dev/null | head -1)
  [ -n "$pdf" ] && break
  sleep 0.2
done
[ -n "$pdf" ] || fail "printing wrote no PDF"
pdftoppm -r 50 -f 1 -l 1 "$pdf" "$xs_tmp/page" || fail "pdftoppm cannot read the PDF"
# The traces: blue pixels (the traces' colour, none of the labels') in the upper half of
# the page, which is mostly white paper.
python3 - "$xs_tmp"/page*.ppm <<'PY' || fail "the printed page shows no traces"
import sys
data = open(sys.argv[1], 'rb').read()
parts = data.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
top = pixels[: 3 * width * (height // 2)]
n = len(top) // 3
blue = white = 0
for i in range(0, 3 * n, 3):
    r, g, b = top[i], top[i + 1], top[i + 2]
    if b > r + 40 and b > g + 40:
        blue += 1
    elif r > 240 and g > 240 and b > 240:
        white += 1
print("printed page: %d blue, %d white of %d" % (blue, white, n))
sys.exit(0 if blue >= n // 1000 and white >= n // 2 else 1)
PY
