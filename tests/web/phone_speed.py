#!/usr/bin/env python3
"""How a packed game fares on a slow phone: headless Chromium with a phone's
screen (390 x 844 CSS pixels at device scale 3, touch) and its processor
slowed (Emulation.setCPUThrottlingRate), playing for a while after the first
50 frames. Prints the work per frame against the 20 ms a frame may take at 50
frames a second, and the frames shown per second of the page's clock. A
measurement to read, not a test: its figures depend on the machine.
    usage: phone_speed.py EMBER WEB_DIR GAME_DIR [RATE [SECONDS]]
"""
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

ember, web, game = sys.argv[1:4]
rate = float(sys.argv[4]) if len(sys.argv) > 4 else 4
seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 10
work = tempfile.mkdtemp(prefix="ember-phone-speed-")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


try:
    out = os.path.join(work, "out")
    subprocess.run([ember, "--pack", "--web", game, out], env=dict(os.environ, EMBER_WEB_DIR=web),
                   check=True, capture_output=True)
    site = next(os.path.join(out, d) for d in os.listdir(out) if d.endswith("-web"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with Browser() as browser:
        page = browser.open("about:blank")
        page.phone()
        page.call("Emulation.setCPUThrottlingRate", {"rate": rate})
        page.call("Page.navigate", {"url": f"http://127.0.0.1:{server.server_address[1]}/index.html"})
        page.wait("window.Module && Module.frames >= 50", 300)
        f0, w0, t0 = page.eval("[Module.frames, Module.work, performance.now()]")
        page.wait(f"performance.now() >= {t0 + seconds * 1000}", seconds + 60)
        f1, w1, t1 = page.eval("[Module.frames, Module.work, performance.now()]")
        work_ms = (w1 - w0) / (f1 - f0)
        fps = (f1 - f0) / (t1 - t0) * 1000
        print(f"{os.path.basename(os.path.abspath(game))}, CPU slowed {rate:g}x: {work_ms:.2f} ms of work a frame "
              f"({work_ms / 20:.2f} of the 20 ms budget), {fps:.1f} frames a second over {seconds:g} s")
    server.shutdown()
finally:
    shutil.rmtree(work, ignore_errors=True)
