#!/usr/bin/env python3
"""Runs the micro-benchmarks and the script benchmarks; prints one table with
each figure beside its budget or baseline from the same run."""
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ember = os.path.join(build, "ember")
env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
rows = []  # (name, value, unit, comparison)


def micro():
    exe = os.path.join(build, "bench", "ember_bench")
    if not os.path.exists(exe):
        return {}
    # The engine logs to standard output, so the results go to a file.
    d = tempfile.mkdtemp(prefix="ember-bench-")
    report = os.path.join(d, "micro.json")
    out = subprocess.run([exe, "--benchmark_out=" + report, "--benchmark_out_format=json"], env=env,
                         capture_output=True, text=True, cwd=d)
    if out.returncode != 0:
        print(out.stderr)
        return {}
    result = {}
    with open(report) as f:
        data = json.load(f)
    shutil.rmtree(d, ignore_errors=True)
    for b in data["benchmarks"]:
        result[b["name"]] = b
    return result


def game(script, frames=None, config=None, extra=()):
    """Runs a game headless; returns (log text, wall seconds, cpu seconds, peak rss kB)."""
    d = tempfile.mkdtemp(prefix="ember-bench-")
    try:
        shutil.copy(os.path.join(root, "bench", "scripts", script), os.path.join(d, "script"))
        if config:
            with open(os.path.join(d, "config.txt"), "w") as f:
                f.write(config)
        cmd = [os.path.abspath(ember), "--headless"]
        if frames is not None:
            cmd += ["--frames", str(frames)]
        cmd += list(extra) + [d]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        cpu = usage.ru_utime + usage.ru_stime
        with open(os.path.join(d, "log.txt")) as f:
            log = f.read()
        return log, wall, cpu, usage.ru_maxrss
    finally:
        shutil.rmtree(d, ignore_errors=True)


def bench_value(log, key):
    for line in log.splitlines():
        if "BENCH " + key in line:
            return float(line.split()[-1])
    return None


def add(name, value, unit, comparison=""):
    rows.append((name, value, unit, comparison))


m = micro()


def per_item(name):
    b = m.get(name)
    if not b:
        return None
    return b.get("items_per_second")


def _time_ns(name, key):
    b = m.get(name)
    if not b:
        return None
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b[key] * scale


def real_ns(name):
    return _time_ns(name, "real_time")


def cpu_ns(name):
    return _time_ns(name, "cpu_time")


for name in sorted(m):
    ns = real_ns(name)
    ips = per_item(name)
    add(name, ns / 1000.0, "us/iter", f"{ips / 1e6:.1f} M items/s" if ips else "")

memset_ns = real_ns("BM_memset_full")
for key in ("BM_rectfill_full", "BM_cls"):
    if memset_ns and real_ns(key):
        add(key + " / memset", real_ns(key) / memset_ns, "x", "budget: rectfill <= 2x, cls <= 1.2x")

base_ns = real_ns("BM_sdl_present_baseline")
if base_ns and real_ns("BM_flip_main_window"):
    add("BM_flip_main_window / SDL alone", real_ns("BM_flip_main_window") / base_ns, "x",
        "the engine's share of presentation")
for key, budget_ms in (("BM_flip_128x128_in_512x512", 0.2), ("BM_flip_480x270_in_1920x1080", 1.0)):
    if real_ns(key):
        ms = real_ns(key) / 1e6
        add(key.replace("BM_flip_", "empty frame presented, "), ms, "ms",
            f"{ms / budget_ms:.2f} x budget ({budget_ms} ms)")
spr_ips = per_item("BM_spr")
if spr_ips:
    add("engine spr 8x8", spr_ips / 1e6, "M sprites/s", f"{spr_ips / 50e6:.2f} x budget (50 M/s)")

# A recording's share of a frame: the input pass with the recorder and without.
rec_ns, plain_ns = cpu_ns("BM_frame_input_pass_recording"), cpu_ns("BM_frame_input_pass")
if rec_ns and plain_ns:
    ms = (rec_ns - plain_ns) / 1e6
    add("recording, CPU per frame", ms, "ms", f"{ms / 0.02:.2f} x budget (0.02 ms)")

# A song's share of a frame: one 20 ms frame of audio, four voices.
song_ns = real_ns("BM_SongFrame/4")
if song_ns:
    ms = song_ns / 1e6
    add("song, 4 voices, one frame's audio", ms, "ms", f"{ms / 0.4:.2f} x budget (0.4 ms, 2% of a 20 ms frame)")

pset_ips, floor_ips = per_item("BM_script_pset"), per_item("BM_ffi_floor")
if pset_ips:
    add("script pset", pset_ips / 1e6, "M calls/s", f"{pset_ips / 150e6:.2f} x budget (150 M/s)")
engine_pset_ips = per_item("BM_engine_pset")
if pset_ips and floor_ips and engine_pset_ips:
    overhead = 1 / pset_ips - 1 / engine_pset_ips
    add("script pset overhead / FFI floor", overhead * floor_ips, "x",
        "the script's cost above the engine's own pset, per call; budget <= 2x")
