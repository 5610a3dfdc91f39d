"""A headless Chromium (Debian's chromium) driven through its DevTools protocol, and its tabs, which
tests share, even from several processes: each tab a window of its own in a browser context of its
own, held by one test at a time and left for the next, which clears the storage of the pages it
opens before it opens them. A new window costs a second of CPU (its renderer process starts); a
page loaded in one that is there, a quarter of that."""

import fcntl
import json
import os
import pathlib
import shutil
import signal
import subprocess
import threading
import time
import urllib.parse

from devtools import Connection, DevToolsError

ARGUMENTS = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-extensions", "--mute-audio", "--remote-debugging-port=0",
             "--remote-debugging-address=127.0.0.1", "--js-flags=--no-wasm-tier-up"]
PORT_FILE = "DevToolsActivePort"


def process_fields(pid):
    """What /proc/<pid>/stat says of process `pid` after its name, from its state on (state,
    ppid, pgrp, ...; the 20th its start time), or None when there is no such process."""
    try:
        # pid (name) state ...: the name may hold spaces and brackets.
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None


def running_in_group(group):
    """Whether a process of process group `group` still runs: one that has ended and that no
    parent has reaped (as an init that reaps nothing leaves it) does not count."""
    for entry in pathlib.Path("/proc").glob("[0-9]*"):
        fields = process_fields(entry.name)
        if fields and int(fields[2]) == group and fields[0] not in ("Z", "X"):
            return True
    return False


class JavaScriptError(Exception):
    """A script run in a tab threw."""


