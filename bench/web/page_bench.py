#!/usr/bin/env python3
"""KORVATUN in the browser, measured in headless Chromium (the tests' own, through DevTools),
with the page served on 127.0.0.1 and the tests' stand-in for Web MIDI:

  transfer     what the server sent for the page (the HTML, the JavaScript and the WebAssembly),
               as the browser's Resource Timing counts each body as it arrived (gzipped, as
               scripts/serve-web sends it), added up;
  first frame  navigation start to the first picture on the canvas (the page's mark
               'korvatun-first-frame'), over five loads at ?scale=1; once more with the browser's
               answer about MIDI still to come, as while a visitor reads its question; and over
               five loads each of the page as a visitor opens it, fitted to a 1366 x 657 window
               and to a 4K screen's 2560 x 1440 device pixels at a device ratio of 1.5;
  idle CPU     CPU time over 10 s, with the page up and untouched, beside a browser showing an
               empty page, as a share of one core: of every process of the browser, and of its
               renderers (the tab's process) alone; each in fresh browsers, twice, alternately;
  click        from a click's pointer event (its timeStamp, taken by a listener that runs before
               the page's own) to the stand-in output's send(), for 20 clicks on the timbre
               buttons.

Aims: at most 150 KB transferred, the first frame within 250 ms (each fitted load too), idle within 0.2 % of a core of the
empty page, a click to send() within 2 ms.

    bench/web/page_bench.py [--page build-web]    # after cmake --workflow --preset web
"""

import argparse
import contextlib
import os
import pathlib
import platform
import statistics
import sys
import tempfile
import time
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "web"))

from browser import Chromium  # noqa: E402
from browser_support import (ACPIANO1, ACPIANO2, MT32, Page, PageServer,  # noqa: E402
                             channel_button, timbre_button)

LOADS = 5
IDLE_S = 10
CLICKS = 20
# Windows the fitted page is opened in, in CSS pixels, with their device ratio: a laptop's
# 1366 x 657, and a 4K screen's 2560 x 1440 device pixels at 1.5.
FITTED = [(1366, 657, 1), (1707, 960, 1.5)]


def descendants(pid):
    """The process and every process under it."""
    found, waiting = [], [pid]
    while waiting:
        current = waiting.pop()
        found.append(current)
        for task in pathlib.Path(f"/proc/{current}/task").glob("*"):
            try:
                waiting += [int(child) for child in (task / "children").read_text().split()]
            except OSError:
                pass
    return found


