#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page of tradepal-catalogue html in a real browser: Chromium headless, driven through
its DevTools protocol (python3-websocket). Each check names what it found on failure; the
script ends with status 1 when any failed.

  html_page_test.py --tool TOOL --demo DIR behaviour [--screenshot PNG]
  html_page_test.py --tool TOOL --demo DIR large

behaviour: pages of the demo's catalogues, a swap list and a hostile catalogue: loaded from a
file with no request but the file, the rows against dump's records, typing in the search box,
sorting by clicks, the hostile texts as text, the page printed (to PDF, read back by
pdftotext) and its dark style, no console error, and
tidy's word that the markup is HTML5. With --screenshot, the page of the demo's two
catalogues as docs/html-page.png shows it.
large: 100,000 records, opened within 2 s and searched within 0.5 s, times taken inside the
page with performance.now() (from the start of the navigation to the page's ready mark; from
the first typed character to the rows laid out), so that a loaded machine's slow start of the
browser does not count. Every wait is bounded."""

import argparse
import base64
import csv
import io
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

WAIT_S = 30  # the longest any one step of the browser may take


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, ok, what):
        if not ok:
            self.count += 1
            print("FAILED: " + what, flush=True)
        return ok


class Browser:
    """One headless Chromium with a temporary profile, and its first tab."""

    def __init__(self, folder):
        binary = shutil.which("chromium") or shutil.which("chromium-browser")
        if not binary:
            sys.exit("chromium is missing: run tools/install-deps.sh")
        self.profile = tempfile.mkdtemp(prefix="chromium.", dir=folder)
        args = [binary, "--headless=new", "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--remote-debugging-port=0", "--remote-allow-origins=*",
                "--user-data-dir=" + self.profile, "--window-size=1280,900", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # the sandbox refuses to run as root
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        self.next_id = 0
        self.events = []
        try:
            port = self._port()
            deadline = time.monotonic() + WAIT_S
            while True:
                with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port,
                                            timeout=WAIT_S) as answer:
                    tabs = [t for t in json.load(answer) if t.get("type") == "page"]
                if tabs or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            self.socket = websocket.create_connection(tabs[0]["webSocketDebuggerUrl"],
                                                      timeout=WAIT_S)
        except BaseException:
            self.close()
            raise

    def _port(self):
        # Chromium writes the port it took into the profile.
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended at its start (%d)" % self.process.returncode)
            try:
                with open(path) as f:
                    first = f.readline().strip()
                if first:
                    return int(first)
            except FileNotFoundError:
                pass
            time.sleep(0.1)
        raise TimeoutError("chromium did not open its DevTools port")

    def call(self, method, **params):
        self.next_id += 1
        ask = self.next_id
        self.socket.send(json.dumps({"id": ask, "method": method, "params": params}))
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            message = json.loads(self.socket.recv())
            if message.get("id") == ask:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)
        raise TimeoutError(method)

    def wait_for(self, method):
        """The first event of that name since the events were last cleared."""
        deadline = time.monotonic() + WAIT_S
        while True:
            for event in self.events:
                if event["method"] == method:
                    return event
            if time.monotonic() > deadline:
                raise TimeoutError("no " + method)
            self.socket.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                message = json.loads(self.socket.recv())
            finally:
                self.socket.settimeout(WAIT_S)
            if "method" in message:
                self.events.append(message)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, path):
        """Loads the page from its file and waits for its script's ready mark."""
        self.events.clear()
        self.call("Page.navigate", url="file://" + os.path.abspath(path))
        self.wait_for("Page.loadEventFired")
        return self.eval("performance.getEntriesByName('tradepal-list-ready').length")

    def click(self, selector):
        """A real click (mouse down and up) on the middle of the element."""
        box = self.eval("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                        " return [r.x + r.width / 2, r.y + r.height / 2]; })()"
                        % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)

    def type(self, selector, text):
        """Focuses the element, empties it and types text a key at a time."""
        self.eval("(() => { const e = document.querySelector(%s); e.focus(); e.select(); })()"
                  % json.dumps(selector))
        self.call("Input.dispatchKeyEvent", type="keyDown", key="Backspace", code="Backspace",
                  windowsVirtualKeyCode=8)
        self.call("Input.dispatchKeyEvent", type="keyUp", key="Backspace", code="Backspace",
                  windowsVirtualKeyCode=8)
        for ch in text:
            self.call("Input.dispatchKeyEvent", type="char", text=ch)

    def rows(self):
        """The table's rows now built, each as its cells' texts."""
        return self.eval("Array.from(document.querySelectorAll('#rows tr.r'),"
                         " tr => Array.from(tr.cells, td => td.textContent))")

    def next_frame(self):
        self.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def problems(self):
        """The console's errors and warnings, the exceptions thrown and the dialogs opened."""
        found = []
        for e in self.events:
            p = e["params"]
            if e["method"] == "Runtime.consoleAPICalled" and p["type"] in ("error", "warning"):
                found.append("console: %s" % p["args"])
            elif e["method"] == "Runtime.exceptionThrown":
                found.append("exception: %s" % p["exceptionDetails"])
            elif e["method"] == "Log.entryAdded" and p["entry"]["level"] in ("error", "warning"):
                found.append("log: %s" % p["entry"]["text"])
            elif e["method"] == "Page.javascriptDialogOpening":
                found.append("dialog: %s" % p["message"])
        return found

    def requests(self, refused=False):
        """The addresses the page asked for and, with refused, those of them its policy
        refused; without it, the others."""
        blocked = {e["params"]["requestId"] for e in self.events
                   if e["method"] == "Network.loadingFailed"
                   and e["params"].get("blockedReason") == "csp"}
        return [e["params"]["request"]["url"] for e in self.events
                if e["method"] == "Network.requestWillBeSent"
                and (e["params"]["requestId"] in blocked) == refused]

    def close(self):
        try:
            self.process.terminate()
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=10)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)  # its helpers, if any stayed
        except ProcessLookupError:
            pass
        shutil.rmtree(self.profile, ignore_errors=True)


