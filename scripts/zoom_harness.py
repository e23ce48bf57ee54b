#!/usr/bin/env python3
"""Zoom steps of the trace view in the running program on a real X server (Xvfb).

Starts the program on a recording of 16 channels at 1 kHz of a noisy physiological-like signal,
which packs as recorded data does (put out of the page cache first, so that it is read from the
disk), presses the zoom keys (Up: in by 2, Down: out by 2) and times
each step from the key press to the last image the program puts to the X server (the presenter
logs each flush when QUORVANE_FLUSH_LOG is set), and the same steps of a bare Qt window of the
view's size that puts one image a key. Also the program's resident memory after each step, and
how long each step leaves input waiting: the longest round trip of a window-manager ping sent
to the window every few milliseconds while the step runs.

  zoom_harness.py --program Q --maker M --bare B [--minutes 240 1440] [--json FILE]
                  [--bare-size WxH] [--screenshot PNG]
  zoom_harness.py --smoke ...     one short recording, two steps, checks only that each
                                  step puts an image (no timing is judged)

Exit status 0, 1 on a failure, 77 when a tool is missing.
"""
import argparse
import ctypes
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from xvfb_display import start_xvfb, stop_xvfb

QUIET_S = 0.5     # a step has ended when no image comes for this long
STEP_LIMIT_S = 10
PING_S = 0.005  # how often the program is asked to answer while it zooms


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


class XTest:
    """Key presses straight through the XTest extension, so that their time is known."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL('libX11.so.6')
        self.x11.XInitThreads()  # the pinger has a connection of its own on another thread
        self.xtst = ctypes.CDLL('libXtst.so.6')
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = None
        for _ in range(50):  # the server may still be starting
            self.dpy = self.x11.XOpenDisplay(display.encode())
            if self.dpy:
                break
            time.sleep(0.1)
        if not self.dpy:
            raise RuntimeError('cannot open display ' + display)

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        t = now_ns()
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XSync(self.dpy, 0)
        return t

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, 0, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XSync(self.dpy, 0)


class XEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong),
                ('message_type', ctypes.c_ulong), ('format', ctypes.c_int),
                ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]


class Pinger(threading.Thread):
    """How long the program leaves input waiting: a _NET_WM_PING to its window every PING_S,
    answered by its toolkit only when its thread takes events, one at a time on a connection of
    its own. Each reply's round trip is kept with the time its ping was sent."""

    CLIENT_MESSAGE = 33
    STRUCTURE_NOTIFY = 1 << 17  # the toolkit replies to the root with this mask

    def __init__(self, x11, display, window):
        super().__init__(daemon=True)
        self.x11 = x11
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError('cannot open display ' + display)
        self.window = window
        self.root = x11.XDefaultRootWindow(self.dpy)
        self.protocols = x11.XInternAtom(self.dpy, b'WM_PROTOCOLS', 0)
        self.ping = x11.XInternAtom(self.dpy, b'_NET_WM_PING', 0)
        x11.XSelectInput(self.dpy, self.root, self.STRUCTURE_NOTIFY)
        self.rounds = []  # (sent ns, round trip ns); a ping never answered counts to the end
        self.stopping = threading.Event()

    def send(self, serial):
        e = XEvent()
        e.type = self.CLIENT_MESSAGE
        e.window = self.window
        e.message_type = self.protocols
        e.format = 32
        e.data[0] = self.ping
        e.data[1] = serial
        e.data[2] = self.window
        self.x11.XSendEvent(self.dpy, self.window, 0, 0, ctypes.byref(e))
        self.x11.XFlush(self.dpy)

    def answered(self, serial):
        e = XEvent()
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, ctypes.byref(e))
            if (e.type == self.CLIENT_MESSAGE and e.window == self.root and
                    e.message_type == self.protocols and e.data[0] == self.ping and
                    e.data[1] == serial):
                return True
        return False

    def run(self):
        serial = 1
        while not self.stopping.is_set():
            sent = now_ns()
            self.send(serial)
            while not self.answered(serial):
                if self.stopping.is_set():
                    self.rounds.append((sent, now_ns() - sent))
                    return
                time.sleep(0.0005)
            self.rounds.append((sent, now_ns() - sent))
            serial += 1
            time.sleep(PING_S)

    def stop(self):
        self.stopping.set()
        self.join(5)
        self.x11.XCloseDisplay(self.dpy)

    def blocked_ms(self, start, end):
        """The longest the program left a ping waiting that was out from start to end."""
        v = [r for s, r in list(self.rounds) if s <= end and s + r >= start]
        return max(v) / 1e6 if v else None