def cpu_ns(pids):
    total = 0
    for pid in pids:
        for task in pathlib.Path(f"/proc/{pid}/task").glob("*"):
            try:
                total += int((task / "schedstat").read_text().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return total


def is_renderer(pid):
    try:
        return b"--type=renderer" in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return False


@contextlib.contextmanager
def fresh_tab(profile, ratio=1):
    """(a browser started for it, so that nothing is cached, a tab in it)."""
    browser = Chromium.launch(profile, ratio)
    try:
        yield browser, browser.tab()
    finally:
        browser.close()


def browser_idle_percent(browser, settle_s=5):
    """(every process, the renderers) of the browser: CPU over IDLE_S seconds, after `settle_s`,
    as a share of one core."""
    time.sleep(settle_s)
    processes = descendants(browser.process.pid)
    renderers = [pid for pid in processes if is_renderer(pid)]
    before, before_renderers = cpu_ns(processes), cpu_ns(renderers)
    time.sleep(IDLE_S)
    after, after_renderers = cpu_ns(processes), cpu_ns(renderers)
    share = lambda ns: ns / 1e9 / IDLE_S * 100  # noqa: E731
    return share(after - before), share(after_renderers - before_renderers)


def transfer(page, folder):
    """What the page fetched: [(name, bytes on disk, bytes sent)], the bytes sent as the browser
    received each body."""
    entries = page.js(
        "return performance.getEntriesByType('navigation')"
        ".concat(performance.getEntriesByType('resource'))"
        ".map((e) => [new URL(e.name).pathname, e.encodedBodySize]);")
    fetched = []
    seen = set()
    for name, sent in entries:
        if name in seen:
            continue
        seen.add(name)
        path = folder / (urllib.parse.unquote(name).lstrip("/") or "index.html")
        if path.is_dir():
            path = path / "index.html"
        fetched.append((path.name, path.stat().st_size, int(sent)))
    return fetched


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default=str(ROOT / "build-web"))
    folder = pathlib.Path(parser.parse_args().page).resolve()
    if not (folder / "korvatun.wasm").is_file():
        print(f"page_bench: {folder} holds no browser build: run cmake --workflow --preset web",
              file=sys.stderr)
        return 2
    server = PageServer(folder)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="korvatun-bench-") as profiles:
        # First frames, and what was fetched, from fresh browsers: nothing cached.
        first_frames, fetched = [], []
        for load in range(LOADS):
            with fresh_tab(os.path.join(profiles, f"load{load}")) as (_, tab):
                page = Page(tab, server.url, "?scale=1")
                page.wait_for("performance.getEntriesByName('korvatun-first-frame').length",
                              "the first frame")
                first_frames.append(page.js(
                    "return performance.getEntriesByName('korvatun-first-frame')[0].startTime;"))
                if load == 0:
                    fetched = transfer(page, folder)
        # The page as a visitor opens it, fitted to the window: a laptop's, and a 4K screen at a
        # device ratio of 1.5.
        fitted = {}
        for width, height, ratio in FITTED:
            frames = fitted[(width, height, ratio)] = []
            for load in range(LOADS):
                with fresh_tab(os.path.join(profiles, f"fitted{width}-{load}"), ratio) as (_, tab):
                    page = Page(tab, server.url, "", viewport=(width, height))
                    page.wait_for("performance.getEntriesByName('korvatun-first-frame').length",
                                  "the first frame")
                    frames.append(page.js("return performance.getEntriesByName("
                                          "'korvatun-first-frame')[0].startTime;"))
        with fresh_tab(os.path.join(profiles, "unanswered")) as (_, tab):
            page = Page(tab, server.url, "?scale=1", {"answer": "late", "outputs": [MT32]})
            page.wait_for("performance.getEntriesByName('korvatun-first-frame').length",
                          "the first frame before the answer")
            unanswered_frame = page.js(
                "return performance.getEntriesByName('korvatun-first-frame')[0].startTime;")

        # Idle, in fresh browsers: an empty page and KORVATUN's, twice, alternately.
        empty_runs, page_runs = [], []
        for round_ in range(2):
            for kind in ("empty", "page"):
                with fresh_tab(os.path.join(profiles, f"idle-{kind}{round_}")) as (browser, tab):
                    if kind == "empty":
                        tab.open("data:text/html,<!doctype html><title>empty</title>")
                        empty_runs.append(browser_idle_percent(browser))
                    else:
                        page = Page(tab, server.url, "?scale=1")
                        page.wait_for("document.getElementById('midi-state').textContent"
                                      ".includes('Stand-in')", "the stand-in output attached")
                        page_runs.append(browser_idle_percent(browser))
        empty_idle = statistics.mean(run[0] for run in empty_runs)
        page_idle = statistics.mean(run[0] for run in page_runs)
        empty_renderer = statistics.mean(run[1] for run in empty_runs)
        page_renderer = statistics.mean(run[1] for run in page_runs)

        with fresh_tab(os.path.join(profiles, "clicks")) as (_, tab):
            page = Page(tab, server.url, "?scale=1")
            page.wait_for("document.getElementById('midi-state').textContent.includes('Stand-in')",
                          "the stand-in output attached")
            page.click(*channel_button(2))
            for i in range(CLICKS):
                page.click(*timbre_button(ACPIANO1 if i % 2 == 0 else ACPIANO2))
            page.wait_for(f"window.standInMidi.sent.length >= {CLICKS}", "every click's message")
            clicked = page.js("return window.standInMidi.clicked;")
            sent = [entry["at"] for entry in page.js("return window.standInMidi.sent;")]
            user_agent = page.js("return navigator.userAgent;")
    server.close()

    # Each timbre click (after the channel's) against the first send() after it.
    latencies = []
    for at in clicked[1:]:
        after = [s for s in sent if s >= at]
        if after:
            latencies.append(after[0] - at)

    total_gz = sum(gz for _, _, gz in fetched)
    print("KORVATUN in headless Chromium; page served on 127.0.0.1, Web MIDI a stand-in.")
    print(f"{platform.platform()}; {os.cpu_count()} cores; {user_agent}")
    print()
    print("| file | bytes | sent |")
    print("| --- | ---: | ---: |")
    for name, size, gz in fetched:
        print(f"| {name} | {size} | {gz} |")
    print(f"| all {len(fetched)} | {sum(size for _, size, _ in fetched)} | {total_gz} |")
    print()
    print(f"first frame (ms), {LOADS} loads: median {statistics.median(first_frames):.1f} "
          f"(min {min(first_frames):.1f}, max {max(first_frames):.1f})")
    print(f"first frame (ms), the MIDI answer still to come: {unanswered_frame:.1f}")
    for (width, height, ratio), frames in fitted.items():
        print(f"first frame (ms), fitted to {round(width * ratio)} x {round(height * ratio)} "
              f"device pixels at ratio {ratio}, {LOADS} loads: "
              f"median {statistics.median(frames):.1f} (min {min(frames):.1f}, "
              f"max {max(frames):.1f})")
    runs = lambda kind, i: ", ".join(f"{run[i]:.3f}" for run in kind)  # noqa: E731
    print(f"idle CPU over {IDLE_S} s (% of a core), mean of 2 fresh browsers each:")
    print(f"  every browser process: empty page {empty_idle:.3f} ({runs(empty_runs, 0)}), "
          f"KORVATUN {page_idle:.3f} ({runs(page_runs, 0)})")
    print(f"  the renderers alone:   empty page {empty_renderer:.3f} ({runs(empty_runs, 1)}), "
          f"KORVATUN {page_renderer:.3f} ({runs(page_runs, 1)})")
    if latencies:
        print(f"click to send() (ms), {len(latencies)} clicks: median "
              f"{statistics.median(latencies):.3f} (min {min(latencies):.3f}, "
              f"max {max(latencies):.3f})")
    print()

    def verdict(met, text):
        print(f"{text}: {'met' if met else 'MISSED'}")

    verdict(total_gz <= 150 * 1024,
            f"transfer {total_gz / 1024:.1f} KiB sent (aim: at most 150 KB)")
    verdict(statistics.median(first_frames) <= 250,
            f"first frame {statistics.median(first_frames):.1f} ms (aim: within 250 ms)")
    for (width, height, ratio), frames in fitted.items():
        verdict(max(frames) <= 250, f"first frame fitted to {round(width * ratio)} x "
                f"{round(height * ratio)} at ratio {ratio}: "
                f"at most {max(frames):.1f} ms (aim: every load within 250 ms)")
    verdict(page_idle - empty_idle <= 0.2,
            f"idle CPU {page_idle - empty_idle:+.3f} % of a core beside the empty page, the "
            f"renderers {page_renderer - empty_renderer:+.3f} (aim: within 0.2)")
    if latencies:
        verdict(statistics.median(latencies) <= 2,
                f"click to send() {statistics.median(latencies):.3f} ms median (aim: within 2 ms)")
    else:
        verdict(False, "click to send(): no click was answered")
    print(f"\nTook {time.monotonic() - started:.0f} s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
