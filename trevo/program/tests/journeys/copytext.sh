# Journey "copytext", sourced by journeys_xvfb.sh:
# everything selected with Ctrl+A and copied with Ctrl+C: a receiver asking for its text gets
# the options dialog first; OK gives a block header (interval, channel titles, range) and the
# rows of every channel with their time, lines ended by CR LF, the ECG's values in volts; a
# second request asks nothing;
# with only channel 1 typed into the dialog, the rows hold the time and one channel; Escape
# gives an empty text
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
copy_selection || fail "Ctrl+C over the selection offered no text"
request_text "$xs_tmp/all.txt"
xs_shown 'Data to Text$' "Asking for the copied text" 15 "$xs_main" >/dev/null
sleep 0.3
xs_keys Return
xs_gone 'Data to Text$' 10 || fail "OK did not close the options dialog"
wait "$reader"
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
copy_selection || fail "the second Ctrl+C offered no text"
request_text "$xs_tmp/one.txt"
xs_shown 'Data to Text$' "The new copy" 15 "$xs_main" >/dev/null
sleep 0.3
xs_keys alt+h ctrl+a BackSpace 1 Return
xs_gone 'Data to Text$' 10 || fail "OK did not close the options dialog with channel 1 typed"
wait "$reader"
one=$(data_columns "$xs_tmp/one.txt")
[ "$one" -eq 2 ] || fail "channel 1 alone gave $one columns (all: $all)"
# Escape: the receiver gets an empty text.
copy_selection || fail "the third Ctrl+C offered no text"
request_text "$xs_tmp/none.txt"
xs_shown 'Data to Text$' "The third copy" 15 "$xs_main" >/dev/null
sleep 0.3
xs_keys Escape
xs_gone 'Data to Text$' 10 || fail "Escape did not close the options dialog"
xs_drawn "$xs_main" "" 10 || fail "after the options dialog the main window is $xs_why"
wait "$reader"
[ "$(tr -d '\0' <"$xs_tmp/none.txt" | wc -c)" -eq 0 ] || fail "Escape still gave text"
