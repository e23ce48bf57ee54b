"""A virtual X server (Xvfb) of the harnesses' own, on a display number no other server holds."""
import os
import subprocess
import time


def start_xvfb(first=90, last=200):
    """(server, ':N') on the first free number from first + pid % 50 below last; (None, None)."""
    for n in range(first + os.getpid() % 50, last):
        if os.path.exists('/tmp/.X%d-lock' % n) or os.path.exists('/tmp/.X11-unix/X%d' % n):
            continue
        xvfb = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1920x1080x24', '-nolisten',
                                 'tcp'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists('/tmp/.X11-unix/X%d' % n) or xvfb.poll() is not None:
                break
            time.sleep(0.05)
        if xvfb.poll() is None:
            return xvfb, ':%d' % n
    return None, None


def stop_xvfb(xvfb):
    """Terminated, the server takes its lock file away; killed, it leaves it to block the
    display number for later runs: so it is killed only when it does not end."""
    if xvfb is None or xvfb.poll() is not None:
        return
    xvfb.terminate()
    try:
        xvfb.wait(timeout=10)
    except subprocess.TimeoutExpired:
        xvfb.kill()
        xvfb.wait()
