#!/usr/bin/env python3
"""florn under Xvfb: where the box sits and what it shows, how it ends, how
popups queue on the semaphore, and how it fails.

    florn_test.py FLORN GROUP

Run as root, the test first moves into a mount namespace of its own with a
private /dev/shm, so the semaphore it plays with is never the host's."""

import ctypes
import os
import pwd
import select
import shutil
import signal
import subprocess
import sys
import threading
import time

FLORN = os.path.abspath(sys.argv[1])
GROUP = sys.argv[2]
DISPLAY = None             # set once Xvfb has chosen its display
SCREEN_W, SCREEN_H = 800, 600
SEMAPHORE_FILE = '/dev/shm/sem.florn'
FONT = 'DejaVu Sans Mono:pixelsize=16'
TEST_USER = 'korel-test'

failures = []
checks = 0
libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def die_with_test():
    """Children started by the test go when the test goes, however it ends."""
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def check(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)
        print('FAIL:', what, flush=True)


def private_shm():
    """Re-runs this script in a mount namespace with its own /dev/shm."""
    if os.geteuid() != 0 or os.environ.get('FLORN_TEST_PRIVATE'):
        return
    if subprocess.run(['unshare', '-m', 'true'], stderr=subprocess.DEVNULL).returncode != 0:
        return
    os.environ['FLORN_TEST_PRIVATE'] = '1'
    script = 'mount --make-rprivate / && mount -t tmpfs -o mode=1777 florn-shm /dev/shm && exec "$0" "$@"'
    os.execvp('unshare', ['unshare', '-m', 'sh', '-c', script, sys.executable] + sys.argv)


# ---------------------------------------------------------------- X helpers

