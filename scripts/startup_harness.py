#!/usr/bin/env python3
"""Start-up of the program on a real X server (Xvfb), beside a bare Qt program.

Times, from the moment each program is started:
  - the program's splash and its main window reaching the screen (their first paint put to
    the X server), read from the start-up trace the program writes when QV_STARTUP_TRACE names
    a file (each line: CLOCK_MONOTONIC nanoseconds and a step);
  - the bare Qt program (bench/startup_bareqt) showing one window and writing "painted".
The two are started alternately, each start with folders of its own; by default each start
after a first, untimed one (the desktop registration and the user settings in place), with
--first-run every start is a first-ever one. Prints min and median of each, the ratios to the
bare program, and the program's steps (the median start's trace, each step's time since the
one before).

  startup_harness.py --program build/bin/quorvane --bare build/bin/quorvane_bench_bareqt
                     [--runs 7] [--first-run] [--json FILE]

Exit status 0, 1 on a failure, 77 when Xvfb is missing.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from xvfb_display import start_xvfb, stop_xvfb

LIMIT_S = 60


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def environment(root, display):
    for sub in ('tmp', 'run', 'machine'):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    os.chmod(os.path.join(root, 'run'), 0o700)
    env = dict(os.environ, HOME=root, XDG_RUNTIME_DIR=root + '/run', XDG_DATA_HOME=root + '/data',
               XDG_CONFIG_HOME=root + '/config', QUORVANE_MACHINE_DIR=root + '/machine',
               TMPDIR=root + '/tmp', DISPLAY=display, QT_QPA_PLATFORM='xcb',
               QT_LOGGING_RULES='*.debug=false')
    for name in ('QV_HEADLESS', 'ZELTRACE', 'QV_STARTUP_TRACE'):
        env.pop(name, None)
    return env


def read_trace(path):
    steps = []
    try:
        with open(path) as f:
            for line in f:
                stamp, _, text = line.rstrip('\n').partition(' ')
                if stamp.isdigit():
                    steps.append((int(stamp), text))
    except FileNotFoundError:
        pass
    return steps


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGKILL)
    proc.wait()


def run_program(program, root, display):
    """Start to the main window's first paint: (times in ms from the start, trace)."""
    env = environment(root, display)
    trace = os.path.join(root, 'startup-trace.txt')
    env['QV_STARTUP_TRACE'] = trace
    out = open(os.path.join(root, 'out.txt'), 'wb')
    started = now_ns()
    proc = subprocess.Popen([program], env=env, stdout=out, stderr=subprocess.STDOUT)
    end = time.monotonic() + LIMIT_S
    try:
        while time.monotonic() < end:
            steps = read_trace(trace)
            if any(text == 'Main window shown' for _, text in steps):
                return started, steps
            if proc.poll() is not None:
                break
            time.sleep(0.002)
        return started, None
    finally:
        stop(proc)
        out.close()


def run_bare(bare, root, display):
    env = environment(root, display)
    started = now_ns()
    proc = subprocess.Popen([bare], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        line = proc.stdout.readline()
        painted = now_ns()
        return (painted - started) / 1e6 if b'painted' in line else None
    finally:
        stop(proc)


def first_paint(steps, started, prefix):
    for stamp, text in steps:
        if text.startswith(prefix):
            return (stamp - started) / 1e6
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--bare', required=True)
    ap.add_argument('--runs', type=int, default=7)
    ap.add_argument('--first-run', action='store_true')
    ap.add_argument('--json')
    args = ap.parse_args()
    if not shutil.which('Xvfb'):
        print('SKIP: Xvfb is not installed')
        return 77
    # A display of its own, away from the low numbers other servers take.
    xvfb, display = start_xvfb(300, 400)
    if not display:
        print('FAIL: no X server started')
        return 1
    tmp = tempfile.mkdtemp(prefix='qvstart')
    results = {'main': [], 'splash': [], 'bare': [], 'traces': []}
    try:
        warm = os.path.join(tmp, 'warm')
        if not args.first_run:
            _, steps = run_program(args.program, warm, display)
            if steps is None:
                print('FAIL: the first start logged no main window')
                return 1
        for i in range(args.runs):
            root = os.path.join(tmp, 'q%d' % i)
            os.makedirs(root)
            if not args.first_run:
                for kept in ('data', 'config'):
                    if os.path.isdir(os.path.join(warm, kept)):
                        shutil.copytree(os.path.join(warm, kept), os.path.join(root, kept))
            started, steps = run_program(args.program, root, display)
            bare = run_bare(args.bare, os.path.join(tmp, 'b%d' % i), display)
            if steps is None or bare is None:
                print('FAIL: start %d: %s' % (i, 'no main window' if steps is None
                                                  else 'the bare program painted nothing'))
                return 1
            results['main'].append(first_paint(steps, started, 'Main window shown'))
            results['splash'].append(first_paint(steps, started, 'First paint '))
            results['bare'].append(bare)
            results['traces'].append([((s - started) / 1e6, t) for s, t in steps])
    finally:
        stop_xvfb(xvfb)
        shutil.rmtree(tmp, ignore_errors=True)

    def line(name, values):
        values = [v for v in values if v is not None]
        if not values:
            print('%-28s none' % name)
            return None
        print('%-28s min %8.1f ms  median %8.1f ms' % (name, min(values),
                                                         statistics.median(values)))
        return statistics.median(values)

    print('%d starts%s, alternately, display %s' % (args.runs, ' (first-ever)' if args.first_run
                                                   else ' (after a first)', display))
    line('bare Qt window painted', results['bare'])
    line('main window shown', results['main'])
    line('splash shown (first window painted)', results['splash'])
    ratios = {}
    for name, values in (('main', results['main']), ('splash', results['splash'])):
        pairs = [(v, b) for v, b in zip(values, results['bare']) if v is not None]
        if pairs:
            r = [v / b for v, b in pairs]
            ratios[name] = {'min': min(r), 'median': statistics.median(r)}
            print('%-28s min %8.2f     median %8.2f' % ('ratio %s / bare' % name, min(r),
                                                      statistics.median(r)))
    results['ratios'] = ratios
    # The steps of the median start.
    order = sorted(range(len(results['main'])), key=lambda i: results['main'][i])
    trace = results['traces'][order[len(order) // 2]]
    print('\nsteps of the median start (ms since start, ms since the step before):')
    previous = 0.0
    for at, text in trace:
        print('  %8.1f  %+7.1f  %s' % (at, at - previous, text))
        previous = at
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == '__main__':
    sys.exit(main())