def tool(args, folder):
    run = subprocess.run([TOOL] + args, cwd=folder, capture_output=True, text=True,
                         timeout=WAIT_S)
    if run.returncode != 0:
        sys.exit("tradepal-catalogue %s: %s" % (" ".join(args), run.stderr))
    return run.stdout


def dumped(path, folder):
    """dump's records: [name, disk, size, description]."""
    rows = list(csv.reader(io.StringIO(tool(["dump", path], folder))))[1:]
    return [[r[1], r[2], int(r[3]), r[4]] for r in rows]


def printed(browser, folder):
    """The page printed (A4), each sheet's text as pdftotext reads it."""
    pdf = os.path.join(folder, "printed.pdf")
    with open(pdf, "wb") as f:
        f.write(base64.b64decode(browser.call("Page.printToPDF", paperWidth=8.27,
                                              paperHeight=11.69)["data"]))
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=WAIT_S)
    pages = int(next(l.split()[1] for l in info.stdout.splitlines() if l.startswith("Pages:")))
    return [subprocess.run(["pdftotext", "-f", str(p), "-l", str(p), "-layout", pdf, "-"],
                           capture_output=True, text=True, timeout=WAIT_S).stdout
            for p in range(1, pages + 1)]


def start(browser):
    for domain in ("Page", "Runtime", "Network", "Log"):
        browser.call(domain + ".enable")