def start_server():
    """An Xvfb on a display number it finds free itself, so that other runs of
    the suite on the same machine never share or block it."""
    global DISPLAY
    ready, told = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(told), '-noreset', '-nolisten', 'tcp',
                               '-screen', '0', '%dx%dx24' % (SCREEN_W, SCREEN_H)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              pass_fds=(told,), preexec_fn=die_with_test)
    os.close(told)
    answer, end = b'', time.time() + 60
    while not answer.endswith(b'\n') and time.time() < end:
        if not select.select([ready], [], [], max(0.0, end - time.time()))[0]:
            break
        piece = os.read(ready, 64)
        if not piece:
            break
        answer += piece
    os.close(ready)
    if not answer.endswith(b'\n'):
        server.kill()
        sys.exit('Xvfb did not start')
    DISPLAY = ':' + answer.decode().strip()
    for _ in range(200):
        if subprocess.run(['xprop', '-display', DISPLAY, '-root', '-len', '0', 'RESOURCE_MANAGER'],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return server
        time.sleep(0.05)
    server.kill()
    sys.exit('Xvfb did not answer on ' + DISPLAY)


def set_resources(resources):
    """Replaces the root window's resource database; None removes it."""
    if resources is None:
        subprocess.run(['xprop', '-display', DISPLAY, '-root', '-remove', 'RESOURCE_MANAGER'], check=True)
        return
    text = ''.join('florn.%s: %s\n' % kv for kv in resources.items())
    subprocess.run(['xprop', '-display', DISPLAY, '-root', '-f', 'RESOURCE_MANAGER', '8s',
                    '-set', 'RESOURCE_MANAGER', text], check=True)


def xwininfo(*args):
    return subprocess.run(['xwininfo', '-display', DISPLAY] + list(args),
                          capture_output=True, text=True).stdout


def popups():
    """The viewable windows on the root: florn's boxes, as outer rectangles."""
    shown = []
    for line in xwininfo('-root', '-children').splitlines():
        words = line.split()
        if not words or not words[0].startswith('0x') or 'root window' in line:
            continue
        info = {}
        for row in xwininfo('-id', words[0]).splitlines():
            key, _, value = row.strip().partition(':')
            info[key] = value.strip()
        if info.get('Map State') != 'IsViewable':
            continue
        border = int(info['Border width'])
        shown.append({'id': words[0], 'border': border,
                      'x': int(info['Absolute upper-left X']),
                      'y': int(info['Absolute upper-left Y']),
                      'width': int(info['Width']), 'height': int(info['Height']),
                      'override': info.get('Override Redirect State') == 'yes'})
    return shown


def wait_popup(timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        shown = popups()
        if shown:
            return shown[0]
        time.sleep(0.02)
    return None


def wait_gone(window_id, timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        if all(p['id'] != window_id for p in popups()):
            return True
        time.sleep(0.02)
    return False


def screenshot():
    data = subprocess.run(['import', '-display', DISPLAY, '-window', 'root', '-depth', '8', 'ppm:-'],
                          capture_output=True, check=True).stdout
    magic, size, _maxval, pixels = data.split(b'\n', 3)
    width, height = map(int, size.split())
    assert magic == b'P6' and (width, height) == (SCREEN_W, SCREEN_H)
    return lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


def click(popup, *buttons):
    argv = ['xdotool', 'mousemove', str(popup['x'] + popup['width'] // 2), str(popup['y'] + popup['height'] // 2)]
    for button in buttons:
        argv += ['click', str(button)]
    subprocess.run(argv, env=dict(os.environ, DISPLAY=DISPLAY), check=True)


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


class Font:
    """The test font's metrics, asked of Xft itself."""

    class XftFont(ctypes.Structure):
        _fields_ = [('ascent', ctypes.c_int), ('descent', ctypes.c_int),
                    ('height', ctypes.c_int), ('max_advance_width', ctypes.c_int)]

    class XGlyphInfo(ctypes.Structure):
        _fields_ = [('width', ctypes.c_ushort), ('height', ctypes.c_ushort),
                    ('x', ctypes.c_short), ('y', ctypes.c_short),
                    ('xOff', ctypes.c_short), ('yOff', ctypes.c_short)]

    def __init__(self, pattern):
        x11 = ctypes.CDLL('libX11.so.6')
        self.xft = ctypes.CDLL('libXft.so.2')
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xft.XftFontOpenName.restype = ctypes.POINTER(self.XftFont)
        self.xft.XftFontOpenName.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]
        self.xft.XftTextExtentsUtf8.argtypes = [ctypes.c_void_p, ctypes.POINTER(self.XftFont),
                                                ctypes.c_char_p, ctypes.c_int,
                                                ctypes.POINTER(self.XGlyphInfo)]
        self.display = x11.XOpenDisplay(DISPLAY.encode())
        self.font = self.xft.XftFontOpenName(self.display, 0, pattern.encode())
        self.ascent = self.font.contents.ascent
        self.descent = self.font.contents.descent

    def extents(self, text):
        data = text.encode()
        info = self.XGlyphInfo()
        self.xft.XftTextExtentsUtf8(self.display, self.font, data, len(data), ctypes.byref(info))
        return info


# ---------------------------------------------------------------- running florn

children = []


def start(*body, env=None, user=None):
    argv = [FLORN] + list(body)
    if user:
        argv = ['setpriv', '--reuid', user, '--regid', user, '--clear-groups'] + argv
    environment = dict(os.environ, DISPLAY=DISPLAY, LANG='C.UTF-8')
    environment.setdefault('ASAN_OPTIONS', 'detect_leaks=0')
    environment.update(env or {})
    child = subprocess.Popen(argv, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=die_with_test)
    children.append(child)
    return child


def finish(child, timeout=5.0):
    """Exit status and standard error of a florn that is expected to end."""
    try:
        _, err = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        return 'still running', ''
    return child.returncode, err.decode()


def running(child, seconds):
    try:
        child.wait(timeout=seconds)
        return False
    except subprocess.TimeoutExpired:
        return True


def remove_semaphore():
    subprocess.run([FLORN], env=dict(os.environ, DISPLAY=DISPLAY),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Watcher(threading.Thread):
    """Counts the viewable boxes over and over, each count taken under a server
    grab so that no popup can come or go halfway through, and keeps the largest."""

    class XWindowAttributes(ctypes.Structure):
        _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int),
                    ('height', ctypes.c_int), ('border_width', ctypes.c_int), ('depth', ctypes.c_int),
                    ('visual', ctypes.c_void_p), ('root', ctypes.c_ulong), ('class_', ctypes.c_int),
                    ('bit_gravity', ctypes.c_int), ('win_gravity', ctypes.c_int),
                    ('backing_store', ctypes.c_int), ('backing_planes', ctypes.c_ulong),
                    ('backing_pixel', ctypes.c_ulong), ('save_under', ctypes.c_int),
                    ('colormap', ctypes.c_ulong), ('map_installed', ctypes.c_int),
                    ('map_state', ctypes.c_int), ('all_event_masks', ctypes.c_long),
                    ('your_event_mask', ctypes.c_long), ('do_not_propagate_mask', ctypes.c_long),
                    ('override_redirect', ctypes.c_int), ('screen', ctypes.c_void_p)]

    IS_VIEWABLE = 2

    def __init__(self):
        super().__init__(daemon=True)
        self.most = 0
        self.counts = 0
        self.stop = False
        x = ctypes.CDLL('libX11.so.6')
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGrabServer.argtypes = x.XUngrabServer.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(self.XWindowAttributes)]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(DISPLAY.encode())
        # A window whose client died goes at once, grab or not: such errors are expected.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore = handler_type(lambda display, event: 0)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self.ignore)

    def count(self):
        x, d = self.x, self.display
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XGrabServer(d)
        viewable = 0
        if x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent),
                        ctypes.byref(kids), ctypes.byref(n)):
            for i in range(n.value):
                attributes = self.XWindowAttributes()
                if x.XGetWindowAttributes(d, kids[i], ctypes.byref(attributes)) and \
                        attributes.map_state == self.IS_VIEWABLE:
                    viewable += 1
            if kids:
                x.XFree(kids)
        x.XUngrabServer(d)
        x.XSync(d, 0)
        return viewable

    def run(self):
        while not self.stop:
            self.most = max(self.most, self.count())
            self.counts += 1
            time.sleep(0.002)


