# Journey "menus", sourced by journeys_xvfb.sh:
# every item of every menu whose text ends in "..." (it opens a dialog), as the program built
# its menus (the "Menu" lines of its start-up log), first with no document, then with the
# example recording open and a span selected: chosen by keys, the window it opens is drawn
# on the screen (xs_drawn); Escape closes it; chosen again, a click on its Cancel button
# closes it (the button's place from the program's log, which notes where each window's
# Cancel lies when it is first drawn; the button is looked at before the click), or, for a
# window without one, its caption's close button; after each, the main window still repaints
# after a key (F10 highlights the first menu title). The walk goes on past a fault and fails at its end
# naming each menu item that failed and how.

# The last menus built, one line an item that opens a dialog: the title's mnemonic, the
# Down presses to the item (and to the item in its submenu, "-" for none), and its name.
dialog_items() {
  xs_log | python3 -c '
import re, sys
lines = [l.rstrip("\r\n") for l in sys.stdin]
menus = []
for l in lines:
    m = re.match(r"^[0-9.]+: Menu (.*)$", l)
    if not m:
        continue
    # A rebuild starts again at the first drop-down.
    title = m.group(1).split(": ", 1)[0]
    if menus and title == menus[0][0]:
        menus = []
    menus.append((title, m.group(1)[len(title) + 2:]))
def split(items):
    out, depth, cur = [], 0, ""
    for ch in items:
        if ch == "|" and depth == 0:
            out.append(cur)
            cur = ""
            continue
        depth += ch == "["
        depth -= ch == "]"
        cur += ch
    return out
def plain(text):
    return text.split("\t")[0].replace("&&", "\0").replace("&", "").replace("\0", "&")
for title, items in menus:
    key = re.search(r"&([^&])", title)
    if not key:
        continue
    downs = 0
    for item in split(items):
        if item == "-":
            continue
        if item.startswith(">"):
            name, inner = item[1:].split("[", 1)
            sub = 0
            for s in split(inner[:-1]):
                if s == "-":
                    continue
                if plain(s).endswith("..."):
                    print(key.group(1).lower(), downs, sub, plain(title) + " > " + plain(name) + " > " + plain(s), sep="\t")
                sub += 1
        elif plain(item).endswith("..."):
            print(key.group(1).lower(), downs, "-", plain(title) + " > " + plain(item), sep="\t")
        downs += 1
'
}

# Where the window titled $1 has its Cancel button, as "x y w h" from the window's corner (the
# program's log line "Window "title" Cancel x,y wxh"); nothing for a window without one.
cancel_place() {
  xs_log | grep -F "Window \"$1\" Cancel " | tail -1 |
    sed -nE 's/.* Cancel ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+)$/\1 \2 \3 \4/p'
}

# The visible windows other than the main window and the drop-down menus.
other_windows() {
  local id
  for id in $(xs_search --onlyvisible --name '.'); do
    [ "$id" = "$xs_main" ] && continue
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = quorvane ] && continue
    echo "$id"
  done | sort
}

# Chooses the item by keys: Alt and the title's mnemonic (the drop-down opens with nothing
# selected), Down to the item (Right opens its submenu at its first item, Down to the item in
# it), Return.
choose() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys "alt+$1"
  xs_menu 5 >/dev/null || fail "$4: Alt+$1 opened no menu"
  local _
  for _ in $(seq 0 "$2"); do xs_keys Down; done
  if [ "$3" != "-" ]; then
    xs_keys Right
    for _ in $(seq 1 "$3"); do xs_keys Down; done
  fi
  xs_keys Return
}

# Waits up to 3 seconds for a window that was not there before ($1, the list before); prints
# it.
new_window() {
  local _ id
  for _ in $(seq 1 15); do
    id=$(comm -13 <(echo "$1") <(other_windows) | tail -1)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.2
  done
  return 1
}

# The program answers: F10 highlights the first menu title, Escape takes it off again.
still_answers() {
  local x y w _ before after
  kill -0 "$xs_program_pid" 2>/dev/null || fail "$1: the program ended"
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  read -r x y w _ <<<"$(xs_geometry "$xs_main")"
  xs_grab
  before=$(region_digest "$x" "$y" 160 60)
  xs_keys F10
  for _ in $(seq 1 25); do
    xs_grab
    after=$(region_digest "$x" "$y" 160 60)
    [ "$after" != "$before" ] && break
    sleep 0.2
  done
  [ "$after" != "$before" ] || fail "$1: afterwards the main window did not repaint after F10"
  xs_keys Escape Escape
  sleep 0.2
  [ -z "$(xs_menus)" ] || xs_keys Escape
}

