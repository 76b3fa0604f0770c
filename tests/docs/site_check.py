#!/usr/bin/env python3
"""Checks the built manual: every link of every page, and a few pages in headless Chromium.

Links: every href and src of every HTML file of the site that points inside it must name
a file of the site, and an anchor ("#...") must be an id or name in that file.

Chromium (driven through --remote-debugging-pipe, one message at a time, every wait
bounded): the index, a subsystem page, a function reached through the search box, and an
example's guide page are opened as a reader opens them (file:// URLs); each must load with
no JavaScript error on the console and no picture missing, and a screenshot of each is
saved into the output folder.

Usage: site_check.py SITE_DIR OUTPUT_DIR [CHROMIUM]   (without CHROMIUM: links only)
"""
import base64
import fcntl
import html.parser
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

# Bounds for a loaded two-core machine: Chromium's start, one page's load, the search.
START_SECONDS = 120
PAGE_SECONDS = 60
SEARCH_SECONDS = 60

faults = []


def fault(text):
    faults.append(text)
    print("FAULT: " + text, flush=True)


# ---- links ------------------------------------------------------------------------------
class PageParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []  # (attribute, value)
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name in ("id", "name"):
                self.anchors.add(value)
            elif name in ("href", "src"):
                self.links.append((tag, value))


def check_links(site):
    parsed = {}

    def parse(path):
        if path not in parsed:
            parser = PageParser()
            with open(path, encoding="utf-8", errors="replace") as f:
                parser.feed(f.read())
            parsed[path] = parser
        return parsed[path]

    pages = []
    for folder, _, files in os.walk(site):
        pages += [os.path.join(folder, f) for f in files if f.endswith(".html")]
    checked = 0
    for page in sorted(pages):
        for tag, link in parse(page).links:
            url = urllib.parse.urlsplit(link)
            if url.scheme or link.startswith("//"):
                if url.scheme == "file":
                    fault(f"{rel(site, page)}: <{tag}> points outside the site: {link}")
                continue  # http(s), mailto, javascript: not pages of the site
            target = page if not url.path else os.path.normpath(
                os.path.join(os.path.dirname(page), urllib.parse.unquote(url.path)))
            checked += 1
            if not os.path.isfile(target):
                fault(f"{rel(site, page)}: <{tag}> links to a missing file: {link}")
                continue
            anchor = urllib.parse.unquote(url.fragment)
            if anchor and target.endswith(".html") and anchor not in parse(target).anchors:
                fault(f"{rel(site, page)}: <{tag}> links to a missing anchor: {link}")
    print(f"links: {checked} links in {len(pages)} pages checked", flush=True)
    return len(pages)


def rel(site, path):
    return os.path.relpath(path, site)


