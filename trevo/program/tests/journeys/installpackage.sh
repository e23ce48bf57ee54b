# Journey "installpackage", sourced by journeys_xvfb.sh:
# a package waiting in ExtInstall at start-up: the question answered Yes by Return, then the
# success summary, closed by Return; the package's file is in the program's folder, the
# package is gone, and the main window opens
# The record goes to a machine registry of the journey's own.
export QUORVANE_MACHINE_DIR="$xs_tmp/machine"
mkdir -p "$QUORVANE_MACHINE_DIR"
program_folder=$(dirname "$QV_PROGRAM")
installed="Extensions/journey-package-$$.txt"
pkg="$xs_tmp/package"
mkdir -p "$pkg/files/Extensions" "$XDG_CONFIG_HOME/Quorvane/Morvelanthics/Quorvane9Reader/ExtInstall"
printf '[package]\nProductName=Journey Extension\nFamily=Extension\nMain=%s\n' "$installed" \
  >"$pkg/package.ini"
echo "installed by the journey" >"$pkg/files/$installed"
tar --format=ustar -C "$pkg" -cf "$XDG_CONFIG_HOME/Quorvane/Morvelanthics/Quorvane9Reader/ExtInstall/journey.msi" \
  package.ini files || fail "no package made"
cleanup_package() { rm -f "$program_folder/$installed"; }

"$QV_PROGRAM" >"$xs_tmp/program.out" 2>&1 &
xs_program_pid=$!
# Both message boxes are captioned with the product's name, like nothing else at start-up.
question=$(xs_shown '^Quorvane Zarida$' "The package waiting at start-up" 30) ||
  { cleanup_package; exit 1; }
sleep 0.5
xs_keys Return
for _ in $(seq 1 50); do
  [ -f "$program_folder/$installed" ] && break
  sleep 0.1
done
[ -f "$program_folder/$installed" ] || { cleanup_package; fail "Yes installed nothing"; }
summary=""
for _ in $(seq 1 50); do
  summary=$(xs_search --onlyvisible --name '^Quorvane Zarida$' | grep -vx "$question" | tail -1)
  [ -n "$summary" ] && break
  sleep 0.1
done
[ -n "$summary" ] || { cleanup_package; fail "no summary shown"; }
# Above the splash and every other window: drawn on the screen.
xs_drawn "$summary" || { cleanup_package; fail "the install's summary $xs_why"; }
sleep 0.5
xs_keys Return
# (The start-up log moves to the machine folder set above, so the main window is looked for
# by its name.)
xs_main=$(xs_window '^Quorvane$' 20) || { cleanup_package; fail "no main window after the summary"; }
xs_drawn "$xs_main" "" 20 || { cleanup_package; fail "after the install the main window is $xs_why"; }
[ ! -e "$XDG_CONFIG_HOME/Quorvane/Morvelanthics/Quorvane9Reader/ExtInstall/journey.msi" ] ||
  { cleanup_package; fail "the installed package was not deleted"; }
cleanup_package