# What the walk found wrong, a line each; the journey fails with all of them at its end.
problems=""
note() {
  echo "  FOUND: $1"
  problems="$problems"$'\n'"$1"
}
# A window the walk could not close its way: Alt+F4, then Escape, until it goes.
close_left() {
  local _
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$1" 2>/dev/null
    xs_keys alt+F4
    sleep 0.5
    xs_search --onlyvisible --name . | grep -qx "$1" || return 0
    xs_keys Escape
  done
  fail "a window the walk opened stays open: \"$(xdotool getwindowname "$1" 2>/dev/null)\"$problems"
}

# Every dialog item of the menus as they are now; $1 names the state.
walk_menus() {
  local items key downs sub name before id title x y w cx cy cw ch how dark _ opened=0
  items=$(dialog_items)
  [ -n "$items" ] || fail "the start-up log holds no menus with a dialog item ($1)"
  while IFS=$'\t' read -r key downs sub name; do
    before=$(other_windows)
    choose "$key" "$downs" "$sub" "$name ($1)"
    if ! id=$(new_window "$before"); then
      # A disabled item opens nothing: the drop-down stays open, or closes.
      echo "  $name ($1): opens nothing here"
      xs_keys Escape Escape Escape
      still_answers "$name ($1)"
      continue
    fi
    opened=$((opened + 1))
    title=$(xdotool getwindowname "$id" 2>/dev/null)
    echo "  $name ($1): \"$title\""
    xs_drawn "$id" || note "$name ($1): \"$title\" $xs_why"
    xdotool windowactivate --sync "$id" 2>/dev/null
    xs_keys Escape
    for _ in $(seq 1 50); do
      xdotool getwindowname "$id" >/dev/null 2>&1 && xs_search --onlyvisible --name . |
        grep -qx "$id" || break
      sleep 0.1
    done
    if xs_search --onlyvisible --name . | grep -qx "$id"; then
      note "$name ($1): Escape did not close \"$title\""
      close_left "$id"
    fi
    still_answers "$name ($1)"
    # Again, closed by its caption's close button at the top right.
    before=$(other_windows)
    choose "$key" "$downs" "$sub" "$name ($1)"
    if ! id=$(new_window "$before"); then
      note "$name ($1): chosen again, it opened nothing"
      xs_keys Escape Escape Escape
      continue
    fi
    xs_drawn "$id" >/dev/null || note "$name ($1): chosen again, \"$title\" $xs_why"
    read -r x y w _ <<<"$(xs_geometry "$id")"
    read -r cx cy cw ch <<<"$(cancel_place "$title")"
    if [ -n "$ch" ]; then
      # The button is there on the screen: its face with the dark text of its label.
      xs_grab
      read -r _ dark _ <<<"$(xs_probe $((x + cx + 2)) $((y + cy + 2)) $((cw - 4)) $((ch - 4)))"
      [ "$dark" -ge 10 ] ||
        note "$name ($1): \"$title\" shows no Cancel label where its button lies ($dark)"
      how="its Cancel button"
      xs_click $((x + cx + cw / 2)) $((y + cy + ch / 2))
    else
      echo "  $name ($1): \"$title\" has no Cancel button: closed by its caption's close button"
      how="its caption's close button"
      xs_click $((x + w - 14)) $((y + 14))
    fi
    for _ in $(seq 1 50); do
      xs_search --onlyvisible --name . | grep -qx "$id" || break
      sleep 0.1
    done
    if xs_search --onlyvisible --name . | grep -qx "$id"; then
      note "$name ($1): $how did not close \"$title\""
      close_left "$id"
    fi
    still_answers "$name ($1)"
  done <<<"$items"
  [ "$opened" -gt 0 ] || fail "no menu item opened a dialog ($1)"
}

xs_program
walk_menus "no document"
open_through_dialog "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xs_drag 210 200 450 200
wait_for selection_shown || fail "the drag showed no selection"
walk_menus "with the recording and a selection"
[ -z "$problems" ] || fail "the menu walk found:$problems"