class Chromium:
    """A headless Chromium of its own (launch) or one running already (attach), found by the
    profile folder it was started with, whose screen has `ratio` device pixels to a CSS pixel (as
    a screen has, not as DevTools' emulation gives it: a canvas between whole scales is drawn as
    on such a screen)."""

    def __init__(self, url, ratio, folder, process=None):
        self.connection = Connection(url)
        self.ratio = ratio
        self.process = process
        # The tabs tests have left, one file each ("target context"), locked while held.
        self.parked = pathlib.Path(folder) / "tabs"
        self.parked.mkdir(exist_ok=True)

    @classmethod
    def launch(cls, profile, ratio=1, detached=False, lifetime_s=None):
        """A Chromium on the profile folder `profile` (emptied first). `detached`: in a session of
        its own, so that it outlives this process, to be ended by `end(profile)`; `lifetime_s`:
        ended by then in any case."""
        profile = pathlib.Path(profile)
        shutil.rmtree(profile, ignore_errors=True)
        profile.mkdir(parents=True)
        command = [shutil.which("chromium") or "/usr/bin/chromium", *ARGUMENTS,
                   f"--force-device-scale-factor={ratio}", f"--user-data-dir={profile}",
                   "about:blank"]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        if lifetime_s:
            command = ["timeout", "--kill-after=5", str(lifetime_s), *command]
        with open(profile / "chromium.log", "wb") as log:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                       start_new_session=detached)
        (profile / "pid").write_text(f"{process.pid}\n")
        deadline = time.monotonic() + 30
        while not (profile / PORT_FILE).exists():
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                process.wait()
                raise DevToolsError("Chromium did not start: " +
                                    (profile / "chromium.log").read_text(errors="replace")[-2000:])
            time.sleep(0.02)
        return cls(cls._url(profile), ratio, profile, process)

    @classmethod
    def attach(cls, profile, ratio=1):
        return cls(cls._url(pathlib.Path(profile)), ratio, profile)

    @staticmethod
    def _url(profile):
        # The port on its first line and the browser's path on its second, once both are written.
        deadline = time.monotonic() + 10
        while True:
            lines = (profile / PORT_FILE).read_text().splitlines()
            if len(lines) >= 2 or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if len(lines) < 2:
            raise DevToolsError(f"{profile / PORT_FILE} names no browser")
        return f"ws://127.0.0.1:{lines[0]}{lines[1]}"

    @staticmethod
    def end(profile):
        """Ends the Chromium that launch(profile, detached=True) started, if it still runs."""
        pid_file = pathlib.Path(profile) / "pid"
        try:
            pid = int(pid_file.read_text())
        except (OSError, ValueError):
            return
        try:
            os.killpg(pid, signal.SIGTERM)
        except OSError:
            return
        deadline = time.monotonic() + 5
        while running_in_group(pid):
            if time.monotonic() > deadline:
                try:
                    os.killpg(pid, signal.SIGKILL)
                except OSError:
                    pass
                break
            time.sleep(0.02)
        pid_file.unlink(missing_ok=True)

    def tab(self, width=1600, height=1200):
        """A tab no one else holds, `width` x `height` CSS pixels: one a test has left, else a new
        one."""
        for path in sorted(self.parked.glob("*.tab")):
            try:
                claim = open(path, "rb")
            except FileNotFoundError:
                continue
            try:
                fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                claim.close()
                continue
            if os.fstat(claim.fileno()).st_nlink == 0:
                claim.close()  # closed for good by the test that held it
                continue
            target, context = claim.read().decode().split()
            try:
                return Tab(self.connection, width, height, self.ratio, target, context, claim)
            except DevToolsError:
                # Gone with a renderer that crashed, say: no one else will find it.
                path.unlink(missing_ok=True)
                claim.close()
        context = self.connection.send("Target.createBrowserContext",
                                       {"disposeOnDetach": False})["browserContextId"]
        target = self.connection.send("Target.createTarget", {
            "url": "about:blank", "browserContextId": context, "newWindow": True,
            "width": width, "height": height})["targetId"]
        # Locked before it is under its name, where others look.
        path = self.parked / f"{target}.tab"
        claiming = self.parked / f"{target}.new"
        claiming.write_text(f"{target} {context}\n")
        claim = open(claiming, "rb")
        fcntl.flock(claim, fcntl.LOCK_EX)
        claiming.rename(path)
        return Tab(self.connection, width, height, self.ratio, target, context, claim)

    def close(self):
        self.connection.close()
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# The keys the tests press: (key, code, Windows key code, the text it types).
KEYS = {
    "Tab": ("Tab", "Tab", 9, ""),
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Shift": ("Shift", "ShiftLeft", 16, ""),
    "Escape": ("Escape", "Escape", 27, ""),
    "Space": (" ", "Space", 32, " "),
    "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37, ""),
    "ArrowUp": ("ArrowUp", "ArrowUp", 38, ""),
    "ArrowRight": ("ArrowRight", "ArrowRight", 39, ""),
    "ArrowDown": ("ArrowDown", "ArrowDown", 40, ""),
}
SHIFT = 8  # in CDP's modifiers

# What a script run while the page is between two documents meets: it is run again.
BETWEEN_DOCUMENTS = ("Execution context was destroyed", "Cannot find default execution context",
                     "Cannot find context with specified id", "Inspected target navigated")


