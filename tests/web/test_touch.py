#!/usr/bin/env python3
"""A packed page played on a phone in headless Chromium (390 x 844 CSS pixels at
device scale 3, touch instead of a mouse): the on-screen pad and buttons press
player 0's buttons as the keys do, several fingers at once, sliding and
diagonals, taps shorter than a frame; a touch on the canvas is the mouse at the
right game pixel, upright and lying down; the canvas shows whole steps of the
game's pixels in both; touches never scroll or zoom the page; game.txt's touch
and touch_labels choose the controls; a desktop page shows none until a touch
and hides them at a key; a gamepad plays through SDL's mappings and the game's
gamecontrollerdb.txt; breakout is played by touch to a launched ball; a page
visited once plays again with the server gone, and a new package replaces it.
    usage: test_touch.py EMBER WEB_DIR BREAKOUT_DIR WORK
"""
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

ember, web_dir, breakout, work = sys.argv[1:5]
if not os.path.isfile(os.path.join(web_dir, "ember.wasm")):
    print(f"skipped: no browser build in {web_dir} (make web)")
    sys.exit(77)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, EMBER_WEB_DIR=web_dir)
failed = 0


def check(ok, what):
    global failed
    print(("ok   " if ok else "FAIL ") + what)
    failed += 0 if ok else 1


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Site:
    """A packed page served on 127.0.0.1 (on the given port, to keep its origin)."""
    def __init__(self, folder, port=0):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Quiet, directory=folder))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/index.html"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def packed(name, script, game_txt=None, extra=None):
    """Packs a one-file game; the folder of its page."""
    game = os.path.join(work, name)
    os.makedirs(game, exist_ok=True)
    with open(os.path.join(game, "script"), "w") as f:
        f.write(script)
    if game_txt is not None:
        with open(os.path.join(game, "game.txt"), "w") as f:
            f.write(game_txt)
    for file, text in (extra or {}).items():
        with open(os.path.join(game, file), "w") as f:
            f.write(text)
    out = os.path.join(work, name + "-out")
    done = subprocess.run([ember, "--pack", "--web", game, out], env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"FAIL: --pack --web {name}: {done.stderr}")
    return os.path.join(out, name + "-web")


# Logs player 0's buttons 0-5, the mouse and the count of presses of button 4
# whenever they change: "b100010 m 12,100 true p 1".
PROBE = """
presses, last = 0, ""
function _init() bind(4, 0, "key:z", "pad:a") end
function _update()
  if btnp(4) then presses = presses + 1 end
  local s = "b"
  for i = 0, 5 do s = s .. (btn(i) and "1" or "0") end
  local x, y, l = mouse()
  s = s .. " m " .. x .. "," .. y .. " " .. tostring(l) .. " p " .. presses
  if s ~= last then log(s) last = s end
end
function _draw() cls(1) end
"""

LOG = "new TextDecoder().decode(FS.readFile(Module.emberLog))"


def states(page):
    return [line.split(". ", 1)[-1] for line in page.eval(LOG).splitlines() if ". b" in line]


def wait_state(page, pattern, what, deadline=20):
    """Waits until the probe's last line matches the regular expression."""
    try:
        page.wait(f"(function (l) {{ var s = l.split('\\n').filter(function (x) {{ return /\\. b[01]{{6}}/.test(x); }});"
                  f" return s.length && {json.dumps(pattern)} && new RegExp({json.dumps(pattern)}).test(s[s.length - 1]); }})"
                  f"({LOG})", deadline)
        check(True, what)
    except Exception:
        check(False, f"{what} (last states: {states(page)[-3:]})")


def centre(page, selector):
    return page.eval(f"(function () {{ var r = document.querySelector('{selector}').getBoundingClientRect();"
                     f" return [r.left + r.width / 2, r.top + r.height / 2]; }})()")


def game_pixel_at(page, gx, gy):
    """The page's point (CSS pixels) at the middle of game pixel (gx, gy) of the 128 x 128 screen."""
    return page.eval(f"(function () {{ var r = document.getElementById('canvas').getBoundingClientRect();"
                     f" return [r.left + ({gx} + 0.5) * r.width / 128, r.top + ({gy} + 0.5) * r.height / 128]; }})()")


# A game pixel's size in device pixels, across and down, as the canvas shows it.
PIXEL = """(function () {
  var r = document.getElementById('canvas').getBoundingClientRect();
  return [r.width * devicePixelRatio / 128, r.height * devicePixelRatio / 128];
})()"""

