#!/usr/bin/env python3
"""Serves a packed page's folder on 127.0.0.1, plays it in headless Chromium
with the given query until the game ends, and prints what the page's #status
says then (for ?shot=1: "sha256 " and the screenshot's hash). Errors shown on
the page go to standard error.
    usage: page_status.py SITE_DIR QUERY
"""
import functools
import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, PageError  # noqa: E402

site, query = sys.argv[1:3]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
threading.Thread(target=server.serve_forever, daemon=True).start()
status = "no answer"
with Browser() as browser:
    page = browser.open(f"http://127.0.0.1:{server.server_address[1]}/index.html?{query}")
    finished = "/^(sha256|ended|no screenshot|stopped)/.test(document.getElementById('status').textContent)"
    try:
        page.wait(finished, deadline=240)
    except PageError as e:
        print(e, file=sys.stderr)
    status = page.eval("document.getElementById('status').textContent")
    errors = page.eval("document.getElementById('error').textContent")
    if errors:
        print(errors, file=sys.stderr)
server.shutdown()
print(status)