# ---------------------------------------------------------------- look

def inside_colours(pixel, box):
    b = box['border']
    return {pixel(x, y) for y in range(box['y'] + b, box['y'] + b + box['height'])
            for x in range(box['x'] + b, box['x'] + b + box['width'])}


def frame_is(pixel, box, colour):
    """Every border pixel has the border colour, and the ring just outside has not."""
    b, x0, y0 = box['border'], box['x'], box['y']
    x1, y1 = x0 + box['width'] + 2 * b, y0 + box['height'] + 2 * b
    for y in range(y0, y1):
        for x in range(x0, x1):
            on_border = x < x0 + b or x >= x1 - b or y < y0 + b or y >= y1 - b
            if on_border and pixel(x, y) != colour:
                return False
    outside = [(x0 - 1, y0 + 5), (x1, y0 + 5), (x0 + 5, y0 - 1), (x0 + 5, y1)]
    return all(pixel(x, y) != colour for x, y in outside if 0 <= x < SCREEN_W and 0 <= y < SCREEN_H)


def ink_lines(pixel, box, background):
    """Bounding boxes (left, top, right, bottom, inside the window) of each band of ink rows."""
    b = box['border']
    rows = {}
    for y in range(box['height']):
        xs = [x for x in range(box['width']) if pixel(box['x'] + b + x, box['y'] + b + y) != background]
        if xs:
            rows[y] = (min(xs), max(xs))
    bands = []
    for y in sorted(rows):
        if bands and bands[-1][3] == y - 1:
            left, top, right, _ = bands[-1]
            bands[-1] = (min(left, rows[y][0]), top, max(right, rows[y][1]), y)
        else:
            bands.append((rows[y][0], y, rows[y][1], y))
    return bands


