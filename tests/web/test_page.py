#!/usr/bin/env python3
"""A game packed with --pack --web, served on 127.0.0.1 and played in headless
Chromium: it reaches frame 100 with no error on the page, a key pressed on the
page reaches btn, and a file the game saved is there again after a reload;
two games on one site keep their names and their saves apart; fullscreen
shows whole steps of the game's pixels; chords with Ctrl, Alt or Meta are the
browser's unless the game reads their key; a store the browser refuses or never
answers is told to the page, the log and the game, and the next one goes through.
    usage: test_page.py EMBER WEB_DIR GAME_DIR WORK
"""
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

ember, web_dir, game, work = sys.argv[1:5]
if not os.path.isfile(os.path.join(web_dir, "ember.wasm")):
    print(f"skipped: no browser build in {web_dir} (make web)")
    sys.exit(77)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, EMBER_WEB_DIR=web_dir)
packed = subprocess.run([ember, "--pack", "--web", game, work], env=env, capture_output=True, text=True)
if packed.returncode != 0:
    sys.exit(f"FAIL: --pack --web ended with status {packed.returncode}: {packed.stderr}")
site = os.path.join(work, "savegame-web")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
threading.Thread(target=server.serve_forever, daemon=True).start()
url = f"http://127.0.0.1:{server.server_address[1]}/index.html"

failed = 0


def check(ok, what):
    global failed
    print(("ok   " if ok else "FAIL ") + what)
    failed += 0 if ok else 1


def log_text(page):
    return page.eval("FS.analyzePath(Module.emberLog).exists ? new TextDecoder().decode(FS.readFile(Module.emberLog)) : ''")


with Browser() as browser:
    page = browser.open(url)
    page.wait("window.Module && Module.frames >= 100")
    check(page.eval("document.title") == 'Save & "load" <check>', "the page's title is the game's")
    check(page.eval("document.getElementById('error').textContent") == "", "no error shown on the page")
    check(page.exceptions() == [], "no uncaught exception in the page: " + "; ".join(page.exceptions()))
    check("visit 1" in log_text(page), "the first load is the first visit")

    page.key("z")
    try:
        page.wait("/button 4 pressed 1/.test(new TextDecoder().decode(FS.readFile(Module.emberLog)))", 20)
        check(True, "a key pressed on the page reached btn")
    except Exception as e:
        check(False, f"a key pressed on the page reached btn ({e})")

    # Escape is the page's (it leaves fullscreen): the game goes on.
    frames = page.eval("Module.frames")
    page.key("Escape", code="Escape", key_code=27)
    page.wait(f"Module.frames > {frames + 50}")
    check(not page.eval("/ended/.test(document.getElementById('status').textContent)"), "Escape does not end the game")

    # The save is stored once the browser's storage has taken it.
    page.wait("!Module.storing()")
    page.eval("window.beforeReload = true")
    page.reload()
    page.wait("!window.beforeReload && window.Module && Module.frames >= 10")
    log = log_text(page)
    check("visit 2" in log, "the file saved before the reload is read after it")
    check(page.eval("document.getElementById('error').textContent") == "", "no error after the reload")

# Two games published on one site, both pages open at once, each saving when
# asked: after a reload each reads its own save (not the other's, and not lost
# to the other page's store), and each tab bears its game's name. None has a
# game.txt: the names are the folders' as packed.
SAVER = """
function _init() log("held " .. (file("save.txt") or "nothing")) end
function _update() if btnp(4) then file("save.txt", "%s") log("saved") end end
function _draw() cls(1) end
"""


def two_games_on_one_site():
    global server
    names = ["alpha", "beta"]
    site = os.path.join(work, "site")
    for name in names + ["gamma"]:
        game = os.path.join(work, "games", name)
        os.makedirs(game)
        with open(os.path.join(game, "script"), "w") as f:
            f.write(SAVER % name)
        subprocess.run([ember, "--pack", "--web", game, site], env=env, capture_output=True, check=True)
    server.shutdown()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with Browser() as browser:
        pages = {}
        for name in names:
            pages[name] = browser.open(f"http://127.0.0.1:{server.server_address[1]}/{name}-web/index.html")
        for name in names:
            pages[name].wait("window.Module && Module.frames >= 10")
            check(pages[name].eval("document.title") == name, f"the tab of '{name}' bears its name")
        for name in names:
            page = pages[name]
            page.call("Page.bringToFront")
            page.key("z")
            page.wait("/saved/.test(new TextDecoder().decode(FS.readFile(Module.emberLog)))")
            page.wait("!Module.storing()")
        for name in names:
            page = pages[name]
            page.call("Page.bringToFront")
            page.eval("window.beforeReload = true")
            page.reload()
            page.wait("!window.beforeReload && window.Module && Module.frames >= 10")
            held = [line for line in log_text(page).splitlines() if "held" in line]
            check(len(held) == 1 and held[0].endswith("held " + name),
                  f"'{name}' reads its own save after a reload: {held}")

        # Pages packed before kept every game's folder in one store, /data:
        # a game's save there is taken over by its page. (alpha's page, done
        # with, writes one there in their way.)
        pages["alpha"].eval("""new Promise(function (done) {
          FS.unmount('/data/alpha');
          FS.mount(IDBFS, {}, '/data');
          FS.mkdirTree('/data/gamma');
          FS.writeFile('/data/gamma/save.txt', 'gamma kept before');
          FS.syncfs(false, function () { FS.unmount('/data'); done(); });
        })""")
        page = browser.open(f"http://127.0.0.1:{server.server_address[1]}/gamma-web/index.html")
        page.wait("window.Module && Module.frames >= 10")
        held = [line for line in log_text(page).splitlines() if "held" in line]
        check(held == ["  . held gamma kept before"], f"a save from the store pages shared before is taken over: {held}")
        page.eval("window.beforeReload = true")
        page.reload()
        page.wait("!window.beforeReload && window.Module && Module.frames >= 10")
        check(page.eval("FS.readFile('/data/gamma/save.txt', {encoding: 'utf8'})") == "gamma kept before",
              "and is in the game's own store after a reload")


