# Journey "cursor", sourced by journeys_xvfb.sh:
# Edit > Preferences > Cursor: the chosen "Target" is the pointer over the traces (read from
# the X server's cursor image), not the cross it was; Ctrl+Z brings the cross back; over the
# scales the pointer stays the arrow.
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The pointer's image as the X server shows it: a fingerprint of its pixels.
pointer_print() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  python3 - <<'PY'
import ctypes, hashlib
x11 = ctypes.CDLL('libX11.so.6'); xf = ctypes.CDLL('libXfixes.so.3')
class Image(ctypes.Structure):
    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short), ('width', ctypes.c_ushort),
                ('height', ctypes.c_ushort), ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort),
                ('serial', ctypes.c_ulong), ('pixels', ctypes.POINTER(ctypes.c_ulong)),
                ('atom', ctypes.c_ulong), ('name', ctypes.c_char_p)]
x11.XOpenDisplay.restype = ctypes.c_void_p
xf.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
xf.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
d = x11.XOpenDisplay(None)
im = xf.XFixesGetCursorImage(d).contents
n = im.width * im.height
pixels = bytes(int(im.pixels[i] >> 24 & 0xFF) > 127 for i in range(n))
print('%dx%d-%s' % (im.width, im.height, hashlib.md5(pixels).hexdigest()[:10]))
PY
}
over_traces() { pointer_print 500 250; }
over_scale() { pointer_print 30 250; }
cross=$(over_traces)
arrow=$(over_scale)
[ "$cross" != "$arrow" ] || fail "the pointer over the traces is the arrow ($cross)"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+e
xs_menu 5 >/dev/null || fail "Alt+E opened no menu"
xs_keys f
xs_menu 6 >/dev/null || fail "Preferences opened no submenu"
xs_keys c
dialog=$(xs_shown '^Waveform Cursor$' "Edit > Preferences > Cursor" 10) || exit 1
xs_drawn "$dialog" || fail "the Waveform Cursor dialog $xs_why"
xs_keys alt+t
xs_shot "$xs_tmp/cursor-dialog.png"
xs_keys Return
xs_gone '^Waveform Cursor$' 10 || fail "OK did not close the Waveform Cursor dialog"
wait_for_traces || fail "the traces went after the Cursor dialog"
target=$(over_traces)
[ "$target" != "$cross" ] || fail "the pointer over the traces is still the cross after Target"
[ "$(over_scale)" = "$arrow" ] || fail "the pointer over the scales is not the arrow"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+z
wait_for eval '[ "$(over_traces)" = "$cross" ]' || fail "Ctrl+Z did not bring the cross back"