def behaviour(folder, failures, screenshot):
    check = failures.check
    tool(["import", os.path.join(DEMO, "owner.txt"), "-o", "OWNER.DTA"], folder)
    tool(["import", os.path.join(DEMO, "visitor.txt"), "-o", "VISITOR.DTA"], folder)
    tool(["compare", "OWNER.DTA", "VISITOR.DTA", "--out", "."], folder)
    with open(os.path.join(folder, "TRADEPAL.CFG"), "w") as f:
        f.write("Ann Example\r\nC\r\n\\ARKIVAR\\ARKIVAR.DTA\r\nA\r\n\\ARKIVAR.DTA\r\n?\r\n?\r\n")
    with open(os.path.join(folder, "evil.txt"), "w") as f:
        f.write("<b>X</b>.TXT | EVIL | 100 | <img src=x onerror=alert(1)>\n"
                "SAFE.TXT | </script> | 7 | <!-- & \"q\" ' \\u0041\n")
    # A file's name goes into the records' JSON too.
    evil = "<!--\u2028<script>.DTA"
    tool(["import", "evil.txt", "-o", evil], folder)
    owner = dumped("OWNER.DTA", folder)
    visitor = dumped("VISITOR.DTA", folder)

    tool(["html", "OWNER.DTA", "-o", "owner.html"], folder)
    tool(["html", "OWNER.DTA", "VISITOR.DTA", "--title", "Two collections to swap", "-o",
          "both.html"], folder)
    tool(["html", "HOME.SWP", "-o", "home.html"], folder)
    open(os.path.join(folder, "NONE.SWP"), "w").close()  # nothing to swap
    tool(["html", "NONE.SWP", "-o", "none.html"], folder)
    tool(["html", evil, "--title", "<script>alert(2)</script>", "-o", "evil.html"], folder)

    # Valid HTML5 as far as tidy tells (its status 1 is a warning, 2 an error), and in the
    # browser below with a console free of errors.
    for name in ("owner.html", "both.html", "home.html", "none.html", "evil.html"):
        checked = subprocess.run(["tidy", "-e", "-q", name], cwd=folder, capture_output=True,
                                 text=True, timeout=WAIT_S)
        check(checked.returncode == 0 and checked.stderr == "",
              "tidy on %s: %s" % (name, checked.stderr))

    browser = Browser(folder)
    try:
        start(browser)
        page = os.path.join(folder, "owner.html")
        check(browser.open(page) == 1, "the page's script did not end")
        requests = browser.requests()
        check(requests == ["file://" + page], "requests beyond the page: %s" % requests)
        check(browser.eval("document.title") == "OWNER.DTA", "title")
        counts = browser.eval("document.getElementById('counts').textContent")
        check(counts.startswith("%d records, " % len(owner)) and "MB)" in counts,
              "counts: " + counts)

        # In view only the rows of the window, in the file's order; on paper all of them.
        shown = browser.rows()
        check(0 < len(shown) < len(owner), "%d rows built of %d" % (len(shown), len(owner)))
        expected = [[r[0], r[1], "{:,}".format(r[2]), r[3]] for r in owner]
        check([r[:4] for r in shown] == expected[:len(shown)], "rows in view: %s" % shown[:3])
        browser.eval("window.scrollTo(0, document.documentElement.scrollHeight)")
        browser.next_frame()
        check(browser.rows()[-1][:4] == expected[-1], "the last row at the end of the page")
        browser.eval("window.scrollTo(0, 0)")
        browser.eval("dispatchEvent(new Event('beforeprint'))")
        check([r[:4] for r in browser.rows()] == expected, "rows for printing")
        browser.eval("dispatchEvent(new Event('afterprint'))")
        # On paper: every row, no search box, the headings on every sheet of the table.
        sheets = printed(browser, folder)
        table = [s for s in sheets if any(r[0] in s for r in owner)]
        check(all(r[0] in "".join(sheets) for r in owner), "rows missing on paper")
        check(len(table) > 2 and all("File name" in s for s in table),
              "the headings on %d sheets of %d" % (sum("File name" in s for s in table),
                                                   len(table)))
        check(not any("Search" in s for s in sheets), "the search box on paper")

        # The summary of the disks: a bar a disk, the largest full.
        disks = {}
        for r in owner:
            disks[r[1]] = disks.get(r[1], 0) + r[2]
        bars = browser.eval("Array.from(document.querySelectorAll('#disks .disk'), d =>"
                            " [d.firstChild.textContent, d.querySelector('.fill').style.width])")
        check(sorted(b[0] for b in bars) == sorted(disks), "disk bars: %s" % bars)
        fullest = max(disks, key=disks.get)
        check([b[1] for b in bars if b[0] == fullest] == ["100%"], "the fullest disk's bar")
        bins = browser.eval("Array.from(document.querySelectorAll('#histogram .bin'),"
                            " b => Number(b.firstChild.textContent.replace(/,/g, '')))")
        check(sum(bins) == len(owner), "the histogram counts %s" % bins)

        # Typing in the search box: the rows whose name, disk or description hold every word.
        def searched(words):
            return [r for r in expected
                    if all(w in (r[0] + "\n" + r[1] + "\n" + r[3]).lower() for w in words)]
        for text in ("zip", "GFX_0 play", "nothing-like-this"):
            browser.type("#search", text)
            browser.eval("dispatchEvent(new Event('beforeprint'))")
            found = [r[:4] for r in browser.rows()]
            browser.eval("dispatchEvent(new Event('afterprint'))")
            want = searched(text.lower().split())
            check(found == want, "search %r: %d rows, %d expected" % (text, len(found), len(want)))
        check(browser.eval("document.getElementById('shown').textContent")
              == "0 of %d records" % len(owner), "the count of the rows kept")
        browser.type("#search", "")

        # A click on a heading sorts by it, numbers as numbers; a second, the other way.
        def column_after_click(key, cell):
            browser.click("th[data-key=%s] button" % key)
            browser.eval("dispatchEvent(new Event('beforeprint'))")
            values = [r[cell] for r in browser.rows()]
            browser.eval("dispatchEvent(new Event('afterprint'))")
            return values
        sizes = sorted(r[2] for r in owner)
        check([int(s.replace(",", "")) for s in column_after_click("size", 2)] == sizes,
              "sorted by size")
        check([int(s.replace(",", "")) for s in column_after_click("size", 2)] == sizes[::-1],
              "sorted by size the other way")
        check(browser.eval("document.querySelector('th[data-key=size]').ariaSort")
              == "descending", "the size heading marked")
        names = sorted((r[0] for r in owner), key=str.lower)
        check(column_after_click("name", 0) == names, "sorted by name")
        check(browser.problems() == [], "console: %s" % browser.problems())

        # The dark scheme for readers who set one.
        browser.call("Emulation.setEmulatedMedia",
                     features=[{"name": "prefers-color-scheme", "value": "dark"}])
        check(browser.eval("getComputedStyle(document.body).backgroundColor")
              == "rgb(21, 23, 25)", "the dark scheme")
        browser.call("Emulation.setEmulatedMedia", features=[])

        # Two catalogues: the catalogue of each record beside it.
        check(browser.open(os.path.join(folder, "both.html")) == 1, "both: not ready")
        browser.eval("dispatchEvent(new Event('beforeprint'))")
        both = browser.rows()
        check(both == [r + ["OWNER.DTA"] for r in expected] +
              [[r[0], r[1], "{:,}".format(r[2]), r[3], "VISITOR.DTA"] for r in visitor],
              "the rows of two catalogues")
        check(browser.problems() == [], "console: %s" % browser.problems())

        # A swap list names who needs its files from whom.
        check(browser.open(os.path.join(folder, "home.html")) == 1, "home: not ready")
        check(browser.eval("document.querySelector('.owner').textContent")
              == "Files That Ann Example Needs To Get From Visitor", "the swap list's heading")

        check(browser.open(os.path.join(folder, "none.html")) == 1, "none: not ready")
        check(browser.eval("document.getElementById('shown').textContent") == "0 records",
              "an empty list's count")
        check(browser.problems() == [], "console: %s" % browser.problems())

        # Hostile texts are text: no element made from them, nothing run.
        check(browser.open(os.path.join(folder, "evil.html")) == 1, "evil: not ready")
        check(browser.eval("document.querySelector('h1').textContent")
              == "<script>alert(2)</script>", "the title as text")
        check(browser.rows() == [
            ["<b>X</b>.TXT", "EVIL", "100", "<img src=x onerror=alert(1)>", evil],
            ["SAFE.TXT", "</script>", "7", "<!-- & \"q\" ' \\u0041", evil]],
              "the hostile rows: %s" % browser.rows())
        check(browser.eval("document.querySelectorAll('b, img, tbody script').length") == 0,
              "elements made from the texts")
        check(browser.problems() == [], "console: %s" % browser.problems())

        # Even markup that got in would load nothing and run nothing: the page's policy.
        refused = browser.eval("""new Promise(done => {
            const seen = [];
            const end = () => done(seen.sort());
            document.addEventListener("securitypolicyviolation", e => {
              seen.push(e.effectiveDirective);
              if (seen.length === 3) end();
            });
            const img = document.createElement("img");
            img.src = "http://127.0.0.1:9/x.png";
            const css = document.createElement("link");
            css.rel = "stylesheet";
            css.href = "http://127.0.0.1:9/x.css";
            const script = document.createElement("script");
            script.textContent = "window.ran = true";
            document.body.append(img, css, script);
            setTimeout(end, 5000); })""")
        check(refused == ["img-src", "script-src-elem", "style-src-elem"], "refused: %s" % refused)
        check(browser.eval("window.ran") is None, "an added script ran")
        deadline = time.monotonic() + WAIT_S
        while len(browser.requests(refused=True)) < 2 and time.monotonic() < deadline:
            browser.next_frame()
        check(sorted(browser.requests(refused=True)) ==
              ["http://127.0.0.1:9/x.css", "http://127.0.0.1:9/x.png"],
              "refused: %s" % browser.requests(refused=True))
        requests = browser.requests()
        check(requests == ["file://" + os.path.join(folder, "evil.html")],
              "requests beyond the page: %s" % requests)

        if screenshot:
            browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=860,
                         deviceScaleFactor=1, mobile=False)
            browser.open(os.path.join(folder, "both.html"))
            browser.type("#search", "zip")
            browser.click("th[data-key=size] button")
            browser.click("th[data-key=size] button")
            browser.eval("document.activeElement.blur()")
            browser.next_frame()
            shot = browser.call("Page.captureScreenshot", format="png")
            with open(screenshot, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
    finally:
        browser.close()


def large(folder, failures):
    check = failures.check
    count = 100_000
    texts = []
    with open(os.path.join(folder, "LARGE.DTA"), "wb") as f:
        for i in range(1, count + 1):
            record = bytearray(b"\0" * 88)
            name, disk = b"F%07d.ZIP" % i, b"DISK %04d" % (i // 100)
            text = b"Description of file %d" % i
            record[1:13] = name.ljust(12)
            record[28:39] = disk.ljust(11)
            record[48:52] = struct.pack("<I", (i * 7919) % 5_000_000)
            record[57] = len(text)
            record[58:88] = text.ljust(30)
            f.write(record)
            texts.append((name.decode(), b"\n".join((name, disk, text)).decode().lower()))
    tool(["html", "LARGE.DTA", "-o", "large.html"], folder)
    browser = Browser(folder)
    try:
        start(browser)
        check(browser.open(os.path.join(folder, "large.html")) == 1, "not ready")
        opened_ms = browser.eval("performance.getEntriesByName('tradepal-list-ready')[0]"
                                 ".startTime")
        print("opened in %.0f ms" % opened_ms)
        check(opened_ms < 2000, "100,000 records opened in %.0f ms" % opened_ms)
        # The time from a typed character to the rows laid out.
        searched_ms = browser.eval("""(() => {
            const box = document.getElementById('search');
            const t0 = performance.now();
            box.value = 'file 9999';
            box.dispatchEvent(new Event('input'));
            document.body.offsetHeight;
            return performance.now() - t0; })()""")
        print("searched in %.0f ms" % searched_ms)
        check(searched_ms < 500, "searched in %.0f ms" % searched_ms)
        found = [r[0] for r in browser.rows()]
        check(found == [n for n, t in texts if "file" in t and "9999" in t], "found %s" % found)
        # Every record reachable by scrolling: the last at the end of the page.
        browser.type("#search", "")
        browser.eval("window.scrollTo(0, document.documentElement.scrollHeight)")
        browser.next_frame()
        check(browser.rows()[-1][0] == "F%07d.ZIP" % count, "the last row at the end")
        check(browser.problems() == [], "console: %s" % browser.problems())
    finally:
        browser.close()


def main():
    global TOOL, DEMO
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("case", choices=["behaviour", "large"])
    args = parser.parse_args()
    TOOL, DEMO = os.path.abspath(args.tool), os.path.abspath(args.demo)
    failures = Failures()
    with tempfile.TemporaryDirectory(prefix="html-page.") as folder:
        if args.case == "behaviour":
            behaviour(folder, failures, args.screenshot and os.path.abspath(args.screenshot))
        else:
            large(folder, failures)
    print("%d checks failed" % failures.count if failures.count else "all checks passed")
    return 1 if failures.count else 0


if __name__ == "__main__":
    sys.exit(main())
