#!/usr/bin/env python3
"""What the program reads from the disk when it opens a recording and no key is pressed.

Makes a recording of 16 channels at 1 kHz of a noisy physiological-like signal (as the zoom
harness does), puts it out of the page cache, starts the program on it on a real X server
(Xvfb) and follows the process's read_bytes (/proc/PID/io: bytes the storage layer fetched for
it) for the first seconds. Reported per recording:

  needed    read_bytes when the open's picture is complete: the last image the program puts to
            the X server in the window (QUORVANE_FLUSH_LOG), the bytes the frames drawn took
  after Ns  read_bytes N seconds (10 by default) after the start
  ratio     after / needed (goal: within 2)

Each recording is opened twice, cold both times (the recording and the program's cache folder
put out of the page cache first): the second open shows what the summary cache gives.

  open_read_harness.py --program Q --maker M [--minutes 1440 ...] [--seconds 10] [--zooms N]
                       [--json FILE]

With --zooms, each open then takes N zoom steps in (Up), timed to their last image, before the
program is closed: the second open's steps show what the cache kept of the first's.

Exit status 0, 1 on a failure, 77 when a tool is missing.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zoom_harness as zh  # noqa: E402
from xvfb_display import start_xvfb, stop_xvfb  # noqa: E402

SAMPLE_S = 0.005
STATUS_BAR_PX = 32  # an image wholly within the window's bottom band is the status bar's


def read_bytes(pid):
    try:
        with open('/proc/%d/io' % pid) as f:
            for line in f:
                if line.startswith('read_bytes:'):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return None


def evict_tree(top):
    for folder, _, files in os.walk(top):
        for name in files:
            try:
                zh.evict(os.path.join(folder, name))
            except OSError:
                pass


def one_open(program, path, env, log, seconds, zooms):
    """Samples (ns, read_bytes) from the start for `seconds`; the images put meanwhile; then
    the zoom steps in (Up) taken, each timed to its last image."""
    if os.path.exists(log):
        os.remove(log)
    start = zh.now_ns()
    p = subprocess.Popen([program, path], env=dict(env, QUORVANE_FLUSH_LOG=log),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples = []
    steps = []
    try:
        end = start + int(seconds * 1e9)
        while zh.now_ns() < end and p.poll() is None:
            v = read_bytes(p.pid)
            if v is not None:
                samples.append((zh.now_ns(), v))
            time.sleep(SAMPLE_S)
        if zooms:
            x = zh.XTest(env['DISPLAY'])
            g = zh.window_geometry(env['DISPLAY'], '^Quorvane$')
            if g:
                _, wx, wy, ww, wh = g
                x.click(wx + ww // 2, wy + wh // 2)
                zh.wait_quiet(log, zh.now_ns())
                zh.warm_up(x, log)
                steps = zh.run_steps(x, log, ['Up'] * zooms)
    finally:
        # Closed as a user closes it, so that what it keeps is written.
        if p.poll() is None:
            p.terminate()
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    put = [(t, what) for t, what in zh.flush_lines(log) if start <= t <= end]
    # The picture's images: the status bar's panes (a gauge that follows the free disk space)
    # change on their own and are no part of it.
    height = max((a[3] for a in (zh.area(what) for _, what in put) if a), default=None)
    images = [t for t, what in put
              if not (height and zh.area(what) and zh.area(what)[1] >= height - STATUS_BAR_PX)]
    return start, samples, images, steps


def at(samples, t):
    """read_bytes at the last sample taken no later than t (else the first)."""
    v = samples[0][1] if samples else 0
    for s, b in samples:
        if s > t:
            break
        v = b
    return v


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--maker', required=True)
    ap.add_argument('--minutes', type=int, nargs='*', default=[1440])
    ap.add_argument('--seconds', type=float, default=10)
    ap.add_argument('--zooms', type=int, default=0,
                    help='zoom steps in to take after the seconds (before the close)')
    ap.add_argument('--json')
    args = ap.parse_args()
    if not shutil.which('Xvfb'):
        print('SKIP: Xvfb is not installed')
        return 77
    tmp = tempfile.mkdtemp(prefix='qvopen')
    xvfb, display = start_xvfb()
    if not display:
        print('FAIL: no X server started')
        return 1
    results = []
    status = 0
    try:
        home = tmp + '/home'
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb', HOME=home,
                   XDG_RUNTIME_DIR=tmp + '/run', XDG_DATA_HOME=home + '/data',
                   XDG_CONFIG_HOME=home + '/config', XDG_STATE_HOME=home + '/state',
                   XDG_CACHE_HOME=home + '/cache', QT_LOGGING_RULES='*.debug=false')
        env.pop('QV_HEADLESS', None)
        os.makedirs(home)
        os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
        for minutes in args.minutes:
            path = os.path.join(tmp, 'open%d.zeltvo' % minutes)
            if subprocess.run([args.maker, path, str(minutes)]).returncode != 0:
                raise RuntimeError('no recording of %d minutes' % minutes)
            size = os.path.getsize(path)
            for run in ('first', 'second'):
                zh.evict(path)
                evict_tree(env['XDG_CACHE_HOME'])
                log = os.path.join(tmp, 'program%d%s.log' % (minutes, run))
                start, samples, images, steps = one_open(args.program, path, env, log,
                                                         args.seconds, args.zooms)
                if not images or not samples:
                    raise RuntimeError('no picture of the %d-minute recording' % minutes)
                needed = at(samples, images[-1])
                after = samples[-1][1]
                results.append({'minutes': minutes, 'open': run, 'file_bytes': size,
                                'images': len(images), 'picture_ms': (images[-1] - start) / 1e6,
                                'needed_bytes': needed, 'after_bytes': after,
                                'ratio': after / needed if needed else None,
                                'zoom_last_ms': [st['last_ms'] for st in steps]})
    except Exception as e:  # a broken run is a failure, never a number
        print('FAIL: %s' % e)
        status = 1
    finally:
        stop_xvfb(xvfb)
        shutil.rmtree(tmp, ignore_errors=True)
    mb = 1024.0 * 1024.0
    for r in results:
        print('%5d min (%.0f MB), %-6s open: picture in %6.0f ms (%d images), needed %8.1f MB, '
              'after %.0f s %8.1f MB (%.1f%% of the file), ratio %s'
              % (r['minutes'], r['file_bytes'] / mb, r['open'], r['picture_ms'], r['images'],
                 r['needed_bytes'] / mb, args.seconds, r['after_bytes'] / mb,
                 100.0 * r['after_bytes'] / r['file_bytes'],
                 '%.2f' % r['ratio'] if r['ratio'] else '-'))
        if r['zoom_last_ms']:
            print('      then zoom steps in, ms to the last image: %s' % ' '.join(
                '%.0f' % v if v is not None else '-' for v in r['zoom_last_ms']))
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(results, f, indent=1)
    return status


if __name__ == '__main__':
    sys.exit(main())