two_games_on_one_site()


def served(script):
    """Packs a one-file game and serves its page; its address."""
    global server
    name = "g%d" % len(os.listdir(work))
    game = os.path.join(work, name)
    os.makedirs(game)
    with open(os.path.join(game, "script"), "w") as f:
        f.write(script)
    subprocess.run([ember, "--pack", "--web", game, os.path.join(work, name + "-out")], env=env, capture_output=True)
    server.shutdown()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=os.path.join(work, name + "-out", name + "-web")))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/index.html"


# Chords with Ctrl, Alt or Meta are the browser's unless the game reads their
# key, by name or through a bound button; a chord the game reads still reaches it.
READER = """
function _update()
  key("k")
  if btnp(4) then log("button 4 pressed") end
end
function _draw() cls(1) end
"""

# Whether the last key press's default was cancelled, seen after the engine's
# own listener (added before this one).
LAST_KEY = """window.addEventListener('keydown', function (e) { window.lastCancelled = e.defaultPrevented; })"""


def chords():
    with Browser() as browser:
        page = browser.open(served(READER))
        page.wait("window.Module && Module.frames >= 10")
        page.eval(LAST_KEY)
        for key, modifiers, cancelled, what in [
            ("l", page.CTRL, False, "Ctrl+L (the game does not read L) is the browser's"),
            ("l", page.ALT, False, "Alt+L is the browser's"),
            ("l", page.META, False, "Meta+L is the browser's"),
            ("l", page.CTRL | page.SHIFT, False, "Ctrl+Shift+L is the browser's"),
            ("k", page.CTRL, True, "Ctrl+K is the game's: the script reads K by name"),
            ("z", page.CTRL, True, "Ctrl+Z is the game's: Z is bound to button 4"),
        ]:
            page.eval("window.lastCancelled = null")
            page.key(key, modifiers=modifiers)
            page.wait("window.lastCancelled !== null", 10)
            check(page.eval("window.lastCancelled") == cancelled, what)
        try:
            page.wait("/button 4 pressed/.test(new TextDecoder().decode(FS.readFile(Module.emberLog)))", 20)
            check(True, "Ctrl+Z reached the game's button 4")
        except Exception as e:
            check(False, f"Ctrl+Z reached the game's button 4 ({e})")


chords()


# Fullscreen from the page's button shows the largest whole step of the game's
# pixels that fits the screen, and leaving it a whole step in the page.
# PIXEL: the size of one game pixel (the default 128 by 128 screen) in device
# pixels, across and down, as the canvas shows it.
PIXEL = """(function () {
  var c = document.getElementById('canvas'), box = c.getBoundingClientRect(), w = box.width, h = box.height;
  if (getComputedStyle(c).objectFit === 'contain') {
    var s = Math.min(w / c.width, h / c.height); w = c.width * s; h = c.height * s;
  }
  return [w * devicePixelRatio / 128, h * devicePixelRatio / 128];
})()"""


def fullscreen_steps():
    with Browser() as browser:
        page = browser.open(served("function _draw() cls(1) end\n"))
        page.wait("window.Module && Module.frames >= 10")
        page.eval("document.getElementById('full').click()", gesture=True)
        page.wait("document.fullscreenElement !== null", 10)
        page.wait("innerWidth === screen.width", 10)
        largest = page.eval("Math.floor(Math.min(innerWidth, innerHeight) * devicePixelRatio / 128)")
        pixel = page.eval(PIXEL)
        check(pixel == [largest, largest], f"fullscreen shows a game pixel {largest} device pixels wide: {pixel}")
        page.eval("document.exitFullscreen()")
        page.wait("document.fullscreenElement === null", 10)
        pixel = page.eval(PIXEL)
        check(all(p == int(p) and p >= 1 for p in pixel), f"back in the page, a game pixel is whole again: {pixel}")


fullscreen_steps()


