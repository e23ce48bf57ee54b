# Journey "print", sourced by journeys_xvfb.sh:
# File > Print Preview shows the traces on the page in place of the main window, Close and
# Escape bring the main window back; Ctrl+P shows the print dialog drawn and centred on the
# main window, its Cancel takes a click, and its OK writes a PDF whose page shows the traces
# and holds the document's title as text, and a box tells where the PDF went
xs_need pdftoppm pdftotext
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# V, the mnemonic of Print Preview.
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
xs_keys v
preview=$(xs_shown 'Print Preview$' "File > Print Preview" 10) || exit 1
read -r x y w h <<<"$(xs_geometry "$preview")"
# The page: white paper with the view's dark traces on it, in the preview's left half.
page_shown() {
  xs_grab
  read -r white dark coloured <<<"$(xs_probe "$((x + 20))" "$((y + 60))" "$((w / 2 - 40))" "$((h / 3))")"
  [ "$white" -ge 300 ] && [ $((dark + coloured)) -ge 5 ]
}
wait_for page_shown || fail "the preview shows no traces on its page (white, dark: $white $dark)"
xs_search --onlyvisible --name '^Quorvane$' >/dev/null &&
  fail "the main window stayed up beside the preview"
# Close, the last button of the preview's bar.
xs_click "$((x + 143))" "$((y + 42))"
xs_gone 'Print Preview$' 10 || fail "the preview's Close did not close it"
xs_window '^Quorvane$' 10 >/dev/null || fail "the main window did not come back"
wait_for_traces || fail "no traces after the preview"
# Escape closes the preview too, and the main window's traces come back on the screen.
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu after the preview"
xs_keys v
xs_window 'Print Preview$' 10 >/dev/null || fail "File > Print Preview showed no preview again"
sleep 0.5
xs_keys Escape
xs_gone 'Print Preview$' 10 || fail "Escape did not close the preview"
wait_for_traces || fail "no traces after the preview closed with Escape"
# Print to the PDF printer through the print dialog.
xs_keys ctrl+p
dialog=$(xs_shown '^Print$' "Ctrl+P" 10 "$xs_main") || exit 1
# The print dialog, drawn on the screen, centred on the main window.
read -r x y w h <<<"$(xs_geometry "$dialog")"
print_drawn() {
  xs_grab
  read -r white dark _ <<<"$(xs_probe "$x" "$y" "$w" "$h")"
  [ "$white" -ge 20 ] && [ "$dark" -ge 3 ] && [ "$dark" -le 600 ]
}
wait_for print_drawn || fail "the print dialog is not drawn on the screen (white, dark: $white $dark)"
read -r mx my mw mh <<<"$(xs_geometry "$xs_main")"
dx=$((x + w / 2 - mx - mw / 2)) dy=$((y + h / 2 - my - mh / 2))
[ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ] ||
  fail "the print dialog is not centred on the main window (off by $dx, $dy)"
# The dialog takes clicks: its Cancel button (at its lower right corner) closes it.
xs_click $((x + w - 52)) $((y + h - 23))
xs_gone '^Print$' 10 || fail "a click on the print dialog's Cancel did not close it"
xs_keys ctrl+p
xs_window '^Print$' 10 >/dev/null || fail "Ctrl+P showed no print dialog again"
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
# The PDF printer chose the file: a box over the main window says where it is.
told=$(xs_shown '^Print to PDF$' "printing to the PDF printer" 10 "$xs_main") || exit 1
xs_keys Return
xs_gone '^Print to PDF$' 10 || fail "Return did not close the box that tells where the PDF went"
pdftotext "$pdf" - | grep -q 'ecg\.zeltvo' || fail "the printed PDF holds no title text: $(pdftotext "$pdf" -)"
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
