#!/usr/bin/env python3
"""The browser build's figures beside the desktop's: frame CPU of breakout and
the platformer (paced play, 250 frames after the first 50), script spr per
second, start-up to the first frame, and the download size. The pages are
packed with --pack --web and played in headless Chromium on this machine.
    usage: bench/web.py EMBER WEB_DIR
Prints rows "name<TAB>value<TAB>unit<TAB>comparison" (tools/bench.py shows them).
"""
import functools
import gzip
import http.server
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
sys.path.insert(0, os.path.join(root, "tests", "web"))
from cdp import Browser  # noqa: E402

ember, web = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", EMBER_WEB_DIR=web)
work = tempfile.mkdtemp(prefix="ember-web-bench-")


def row(name, value, unit, comparison=""):
    print(f"{name}\t{value:.3g}\t{unit}\t{comparison}", flush=True)


def game_dir(name, example=None, script=None, config="{ seed = 1 }"):
    d = os.path.join(work, name)
    if example:
        shutil.copytree(os.path.join(root, "examples", example), d)
    else:
        os.makedirs(d)
        shutil.copy(os.path.join(here, "scripts", script), os.path.join(d, "script"))
    with open(os.path.join(d, "config.txt"), "w") as f:
        f.write(config)
    return d


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def page(game, measure):
    """Packs the game, serves it and calls measure(page) in Chromium."""
    out = os.path.join(work, os.path.basename(game) + "-out")
    subprocess.run([ember, "--pack", "--web", game, out], env=env, check=True, capture_output=True)
    site = next(os.path.join(out, d) for d in os.listdir(out) if d.endswith("-web") and os.path.isdir(os.path.join(out, d)))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with Browser() as browser:
            p = browser.open(f"http://127.0.0.1:{server.server_address[1]}/index.html")
            return measure(p)
    finally:
        server.shutdown()


def frame_work(p, first=50, frames=250):
    """Milliseconds of work per frame between frame `first` and `first + frames`."""
    p.wait(f"window.Module && Module.frames >= {first}", 120)
    f0, w0 = p.eval("[Module.frames, Module.work]")
    p.wait(f"Module.frames >= {f0 + frames}", 120)
    f1, w1 = p.eval("[Module.frames, Module.work]")
    return (w1 - w0) / (f1 - f0)


def desktop_frame_ms(game, frames=500):
    """CPU per frame of the desktop build, start-up left out (unpaced runs)."""
    def cpu(n):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([ember, "--headless", "--unpaced", "--frames", str(n), game], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return (cpu(frames + 1) - cpu(1)) / frames * 1000


try:
    for example in ("breakout", "platformer"):
        game = game_dir(example, example=example)
        ms = page(game, frame_work)
        row(f"web: {example}, CPU per frame", ms, "ms",
            f"{ms / 4:.2f} x budget (4 ms); desktop {desktop_frame_ms(game):.3f} ms")

    n = 10000
    game = game_dir("spr", script="spr.lua", config="{n = %d}" % n)
    ms = page(game, lambda p: frame_work(p, first=10, frames=40))
    row(f"web: script spr, N = {n}", n / ms / 1000, "M sprites/s", "desktop: script spr above")

    game = game_dir("first", script="first_frame.lua", config="")
    start = page(game, lambda p: (p.wait("window.Module && Module.frames >= 1", 120), p.eval("Module.firstFrameAt"))[1])
    row("web: page opened to first frame", start, "ms", "from 127.0.0.1, wasm compiled each time")

    sizes = {f: len(gzip.compress(open(os.path.join(web, f), "rb").read(), 9)) for f in ("ember.wasm", "ember.js")}
    total = sum(sizes.values()) / 1e6
    row("web: engine download, gzipped", total, "MB",
        f"{total / 1.5:.2f} x budget (1.5 MB); wasm {sizes['ember.wasm'] / 1e6:.2f} MB, js {sizes['ember.js'] / 1e6:.2f} MB")
finally:
    shutil.rmtree(work, ignore_errors=True)
