# Journey "open", sourced by journeys_xvfb.sh:
# File > Open shows the file dialog drawn on the screen (its list and name box white, its
# labels dark) and centred on the main window; a typed path and Enter show the traces
xs_program
main_click "${file_title[@]}"
xs_menu 5 >/dev/null || fail "clicking File opened no menu"
xs_click "${open_item[@]}"
dialog=$(xs_window '^Open$' 10) || fail "File > Open showed no file dialog"
read -r x y w h <<<"$(xs_geometry "$dialog")"
# What the user sees: the screen (not the window's own image) cropped to the dialog.
dialog_drawn() {
  xs_grab
  read -r white dark _ <<<"$(xs_probe "$x" "$y" "$w" "$h")"
  [ "$white" -ge 100 ] && [ "$dark" -ge 3 ] && [ "$dark" -le 600 ]
}
wait_for dialog_drawn || fail "the file dialog is not drawn on the screen (white, dark: $white $dark)"
read -r mx my mw mh <<<"$(xs_geometry "$xs_main")"
dx=$((x + w / 2 - mx - mw / 2)) dy=$((y + h / 2 - my - mh / 2))
[ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ] ||
  fail "the file dialog is not centred on the main window (off by $dx, $dy)"
xs_type "$docs/ecg.zeltvo"
xs_keys Return
xs_gone '^Open$' 10 || fail "the file dialog did not close"
wait_for_traces || fail "no traces after File > Open (white, dark: $white $dark)"