SHOWN = "getComputedStyle(document.getElementById('pad')).display !== 'none'"


def on_phone(browser, url, landscape=False):
    page = browser.open("about:blank")
    page.phone(*((844, 390) if landscape else (390, 844)))
    page.call("Page.navigate", {"url": url})
    page.wait("window.Module && Module.frames >= 10")
    return page


def turn(page, landscape):
    w, h = (844, 390) if landscape else (390, 844)
    page.call("Emulation.setDeviceMetricsOverride", {
        "width": w, "height": h, "deviceScaleFactor": 3, "mobile": True, "screenWidth": w, "screenHeight": h,
        "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                              "angle": 90 if landscape else 0}})
    page.wait(f"innerWidth === {w}", 10)
    time.sleep(0.3)


def phone_controls():
    site = Site(packed("probe", PROBE))
    with Browser() as browser:
        page = on_phone(browser, site.url)
        check(page.eval(SHOWN), "a phone shows the controls from the start")
        frames = page.eval("Module.frames")
        for landscape in (False, True):
            turn(page, landscape)
            how = "lying" if landscape else "upright"
            page.screenshot(os.path.join(work, f"phone-{how}.png"))
            pixel = page.eval(PIXEL)
            check(pixel[0] == pixel[1] and pixel[0] == int(pixel[0]) and pixel[0] >= 8,
                  f"{how}: a game pixel is a whole number of device pixels, and large: {pixel}")
            boxes = page.eval("['canvas', 'pad', 'actions'].map(function (id) {"
                              " var r = document.getElementById(id).getBoundingClientRect();"
                              " return [r.left, r.top, r.right, r.bottom]; })")
            canvas, pad, actions = boxes
            inside = all(0 <= b[0] and 0 <= b[1] and b[2] <= page.eval("innerWidth") and b[3] <= page.eval("innerHeight")
                         for b in boxes)
            apart = all(c[2] <= canvas[0] or c[0] >= canvas[2] or c[3] <= canvas[1] or c[1] >= canvas[3]
                        for c in (pad, actions))
            placed = (pad[2] <= canvas[0] and actions[0] >= canvas[2]) if landscape else \
                (pad[1] >= canvas[3] and actions[1] >= canvas[3])
            check(inside and apart and placed, f"{how}: the controls are on screen, clear of the canvas, "
                                               f"{'beside' if landscape else 'below'} it: {boxes}")

            # A finger on the pad's left arrow; a second one on A; sliding the
            # first to the up arrow and on to the pad's top right corner.
            left, a = centre(page, '[data-button="0"]'), centre(page, '[data-button="4"]')
            up = centre(page, '[data-button="2"]')
            corner = page.eval("(function () { var r = document.getElementById('pad').getBoundingClientRect();"
                               " return [r.right - 8, r.top + 8]; })()")
            page.touch("touchStart", [(1, *left)])
            wait_state(page, r"b100000", f"{how}: a finger on the pad's left arrow holds button 0")
            page.touch("touchStart", [(1, *left), (2, *a)])
            wait_state(page, r"b100010", f"{how}: a second finger on A holds button 4 with it")
            page.touch("touchMove", [(1, *up), (2, *a)])
            wait_state(page, r"b001010", f"{how}: sliding to the up arrow lets go of left and holds up")
            page.touch("touchMove", [(1, *corner), (2, *a)])
            wait_state(page, r"b011010", f"{how}: the pad's top right corner holds up and right")
            page.touch("touchEnd", [(2, *a)])
            wait_state(page, r"b011000", f"{how}: lifting the second finger lets go of A only")
            page.touch("touchEnd", [])
            wait_state(page, r"b000000", f"{how}: lifting the last finger lets go of everything")
            check(not page.eval("Object.keys(document.querySelectorAll('.held')).length"),
                  f"{how}: no control is shown held after the fingers are gone")

            # A tap shorter than a frame presses the button for one frame: btnp sees it once.
            presses = int(states(page)[-1].split(" p ")[1])
            page.touch("touchStart", [(1, *a)])
            page.touch("touchEnd", [])
            wait_state(page, rf"b000000 .* p {presses + 1}$", f"{how}: a tap shorter than a frame is one press")

            # A tap on the canvas puts the mouse on that game pixel, left button held.
            for gx, gy in ((5, 120), (100, 20)):
                at = game_pixel_at(page, gx, gy)
                page.touch("touchStart", [(1, *at)])
                wait_state(page, rf"m {gx},{gy} true", f"{how}: a finger on game pixel {gx},{gy} is the mouse there, pressed")
                page.touch("touchEnd", [])
                wait_state(page, rf"m {gx},{gy} false", f"{how}: lifting it lets go of the mouse button")
            # A second finger does not move the mouse from the first.
            first, second = game_pixel_at(page, 30, 40), game_pixel_at(page, 90, 90)
            page.touch("touchStart", [(1, *first)])
            page.touch("touchStart", [(1, *first), (2, *second)])
            page.touch("touchMove", [(1, *first), (2, *game_pixel_at(page, 95, 95))])
            time.sleep(0.3)
            check(states(page)[-1].startswith("b000000 m 30,40 true"),
                  f"{how}: a second finger on the canvas leaves the mouse on the first: {states(page)[-1]}")
            page.touch("touchEnd", [])

        # The page never scrolls or zooms under swipes and double taps.
        for selector in ("#canvas", "#pad", "#bar", "body"):
            x, y = centre(page, selector)
            for _ in range(2):
                page.touch("touchStart", [(1, x, y)])
                page.touch("touchEnd", [])
            page.touch("touchStart", [(1, x, y)])
            for step in range(1, 8):
                page.touch("touchMove", [(1, x + step * 10, y - step * 40)])
            page.touch("touchEnd", [])
            page.call("Input.synthesizePinchGesture", {"x": x, "y": y, "scaleFactor": 2, "gestureSourceType": "touch"})
        time.sleep(0.5)
        view = page.eval("[scrollX, scrollY, visualViewport.scale, visualViewport.offsetTop, document.scrollingElement.scrollTop]")
        check(view == [0, 0, 1, 0, 0], f"swipes, double taps and a pinch neither scroll nor zoom the page: {view}")
        check(page.eval("Module.frames") > frames and page.exceptions() == [] and
              page.eval("document.getElementById('error').textContent") == "",
              "turning the phone re-lays the page without restarting the game, with no error")
    site.stop()


# game.txt chooses the controls: which show, the action buttons' labels, or
# none (the canvas is the only control).
def chosen_controls():
    cases = [
        ("", ["0", "1", "2", "3", "4", "5"], {"4": "A", "5": "B"}),
        ("touch = pad, a, b, c, menu\ntouch_labels = Jump, Fire, Dash\n", ["0", "1", "2", "3", "4", "5", "c", "menu"],
         {"4": "Jump", "5": "Fire", "c": "Dash"}),
        ("touch = a\ntouch_labels = Go\n", ["4"], {"4": "Go"}),
        ("touch = none\n", [], {}),
    ]
    with Browser() as browser:
        for n, (game_txt, shown, labels) in enumerate(cases):
            site = Site(packed(f"chosen{n}", PROBE, game_txt))
            page = on_phone(browser, site.url)
            page.touch("touchStart", [(1, *game_pixel_at(page, 64, 64))])
            page.touch("touchEnd", [])
            visible = page.eval("Array.prototype.filter.call(document.querySelectorAll('[data-button], [data-key]'),"
                                " function (e) { var r = e.getBoundingClientRect();"
                                " return r.width > 0 && getComputedStyle(e).visibility !== 'hidden'; })"
                                ".map(function (e) { return e.dataset.button || e.dataset.key; })")
            texts = page.eval("(function () { var t = {}; document.querySelectorAll('.action').forEach(function (e) {"
                              " t[e.dataset.button || e.dataset.key] = e.textContent; }); return t; })()")
            what = game_txt.replace("\n", "; ") or "no game.txt"
            check(sorted(visible) == sorted(shown), f"{what}: shows {shown}: {visible}")
            check(all(texts.get(k) == v for k, v in labels.items()), f"{what}: labels {labels}: {texts}")
            if not shown:
                pixel = page.eval(PIXEL)
                check(pixel[0] == int(pixel[0]) and pixel[0] >= 9, f"{what}: the canvas has the whole screen's width: {pixel}")
                wait_state(page, r"m 64,64 false", f"{what}: the canvas is still the mouse")
            site.stop()
    with open(os.path.join(work, "chosen0", "game.txt"), "w") as f:
        f.write("touch = pad, jump\n")
    bad = subprocess.run([ember, "--pack", "--web", os.path.join(work, "chosen0"), os.path.join(work, "bad-out")],
                         env=env, capture_output=True, text=True)
    check("unknown touch control 'jump'" in bad.stderr, f"an unknown control is warned of when packing: {bad.stderr!r}")


# A desktop page (a mouse and a keyboard) shows no controls until a touch, and
# a key pressed hides them again.
def desktop():
    site = Site(packed("desk", PROBE))
    with Browser() as browser:
        page = browser.open(site.url)
        page.wait("window.Module && Module.frames >= 10")
        pixel = page.eval(PIXEL)
        check(not page.eval(SHOWN), "a desktop page shows no controls")
        page.key("z")
        wait_state(page, r"p 1$", "a key plays the game")
        page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        page.touch("touchStart", [(1, *game_pixel_at(page, 10, 10))])
        page.touch("touchEnd", [])
        page.wait(SHOWN, 10)
        check(True, "a touch shows the controls")
        page.touch("touchStart", [(1, *centre(page, '[data-button="4"]'))])
        page.touch("touchEnd", [])
        wait_state(page, r"p 2$", "and they press the game's buttons")
        page.key("x", code="KeyX", key_code=88)
        page.wait(f"!({SHOWN})", 10)
        check(page.eval(PIXEL) == pixel, "a key hides them again, the canvas as large as before")
    site.stop()


# A gamepad: the browser's standard mapping through SDL's, and a pad the
# browser does not map through the game's own gamecontrollerdb.txt. The
# browser's gamepads are faked before the engine starts.
FAKE_PAD = """(function () {
  var pad = {id: %s, index: 0, connected: true, mapping: %s, timestamp: 1, axes: [0, 0, 0, 0], buttons: []};
  for (var i = 0; i < 17; i++) pad.buttons.push({pressed: false, touched: false, value: 0});
  window.fakePad = pad;
  window.pressPad = function (b, down) {
    pad.buttons[b] = {pressed: down, touched: down, value: down ? 1 : 0}; pad.timestamp++;
  };
  navigator.getGamepads = function () { return [pad]; };
})()"""


def gamepads():
    name = "OddPad"
    guid = "0000" + "0000" + name.encode().hex().ljust(24, "0")
    db = f"{guid},Odd Pad,a:b3,b:b2,platform:Emscripten,\n"
    cases = [("StdPad", "standard", {}, 0, "the browser's standard mapping: its first button is pad:a"),
             (name, "", {"gamecontrollerdb.txt": db}, 3, "the game's gamecontrollerdb.txt maps an unknown pad")]
    for n, (pad, mapping, extra, button, what) in enumerate(cases):
        site = Site(packed(f"pad{n}", PROBE, extra=extra))
        with Browser() as browser:
            page = browser.open("about:blank")
            page.call("Page.addScriptToEvaluateOnNewDocument", {"source": FAKE_PAD % (json.dumps(pad), json.dumps(mapping))})
            page.phone()
            page.call("Page.navigate", {"url": site.url})
            page.wait("window.Module && Module.frames >= 10")
            page.eval(f"pressPad({button}, true)")
            wait_state(page, r"b000010", what)
            page.eval(f"pressPad({button}, false)")
            wait_state(page, r"b000000 .* p 1$", f"{what}: released")
            page.wait(f"!({SHOWN})", 10)
            check(True, f"{what}: a pressed gamepad hides the controls")
        site.stop()


def png_pixels(data):
    """An 8-bit RGB or RGBA PNG's width, height and rows of (r, g, b)."""
    at, idat, w = 8, b"", 0
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    step = 4 if colour == 6 else 3
    raw, rows, prev = zlib.decompress(idat), [], bytearray(w * step)
    stride = w * step + 1
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(w)])
        prev = line
    return w, h, rows


