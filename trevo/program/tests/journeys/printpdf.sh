# Journey "printpdf", sourced by journeys_xvfb.sh:
# File > Page Setup... shows its dialog over the main window, with the margins' unit and a
# paper size; Legal chosen there makes the preview's page narrower for its height than the A4
# page before it; Ctrl+P with "Print to file" checked asks for the file ("Print to File"), and
# the PDF written there is on Legal paper, holds the document's title and the channels' titles
# as text and the plot as one lossless image, and nothing more is told
xs_need pdftotext pdfinfo pdfimages
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"

# The page of the preview: width to height of the white paper, in thousandths.
preview_ratio() {
  local x y w h
  read -r x y w h <<<"$(xs_geometry "$1")"
  python3 - "$xs_tmp/screen.xwd" "$x" $((y + 60)) "$w" $((h - 60)) <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
rows = cols = None
xs, ys = [], []
for yy in range(max(0, y), min(height, y + hh), 2):
    for xx in range(max(0, x), min(width, x + w), 2):
        o = yy * line + 4 * xx
        if pixels[o] == 255 and pixels[o + 1] == 255 and pixels[o + 2] == 255:
            xs.append(xx)
            ys.append(yy)
if not xs:
    print(0)
else:
    print((max(xs) - min(xs)) * 1000 // max(1, max(ys) - min(ys)))
PY
}
# Opens the preview, waits until its page is drawn and prints its ratio; closes it again.
preview_page() {
  local preview ratio="" last=""
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+f
  xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
  xs_keys v
  preview=$(xs_shown 'Print Preview$' "File > Print Preview" 10) || exit 1
  read -r x y w h <<<"$(xs_geometry "$preview")"
  region_settled "$x" "$y" "$w" "$h" || fail "the preview kept changing"
  ratio=$(preview_ratio "$preview")
  xs_shot "$xs_tmp/preview-$1.png"
  xs_keys Escape
  xs_gone 'Print Preview$' 10 || fail "Escape did not close the preview"
  wait_for_traces || fail "no traces after the preview"
  echo "$ratio"
}

a4=$(preview_page a4)
[ "$a4" -ge 650 ] && [ "$a4" -le 760 ] || fail "the preview's A4 page is $a4 thousandths wide for its height"

# Page Setup: Si&ze's list, two down from A4 to Legal.
xs_keys alt+f
xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
xs_keys g
setup=$(xs_shown '^Page Setup$' "File > Page Setup..." 10 "$xs_main") || exit 1
wait_for has_focus "$setup" || fail "the Page Setup dialog does not take the keys"
xs_shot "$xs_tmp/pagesetup.png"
xs_keys alt+z Down Down Return
xs_gone '^Page Setup$' 10 || fail "OK did not close the Page Setup dialog"

legal=$(preview_page legal)
[ "$legal" -ge 560 ] && [ "$legal" -le 650 ] ||
  fail "after Legal was chosen the preview's page is $legal thousandths wide for its height (A4: $a4)"

# Print to file: the file is asked for, and the PDF written there.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+p
dialog=$(xs_shown '^Print$' "Ctrl+P" 10 "$xs_main") || exit 1
wait_for has_focus "$dialog" || fail "the print dialog does not take the keys"
xs_keys alt+l Return
xs_gone '^Print$' 10 || fail "the print dialog did not close"
ask=$(xs_shown '^Print to File$' "Print with \"Print to file\" checked" 10 "$xs_main") || exit 1
wait_for has_focus "$ask" || fail "the Print to File dialog does not take the keys"
xs_type "$docs/printed.pdf"
xs_keys Return
xs_gone '^Print to File$' 10 || fail "the Print to File dialog did not close"
printed() { [ -s "$docs/printed.pdf" ]; }
wait_for printed || fail "printing to a file wrote no $docs/printed.pdf"
pdfinfo "$docs/printed.pdf" | grep -q '612 x 1008' ||
  fail "the printed page is not Legal: $(pdfinfo "$docs/printed.pdf" | grep 'Page size')"
text=$(pdftotext "$docs/printed.pdf" -)
grep -q 'ecg\.zeltvo' <<<"$text" || fail "the printed PDF holds no title text: $text"
for channel in ECG Respiration; do
  grep -q "$channel" <<<"$text" || fail "the printed PDF holds the channel title $channel not as text: $text"
done
# The trace view's traces are one bitmap, which the PDF keeps lossless (not JPEG).
images=$(pdfimages -list "$docs/printed.pdf" | tail -n +3)
[ "$(grep -c . <<<"$images")" -le 1 ] && ! grep -q jpeg <<<"$images" ||
  fail "the printed page holds more than the plot's image, or a JPEG: $images"
xs_search --onlyvisible --name '^Print to PDF$' >/dev/null && fail "a print to a file chosen told more"
ls "$TMPDIR"/quorvane-print-*.pdf >/dev/null 2>&1 && fail "a print to a file also wrote a temporary PDF"