def flush_lines(path):
    """Each image put: (time ns, what: the window's class and rectangle, when logged)."""
    try:
        with open(path) as f:
            out = []
            for line in f:
                fields = line.split(None, 1)
                if fields and fields[0].isdigit():
                    out.append((int(fields[0]), fields[1].strip() if len(fields) > 1 else ''))
            return out
    except FileNotFoundError:
        return []


def flushes(path):
    return [t for t, _ in flush_lines(path)]


def wait_quiet(log, since):
    """The images put after since, once none has come for QUIET_S."""
    end = time.monotonic() + STEP_LIMIT_S
    seen, last_change = -1, time.monotonic()
    while time.monotonic() < end:
        times = [t for t in flushes(log) if t >= since]
        if len(times) != seen:
            seen, last_change = len(times), time.monotonic()
        elif times and time.monotonic() - last_change >= QUIET_S:
            return times
        time.sleep(0.02)
    return [t for t in flushes(log) if t >= since]


def screenshot(display, path):
    """The screen as a PNG file (through xwd)."""
    import struct
    import zlib
    data = subprocess.run(['xwd', '-root', '-silent', '-display', display],
                          capture_output=True).stdout
    header = struct.unpack('>25I', data[:100])
    size, width, height, line, colours = header[0], header[4], header[5], header[12], header[19]
    pixels = data[size + colours * 12:]
    raw = b''.join(b'\0' + bytes(v for x in range(width)
                                 for v in pixels[y * line + 4 * x:y * line + 4 * x + 3][::-1])
                   for y in range(height))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def evict(path):
    """Puts the file out of the system's page cache, so that the program reads it from the disk
    as after a reboot (written pages are written out first; a clean page can be dropped)."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def rss_mb(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024.0
    return 0.0


def window_geometry(display, name, timeout=30, smallest=64):
    """The largest window of that name, once one is at least smallest pixels each way: a
    program may map small hidden windows of the same name before its main one."""
    deadline = time.monotonic() + timeout
    while True:
        best = largest_window(display, name, max(1, int(deadline - time.monotonic())))
        if best and best[3] >= smallest and best[4] >= smallest:
            return best
        if time.monotonic() >= deadline:
            return best
        time.sleep(0.05)  # polling for the window, no verdict waits on it


def largest_window(display, name, timeout):
    env = dict(os.environ, DISPLAY=display)
    ids = subprocess.run(['timeout', str(timeout), 'xdotool', 'search', '--sync', '--name', name],
                         env=env, capture_output=True, text=True).stdout.split()
    if not ids:
        return None
    best = None
    for wid in ids:
        out = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', wid], env=env,
                             capture_output=True, text=True).stdout
        g = dict(line.split('=', 1) for line in out.split() if '=' in line)
        if 'WIDTH' not in g:
            continue
        w = (wid, int(g['X']), int(g['Y']), int(g['WIDTH']), int(g['HEIGHT']))
        if best is None or w[3] * w[4] > best[3] * best[4]:
            best = w
    return best


def warm_up(x, log):
    """A key that zooms nothing, before the timed ones. The test tool's keys come from a device
    of their own, and the first of them makes every client on the display load the keyboard
    map again (a few round trips to the server), which a user's own keyboard never does; it
    falls on whichever window takes the first key after the switch."""
    wait_quiet(log, x.key('Shift_L'))


def area(what):
    """The rectangle (left, top, right, bottom) of a logged image, or None."""
    fields = what.split()
    if len(fields) == 5 and all(f.lstrip('-').isdigit() for f in fields[1:]):
        return tuple(int(f) for f in fields[1:])
    return None


def meets(a, b):
    return a is None or b is None or (a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3])


def run_steps(x, log, keys, pinger=None):
    """Each key's step, timed to the last image of the step's picture: the images that meet the
    first one's rectangle (the view's). Another window's image, or one elsewhere in the main
    window (a status pane's timer), is no part of it: kept apart as 'other_images'."""
    steps = []
    for k in keys:
        t = x.key(k)
        wait_quiet(log, t)
        put = [(at, what) for at, what in flush_lines(log) if at >= t]
        first = area(put[0][1]) if put else None
        own = [(at, what) for at, what in put
               if what.split(None, 1)[:1] == put[0][1].split(None, 1)[:1] and meets(area(what), first)]
        times = [at for at, _ in own]
        steps.append({'key': k, 'key_ns': t,
                      'first_ms': (times[0] - t) / 1e6 if times else None,
                      'last_ms': (times[-1] - t) / 1e6 if times else None,
                      'images': len(times),
                      'other_images': [what for item in put if item not in own for what in [item[1]]],
                      'blocked_ms': pinger.blocked_ms(t, now_ns()) if pinger else None})
    return steps


def summary(steps, field='last_ms'):
    v = [s[field] for s in steps if s[field] is not None]
    if not v:
        return None
    return {'min': min(v), 'median': statistics.median(v), 'max': max(v)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--maker', required=True)
    ap.add_argument('--bare', required=True)
    ap.add_argument('--minutes', type=int, nargs='*', default=[240, 1440])
    ap.add_argument('--json')
    ap.add_argument('--smoke', action='store_true')
    ap.add_argument('--bare-size', help='WxH of the bare window (default: the main window\'s)')
    ap.add_argument('--screenshot', help='a PNG of the screen after the first zoom step')
    args = ap.parse_args()
    for tool in ('Xvfb', 'xdotool'):
        if not shutil.which(tool):
            print('SKIP: %s is not installed' % tool)
            return 77
    for lib in ('libX11.so.6', 'libXtst.so.6'):
        try:
            ctypes.CDLL(lib)
        except OSError:
            print('SKIP: %s is missing' % lib)
            return 77
    if args.smoke:
        args.minutes = [2]

    tmp = tempfile.mkdtemp(prefix='qvzoom')
    # A display of its own, away from the low numbers other servers take.
    xvfb, display = start_xvfb()
    if not display:
        print('FAIL: no X server started')
        return 1
    procs = []
    results = {'display': display, 'recordings': []}
    status = 0
    try:
        x = XTest(display)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb', HOME=tmp + '/home',
                   XDG_RUNTIME_DIR=tmp + '/run', XDG_DATA_HOME=tmp + '/home/data',
                   XDG_CONFIG_HOME=tmp + '/home/config', XDG_STATE_HOME=tmp + '/home/state',
                   XDG_CACHE_HOME=tmp + '/home/cache', QT_LOGGING_RULES='*.debug=false')
        env.pop('QV_HEADLESS', None)
        os.makedirs(env['HOME'])
        os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
        for minutes in args.minutes:
            path = os.path.join(tmp, 'zoom%d.zeltvo' % minutes)
            if subprocess.run([args.maker, path, str(minutes)]).returncode != 0:
                raise RuntimeError('no recording of %d minutes' % minutes)
            evict(path)
            log = os.path.join(tmp, 'program%d.log' % minutes)
            start = now_ns()
            program = subprocess.Popen([args.program, path], env=dict(env, QUORVANE_FLUSH_LOG=log),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(program)
            geometry = window_geometry(display, '^Quorvane$')
            if not geometry:
                raise RuntimeError('no main window')
            wid, wx, wy, ww, wh = geometry
            wait_quiet(log, start)
            # The view takes the keys: a click in the middle of the window.
            x.click(wx + ww // 2, wy + wh // 2)
            wait_quiet(log, now_ns())
            opened_ms = (flushes(log)[-1] - start) / 1e6 if flushes(log) else None
            rss_whole = rss_mb(program.pid)
            warm_up(x, log)
            depth = 2 if args.smoke else 0
            if not args.smoke:
                # In by 2 to one sample a pixel (about log2 of the samples per pixel), and out.
                spp = minutes * 60 * 1000 / max(ww - 80, 1)
                while spp > 1:
                    spp /= 2
                    depth += 1
            keys = ['Up'] * depth + ['Down'] * depth
            pinger = Pinger(x.x11, display, int(wid))
            pinger.start()
            steps = run_steps(x, log, keys[:1], pinger)
            if args.screenshot and shutil.which('xwd'):
                screenshot(display, args.screenshot)
            steps += run_steps(x, log, keys[1:], pinger)
            pinger.stop()
            rss_steps = rss_mb(program.pid)
            program.terminate()
            program.wait(timeout=20)

            bare_log = os.path.join(tmp, 'bare%d.log' % minutes)
            bw, bh = (int(v) for v in args.bare_size.split('x')) if args.bare_size else (ww, wh)
            bare = subprocess.Popen([args.bare, str(bw), str(bh)],
                                    env=dict(env, QUORVANE_FLUSH_LOG=bare_log),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(bare)
            bg = window_geometry(display, '^Bare$')
            if not bg:
                raise RuntimeError('no bare window')
            wait_quiet(bare_log, 0)
            x.click(bg[1] + bg[3] // 2, bg[2] + bg[4] // 2)
            wait_quiet(bare_log, now_ns())
            warm_up(x, bare_log)
            bare_pinger = Pinger(x.x11, display, int(bg[0]))
            bare_pinger.start()
            bare_steps = run_steps(x, bare_log, keys, bare_pinger)
            bare_pinger.stop()
            bare.terminate()
            bare.wait(timeout=20)

            r = {'minutes': minutes, 'window': [ww, wh], 'opened_ms': opened_ms,
                 'rss_whole_mb': rss_whole, 'rss_after_steps_mb': rss_steps,
                 'steps': steps, 'bare_steps': bare_steps,
                 'program': summary(steps), 'program_first_image': summary(steps, 'first_ms'),
                 'bare': summary(bare_steps), 'program_blocked': summary(steps, 'blocked_ms'),
                 'bare_blocked': summary(bare_steps, 'blocked_ms')}
            if r['program'] and r['bare']:
                r['max_over_bare_median'] = r['program']['max'] / r['bare']['median']
                r['slowest_over_fastest'] = r['program']['max'] / r['program']['min']
            results['recordings'].append(r)
            missing = [s['key'] for s in steps if not s['images']]
            if missing:
                print('FAIL: no image after %d of %d zoom keys' % (len(missing), len(steps)))
                status = 1
    except Exception as e:  # a broken run is a failure, never a number
        print('FAIL: %s' % e)
        status = 1
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
        stop_xvfb(xvfb)
        shutil.rmtree(tmp, ignore_errors=True)

    for r in results['recordings']:
        print('%d minutes, window %dx%d: opened in %.0f ms, resident %.0f MB whole, %.0f MB after'
              % (r['minutes'], r['window'][0], r['window'][1], r['opened_ms'] or -1,
                 r['rss_whole_mb'], r['rss_after_steps_mb']))
        print('  step  key   program first/last ms  images  blocked   bare last ms  blocked')
        for i, (s, b) in enumerate(zip(r['steps'], r['bare_steps'])):
            print('  %4d  %-4s  %8.1f %8.1f  %6d  %7.1f   %8.1f  %7.1f' % (
                i + 1, s['key'], s['first_ms'] or -1, s['last_ms'] or -1, s['images'],
                s['blocked_ms'] or -1, b['last_ms'] or -1, b['blocked_ms'] or -1))
            if s.get('other_images'):
                print('              not the view\'s: %s' % '; '.join(s['other_images']))
        for name in ('program', 'program_first_image', 'bare', 'program_blocked', 'bare_blocked'):
            v = r[name]
            if v:
                print('  %-20s min %.1f  median %.1f  max %.1f ms' % (name, v['min'], v['median'], v['max']))
        if 'max_over_bare_median' in r:
            print('  slowest step / bare median %.2f, slowest / fastest %.2f'
                  % (r['max_over_bare_median'], r['slowest_over_fastest']))
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(results, f, indent=1)
    if status == 0 and args.smoke:
        print('PASS')
    return status


if __name__ == '__main__':
    sys.exit(main())