class Tab:
    """The window `target`, of its browser context `context`, made `width` x `height` CSS pixels,
    in a browser of `ratio` device pixels to a CSS pixel, held while `claim` (a locked file) is
    open. What this session sets (emulation, scripts for each new document) goes with it."""

    def __init__(self, connection, width, height, ratio, target, context, claim):
        self.connection = connection
        self.ratio = ratio
        self.target, self.context, self.claim = target, context, claim
        self.console_lines = []
        self.loaded = threading.Event()
        self.cleared = set()  # the origins whose storage this holder has cleared
        self.session = connection.send("Target.attachToTarget",
                                       {"targetId": target, "flatten": True})["sessionId"]
        connection.listen(self.session, self._event)
        window = connection.send("Browser.getWindowForTarget", {"targetId": target})["windowId"]
        connection.send("Browser.setWindowBounds",
                        {"windowId": window, "bounds": {"width": width, "height": height}})
        for method in ["Page.enable", "Runtime.enable", "Log.enable"]:
            self.cdp(method)
        # Every tab's page has the focus, as a window in front does.
        self.cdp("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def cdp(self, method, params=None, timeout=60):
        return self.connection.send(method, params, self.session, timeout)

    def open(self, url, timeout=30):
        """Goes to `url` and returns once its page has loaded (its load event). What an earlier
        holder of the tab left in the storage of `url`'s origin is cleared first."""
        parts = urllib.parse.urlsplit(url)
        origin = f"{parts.scheme}://{parts.netloc}"
        if parts.scheme in ("http", "https") and origin not in self.cleared:
            self.cdp("Storage.clearDataForOrigin", {"origin": origin, "storageTypes": "all"})
            self.cleared.add(origin)
        self.loaded.clear()
        answer = self.cdp("Page.navigate", {"url": url})
        if answer.get("errorText"):
            raise DevToolsError(f"{url}: {answer['errorText']}")
        if not self.loaded.wait(timeout):
            raise DevToolsError(f"{url} did not load within {timeout} s")

    def js(self, script, *arguments):
        """Runs `script` as a function's body with `arguments`, and gives what it returns (what a
        promise it returns settles to), as JSON carries it."""
        expression = f"(function () {{\n{script}\n}}).apply(null, {json.dumps(list(arguments))})"
        deadline = time.monotonic() + 10
        while True:
            try:
                answer = self.cdp("Runtime.evaluate", {
                    "expression": expression, "returnByValue": True, "awaitPromise": True})
            except DevToolsError as error:
                if time.monotonic() < deadline and any(why in str(error)
                                                       for why in BETWEEN_DOCUMENTS):
                    time.sleep(0.02)
                    continue
                raise
            if "exceptionDetails" in answer:
                details = answer["exceptionDetails"]
                why = (details.get("exception") or {}).get("description") or details.get("text")
                if time.monotonic() < deadline and any(w in str(why) for w in BETWEEN_DOCUMENTS):
                    time.sleep(0.02)
                    continue
                raise JavaScriptError(f"{why}\nin: {script}")
            return answer["result"].get("value")

    def press(self, key, shift=False):
        """Presses and lets go of one of KEYS, with Shift held when asked."""
        if shift:
            self._key("rawKeyDown", "Shift", SHIFT)
        self._key("keyDown", key, SHIFT if shift else 0)
        self._key("keyUp", key, SHIFT if shift else 0)
        if shift:
            self._key("keyUp", "Shift", 0)

    def _key(self, kind, name, modifiers):
        key, code, number, text = KEYS[name]
        event = {"type": kind if text or kind == "keyUp" else "rawKeyDown", "key": key,
                 "code": code, "windowsVirtualKeyCode": number, "nativeVirtualKeyCode": number,
                 "modifiers": modifiers}
        if text and kind != "keyUp":
            event.update(text=text, unmodifiedText=text)
        self.cdp("Input.dispatchKeyEvent", event)

    def console(self):
        """What the page wrote on its console and what it threw, one line each."""
        return list(self.console_lines)

    def close(self, keep=True):
        """Leaves the tab, on an empty page, for the next test; or, unless `keep`, closes it, as
        for a tab whose touch input a pinch that zoomed the page has left taking no touch."""
        try:
            if keep:
                self.cdp("Page.navigate", {"url": "about:blank"}, timeout=10)
                self.connection.send("Target.detachFromTarget", {"sessionId": self.session},
                                     timeout=10)
            else:
                pathlib.Path(self.claim.name).unlink(missing_ok=True)
                self.connection.send("Target.closeTarget", {"targetId": self.target}, timeout=10)
                self.connection.send("Target.disposeBrowserContext",
                                     {"browserContextId": self.context}, timeout=10)
        except DevToolsError:
            pass
        self.connection.forget(self.session)
        self.claim.close()

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Page.loadEventFired":
            self.loaded.set()
        elif method == "Runtime.consoleAPICalled":
            words = [str(a.get("value", a.get("description", a.get("type"))))
                     for a in params.get("args", [])]
            self.console_lines.append(f"console.{params.get('type')}: {' '.join(words)}")
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.console_lines.append("threw: " + str(
                (details.get("exception") or {}).get("description") or details.get("text")))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            self.console_lines.append(f"{entry.get('source')}: {entry.get('text')} "
                                      f"{entry.get('url', '')}".rstrip())