def test_look():
    colours = {'background_color': '#0000ff', 'border_color': '#ff0000', 'font_color': '#00ff00'}
    font = Font(FONT)
    h = font.ascent - font.descent

    # Each corner, its offsets counted from the screen edges to the outside of the border.
    for corner, name in [(0, 'top left'), (1, 'top right'), (2, 'bottom left'), (3, 'bottom right'),
                         (7, 'unknown corner')]:
        set_resources(dict(colours, corner=corner, pos_x=40, pos_y=25, border_size=3, width=300,
                           padding=10, font_pattern=FONT))
        child = start('XXXX')
        box = wait_popup()
        check(box is not None, '%s: a box appears' % name)
        if box is None:
            continue
        outer_w, outer_h = 300 + 6, 1 * h + 20 + 6
        x = 40 if corner in (0, 2, 7) else SCREEN_W - outer_w - 40
        y = 25 if corner in (0, 1, 7) else SCREEN_H - outer_h - 25
        got = (box['x'], box['y'], box['width'], box['height'], box['border'])
        check(got == (x, y, 300, h + 20, 3), '%s: geometry %s, wanted %s' % (name, got, (x, y, 300, h + 20, 3)))
        check(box['override'], '%s: override-redirect' % name)
        pixel = screenshot()
        check(frame_is(pixel, box, rgb('#ff0000')), '%s: border of 3 pixels in the border colour' % name)
        check(rgb('#0000ff') in inside_colours(pixel, box), '%s: background colour inside' % name)
        child.send_signal(signal.SIGUSR1)
        check(finish(child)[0] == 2, '%s: dismissed' % name)

    # Lines: one per argument, broken to fit, each drawn from its baseline.
    pad, spacing = 10, 20
    X = font.extents('X')
    cases = [
        ('one line per argument', ['XXX', 'XX', 'X'], 400, ['XXX', 'XX', 'X']),
        ('a blank inside an argument keeps it on its line', ['XX XX', 'X'], 400, ['XX XX', 'X']),
        ('newline starts a new line', ['XX\nXXXX'], 400, ['XX', 'XXXX']),
        ('text exactly as wide as the room fits', ['XXXX XXXX'], 2 * pad + font.extents('XXXX XXXX').width,
         ['XXXX XXXX']),
        ('one pixel less breaks after the blank', ['XXXX XXXX'],
         2 * pad + font.extents('XXXX XXXX').width - 1, ['XXXX', 'XXXX']),
        ('a long word breaks where it stops fitting', ['X' * 20], 2 * pad + font.extents('X' * 8).width + 1,
         ['X' * 8, 'X' * 8, 'X' * 4]),
        ('no room for text: a character per line', ['XX'], 2 * pad, ['X', 'X']),
    ]
    for name, body, width, lines in cases:
        set_resources(dict(colours, corner=0, pos_x=5, pos_y=5, width=width, padding=pad,
                           line_spacing=spacing, font_pattern=FONT))
        child = start(*body)
        box = wait_popup()
        check(box is not None, '%s: a box appears' % name)
        if box is None:
            continue
        n = len(lines)
        check(box['height'] == (n - 1) * spacing + n * h + 2 * pad,
              '%s: height %d for %d lines' % (name, box['height'], n))
        got = ink_lines(screenshot(), box, rgb('#0000ff'))
        wanted = []
        for i, line in enumerate(lines):
            baseline = spacing * i + (i + 1) * h + pad
            ink = font.extents(line)
            wanted.append((pad - ink.x, baseline - ink.y, pad - ink.x + ink.width - 1,
                           baseline - ink.y + X.height - 1))
        if width > 2 * pad:
            check(got == wanted, '%s: ink %s, wanted %s' % (name, got, wanted))
        child.send_signal(signal.SIGUSR1)
        check(finish(child)[0] == 2, '%s: dismissed' % name)

    # A text wider than 65535 pixels is broken all the way through: Xft's 16-bit
    # widths must not let the rest of it pass for one short line.
    width = 400
    per_line = max(k for k in range(1, 200) if font.extents('X' * k).width < width - 2 * pad)
    count = 65536 // X.xOff + 2
    set_resources(dict(colours, corner=0, pos_x=5, pos_y=5, width=width, padding=pad,
                       line_spacing=spacing, font_pattern=FONT))
    child = start('X' * count)
    box = wait_popup()
    n = -(-count // per_line)
    check(box is not None and box['height'] == (n - 1) * spacing + n * h + 2 * pad,
          'a very long word: %d lines, height %s' % (n, box and box['height']))
    child.send_signal(signal.SIGUSR1)
    check(finish(child)[0] == 2, 'a very long word: dismissed')

    # A server nobody loaded resources into: every default.
    set_resources(None)
    child = start('default look')
    box = wait_popup()
    check(box is not None and (box['x'], box['y'], box['width'], box['border']) == (SCREEN_W - 454 - 30, 60, 450, 2),
          'no resource database: default geometry, got %s' % box)
    if box:
        pixel = screenshot()
        check(frame_is(pixel, box, rgb('#ececec')), 'no resource database: default border colour')
        check(rgb('#3e3e3e') in inside_colours(pixel, box), 'no resource database: default background')
    child.send_signal(signal.SIGUSR1)
    check(finish(child)[0] == 2, 'no resource database: dismissed')

    # Numbers that are not whole decimal numbers in range keep their defaults.
    set_resources({'width': '300x', 'border_size': '-1', 'pos_x': '4294967296', 'pos_y': '6e1',
                   'corner': '+0', 'padding': '0x7', 'line_spacing': '1.5', 'duration': 'x'})
    child = start('bad numbers', 'two lines')
    box = wait_popup()
    default = wait_default_height = None
    if box:
        default = (box['x'], box['y'], box['width'], box['border'])
        wait_default_height = box['height']
    check(default == (SCREEN_W - 454 - 30, 60, 450, 2), 'malformed numbers keep defaults, got %s' % (default,))
    child.send_signal(signal.SIGUSR1)
    check(finish(child)[0] == 2, 'malformed numbers: dismissed')
    set_resources(None)
    child = start('bad numbers', 'two lines')
    box = wait_popup()
    check(box is not None and box['height'] == wait_default_height,
          'malformed padding and line spacing keep their defaults')
    child.send_signal(signal.SIGUSR1)
    finish(child)


# ---------------------------------------------------------------- exit

def test_exit():
    set_resources({'duration': 0})
    cases = [
        ('right click accepts', lambda c, b: click(b, 3), 0),
        ('left click dismisses', lambda c, b: click(b, 1), 2),
        ('middle click is ignored, then left click', lambda c, b: (click(b, 2), time.sleep(0.3),
                                                                    check(c.poll() is None, 'still up after button 2'),
                                                                    click(b, 1)), 2),
        ('middle and right click in one go', lambda c, b: click(b, 2, 3), 0),
        ('SIGUSR2 accepts', lambda c, b: c.send_signal(signal.SIGUSR2), 0),
        ('SIGUSR1 dismisses', lambda c, b: c.send_signal(signal.SIGUSR1), 2),
        ('SIGTERM dismisses', lambda c, b: c.send_signal(signal.SIGTERM), 2),
        ('SIGINT dismisses', lambda c, b: c.send_signal(signal.SIGINT), 2),
    ]
    for name, act, status in cases:
        child = start(name)
        box = wait_popup()
        check(box is not None, '%s: a box appears' % name)
        if box is None:
            continue
        act(child, box)
        got, err = finish(child)
        check((got, err) == (status, ''), '%s: status %s %r, wanted %d' % (name, got, err, status))
        check(wait_gone(box['id']), '%s: the box goes away' % name)

    # The time-out dismisses; duration 0 waits for the user.
    set_resources({'duration': 1})
    began = time.time()
    child = start('times out')
    check(wait_popup() is not None, 'time-out: a box appears')
    got, _ = finish(child)
    took = time.time() - began
    check(got == 2 and 1 <= took < 8, 'time-out after 1 second: status %s after %.2fs' % (got, took))

    set_resources({'duration': 0})
    child = start('stays')
    check(wait_popup() is not None, 'no time-out: a box appears')
    check(running(child, 1.5), 'duration 0: still up after 1.5s')
    child.send_signal(signal.SIGUSR2)
    check(finish(child)[0] == 0, 'duration 0: accepted by SIGUSR2')


# ---------------------------------------------------------------- queue

def test_queue():
    set_resources({'duration': 0, 'font_pattern': FONT, 'padding': 10, 'line_spacing': 5})
    font = Font(FONT)
    h = font.ascent - font.descent

    def height(n):
        return (n - 1) * 5 + n * h + 20

    remove_semaphore()
    watcher = Watcher()
    watcher.start()

    # Three at once: told apart by their number of lines, hence their heights.
    popup = {start(*['line'] * n): n for n in (1, 2, 3)}
    shown_order = []
    statuses = {}
    for turn in range(3):
        box = wait_popup()
        check(box is not None, 'queue turn %d: a box appears' % turn)
        if box is None:
            break
        time.sleep(0.2)
        check(len(popups()) == 1, 'queue turn %d: only one box is shown' % turn)
        lines = next((n for n in (1, 2, 3) if height(n) == box['height']), None)
        shown = next((c for c, n in popup.items() if n == lines and c.poll() is None), None)
        check(shown is not None, 'queue turn %d: the box belongs to a waiting florn' % turn)
        if shown is None:
            break
        shown_order.append(lines)
        waiting = [c for c in popup if c is not shown and c.poll() is None]
        # Signals to the waiting ones are ignored, not kept for later.
        for c in waiting:
            c.send_signal(signal.SIGUSR1)
        time.sleep(0.2)
        check(all(c.poll() is None for c in waiting), 'queue turn %d: waiting florns ignore SIGUSR1' % turn)
        check(len(popups()) == 1 and popups()[0]['id'] == box['id'], 'queue turn %d: SIGUSR1 shows nothing' % turn)
        shown.send_signal(signal.SIGUSR2)
        statuses[popup[shown]] = finish(shown)[0]
        wait_gone(box['id'])
    check(sorted(shown_order) == [1, 2, 3], 'each of the three was shown once: %s' % shown_order)
    check(statuses == {1: 0, 2: 0, 3: 0}, 'every one accepted by SIGUSR2 once shown: %s' % statuses)

    # A killed or crashing holder does not block the next one.
    for name, end in [('SIGTERM', lambda c, b: c.send_signal(signal.SIGTERM)),
                      ('lost connection', lambda c, b: subprocess.run(
                          ['xkill', '-display', DISPLAY, '-id', b['id']], capture_output=True))]:
        first = start('first')
        box = wait_popup()
        second = start('second', 'two')
        check(box is not None and running(second, 0.3) and len(popups()) == 1,
              '%s: the second waits' % name)
        if box:
            end(first, box)
        status, err = finish(first)
        if name == 'SIGTERM':
            check(status == 2, 'SIGTERM: the holder is dismissed (%s)' % status)
        else:
            check(status == 1 and err != '', 'lost connection: status 1 with a message (%s %r)' % (status, err))
        nxt = wait_popup()
        check(nxt is not None and nxt['height'] == height(2), '%s: the second is shown next' % name)
        second.send_signal(signal.SIGUSR2)
        check(finish(second)[0] == 0, '%s: the second is accepted' % name)

    # A waiting florn that is killed outright never held the semaphore.
    first = start('first')
    box = wait_popup()
    doomed = start('doomed')
    third = start('third', 'two')
    time.sleep(0.3)
    doomed.kill()
    doomed.wait()
    first.send_signal(signal.SIGUSR1)
    finish(first)
    nxt = wait_popup()
    check(nxt is not None and nxt['height'] == height(2), 'killed while waiting: the next one is shown')
    third.send_signal(signal.SIGUSR2)
    check(finish(third)[0] == 0, 'killed while waiting: the next one is accepted')

    # A holder killed outright leaves the semaphore taken; florn without arguments frees the queue.
    holder = start('holder')
    check(wait_popup() is not None, 'holder shown')
    holder.kill()
    holder.wait()
    blocked = start('blocked')
    check(running(blocked, 0.5) and not popups(), 'a semaphore left taken blocks the next florn')
    usage = subprocess.run([FLORN], capture_output=True, text=True, env=dict(os.environ, DISPLAY=DISPLAY))
    check((usage.returncode, usage.stdout, usage.stderr) == (1, '', 'Usage: %s body\n' % FLORN),
          'without arguments: usage and status 1, got %s %r %r' % (usage.returncode, usage.stdout, usage.stderr))
    check(not os.path.exists(SEMAPHORE_FILE), 'without arguments: the semaphore is removed')
    fresh = start('fresh')
    check(wait_popup() is not None, 'after removal a new florn is shown at once')
    fresh.send_signal(signal.SIGUSR2)
    check(finish(fresh)[0] == 0, 'after removal: accepted')
    blocked.kill()
    blocked.wait()

    watcher.stop = True
    watcher.join()
    check(watcher.counts > 100 and watcher.most == 1,
          'never more than one box on the screen (saw %d in %d looks)' % (watcher.most, watcher.counts))


# ---------------------------------------------------------------- errors

def test_errors():
    set_resources({'duration': 0})
    remove_semaphore()

    def shows_next(what):
        """The semaphore is free: a new florn is shown at once."""
        child = start('next')
        check(wait_popup() is not None, '%s: the next florn is shown' % what)
        child.send_signal(signal.SIGUSR2)
        check(finish(child)[0] == 0, '%s: the next florn is accepted' % what)

    cases = [
        ('no display', {}, {'DISPLAY': ':59'}, 'Cannot open display\n'),
        ('unknown background colour', {'background_color': 'no-such-colour'}, {},
         'Cannot allocate colour no-such-colour\n'),
        ('unknown text colour', {'font_color': '#12345'}, {}, 'Cannot allocate colour #12345\n'),
        ('zero width', {'width': 0}, {}, None),
        ('taller than X allows', {'padding': 40000}, {}, None),
        ('wider than X allows', {'width': 70000}, {}, None),
    ]
    for name, resources, env, message in cases:
        set_resources(dict(resources, duration=0))
        status, err = finish(start('text', env=env))
        check(status == 1 and err.endswith('\n') and (message is None or err == message),
              '%s: status %s %r' % (name, status, err))
        check(not popups(), '%s: nothing shown' % name)
        set_resources({'duration': 0})
        shows_next(name)

    # The semaphore is made with mode 0644 whatever the umask.
    remove_semaphore()
    old = os.umask(0)
    child = start('made with umask 0')
    os.umask(old)
    wait_popup()
    child.send_signal(signal.SIGUSR2)
    finish(child)
    check(os.stat(SEMAPHORE_FILE).st_mode & 0o7777 == 0o644, 'semaphore mode 0644')

    # Someone else's semaphore cannot be taken: a message and status 1.
    if os.geteuid() == 0:
        try:
            pwd.getpwnam(TEST_USER)
        except KeyError:
            subprocess.run(['useradd', '--no-create-home', TEST_USER], check=True)
        status, err = finish(start('other user', user=TEST_USER))
        check((status, err) == (1, 'Cannot open semaphore /florn: Permission denied\n'),
              'semaphore of another user: %s %r' % (status, err))
        check(not popups(), 'semaphore of another user: nothing shown')
        shows_next('semaphore of another user')

    # Signals that arrive while florn waits its turn end it once it is shown, like a click.
    first = start('first')
    box = wait_popup()
    second = start('second', 'two')
    time.sleep(0.3)
    second.send_signal(signal.SIGTERM)
    check(running(second, 0.3), 'SIGTERM while waiting: still waiting')
    first.send_signal(signal.SIGUSR2)
    check(finish(first)[0] == 0, 'first accepted')
    check(finish(second)[0] == 2, 'SIGTERM while waiting: dismissed once its turn comes')
    check(box is not None, 'first was shown')
    shows_next('after a dismissed waiter')


def main():
    private_shm()
    if shutil.which('Xvfb') is None:
        sys.exit('Xvfb is missing')
    server = start_server()
    try:
        {'look': test_look, 'exit': test_exit, 'queue': test_queue, 'errors': test_errors}[GROUP]()
    finally:
        for child in children:
            if child.poll() is None:
                child.kill()
                child.wait()
        remove_semaphore()
        server.terminate()
        server.wait()
    if failures:
        print('%d failure(s)' % len(failures))
        sys.exit(1)
    print('florn %s: all %d checks passed' % (GROUP, checks))


if __name__ == '__main__':
    main()
