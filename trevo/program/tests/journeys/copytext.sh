# Journey "copytext", sourced by journeys_xvfb.sh:
# everything selected with Ctrl+A and copied with Ctrl+C: the copy asks the text options at
# once, over the main window; another program reading the text afterwards (xclip, as a
# clipboard manager does after every copy) opens no window and gets a block header
# (interval, channel titles, range) and the rows of every channel with their time, lines
# ended by CR LF, the ECG's values in volts; a second read gives the same text;
# with only channel 1 typed into the dialog, the rows hold the time and one channel; Escape
# keeps the options as they stood: the text holds every channel again
xs_need xclip
# The columns of the data rows: header lines (a label ending in "=") and the comment
# annotation ending a row ("#" ...) are not counted.
data_columns() {
  awk -F'\t' '$1 !~ /=$/ { c = NF - ($NF ~ /^#/); if (c > n) n = c } END { print n + 0 }' "$1"
}
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+a
copy_selection Return || fail "Ctrl+C over the selection offered no text"
# Another program's read: no window comes up, the text arrives by itself.
request_text "$xs_tmp/all.txt"
if wait_for_reader; then :; else
  xs_search --onlyvisible --name 'Data to Text$' >/dev/null &&
    fail "another program's read of the copy opened the text options"
  fail "another program's read of the copy got no text"
fi
xs_search --onlyvisible --name 'Data to Text$' >/dev/null &&
  fail "another program's read of the copy opened the text options"
xs_drawn "$xs_main" "" 10 || fail "while another program read the copy, the main window is $xs_why"
all=$(data_columns "$xs_tmp/all.txt")
[ "$(wc -l <"$xs_tmp/all.txt")" -ge 9 ] && [ "$all" -ge 3 ] ||
  fail "OK gave no rows of the channels ($all columns)"
head -c 9 "$xs_tmp/all.txt" | grep -qx 'Interval=' || fail "the text does not start with its block header"
grep -q '^ChannelTitle=	' "$xs_tmp/all.txt" || fail "the block header names no channels"
grep -q '^Range=	' "$xs_tmp/all.txt" || fail "the block header gives no ranges"
# The ECG's samples in volts, as the trace view reads them: the largest is the example's peak
# of 1.2998 V.
ecg_peak=$(python3 - "$xs_tmp/all.txt" <<'PY'
import sys
best = None
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    fields = line.rstrip('\r\n').split('\t')
    if len(fields) < 3 or fields[0].endswith('='):
        continue
    try:
        value = float(fields[1])
    except ValueError:
        continue
    best = value if best is None else max(best, value)
print(best)
PY
)
python3 -c "import sys; sys.exit(abs(float(sys.argv[1]) - 1.2998) > 0.01)" "$ecg_peak" 2>/dev/null ||
  fail "the copied ECG peaks at $ecg_peak, not at the 1.2998 V the recording holds"
[ "$(grep -c $'\r$' "$xs_tmp/all.txt")" -eq "$(wc -l <"$xs_tmp/all.txt")" ] ||
  fail "the lines do not end with CR LF"
# Asked again, the same copy renders at once.
timeout 10 xclip -selection clipboard -t text/plain -o >"$xs_tmp/again.txt" 2>/dev/null ||
  fail "a second request for the text did not answer at once"
cmp -s "$xs_tmp/all.txt" "$xs_tmp/again.txt" || fail "the second request gave another text"
# A new copy asks again: only channel 1, typed into the channel list.
copy_selection alt+h ctrl+a BackSpace 1 Return || fail "the second Ctrl+C offered no text"
request_text "$xs_tmp/one.txt"
wait_for_reader || fail "the read of the second copy got no text"
one=$(data_columns "$xs_tmp/one.txt")
[ "$one" -eq 2 ] || fail "channel 1 alone gave $one columns (all: $all)"
# Escape keeps the options as they stood; the channels are the new copy's: all of them.
copy_selection Escape || fail "the third Ctrl+C offered no text"
xs_drawn "$xs_main" "" 10 || fail "after the options dialog the main window is $xs_why"
request_text "$xs_tmp/kept.txt"
wait_for_reader || fail "the read of the third copy got no text"
kept=$(data_columns "$xs_tmp/kept.txt")
[ "$kept" -eq "$all" ] || fail "after Escape the text has $kept columns, not the $all of every channel"