# ---- Chromium ---------------------------------------------------------------------------
class Browser:
    """Headless Chromium spoken to over its debugging pipe (fd 3 in, fd 4 out)."""

    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        argv = [chromium, "--headless=new", "--remote-debugging-pipe", "--disable-gpu",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-sync", "--mute-audio",
                "--hide-scrollbars", "--window-size=1200,900",
                f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        argv.append("about:blank")

        def move_pipes():
            # Above 3 and 4 first, so that neither end is overwritten by the other.
            read_end = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            write_end = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.process = subprocess.Popen(
            argv, pass_fds=(), preexec_fn=move_pipes, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.send("Browser.close", timeout=10, session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium closed its pipe (it ended)")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, timeout=PAGE_SECONDS, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply is None:
                raise TimeoutError(f"no answer to {method} within {timeout} s")
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_event(self, method, timeout):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event["method"] == method:
                    return self.events.pop(i)
            event = self._read_message(deadline)
            if event is None:
                return None
            if "method" in event:
                self.events.append(event)

    def open_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        for domain in ("Page.enable", "Runtime.enable", "Log.enable"):
            self.send(domain)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True,
                            "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"evaluating {expression!r}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            self.wait_event("never", 0.1)  # collects events meanwhile
        return None

    def console_errors(self):
        """JavaScript errors and console errors since the last call."""
        errors = []
        kept = []
        for event in self.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                text = details.get("exception", {}).get("description") or details.get("text")
                errors.append(f"JavaScript exception: {text} ({details.get('url', '')}:"
                              f"{details.get('lineNumber', '?')})")
            elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                errors.append("console.error: " + " ".join(
                    str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                entry = params["entry"]
                errors.append(f"console ({entry.get('source')}): {entry.get('text')} "
                              f"{entry.get('url', '')}")
            else:
                kept.append(event)
        self.events = kept
        return errors

    def load(self, url):
        self.events = [e for e in self.events if e["method"] != "Page.loadEventFired"]
        self.send("Page.navigate", {"url": url})
        if not self.wait_event("Page.loadEventFired", PAGE_SECONDS):
            raise TimeoutError(f"{url} did not load within {PAGE_SECONDS} s")
        self.settle()

    def settle(self):
        # The pages' own scripts (the tree, the menu) run after the load event.
        self.wait_for("document.readyState === 'complete'", PAGE_SECONDS)
        self.wait_event("never", 0.5)

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


# Pictures that did not load: not complete, or no pixels.
MISSING_PICTURES = """Array.from(document.images)
  .filter(i => !i.complete || i.naturalWidth === 0).map(i => i.src)"""


def check_page(browser, name, site, output, expect_picture=False):
    """Checks the page shown now: no error, no missing picture; saves its screenshot."""
    url = browser.evaluate("location.href")
    for error in browser.console_errors():
        fault(f"{name} ({url}): {error}")
    missing = browser.evaluate(MISSING_PICTURES)
    for src in missing:
        fault(f"{name} ({url}): picture missing: {src}")
    if expect_picture and not browser.evaluate(
            "Array.from(document.images).some(i => /example_.*\\.png$/.test(i.src)"
            " && i.naturalWidth > 0)"):
        fault(f"{name} ({url}): no picture of the example")
    shot = os.path.join(output, f"{name}.png")
    browser.screenshot(shot)
    print(f"browser: {name}: {url} checked, screenshot {shot}", flush=True)


def search(browser, term):
    """Types `term` into the search box and follows the first result; the URL reached."""
    browser.evaluate("document.getElementById('MSearchField').focus()")
    browser.send("Input.insertText", {"text": term})
    # The box searches on key-up; a real key press after the text starts it as typing does.
    for kind in ("keyDown", "keyUp"):
        browser.send("Input.dispatchKeyEvent",
                     {"type": kind, "key": "End", "code": "End", "windowsVirtualKeyCode": 35})
    # The results show in a frame of the page, a document of its own that a file:// page
    # may not read: the frame's document is read in a world of its own.
    if not browser.wait_for("(() => { const w = document.getElementById('MSearchResultsWindow');"
                            " return w && w.style.display === 'block'; })()", SEARCH_SECONDS):
        fault(f"the search box showed no results window for '{term}'")
        return None
    deadline = time.monotonic() + SEARCH_SECONDS
    first = None
    while first is None and time.monotonic() < deadline:
        frames = browser.send("Page.getFrameTree")["frameTree"].get("childFrames", [])
        for child in frames:
            if "/search/" not in child["frame"].get("url", ""):
                continue
            world = browser.send("Page.createIsolatedWorld",
                                 {"frameId": child["frame"]["id"], "worldName": "check"})
            result = browser.send("Runtime.evaluate", {
                "contextId": world["executionContextId"], "returnByValue": True,
                "expression": f"""(() => {{
                  for (const a of document.querySelectorAll('a')) {{
                    if (a.textContent.trim() === {json.dumps(term)} && a.href &&
                        !a.href.startsWith('javascript:')) return a.href;
                  }}
                  return null;
                }})()"""})
            first = result.get("result", {}).get("value")
        if first is None:
            browser.wait_event("never", 0.2)
    return first


def check_in_browser(site, output, chromium):
    profile = tempfile.mkdtemp(prefix="vorlath-chromium-")
    browser = Browser(chromium, profile)
    try:
        deadline = time.monotonic() + START_SECONDS
        while True:
            try:
                browser.send("Browser.getVersion", timeout=10, session=False)
                break
            except TimeoutError:
                if time.monotonic() > deadline:
                    raise
        browser.open_page()
        base = "file://" + urllib.parse.quote(os.path.abspath(site))

        browser.load(base + "/index.html")
        check_page(browser, "index", site, output)

        browser.load(base + "/group__scene.html")
        if not browser.evaluate("document.body.innerText.includes('sprite_create')"):
            fault("the scene subsystem's page does not list sprite_create")
        check_page(browser, "subsystem_scene", site, output)

        # Searched from the index, as a reader starts; the result is another page.
        browser.load(base + "/index.html")
        browser.console_errors()
        term = "sprite_create"
        found = search(browser, term)
        if not found:
            fault(f"the search box found no '{term}' within {SEARCH_SECONDS} s")
        else:
            browser.load(found)
            anchor = urllib.parse.urlsplit(found).fragment
            if not anchor or not browser.evaluate(
                    f"document.getElementById({json.dumps(anchor)}) !== null"):
                fault(f"the search result {found} leads to no documented declaration")
            elif term not in browser.evaluate("document.body.innerText"):
                fault(f"the page reached through the search ({found}) does not show {term}")
            check_page(browser, "search_sprite_create", site, output)

        browser.load(base + "/guide_particles.html")
        check_page(browser, "example_particles_page", site, output, expect_picture=True)
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    site, output = sys.argv[1], sys.argv[2]
    if not os.path.isfile(os.path.join(site, "index.html")):
        print(f"no manual in {site}: build it first (cmake --build build --target docs)")
        return 1
    os.makedirs(output, exist_ok=True)
    check_links(site)
    if len(sys.argv) == 4:
        try:
            check_in_browser(site, output, sys.argv[3])
        except (TimeoutError, RuntimeError) as error:
            fault(f"browser: {error}")
    if faults:
        print(f"{len(faults)} faults in the manual", flush=True)
        return 1
    print("the manual is whole: every link leads somewhere, the pages show without errors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
