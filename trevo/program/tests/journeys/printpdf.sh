# Journey "printpdf", sourced by journeys_xvfb.sh:
# File > Page Setup... shows its dialog over the main window, with the margins' unit and a
# paper size; Legal chosen there makes the preview's page narrower for its height than the A4
# page before it; Ctrl+P with "Print to file" checked asks for the file ("Print to File"), and
# the PDF written there is on Legal paper, holds the document's title and the channels' titles
# as text and the plot as lines, no image, its traces in the colour the screen draws them, and
# nothing more is told
xs_need pdftotext pdfinfo pdfimages
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The traces' two commonest colours on the screen (neither grey nor white), as "r g b" each.
read -r trace_colour second_colour <<<"$(python3 - "$xs_tmp/screen.xwd" 80 140 700 420 <<'PY'
import collections, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
seen = collections.Counter()
for yy in range(max(0, y), min(height, y + hh)):
    for xx in range(max(0, x), min(width, x + w)):
        o = yy * line + 4 * xx
        b, g, r = pixels[o], pixels[o + 1], pixels[o + 2]
        if max(r, g, b) - min(r, g, b) > 60:
            seen[(r, g, b)] += 1
top = [c for c, _ in seen.most_common(2)]
top += top[:1] * (2 - len(top))
print(' '.join('%d,%d,%d' % c for c in top))
PY
)"
[ -n "$trace_colour" ] || fail "no trace colour on the screen"
trace_colour=${trace_colour//,/ }
second_colour=${second_colour//,/ }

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
# The trace view's plot is lines: no image on the page, and its traces there in their colour
# on the screen.
images=$(pdfimages -list "$docs/printed.pdf" | tail -n +3)
[ -z "$images" ] || fail "the printed view page holds images: $images"
xs_need pdftoppm
# Lines not smoothed: a trace thinner than a pixel of the rendering keeps its colour.
pdftoppm -r 100 -aa no -aaVector no -f 1 -l 1 -singlefile "$docs/printed.pdf" "$xs_tmp/printed" ||
  fail "the printed PDF cannot be rendered"
[ -n "${QV_XS_KEEP:-}" ] && pdftoppm -png -r 100 -f 1 -l 1 -singlefile "$docs/printed.pdf" \
  "$QV_XS_KEEP/printed-page"
# The share, in ten-thousandths, of the page's pixels near the colour "r g b".
page_share() {
  python3 - "$xs_tmp/printed.ppm" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
pixels = data[at + 1:]
r0, g0, b0 = (int(v) for v in sys.argv[2:5])
hits = total = 0
for o in range(0, len(pixels) - 2, 3):
    total += 1
    hits += abs(pixels[o] - r0) < 48 and abs(pixels[o + 1] - g0) < 48 and abs(pixels[o + 2] - b0) < 48
print(hits * 10000 // (total or 1))
PY
}
for colour in "$trace_colour" "$second_colour"; do
  share=$(page_share $colour)
  [ "$share" -ge 15 ] ||
    fail "the printed page holds $share ten-thousandths in the trace colour $colour seen on the screen"
done
xs_search --onlyvisible --name '^Print to PDF$' >/dev/null && fail "a print to a file chosen told more"
ls "$TMPDIR"/quorvane-print-*.pdf >/dev/null 2>&1 && fail "a print to a file also wrote a temporary PDF"
