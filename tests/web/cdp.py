"""A small driver for Debian's headless Chromium over the DevTools protocol,
spoken on the pipe Chromium opens with --remote-debugging-pipe (commands on
its descriptor 3, answers on 4, each message JSON ended by a zero byte): no
packages beyond Python's own.

    with Browser() as b:
        page = b.open("http://127.0.0.1:8000/")
        page.wait("Module.frames >= 100")
        page.key("z")
"""
import json
import os
import shutil
import subprocess
import tempfile
import time


class PageError(Exception):
    pass


class Browser:
    def __init__(self):
        self._profile = tempfile.mkdtemp(prefix="ember-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire():  # in the child: the pipe's ends where Chromium expects them
            commands, answers = os.dup(to_browser_r), os.dup(from_browser_w)  # above 4, so neither is overwritten
            os.dup2(commands, 3)
            os.dup2(answers, 4)

        self._process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--remote-debugging-pipe", "--user-data-dir=" + self._profile,
             "--autoplay-policy=no-user-gesture-required", "about:blank"],
            pass_fds=(3, 4), preexec_fn=wire,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self._profile, ignore_errors=True)

    def send(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read()
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise PageError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def _read(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise PageError("the browser went away")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def open(self, url):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        page.call("Runtime.enable")
        page.call("Page.enable")
        page.call("Page.navigate", {"url": url})
        return page


class Page:
    def __init__(self, browser, session):
        self._browser = browser
        self._session = session

    def call(self, method, params=None):
        return self._browser.send(method, params, self._session)

    def eval(self, expression, gesture=False):
        """The expression's value; gesture: run as if the user had clicked (fullscreen asks for one)."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True,
                                                "userGesture": gesture})
        if "exceptionDetails" in result:
            raise PageError(f"{expression}: {result['exceptionDetails'].get('text')} {result['exceptionDetails'].get('exception', {}).get('description', '')}")
        return result["result"].get("value")

    def wait(self, expression, deadline=60):
        """Waits until expression is true in the page; a generous deadline, not a timing."""
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            try:
                if self.eval(f"!!({expression})"):
                    return True
            except PageError:
                pass  # the page is still loading
            time.sleep(0.1)
        raise PageError(f"waited {deadline} s for: {expression}")

    # Input.dispatchKeyEvent's modifier bits.
    ALT, CTRL, META, SHIFT = 1, 2, 4, 8

    def key(self, key, code=None, key_code=None, modifiers=0):
        """Presses and releases a key as the keyboard would, with the modifiers held."""
        code = code or "Key" + key.upper()
        key_code = key_code or ord(key.upper())
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code, "modifiers": modifiers,
                                                 "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code})

    def touch(self, kind, points):
        """A touch event (touchStart, touchMove, touchEnd): points, every finger down after it, as (id, x, y)
        in CSS pixels of the page."""
        self.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": [
            {"x": x, "y": y, "id": i, "radiusX": 4, "radiusY": 4, "force": 1} for i, x, y in points]})

    def phone(self, width=390, height=844, scale=3):
        """Makes the page a phone's: its screen in CSS pixels at a device scale, and touch instead of a mouse."""
        self.call("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "deviceScaleFactor": scale,
                                                         "mobile": True, "screenWidth": width, "screenHeight": height})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def screenshot(self, path):
        import base64
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"]))

    def reload(self):
        self.call("Page.reload")

    def exceptions(self):
        """The page's uncaught exceptions so far."""
        return [e["params"]["exceptionDetails"].get("text", "") + " " +
                str(e["params"]["exceptionDetails"].get("exception", {}).get("description", ""))
                for e in self._browser.events
                if e.get("method") == "Runtime.exceptionThrown" and e.get("sessionId") == self._session]