script_spr_ips = per_item("BM_script_spr")
if script_spr_ips and spr_ips:
    add("script spr / engine spr", script_spr_ips / spr_ips, "x", "budget >= 0.70")

for n in (1000, 10000, 50000):
    log, *_ = game("spr.lua", config="{n = %d}" % n)
    v = bench_value(log, "spr_per_second")
    if v:
        add(f"script spr, N = {n}", v / 1e6, "M sprites/s",
            f"{v / 40e6:.2f} x budget (40 M/s)" if n == 10000 else "")

# Whole-frame CPU cost of an empty game: the difference between a long and a
# one-frame run, so start-up is left out.
_, _, cpu1, _ = game("empty.lua", frames=1)
log2, _, cpu2, _ = game("empty.lua", frames=2001)
rss = bench_value(log2, "peak_rss_kb") or 0
frame_ms = (cpu2 - cpu1) / 2000 * 1000
comp = f"{frame_ms / 0.25:.2f} x budget (0.25 ms)"
if base_ns:
    comp += f"; {frame_ms * 1e6 / base_ns:.2f} x SDL's presentation alone"
add("empty game, CPU per frame", frame_ms, "ms", comp)
def first_frame():
    """Wall time from launch to the first presented frame (the script's first
    _draw logs a marker after the frame step) and to the end of the process."""
    d = tempfile.mkdtemp(prefix="ember-bench-")
    try:
        shutil.copy(os.path.join(root, "bench", "scripts", "first_frame.lua"), os.path.join(d, "script"))
        start = time.perf_counter()
        p = subprocess.Popen([os.path.abspath(ember), "--headless", "--frames", "2", d], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        first = None
        for line in p.stdout:
            if "FIRST FRAME" in line and first is None:
                first = time.perf_counter() - start
        p.wait()
        return first, time.perf_counter() - start
    finally:
        shutil.rmtree(d, ignore_errors=True)


def replay_speed():
    """Replays a recorded session of breakout's attract mode headless; gives
    the recorded play time (frames at 50 per second) over the wall time, the
    middle of three runs. The session comes from tests/replay when the tree
    holds one that replays here, else it is recorded now (20 s)."""
    d = tempfile.mkdtemp(prefix="ember-bench-")
    try:
        gamedir = os.path.join(d, "breakout")
        shutil.copytree(os.path.join(root, "examples", "breakout"), gamedir)
        with open(os.path.join(gamedir, "config.txt"), "w") as f:
            f.write("{ seed = 1 }")

        def run(*args):
            cmd = [os.path.abspath(ember), "--headless"] + list(args) + [gamedir]
            start = time.perf_counter()
            status = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
            wall = time.perf_counter() - start
            with open(os.path.join(gamedir, "log.txt"), errors="replace") as f:
                log = f.read()
            return status, wall, log

        def replayed(rec):
            """(frames, wall seconds) of a whole, faithful replay, or None."""
            status, wall, log = run("--replay", rec)
            frames = [int(l.split()[-2]) for l in log.splitlines() if "The recording ended after" in l]
            if status != 0 or "replay diverged" in log or not frames:
                return None
            return frames[0], wall

        rec = os.path.join(root, "tests", "replay", "breakout_playthrough.rec")
        first = replayed(rec) if os.path.exists(rec) else None
        if first is None:
            rec = os.path.join(d, "breakout.rec")
            if run("--frames", "1000", "--record", rec)[0] != 0:
                return None
            first = replayed(rec)
            if first is None:
                return None
        runs = [first] + [replayed(rec) for _ in range(2)]
        if None in runs:
            return None
        frames = runs[0][0]
        wall = sorted(r[1] for r in runs)[1]
        return frames / 50 / wall
    finally:
        shutil.rmtree(d, ignore_errors=True)


speed = replay_speed()
if speed:
    add("breakout replay, headless", speed, "× real time", f"{speed / 20:.2f} x budget (≥ 20×)")

runs = sorted(first_frame() for _ in range(7))
firsts = sorted(r[0] for r in runs)
ends = sorted(r[1] for r in runs)
add("start-up to first frame", firsts[3] * 1000, "ms", f"{firsts[3] * 1000 / 60:.2f} x budget (60 ms)")
add("start-up, two frames and exit", ends[3] * 1000, "ms")
add("peak resident memory, empty game", rss / 1024, "MB", f"{rss / 1024 / 20:.2f} x budget (20 MB)")

# The browser build's figures, when make web has built it.
web = os.path.join(root, "build-web")
if os.path.exists(os.path.join(web, "ember.wasm")) and shutil.which("chromium"):
    out = subprocess.run([sys.executable, os.path.join(root, "bench", "web.py"), ember, web],
                         capture_output=True, text=True)
    for line in out.stdout.splitlines():
        name, value, unit, comp = line.split("\t")
        add(name, float(value), unit, comp)
    if out.returncode != 0:
        print(out.stderr)

w = max(len(r[0]) for r in rows)
print(f"{'benchmark':<{w}}  {'value':>12}  {'unit':<12}  comparison")
print("-" * (w + 50))
for name, value, unit, comp in rows:
    print(f"{name:<{w}}  {value:>12.3f}  {unit:<12}  {comp}")
