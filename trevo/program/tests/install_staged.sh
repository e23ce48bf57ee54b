#!/usr/bin/env bash
# `cmake --install` into a staging folder (DESTDIR): the program with its libraries and
# extensions under lib/quorvane, the link in bin, the desktop entry, MIME package, icons and
# example recordings in share; the system databases are left alone (no mime.cache is made under the stage).
#   install_staged.sh <build folder>
set -u
build=${1:?usage: install_staged.sh <build folder>}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr >"$tmp/install.out" 2>&1 ||
  fail "the install: $(tail -5 "$tmp/install.out")"
root="$tmp/stage/usr"
for f in lib/quorvane/quorvane share/applications/quorvane.desktop \
  share/mime/packages/quorvane-zeltvo.xml share/icons/hicolor/scalable/apps/quorvane.svg \
  share/icons/hicolor/scalable/mimetypes/application-x-zeltvo.svg \
  share/icons/hicolor/48x48/apps/quorvane.png \
  share/icons/hicolor/256x256/mimetypes/application-x-zeltvo.png \
  share/quorvane/examples/ecg.zeltvo share/quorvane/examples/pressure.zeltvo; do
  [ -s "$root/$f" ] || fail "missing $f"
done
[ "$(readlink "$root/bin/quorvane")" = "../lib/quorvane/quorvane" ] || fail "bin/quorvane is no link"
ls "$root"/lib/quorvane/libplatform_base.so* >/dev/null 2>&1 || fail "the libraries are missing"
ls "$root/lib/quorvane/Essential Files/Standard Extensions/"*.vlxext >/dev/null 2>&1 ||
  fail "the extensions are missing"
ls "$root"/lib/quorvane/*test* >/dev/null 2>&1 && fail "a test library was installed"
[ -e "$root/share/mime/mime.cache" ] && fail "the MIME database was updated under DESTDIR"
[ -e "$root/share/applications/mimeinfo.cache" ] && fail "the desktop database was updated under DESTDIR"
if command -v readelf >/dev/null; then
  readelf -d "$root/lib/quorvane/quorvane" | grep -q 'R.*PATH.*\$ORIGIN' || fail "no \$ORIGIN run path"
  readelf -d "$root/lib/quorvane/quorvane" | grep -q "$build" && fail "the build folder is in the run path"
fi
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$root/share/applications/quorvane.desktop" 2>&1)
  [ -z "$out" ] || fail "the entry does not validate: $out"
fi
echo "PASS"