# Breakout played by touch: A starts the game, the ball waits on the paddle
# ("Z: LAUNCH" blinks above it), A again launches it and the words are gone.
def breakout_by_touch():
    game = os.path.join(work, "breakout")
    shutil.copytree(breakout, game)
    out = os.path.join(work, "breakout-out")
    subprocess.run([ember, "--pack", "--web", game, out], env=env, capture_output=True, check=True)
    site = Site(os.path.join(out, "breakout-web"))

    def launch_words_seen(page, shots, before_frame=None):
        """Whether any of the shots, taken a few frames apart, shows the peach words at game rows 86 to 96:
        peach in more game columns than the wall's and the ball's (peach too) few. With before_frame, shots
        after the first stop once the game reaches that frame: a launched ball may be lost and served again
        (the words back) a few seconds later, which a loaded machine's slow shots would otherwise reach."""
        clip = page.eval("(function () { var r = document.getElementById('canvas').getBoundingClientRect();"
                         " return {x: r.left, y: r.top + r.height * 86 / 128, width: r.width, height: r.height * 10 / 128, scale: 1}; })()")
        for shot in range(shots):
            if shot and before_frame is not None and page.eval("Module.frames") >= before_frame:
                break
            import base64
            w, h, rows = png_pixels(base64.b64decode(page.call("Page.captureScreenshot", {"format": "png", "clip": clip})["data"]))
            columns = {x * 128 // w for row in rows for x, colour in enumerate(row) if colour == (255, 204, 170)}
            if len(columns) > 12:
                return True
            time.sleep(0.15)
        return False

    with Browser() as browser:
        page = on_phone(browser, site.url)
        a = centre(page, '[data-button="4"]')
        page.touch("touchStart", [(1, *a)])
        page.touch("touchEnd", [])
        check(launch_words_seen(page, 12), "breakout: a tap on A starts a game, the ball waiting to be launched")
        tapped = page.eval("Module.frames")
        page.touch("touchStart", [(1, *a)])
        page.touch("touchEnd", [])
        page.wait(f"Module.frames >= {tapped + 3}")
        # Waiting on the paddle the words show 28 frames in 40; a launched
        # ball keeps them away for far longer than the 100 frames looked at.
        check(not launch_words_seen(page, 8, before_frame=tapped + 100), "breakout: a second tap on A launches the ball")
        check(page.exceptions() == [] and page.eval("document.getElementById('error').textContent") == "",
              "breakout: no error on the page")
    site.stop()


# Offline: a page visited once starts and plays with its server gone; a new
# package served at the same address replaces it at the next visit.
def offline():
    first = packed("offline", PROBE.replace("function _init()", "function _init() log('package one')"))
    site = Site(first)
    port = site.port
    with Browser() as browser:
        page = browser.open(site.url)
        page.wait("window.Module && Module.frames >= 10")
        page.wait("navigator.serviceWorker.controller !== null", 30)
        page.wait("caches.keys().then(function (k) { return k.length ? caches.open(k[0]).then(function (c) {"
                  " return c.keys(); }).then(function (r) { return r.length >= 5; }) : false; })", 30)
        site.stop()
        page.eval("window.beforeReload = true")
        page.reload()
        try:
            page.wait("!window.beforeReload && window.Module && Module.frames >= 100", 60)
            check("package one" in page.eval(LOG), "with the server gone, a reload plays the game to frame 100")
        except Exception as e:
            check(False, f"with the server gone, a reload plays the game to frame 100 ({e})")
        check(page.eval("document.getElementById('error').textContent") == "", "offline: no error on the page")

        second = packed("offline", PROBE.replace("function _init()", "function _init() log('package two')"))
        site = Site(second, port)
        page.eval("window.beforeReload = true")
        page.reload()
        page.wait("!window.beforeReload && window.Module && Module.frames >= 10", 60)
        check("package two" in page.eval(LOG), "a new package replaces the kept one at the next visit")
        site.stop()
        site = None
        page.wait("caches.keys().then(function (k) { return k.length === 1; })", 30)
        page.eval("window.beforeReload = true")
        page.reload()
        try:
            page.wait("!window.beforeReload && window.Module && Module.frames >= 10", 60)
            check("package two" in page.eval(LOG), "and is the one kept for playing offline, the old copy dropped")
        except Exception as e:
            check(False, f"and is the one kept for playing offline ({e})")


def versions():
    """The worker carries the package's version: packing the same files again, the same worker; a changed file, a new one."""
    def worker(folder):
        with open(os.path.join(folder, "sw.js")) as f:
            return f.read()
    one = packed("ver", PROBE)
    time.sleep(1.1)  # packed a second later, the archive's copy times differ; the version must not
    subprocess.run([ember, "--pack", "--web", os.path.join(work, "ver"), os.path.join(work, "ver-again")], env=env,
                   capture_output=True, check=True)
    again = worker(os.path.join(work, "ver-again", "ver-web"))
    a = worker(one)
    changed = worker(packed("ver", PROBE + "\n-- changed\n"))
    check(a == again and a != changed, "the worker changes with the package's files and only then")
    with open(os.path.join(one, "manifest.webmanifest")) as f:
        manifest = json.load(f)
    check(manifest.get("display") == "fullscreen" and manifest.get("short_name") == "ver",
          f"the manifest names the game and fills the screen: {manifest}")


for part in (phone_controls, chosen_controls, desktop, gamepads, breakout_by_touch, offline, versions):
    try:
        part()
    except Exception as e:
        check(False, f"{part.__name__}: {e}")

print(f"{0 if failed else 1} passed, {failed} failed")
sys.exit(1 if failed else 0)