# The browser's storage full, or a store that never answers: the page says so,
# the game's next write answers false with the reason and the log has an error
# line; once stores go through again, the next write is stored with every
# save written meanwhile, and writes answer true again.
STORE_SAVER = """
n = 0
function _update()
  if btnp(4) then
    n = n + 1
    local ok, why = file("save" .. n .. ".txt", string.rep("s", 50000))
    log("save " .. n .. " " .. tostring(ok) .. " " .. tostring(why))
  end
end
function _draw() cls(1) end
"""

# The keys of the game's own store in the browser's database.
STORED = """new Promise(function (done) {
  var open = indexedDB.open('/data/' + Module.emberName);
  open.onsuccess = function () {
    var keys = open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').getAllKeys();
    keys.onsuccess = function () { open.result.close(); done(keys.result.map(String)); };
  };
})"""


def storage_refused():
    def quota(page, size):
        origin = page.eval("location.origin")
        page.call("Storage.overrideQuotaForOrigin", {"origin": origin, **({"quotaSize": size} if size else {})})

    def fill(page):  # room for less than one save beyond what is stored
        quota(page, page.eval("navigator.storage.estimate().then(function (e) { return e.usage; })") + 1000)

    def silence(page):  # the file system's store never calls back
        page.eval("window.reconcile = IDBFS.reconcile; IDBFS.reconcile = function () {}; Module.storeWait = 1000")

    cases = [
        ("full", fill, lambda page: quota(page, None), "the browser's storage is full"),
        ("never answering", silence, lambda page: page.eval("IDBFS.reconcile = window.reconcile"),
         "the browser's storage did not answer"),
    ]
    for name, refuse, give_back, reason in cases:
        with Browser() as browser:
            page = browser.open(served(STORE_SAVER))
            page.wait("window.Module && Module.frames >= 10 && !Module.storing()")
            log = lambda: log_text(page)  # noqa: E731

            def save(n):
                page.key("z")
                page.wait(f"/save {n} /.test(new TextDecoder().decode(FS.readFile(Module.emberLog)))", 20)
                return [line for line in log().splitlines() if f"save {n} " in line][0]

            try:
                refuse(page)
                save(1)
                page.wait("document.getElementById('storage').textContent !== ''", 30)
                shown = page.eval("document.getElementById('storage').textContent")
                check(reason in shown and page.eval("getComputedStyle(document.getElementById('storage')).display") != "none",
                      f"{name}: the page says the saves are not kept: {shown!r}")
                try:
                    page.wait(f"new TextDecoder().decode(FS.readFile(Module.emberLog)).indexOf("
                              f"{json.dumps('ERR The saved files could not be stored: ' + reason + '.')}) >= 0", 20)
                    check(True, f"{name}: the log has an error line")
                except Exception as e:
                    check(False, f"{name}: the log has an error line ({e})")
                line = save(2)
                check(line.endswith(f"save 2 false {reason}"), f"{name}: the game's next write answers false and why: {line}")
                give_back(page)
                save(3)
                page.wait("!Module.storing() && Module.storeFailure === ''", 30)
                line = save(4)
                check(line.endswith("save 4 true nil"), f"{name}: once a store succeeds, writes answer true: {line}")
                page.wait("!Module.storing()", 30)
                stored = page.eval(STORED)
                missing = [n for n in range(1, 5) if not any(k.endswith(f"/save{n}.txt") for k in stored)]
                check(missing == [], f"{name}: every save is stored once there is room again (missing: {missing})")
                check(page.eval("document.getElementById('storage').textContent") == "" and
                      "The saved files are stored again." in log(), f"{name}: the page's message is gone, the log says so")
                errors = page.eval("document.getElementById('error').textContent")
                check("in flight" not in errors, f"{name}: no store is left counted in flight: {errors!r}")
            except Exception as e:
                check(False, f"{name}: {e}")


storage_refused()


def played(script, expression, what):
    """Packs a one-file game, plays it and checks that expression holds in its page."""
    with Browser() as browser:
        page = browser.open(served(script))
        try:
            page.wait(expression, 60)
            check(page.exceptions() == [], what)
        except Exception as e:
            check(False, f"{what} ({e})")


# What one canvas cannot do is answered, logged once per call, and the game goes on.
played("""
function _init()
  log("newwin " .. tostring(newwin("second", 64, 64, 2)))
  winspec("top", true) winspec("lay", 10, 10, 512, 512) winspec("trsp", 0)
  log("on top " .. tostring(winspec("top")))
end
function _draw() cls(2) end
""", "Module.frames >= 50 && (function (l) { return /newwin false/.test(l) && /shows one window only/.test(l) &&"
   " /on top false/.test(l) && /Keeping a window on top is not supported/.test(l) &&"
   " /Placing a window is not supported/.test(l) && /transparency is not supported/.test(l); })"
   "(new TextDecoder().decode(FS.readFile(Module.emberLog)))",
   "extra windows, on-top, placing and transparency answer 'not supported' in a page")

# A script that fails shows its error on the page, not only in the console.
played("function _init() end\nfunction _update() error('the broken game fails here') end\n",
       "/the broken game fails here/.test(document.getElementById('error').textContent)",
       "a script's error is shown on the page")

server.shutdown()
print(f"{0 if failed else 1} passed, {failed} failed")
sys.exit(1 if failed else 0)
