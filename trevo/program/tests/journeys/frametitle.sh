# Journey "frametitle", sourced by journeys_xvfb.sh:
# the main frame carries no title bar of the window manager's: it draws its title, the
# program's name, in its own strip, in the room between the menu titles and the caption
# buttons (centred there), inside the screen
xs_program
read -r mx my mw mh <<<"$(xs_geometry "$xs_main")"
name=$(xdotool getwindowname "$xs_main")
[[ "$name" == Quorvane* ]] || fail "the main window is named \"$name\", not after the program"
xs_grab
# The strip's free room: right of the menu titles (the last, Help, ends before 460), left of
# the caption buttons (the right 130 pixels); the title's ink lies about its centre.
room=$((mw - 130 - 460))
half=$((room / 2))
left=$(ink $((mx + 460)) $((my + 2)) "$half" 24)
right=$(ink $((mx + 460 + half)) $((my + 2)) "$half" 24)
[ $((left + right)) -gt 0 ] || fail "the main frame's strip shows no title between its menus and buttons"
[ "$left" -gt 0 ] && [ "$right" -gt 0 ] ||
  fail "the title is not centred between the menus and the buttons (ink $left left, $right right)"
read -r white dark coloured <<<"$(xs_probe $((mx + 460)) $((my + 2)) "$room" 24)"
[ "$dark" -gt 0 ] || fail "the title in the strip has no dark text pixels"
[ "$mx" -ge 0 ] && [ "$my" -ge 0 ] || fail "the main frame begins off the screen at $mx,$my"
