#!/usr/bin/env python3
"""The browser's build in a real Chromium, headless, driven through its DevTools protocol
(browser.py); pictures are read with Debian's python3-pil.

The test serves the page on 127.0.0.1 itself. This machine has no MIDI devices, so the page gets a
stand-in navigator.requestMIDIAccess (browser_support.STAND_IN) whose outputs record what send()
gets, and which can answer late, say no, or throw. The canvas and the browser's screenshots are read
back and compared, pixel for pixel, with the screen the headless program shows after the same
input. Each test has a window and a browser context of its own (its own storage and cache) in one
browser, which this process starts, or which --browser names; several tests run at once.

    page_test.py --program build/korvatun --page build-web [--jobs N] [test name patterns]
    page_test.py --program build/korvatun --page build-web --exact TEST_NAME
    page_test.py --list        # every test's name, one a line (CTest makes a test of each)
    page_test.py --start-browser FOLDER   # browsers for other runs' --browser FOLDER, until the
                                          # process that ran this ends (ctest, a shell), or
    page_test.py --stop-browser FOLDER    # ... this ends them (or 30 minutes have gone)
"""

import argparse
import base64
import concurrent.futures
import functools
import gzip
import io
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

from PIL import Image

from browser import Chromium, process_fields
from browser_support import (ACPIANO1, ACPIANO2, EMPTY, EXIT, HEIGHT, INFO, INFO_BOX, JUNG_TUNE,
                             MT32, PALETTE, SITAR, TIMPANI, WIDTH, Page, PageServer, channel_box,
                             channel_button, edge_faults, screen_of_image, timbre_box,
                             timbre_button)

PROGRAM = None  # the desktop build's executable, for the headless screens
PAGE = None  # the browser's build
SERVER = None
# The device ratios the tests' browsers have, and how long a browser started for other runs lives
# at most, should nothing end it.
RATIOS = (1, 1.25, 2)
SHARED_BROWSER_LIFETIME_S = 1800


class Browsers:
    """A Chromium for each device ratio, each started (or, from `shared`, attached to) when a test
    first asks for it, and shared by every test that asks for that ratio."""

    def __init__(self, shared=None):
        self.shared = shared
        self.own = None if shared else tempfile.mkdtemp(prefix="korvatun-chromium-")
        self.running = {}
        self.guard = threading.Lock()

    def tab(self, width, height, ratio):
        with self.guard:
            if ratio not in self.running:
                folder = os.path.join(self.shared or self.own, f"ratio-{ratio}")
                self.running[ratio] = (Chromium.attach(folder, ratio) if self.shared else
                                       Chromium.launch(folder, ratio))
            browser = self.running[ratio]
        return browser.tab(width, height)

    def close(self):
        for browser in self.running.values():
            browser.close()
        if self.own:
            shutil.rmtree(self.own, ignore_errors=True)


BROWSERS = None
SHOTS = None  # a folder for the screenshots of each window size, when asked for


def screen_of_png(path):
    """The picture as one character a pixel: its palette index in hex, 'x' for another colour."""
    image = Image.open(path)
    assert image.size == (WIDTH, HEIGHT), f"{path} is {image.size}"
    return screen_of_image(image)


@functools.lru_cache(maxsize=None)
def run_headless(script, midi="file:/dev/null"):
    """The headless program after `script` and a shot: (its screen, its stdout, its status). The
    screen is None when the program ended before the shot."""
    with tempfile.TemporaryDirectory() as folder:
        pathlib.Path(folder, "input.txt").write_text(script + "wait 400\nshot screen.png\n")
        environment = dict(os.environ, KORVATUN_DISPLAY="headless", KORVATUN_MIDI=midi,
                           KORVATUN_SCRIPT="input.txt")
        run = subprocess.run([PROGRAM], cwd=folder, env=environment, capture_output=True,
                             text=True, timeout=60, stdin=subprocess.DEVNULL)
        shot = pathlib.Path(folder, "screen.png")
        return (screen_of_png(shot) if shot.exists() else None), run.stdout, run.returncode


def clicks(*points):
    return "".join(f"click {x} {y}\nwait 300\n" for x, y in points)


def choices(*pairs):
    return clicks(*[point for channel, program in pairs
                    for point in (channel_button(channel), timbre_button(program))])


def last_programs(sent):
    """{MIDI channel: the last program sent on it} of a list of Program Changes."""
    return {message[0] & 0x0F: message[1] for message in sent}


def intersects(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


# A phone held upright and one on its side: (name, viewport in CSS pixels), two device pixels to a
# CSS pixel.
PHONES = [("390x844_upright", (390, 844)), ("844x390_on_its_side", (844, 390))]
YELLOW, WHITE, BLACK = (255, 255, 85), (255, 255, 255), (0, 0, 0)


def touch(page, kind, *points):
    """A touch screen's event (CDP's touchStart, touchMove, touchEnd, touchCancel) with fingers at
    `points`, CSS pixels."""
    page.tab.cdp("Input.dispatchTouchEvent", {
        "type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})


class Finger:
    """One finger on the page's screen, at the middle of screen pixels, as a touch screen reports
    it; `script` is the same input as the headless program's script takes it, the browser's
    taking a touch back being a release where the finger was."""

    def __init__(self, page):
        self.page = page
        self.script = ""
        self.box = page.js("const b = document.getElementById('screen').getBoundingClientRect();"
                           "return [b.left, b.top, b.width / 640, b.height / 480];")

    def at(self, x, y):
        """The CSS pixel at the middle of screen pixel (x, y)."""
        left, top, across, down = self.box
        return left + (x + 0.5) * across, top + (y + 0.5) * down

    def press(self, point):
        touch(self.page, "touchStart", self.at(*point))
        self.script += "move %d %d\ndown\nwait 50\n" % point

    def slide(self, start, end, steps=4):
        """From `start` to `end` in even steps."""
        for step in range(1, steps + 1):
            point = tuple(round(a + (b - a) * step / steps) for a, b in zip(start, end))
            touch(self.page, "touchMove", self.at(*point))
            self.script += "move %d %d\nwait 50\n" % point

    def lift(self):
        touch(self.page, "touchEnd")
        self.script += "up\nwait 300\n"

    def cancel(self):
        touch(self.page, "touchCancel")
        self.script += "up\nwait 300\n"

    def tap(self, point):
        self.press(point)
        self.lift()


def phone(test, viewport=PHONES[0][1]):
    """The page on a phone with the MIDI stand-in, playing, and a finger on it."""
    test.browser(2, viewport)
    page = test.open("", viewport=viewport, mobile=True)
    test.attached(page)
    return page, Finger(page)


def loupe_at(page, point):
    """The loupe once it shows screen pixel `point` in its middle: its view (left, top, columns,
    rows in screen pixels), the button it marks (x, y, width, height) or None, its box on the page
    (CSS pixels) and its picture."""
    x, y = point
    page.wait_for("(() => { const l = document.getElementById('loupe');"
                  "  const v = (l.dataset.view || '').split(' ').map(Number);"
                  f"  return !l.hidden && v[0] + (v[2] - 1) / 2 === {x} &&"
                  f"    v[1] + (v[3] - 1) / 2 === {y}; }})()", f"the loupe over {point}")
    seen = page.js("const l = document.getElementById('loupe'); const b = l.getBoundingClientRect();"
                   "return { view: l.dataset.view, mark: l.dataset.mark || null,"
                   "  box: [b.left, b.top, b.right, b.bottom], picture: l.toDataURL('image/png') };")
    return {"view": tuple(int(v) for v in seen["view"].split()),
            "mark": seen["mark"] and tuple(int(v) for v in seen["mark"].split()),
            "box": seen["box"],
            "image": Image.open(io.BytesIO(base64.b64decode(seen["picture"].split(",", 1)[1]))
                                ).convert("RGB")}


def within(x, y, box, by=0):
    return box[0] - by <= x < box[0] + box[2] + by and box[1] - by <= y < box[1] + box[3] + by


def magnification_faults(seen, screen, point):
    """Where the loupe's picture is not the screen magnified: each screen pixel of its view must
    be a square of whole device pixels all of the screen's colour (black beyond the screen's
    edge), but where the marks are drawn: around the point (whose own pixel shows as it is) and
    just outside the marked button. Returns (screen pixels looked at, [the first few faults])."""
    left, top, columns, rows = seen["view"]
    image, mark = seen["image"], seen["mark"]
    zoom = image.width // columns
    pixels = image.load()
    looked, faults = 0, []
    for row in range(rows):
        for column in range(columns):
            x, y = left + column, top + row
            if (x, y) != point and max(abs(x - point[0]), abs(y - point[1])) <= 4:
                continue
            if mark and within(x, y, mark, 2) and not within(x, y, mark):
                continue
            looked += 1
            wanted = (PALETTE[int(screen[y * WIDTH + x], 16)]
                      if 0 <= x < WIDTH and 0 <= y < HEIGHT else BLACK)
            block = {pixels[column * zoom + i, row * zoom + j]
                     for i in range(zoom) for j in range(zoom)}
            if block != {wanted} and len(faults) < 5:
                faults.append(f"screen ({x}, {y}): {sorted(block)}, not {wanted}")
    return looked, faults


def marks_drawn(seen, point):
    """The colours the loupe shows just outside each side of the point's pixel, at its middle,
    and of the marked button's sides that are in its view, a quarter of the way along (where the
    point's arms do not cross)."""
    left, top, columns, _ = seen["view"]
    image, mark = seen["image"], seen["mark"]
    zoom = image.width // columns
    pixels = image.load()

    def sides(x, y, width, height, along):
        """Device pixels just outside each side of a box of screen pixels, `along` of its way."""
        x0, y0 = (x - left) * zoom, (y - top) * zoom
        x1, y1 = x0 + width * zoom, y0 + height * zoom
        across, down = x0 + int((x1 - x0) * along), y0 + int((y1 - y0) * along)
        return [(x0 - 1, down), (x1, down), (across, y0 - 1), (across, y1)]

    inside = lambda x, y: 0 <= x < image.width and 0 <= y < image.height
    return ([pixels[x, y] for x, y in sides(*point, 1, 1, 0.5)],
            [pixels[x, y] for x, y in sides(*mark, 0.25) if inside(x, y)] if mark else [])


class PageTest(unittest.TestCase):
    """Each test opens its page in a tab of its own, at ratio 1 unless it asks for another."""

    def setUp(self):
        self.tab = None
        self.keep_tab = True  # left for the next test when it is done

    def browser(self, ratio=1, size=(1600, 1200)):
        self.tab = BROWSERS.tab(*size, ratio)
        return self.tab

    def tearDown(self):
        if not self.tab:
            return
        # What the page wrote on the console (the program's stderr among it), for a failure's log.
        outcome = getattr(self, "_outcome", None)
        if outcome is not None and not getattr(outcome, "success", True):
            for line in self.tab.console():
                print(f"{self.id()}: browser: {line}", file=sys.stderr)
        self.tab.close(self.keep_tab)

    def open(self, query="?scale=2", midi="one", **options):
        if not self.tab:
            self.browser()
        return Page(self.tab, SERVER.url, query, midi, **options)

    def attached(self, page, name="Stand-in MT-32"):
        page.wait_for_line(f"playing to {name}")

    # The screen and its clicks.

    def test_the_canvas_shows_what_the_headless_screen_shows(self):
        steps = [
            ("the start", ""),
            ("channel 5 playing the Sitar", clicks(channel_button(5), timbre_button(SITAR))),
            ("the information window", clicks(channel_button(5), timbre_button(SITAR), INFO)),
        ]
        page = self.open("?scale=2")
        done = ""
        for name, script in steps:
            expected, _, status = run_headless(script)
            self.assertEqual(status, 0, name)
            for line in script[len(done):].splitlines():
                if line.startswith("click "):
                    _, x, y = line.split()
                    page.click(int(x), int(y))
            done = script
            self.assertEqual(page.wait_for_screen(expected), "", name)

    def test_each_scale_draws_the_same_screen(self):
        expected, _, _ = run_headless("")
        for query, scale in [("?scale=1", 1), ("?scale=3", 3), ("", None)]:
            with self.subTest(query=query):
                page = self.open(query)
                self.assertEqual(page.wait_for_screen(expected), "")
                drawn, shown = page.js(
                    "const c = document.getElementById('screen');"
                    "return [c.width, c.getBoundingClientRect().width];")
                if scale:
                    self.assertEqual((drawn, shown), (640 * scale, 640 * scale))
                else:
                    # Drawn at the whole scale at or above the one it is shown at.
                    self.assertEqual(drawn, 640 * max(1, -(-int(shown) // 640)), shown)

    def test_a_bad_scale_is_said_and_the_program_is_not_started(self):
        for value in ["0", "9", "2.5", "two", "-1"]:
            with self.subTest(scale=value):
                page = self.open(f"?scale={value}")
                text = page.ended_text()
                self.assertIn(f"scale={value} is not a scale: use a whole number from 1 to 8", text)
                self.assertIn("exit status 2", text)
                self.assertTrue(page.js("return document.getElementById('again').hidden;"))
                self.assertEqual(page.js("return window.standInMidi.sent.length;"), 0)

    def test_a_scale_larger_than_the_window_scrolls_and_stays_exact(self):
        expected, _, _ = run_headless("")
        page = self.open("?scale=3", viewport=(800, 600))
        self.assertEqual(page.wait_for_screen(expected), "")
        self.assertGreater(page.js("return document.documentElement.scrollWidth;"), 800)
        # Each screen pixel three device pixels square, as far as the window shows it between its
        # scroll bars.
        left, top, _, _ = [round(v) for v in page.box("screen")]
        seen_width, seen_height = page.js("const root = document.documentElement;"
                                          "return [root.clientWidth, root.clientHeight];")
        columns, rows = (seen_width - left) // 3, (seen_height - top) // 3
        seen = screen_of_image(page.screenshot(), (left, top, left + 3 * columns, top + 3 * rows),
                               3, (columns, rows))
        wanted = "".join(expected[y * WIDTH:y * WIDTH + columns] for y in range(rows))
        self.assertEqual(seen, wanted)
        # The line is below, and the page scrolls to it.
        self.assertGreater(page.box("line")[3], 600)
        page.js("window.scrollTo(0, document.documentElement.scrollHeight);")
        page.wait_for("document.getElementById('line').getBoundingClientRect().bottom <= 600",
                      "the line scrolled into view")

    def test_the_screen_fits_again_when_the_window_is_resized_or_zoomed(self):
        page = self.open("", viewport=(1366, 657))
        self.attached(page)
        # (viewport in CSS pixels, device ratio, the canvas's own width): zooming the page in or
        # out changes both, as the browser's zoom does (150 %, 50 %).
        steps = [((800, 600), 1, 1280), ((640, 480), 1, 640), ((3000, 2000), 1, 3200),
                 ((910, 438), 1.5, 1280), ((2732, 1314), 0.5, 1280), ((1366, 657), 1, 1280)]
        for (width, height), ratio, drawn in steps:
            with self.subTest(viewport=(width, height), ratio=ratio):
                self.tab.cdp("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": ratio,
                    "mobile": False})
                page.wait_for(f"innerWidth === {width} && devicePixelRatio === {ratio} && "
                              f"document.getElementById('screen').width === {drawn}",
                              f"the canvas drawn {drawn} wide", timeout=5)
                time.sleep(0.2)
                left, top, right, bottom = page.box("screen")
                _, _, _, line_bottom = page.box("line")
                self.assertTrue(right <= width and line_bottom <= height, (right, line_bottom))
                self.assertTrue(right - left >= width - 1 or line_bottom >= height - 1)
                # Drawn at the whole scale at or above the one it is shown at.
                self.assertEqual(drawn // WIDTH, math.ceil((right - left) * ratio / WIDTH - 1e-6))

    # MIDI: the answer, the outputs, the picker.

    def test_a_choice_sends_its_program_change_at_once(self):
        page = self.open()
        self.attached(page)
        page.choose((5, SITAR))
        self.assertEqual(page.wait_for_sent(1), [[0xC4, 0x3F]])
        page.choose((9, JUNG_TUNE))
        self.assertEqual(page.wait_for_sent(2), [[0xC4, 0x3F], [0xC8, 0x7F]])

    def test_an_output_that_comes_back_gets_every_channels_program_in_channel_order(self):
        page = self.open()
        self.attached(page)
        page.choose((9, JUNG_TUNE), (5, SITAR), (3, ACPIANO1))
        self.assertEqual(page.wait_for_sent(3), [[0xC8, 0x7F], [0xC4, 0x3F], [0xC2, 0x00]])

        page.js("window.standInMidi.disconnect();")
        page.wait_for_line("waiting")
        # A choice while the output is away is drawn, and delivered when it is back.
        page.choose((2, TIMPANI))
        self.assertEqual(len(page.sent()), 3)

        page.js("window.standInMidi.connect();")
        resent = page.wait_for_sent(7)[3:]
        self.assertEqual(resent, [[0xC1, TIMPANI], [0xC2, 0x00], [0xC4, 0x3F], [0xC8, 0x7F]])
        self.attached(page)
        page.choose((5, ACPIANO2))
        self.assertEqual(page.wait_for_sent(8)[7:], [[0xC4, ACPIANO2]])

    def test_a_storm_of_output_changes_ends_in_one_resend(self):
        page = self.open(midi="two")
        self.attached(page)
        page.choose((3, ACPIANO1), (5, SITAR))
        self.assertEqual(page.wait_for_sent(2), [[0xC2, 0x00], [0xC4, SITAR]])
        # 500 changes in one task: the output played to goes and comes back, a new output comes
        # and goes, another goes and comes back; at the end the list is as it was.
        page.js("""
            const midi = window.standInMidi;
            for (let i = 0; i < 125; ++i) {
              midi.disconnect(); midi.connect();
              if (i % 2 === 0) midi.add(['stand-in-3', 'Stand-in keyboard', 'KORVATUN tests']);
              else midi.remove('stand-in-3');
              if (i % 2 === 0) midi.disconnect('stand-in-0'); else midi.connect('stand-in-0');
            }""")
        # Once the list is still, the output that stayed gets every channel once, in channel
        # order, and nothing goes anywhere else.
        self.assertEqual(page.wait_for_sent(4)[2:], [[0xC2, 0x00], [0xC4, SITAR]])
        time.sleep(1)
        self.assertEqual(len(page.sent()), 4)
        self.assertEqual(page.js("return window.standInMidi.sentToOther.length;"), 0)
        self.attached(page)
        page.choose((5, ACPIANO2))
        self.assertEqual(page.wait_for_sent(5)[4:], [[0xC4, ACPIANO2]])

    def test_the_mt32_is_chosen_first_and_the_picker_plays_to_another_output(self):
        page = self.open(midi="two")
        self.attached(page)
        page.choose((5, SITAR), (9, JUNG_TUNE))
        self.assertEqual(page.wait_for_sent(2), [[0xC4, 0x3F], [0xC8, 0x7F]])
        self.assertEqual(page.sent("stand-in-0"), [])

        page.js("const picker = document.getElementById('midi-picker');"
                "picker.value = 'stand-in-0';"
                "picker.dispatchEvent(new Event('change'));")
        self.attached(page, "Stand-in GM synth")
        page.wait_for_sent(2, "stand-in-0")
        page.choose((2, TIMPANI))
        other = page.wait_for_sent(3, "stand-in-0")
        self.assertEqual(other, [[0xC4, 0x3F], [0xC8, 0x7F], [0xC1, TIMPANI]])
        self.assertEqual(len(page.sent()), 2)

    def test_the_picked_output_is_picked_again_on_return_when_it_is_there(self):
        page = self.open(midi="two")
        self.attached(page)
        page.js("const picker = document.getElementById('midi-picker');"
                "picker.value = 'stand-in-0';"
                "picker.dispatchEvent(new Event('change'));")
        self.attached(page, "Stand-in GM synth")
        for midi, name, value in [("two", "Stand-in GM synth", "stand-in-0"),
                                  ("one", "Stand-in MT-32", "")]:
            with self.subTest(outputs=midi):
                page = self.open(midi=midi)
                self.attached(page, name)
                self.assertEqual(page.js("return document.getElementById('midi-picker').value;"),
                                 value)

    def test_choices_made_before_the_browser_answers_are_sent_when_it_does(self):
        start, _, _ = run_headless("")
        page = self.open(midi={"answer": "late", "outputs": [MT32]})
        # The screen is there at once, while the question is open.
        self.assertEqual(page.wait_for_screen(start), "")
        self.assertEqual(page.state_line(), "Asking the browser for MIDI\u2026")
        page.choose((5, SITAR), (2, TIMPANI), (9, JUNG_TUNE), (5, ACPIANO2))
        expected, _, _ = run_headless(choices((5, SITAR), (2, TIMPANI), (9, JUNG_TUNE),
                                              (5, ACPIANO2)))
        self.assertEqual(page.wait_for_screen(expected), "")
        self.assertEqual(page.sent(), [])
        page.js("window.standInMidi.answer();")
        self.assertEqual(page.wait_for_sent(3), [[0xC1, TIMPANI], [0xC4, ACPIANO2], [0xC8, 0x7F]])
        self.attached(page)

    def test_without_web_midi_the_line_says_why_and_choices_wait_for_it(self):
        cases = [
            ("absent", {"answer": "absent", "outputs": []},
             "this browser cannot send MIDI; Chrome, Edge, Opera and Firefox can", None),
            ("refused", {"answer": "refuse", "outputs": [MT32]},
             "MIDI was not allowed; allow it for this site in the browser's site settings", False),
            ("refused, then allowed", {"answer": "refuse-once", "outputs": [MT32]},
             "MIDI was not allowed; allow it for this site", True),
        ]
        for name, midi, why, allowed in cases:
            with self.subTest(name):
                page = self.open(midi=midi)
                page.wait_for_line(why)
                # Asking again helps only a browser that has Web MIDI and said no.
                self.assertEqual(page.js("return !document.getElementById('ask-again').hidden;"),
                                 allowed is not None)
                self.assertNotIn("The user said no", page.state_line(), "the browser's own words")
                page.choose((5, SITAR), (3, ACPIANO1))
                # The card answers: the choices are drawn, no note.
                expected, _, _ = run_headless(choices((5, SITAR), (3, ACPIANO1)))
                self.assertEqual(page.wait_for_screen(expected), "")
                if allowed is None:
                    continue
                page.js("document.getElementById('ask-again').click();")
                if allowed:
                    self.assertEqual(page.wait_for_sent(2), [[0xC2, 0x00], [0xC4, 0x3F]])
                    self.attached(page)
                else:
                    page.wait_for("window.standInMidi.asked >= 2 || "
                                  "!navigator.requestMIDIAccess", "the question asked again")
                    page.wait_for_line(why)

    def test_start_again_asks_for_midi_again_when_it_had_none(self):
        page = self.open(midi={"answer": "refuse-once", "outputs": [MT32]})
        page.wait_for_line("MIDI was not allowed")
        page.click(*EXIT)
        self.assertIn("KORVATUN has ended.", page.ended_text())
        page.js("document.getElementById('again').click();")
        self.attached(page)
        self.assertEqual(page.js("return window.standInMidi.asked;"), 2)

    def test_an_output_that_throws_loses_no_choice_once_it_stops(self):
        cases = [
            # (how it throws, the choices made while it does)
            (1, [(5, SITAR), (3, ACPIANO1), (9, JUNG_TUNE), (5, ACPIANO2)]),
            (3, [(2, TIMPANI), (3, ACPIANO1), (4, SITAR), (5, JUNG_TUNE), (6, ACPIANO2),
                 (7, TIMPANI), (8, SITAR), (9, ACPIANO1), (2, ACPIANO2)]),
        ]
        for every, made in cases:
            with self.subTest(throw_every=every):
                page = self.open()
                self.attached(page)
                # What the line has said since.
                page.js("window.said = []; const line = document.getElementById('midi-state');"
                        "new MutationObserver(() => window.said.push(line.textContent))"
                        ".observe(line, { childList: true, characterData: true, subtree: true });")
                page.js(f"window.standInMidi.throwEvery = {every};")
                page.choose(*made)
                said = page.js("return window.said;")
                self.assertIn("MIDI: Stand-in MT-32 refused a message (The stand-in refused it.); "
                              "trying again", said)
                self.assertFalse([line for line in said if "waiting" in line], said)
                page.js("window.standInMidi.throwEvery = 0;")
                wanted = last_programs([[0xC0 | (channel - 1), program]
                                        for channel, program in made])
                deadline = time.monotonic() + 5
                while last_programs(page.sent()) != wanted and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertEqual(last_programs(page.sent()), wanted)
                self.attached(page)

    def test_send_all_again_sends_every_channel_and_the_light_shows_each_message(self):
        page = self.open()
        self.attached(page)
        page.js("window.lit = 0; new MutationObserver(() => {"
                "  if (document.getElementById('light').classList.contains('lit')) window.lit += 1;"
                "}).observe(document.getElementById('light'), { attributes: true });")
        page.choose((9, JUNG_TUNE), (3, ACPIANO1))
        page.wait_for_sent(2)
        self.assertGreaterEqual(page.js("return window.lit;"), 1)
        page.js("document.getElementById('resend').click();")
        self.assertEqual(page.wait_for_sent(4)[2:], [[0xC2, 0x00], [0xC8, 0x7F]])

    def test_the_gm_switch_maps_the_timbres_and_audition_plays_a_note_that_ends(self):
        page = self.open("?scale=2&map=gm&audition=1")
        self.attached(page)
        page.choose((5, SITAR))
        # General MIDI's Sitar, then middle C on its channel, ended 300 ms later.
        self.assertEqual(page.wait_for_sent(3), [[0xC4, 0x68], [0x94, 0x3C, 0x64], [0x84, 0x3C, 0x00]])
        # Switched off: every channel again with the MT-32's own number.
        page.js("document.getElementById('map-gm').click();")
        self.assertEqual(page.wait_for_sent(4)[3:], [[0xC4, 0x3F]])
        page.js("document.getElementById('audition').click();")
        page.choose((3, ACPIANO1))
        self.assertEqual(page.wait_for_sent(5)[4:], [[0xC2, 0x00]])
        time.sleep(0.5)
        self.assertEqual(len(page.sent()), 5, "no note without audition")

    def test_a_reload_keeps_the_channels_until_they_are_forgotten(self):
        expected, _, status = run_headless(
            clicks(channel_button(5), timbre_button(SITAR)) + "wait 500\n" +
            clicks(channel_button(9), timbre_button(JUNG_TUNE)) + "wait 500\n" +
            clicks(channel_button(2)) + "wait 500\n")
        self.assertEqual(status, 0)
        page = self.open()
        self.attached(page)
        page.choose((5, SITAR), (9, JUNG_TUNE))
        page.wait_for_sent(2)
        self.assertTrue(page.js("return !document.getElementById('setup-download').hidden;"))
        setup = page.js("return fetch(document.getElementById('setup-download').href)"
                        ".then((r) => r.arrayBuffer()).then((b) => Array.from(new Uint8Array(b)));")
        self.assertEqual(bytes(setup[-10:]), bytes([0, 0xC4, 0x3F, 0, 0xC8, 0x7F, 0, 0xFF, 0x2F, 0]))

        page = self.open()
        self.attached(page)
        # Shown on their buttons and sent, channel 2 first, as soon as the output is there.
        self.assertEqual(page.wait_for_sent(2), [[0xC4, 0x3F], [0xC8, 0x7F]])
        self.assertEqual(page.wait_for_screen(expected), "")

        page.js("document.getElementById('forget').click();")
        self.assertTrue(page.js("return document.getElementById('setup-download').hidden;"))
        page = self.open()
        self.attached(page)
        time.sleep(0.5)
        self.assertEqual(page.sent(), [])

    def test_the_server_sends_the_page_compressed_and_asks_to_be_asked_again(self):
        for name in ["", "korvatun.js", "korvatun.wasm"]:
            with self.subTest(name or "index.html"):
                request = urllib.request.Request(SERVER.url + name,
                                                 headers={"Accept-Encoding": "gzip, br"})
                with urllib.request.urlopen(request) as answer:
                    body = answer.read()
                    self.assertEqual(answer.headers["Content-Encoding"], "gzip")
                    self.assertEqual(answer.headers["Cache-Control"], "no-cache")
                    etag = answer.headers["ETag"]
                on_disk = (pathlib.Path(PAGE) / (name or "index.html")).read_bytes()
                self.assertEqual(gzip.decompress(body), on_disk)
                self.assertLess(len(body), len(on_disk))
                again = urllib.request.Request(SERVER.url + name, headers={"If-None-Match": etag})
                with self.assertRaises(urllib.error.HTTPError) as raised:
                    urllib.request.urlopen(again)
                self.assertEqual(raised.exception.code, 304)
        # A browser that takes no gzip gets the file as it is.
        with urllib.request.urlopen(SERVER.url + "korvatun.js") as plain:
            self.assertIsNone(plain.headers["Content-Encoding"])

    def test_the_midi_address_is_taken_as_the_desktop_takes_it(self):
        cynth = ["cynth", "\u0421\u0438\u043d\u0442\u0435\u0437\u0430\u0442\u043e\u0440 MT",
                 "KORVATUN tests"]
        with_cynth = {"answer": "grant", "outputs": [MT32, cynth]}
        cases = [
            ("?midi=nosuch", "one", "waiting for an output named like \u201cnosuch\u201d"),
            ("?midi=%20Stand-in%20MT-32%20", "two", "playing to Stand-in MT-32"),
            ("?midi=gm%20SYNTH", "two", "playing to Stand-in GM synth"),
            ("?midi=%D1%81%D0%B8%D0%BD%D1%82%D0%B5%D0%B7", with_cynth,
             "playing to \u0421\u0438\u043d\u0442\u0435\u0437\u0430\u0442\u043e\u0440 MT"),
            ("?midi=NONE", "one", "MIDI: none"),
            ("?midi=%20None", "one", "MIDI: none"),
        ]
        for query, midi, line in cases:
            with self.subTest(query):
                page = self.open(query, midi=midi)
                page.wait_for_line(line)
                if "nosuch" in query:
                    self.assertEqual(
                        page.js("return document.getElementById('midi-picker').options[0].text;"),
                        "automatic: named like \u201cnosuch\u201d")
                if "none" in line:
                    self.assertTrue(
                        page.js("return document.getElementById('midi-picker').hidden;"))
                    self.assertEqual(page.js("return window.standInMidi.asked;"), 0)

    def test_a_midi_address_the_page_cannot_take_ends_it_with_a_clear_line(self):
        cases = [
            ("?midi=MT%00-32", "midi='MT\\x00-32' has a NUL (%00) in it"),
            ("?midi=" + "x" * 1025, "is 1025 characters long, more than the 1024 a name may have"),
            ("?midi=file:/dev/midi", "names a file, which a page cannot write"),
        ]
        for query, line in cases:
            with self.subTest(query[:40]):
                page = self.open(query)
                text = page.ended_text()
                self.assertIn(line, text)
                self.assertIn("exit status 2", text)
                self.assertEqual(page.js("return window.standInMidi.asked;"), 0)

    def test_long_and_same_names_are_told_apart_and_stay_in_the_window(self):
        long_name = "Roland UM-ONE mk2 USB MIDI Interface with a very long port name"
        outputs = [
            ["long", long_name, "Roland"],
            ["usb-a", "USB MIDI Interface", "Roland"],
            ["usb-b", "USB MIDI Interface", "Yamaha"],
            ["usb-c", "USB MIDI Interface", ""],
            ["usb-d", "USB MIDI Interface", ""],
        ]
        page = self.open("", midi={"answer": "grant", "outputs": outputs}, viewport=(1024, 700))
        page.wait_for_line("playing to")
        options = page.js("return Array.from(document.getElementById('midi-picker').options)"
                          ".map((o) => [o.value, o.text, o.title]);")
        labels = {value: (text, title) for value, text, title in options}
        self.assertEqual(labels["usb-a"][1], "USB MIDI Interface (Roland)")
        self.assertEqual(labels["usb-b"][1], "USB MIDI Interface (Yamaha)")
        self.assertEqual({labels["usb-c"][1], labels["usb-d"][1]},
                         {"USB MIDI Interface (3)", "USB MIDI Interface (4)"})
        self.assertEqual(labels["long"][1], long_name)
        self.assertLess(len(labels["long"][0]), len(long_name))
        self.assertEqual(len({text for text, _ in labels.values()}), len(labels))
        for element in ["line", "midi-picker", "resend"]:
            left, top, right, bottom = page.box(element)
            self.assertTrue(0 <= left and right <= 1024 and bottom <= 700, (element, left, right))
        self.assertLessEqual(page.js("return document.documentElement.scrollWidth;"), 1024)
        page.js("const picker = document.getElementById('midi-picker');"
                "picker.value = 'usb-b';"
                "picker.dispatchEvent(new Event('change'));")
        page.wait_for_line("playing to USB MIDI Interface (Yamaha)")
        page.choose((4, SITAR))
        self.assertEqual(page.wait_for_sent(1, "usb-b"), [[0xC3, SITAR]])

    def test_a_list_of_outputs_longer_than_64_kib_reaches_the_program_whole(self):
        outputs = [[f"synth-{i}", f"Synth {i} " + "n" * 240, "KORVATUN tests"] for i in range(300)]
        page = self.open("", midi={"answer": "grant", "outputs": outputs + [MT32]})
        self.attached(page)
        page.choose((5, SITAR))
        self.assertEqual(page.wait_for_sent(1), [[0xC4, SITAR]])

    # The page around the screen.

    def test_the_page_says_what_it_is_and_the_keys_reach_the_controls_and_the_program(self):
        page = self.open("")
        self.attached(page)
        self.assertEqual(page.js("return document.querySelector('h1').textContent;"),
                         "KORVATUN \u00b7 MT-32 timbre chooser")
        self.assertEqual(
            page.js("return document.getElementById('help').textContent;"),
            "Click a channel, then a timbre: its Program Change goes out at once")
        self.assertIn("KORVATUN's screen", page.js(
            "return document.getElementById('screen').getAttribute('aria-label');"))
        self.assertEqual(page.js("return document.activeElement.id;"), "screen")
        self.assertNotEqual(
            page.js("return getComputedStyle(document.activeElement).outlineStyle;"), "none")
        order = []
        for back in [False, False, True, True]:
            self.tab.press("Tab", shift=back)
            order.append(page.js("return document.activeElement.id;"))
        self.assertEqual(order, ["midi-picker", "resend", "midi-picker", "screen"])
        # Escape, with the canvas focused, reaches the program: it ends at the release that follows.
        page.key("Escape")
        page.click(*EMPTY)
        self.assertIn("KORVATUN has ended.", page.ended_text())

    def test_the_arrows_and_space_choose_a_timbre_and_a_screen_reader_hears_it(self):
        page = self.open("?scale=2")
        self.attached(page)
        self.assertEqual(page.js("return document.activeElement.id;"), "screen")
        # From no pointer the first text is channel 2's number; three to the right is channel 5,
        # and down its column the first timbre is ElPiano1.
        for key in ["ArrowRight"] * 4 + ["Space", "ArrowDown", "Space"]:
            page.key(key)
        self.assertEqual(page.wait_for_sent(1), [[0xC4, 3]])
        page.wait_for("document.getElementById('screen-said').textContent.trim() === "
                      "'Channel 5: ElPiano1'", "the choice said")
        # What assistive technology is given: the live line, and the screen's description naming
        # every channel as it stands.
        tree = self.tab.cdp("Accessibility.getFullAXTree")["nodes"]
        def value(node, key):
            return ((node.get(key) or {}).get("value") or "").strip()
        names = [value(node, "name") for node in tree]
        self.assertIn("Channel 5: ElPiano1", names)
        screen = [node for node in tree if value(node, "role") == "application"]
        self.assertEqual(len(screen), 1)
        described = value(screen[0], "description")
        self.assertIn("Channel 2: no timbre yet. Channel 3: no timbre yet.", described)
        self.assertIn("Channel 5: ElPiano1, selected.", described)
        self.assertIn("arrow keys", described)

    def test_with_no_interface_the_first_choice_ends_it_and_the_end_says_why(self):
        script = clicks(channel_button(5), timbre_button(SITAR))
        expected, _, status = run_headless(script, midi="none")
        # The script's end closes the note, and the program ends as it does after it.
        self.assertEqual(status, 255)
        page = self.open("?midi=none")
        page.wait_for_line("MIDI: none")
        page.choose((5, SITAR))
        # The program's own note, as with no interface on the desktop; Enter closes it.
        self.assertEqual(page.wait_for_screen(expected), "")
        page.key("Enter")
        self.assertIn("KORVATUN has ended: it has no MIDI interface here (?midi=none), so its "
                      "first choice found no MPU-401 to play to (exit status 255).",
                      page.ended_text())
        page.js("document.getElementById('again').click();")
        page.wait_for("document.getElementById('end').hidden", "the canvas back")
        page.wait_for_line("MIDI: none")

    def test_the_end_shows_the_exit_banner_and_the_program_starts_again(self):
        _, stdout, status = run_headless(clicks(EXIT))
        self.assertEqual(status, 0)
        banner = stdout.split("\n", 1)[1].rstrip("\n")  # what follows the start banner
        start, _, _ = run_headless("")
        for how in ["the Exit button", "Escape, then a release"]:
            with self.subTest(how=how):
                page = self.open()
                self.assertEqual(page.wait_for_screen(start), "")
                if how == "the Exit button":
                    page.click(*EXIT)
                else:
                    page.js("document.getElementById('screen').focus();")
                    page.key("Escape")
                    page.click(*EMPTY)
                self.assertEqual(page.ended_output(), banner)
                self.assertIn("KORVATUN has ended.", page.ended_text())
                page.js("document.getElementById('again').click();")
                page.wait_for("document.getElementById('end').hidden", "the canvas back")
                self.assertEqual(page.wait_for_screen(start), "")


    # A finger on a phone.

    def test_a_finger_chooses_the_timbre_it_is_lifted_from(self):
        page, finger = phone(self)
        below = SITAR + 8  # Frtless2, the next row down
        finger.tap(channel_button(5))
        # Put down on the Sitar, slid to the row below, and lifted a pixel inside its top edge: a
        # row 11 CSS pixels tall on this phone.
        lift = (timbre_button(below)[0], timbre_box(below)[1] + 1)
        finger.press(timbre_button(SITAR))
        finger.slide(timbre_button(SITAR), lift)
        self.assertEqual(loupe_at(page, lift)["mark"], timbre_box(below))
        finger.lift()
        self.assertEqual(page.wait_for_sent(1), [[0xC4, below]])
        # Slid off the timbres and lifted: nothing; slid from one timbre to the next: that one.
        finger.press(timbre_button(SITAR))
        finger.slide(timbre_button(SITAR), EMPTY)
        finger.lift()
        finger.press(timbre_button(ACPIANO1))
        finger.slide(timbre_button(ACPIANO1), timbre_button(ACPIANO2))
        finger.lift()
        self.assertEqual(page.wait_for_sent(2), [[0xC4, below], [0xC4, ACPIANO2]])
        page.wait_for("document.getElementById('loupe').hidden", "the loupe gone")
        expected, _, _ = run_headless(finger.script)
        self.assertEqual(page.wait_for_screen(expected), "")

    def test_a_touch_the_browser_takes_back_lets_go_where_the_finger_was(self):
        page, finger = phone(self)
        finger.press(channel_button(5))
        finger.slide(channel_button(5), channel_button(6))
        loupe_at(page, channel_button(6))
        finger.cancel()
        page.wait_for("document.getElementById('loupe').hidden", "the loupe gone")
        # Let go over channel 6, which is chosen; no button is left held, so the next touch is a
        # press and a release of its own.
        finger.tap(timbre_button(SITAR))
        self.assertEqual(page.wait_for_sent(1), [[0xC5, SITAR]])
        expected, _, _ = run_headless(finger.script)
        self.assertEqual(page.wait_for_screen(expected), "")

    def test_a_finger_on_the_screen_neither_scrolls_nor_zooms_the_page(self):
        page, finger = phone(self)
        # Room to scroll, so that a swipe could.
        page.js("document.body.style.paddingBottom = '2000px';")
        on_screen = [finger.at(320, 400), finger.at(320, 100)]
        below = [(195, 700), (195, 400)]  # CSS pixels under the line

        def swipe(start, end):
            touch(page, "touchStart", start)
            for step in range(1, 11):
                touch(page, "touchMove", tuple(a + (b - a) * step / 10 for a, b in zip(start, end)))
            touch(page, "touchEnd")

        def pinch(middle):
            x, y = middle
            touch(page, "touchStart", (x - 40, y), (x + 40, y))
            for step in range(1, 11):
                touch(page, "touchMove", (x - 40 - 12 * step, y), (x + 40 + 12 * step, y))
            touch(page, "touchEnd")

        where = "return [scrollX, scrollY, visualViewport.scale];"
        swipe(*on_screen)
        pinch(finger.at(320, 240))
        time.sleep(0.5)
        self.assertEqual(page.js(where), [0, 0, 1])
        # The same off the screen does scroll and zoom the page: the test would see it.
        swipe(*below)
        page.wait_for("scrollY > 0", "a swipe under the line scrolling the page")
        page.js("window.scrollTo(0, 0);")
        self.keep_tab = False
        pinch(below[0])
        page.wait_for("visualViewport.scale > 1", "a pinch under the line zooming the page")


# The window sizes the page must fit: (name, viewport width and height in CSS pixels, device
# pixels to a CSS pixel, a phone's). The last ones fit a whole number of device pixels to a
# screen pixel.
SIZES = [
    ("1920x969", 1920, 969, 1, False),
    ("1920x969_ratio_2", 1920, 969, 2, False),
    ("3840x2060", 3840, 2060, 1, False),
    ("1366x657", 1366, 657, 1, False),
    ("1536x730_ratio_1.25", 1536, 730, 1.25, False),
    ("800x600", 800, 600, 1, False),
    ("640x480", 640, 480, 1, False),
    ("390x844_phone_ratio_2", 390, 844, 2, True),
    ("1280x1100_whole_2", 1280, 1100, 1, False),
    ("1024x900_ratio_1.25_whole_2", 1024, 900, 1.25, False),
    ("640x700_ratio_2_whole_2", 640, 700, 2, False),
]


def fits_window(test, name, width, height, ratio, mobile):
    start, _, _ = run_headless("")
    test.browser(ratio, (width, height))
    page = test.open("", viewport=(width, height), mobile=mobile)
    test.attached(page)
    test.assertEqual(page.wait_for_screen(start), "")
    shown = page.js(
        "const box = (id) => { const b = document.getElementById(id).getBoundingClientRect();"
        "  return [b.left, b.top, b.right, b.bottom]; };"
        "const root = document.documentElement;"
        "return { screen: box('screen'), line: box('line'), about: box('about'),"
        "  width: innerWidth, height: innerHeight, ratio: devicePixelRatio,"
        "  scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight };")
    test.assertEqual((shown["width"], shown["height"], shown["ratio"]), (width, height, ratio))
    screen, line, about = shown["screen"], shown["line"], shown["about"]
    # All of it in view, with nothing to scroll, and nothing over the screen.
    for part, (left, top, right, bottom) in [("screen", screen), ("line", line), ("about", about)]:
        test.assertTrue(left >= -0.01 and top >= -0.01 and right <= width + 0.01 and
                        bottom <= height + 0.01, (part, left, top, right, bottom))
    test.assertLessEqual(shown["scrollWidth"], width)
    test.assertLessEqual(shown["scrollHeight"], height)
    test.assertFalse(intersects(screen, line) or intersects(screen, about))
    # The room used: the screen takes all of the limiting dimension that the line and the heading
    # leave, and that is at least 85 % of the window's.
    across, down = (screen[2] - screen[0]) / width, (screen[3] - screen[1]) / height
    test.assertGreaterEqual(max(across, down), 0.85, (across, down))
    test.assertTrue(screen[2] - screen[0] >= width - 1 or line[3] >= height - 1,
                    (screen, line))
    test.assertAlmostEqual((screen[2] - screen[0]) / (screen[3] - screen[1]), 4 / 3, delta=0.01)
    # Crisp: at a whole scale each screen pixel a block of device pixels; between whole scales,
    # sharp edges where they fall.
    shot = page.screenshot()
    if SHOTS:
        shot.save(os.path.join(SHOTS, f"{name}.png"))
    box = [round(v * ratio) for v in screen]
    scale = (box[2] - box[0]) / WIDTH
    if scale == int(scale):
        test.assertEqual(screen_of_image(shot, box, int(scale)), start)
    else:
        looked, faults = edge_faults(shot, (box[0], box[1], box[2] - box[0], box[3] - box[1]),
                                     start)
        test.assertGreater(looked, 1000)
        test.assertEqual(faults, [])
    # The clicks land, by mouse or by touch, and every choice goes out.
    page.choose((3, SITAR), (2, TIMPANI))
    test.assertEqual(page.wait_for_sent(2), [[0xC2, SITAR], [0xC1, TIMPANI]])


for name, width, height, ratio, mobile in SIZES:
    setattr(PageTest, f"test_fits_{name}", lambda test, n=name, w=width, h=height, r=ratio,
            m=mobile: fits_window(test, n, w, h, r, m))


def loupe_follows_a_finger(test, viewport):
    page, finger = phone(test, viewport)
    width, height = viewport
    shown = finger.box[2]  # CSS pixels to a screen pixel
    start, _, _ = run_headless("")
    test.assertEqual(page.wait_for_screen(start), "")
    test.assertTrue(page.js("return document.getElementById('loupe').hidden;"))
    corner = (timbre_box(JUNG_TUNE)[0] + 2, timbre_box(JUNG_TUNE)[1] + 2)
    info_edge = (INFO[0], INFO_BOX[1] + INFO_BOX[3] - 2)
    # One finger, put down at the first place and slid to each of the others: (what is there,
    # the point, the button marked there).
    stops = [
        ("the Sitar's name", timbre_button(SITAR), timbre_box(SITAR)),
        ("the JungTune's top left corner", corner, timbre_box(JUNG_TUNE)),
        ("the gap between two timbres", (80, timbre_button(24)[1]), None),
        ("channel 5", channel_button(5), channel_box(5)),
        ("the title", (320, 52), None),
        ("the Info button's lower edge", info_edge, INFO_BOX),
        ("the first row's AcPiano2", timbre_button(ACPIANO2), timbre_box(ACPIANO2)),
        ("the background under the timbres", EMPTY, None),
    ]
    previous = None
    for what, point, button in stops:
        with test.subTest(what):
            if previous:
                finger.slide(previous, point)
            else:
                finger.press(point)
            previous = point
            seen = loupe_at(page, point)
            test.assertEqual(seen["mark"], button)
            screen = page.screen()
            left, top, columns, rows = seen["view"]
            looked, faults = magnification_faults(seen, screen, point)
            test.assertEqual(faults, [])
            test.assertGreater(looked, 0.8 * columns * rows)
            ring, outline = marks_drawn(seen, point)
            test.assertEqual(ring, [WHITE] * 4)
            test.assertTrue(all(colour == YELLOW for colour in outline), outline)
            test.assertEqual(len(outline) >= 2, bool(button), outline)
            # Crisp, each screen pixel a square of whole device pixels, about three and a half
            # times the size it is on the page.
            box = seen["box"]
            zoom = seen["image"].width / columns
            test.assertEqual(seen["image"].size, (columns * zoom, rows * zoom))
            test.assertEqual((box[2] - box[0]) * 2, seen["image"].width)
            test.assertTrue(3 <= zoom / 2 / shown <= 4, zoom / 2 / shown)
            # In the window, and clear of the finger.
            test.assertTrue(box[0] >= 0 and box[1] >= 0 and box[2] <= width and box[3] <= height,
                            box)
            x, y = finger.at(*point)
            test.assertGreaterEqual(max(box[0] - x, x - box[2], box[1] - y, y - box[3]), 20, box)
    finger.lift()
    page.wait_for("document.getElementById('loupe').hidden", "the loupe gone with the finger")


for name, viewport in PHONES:
    setattr(PageTest, f"test_the_loupe_shows_what_a_finger_presses_{name}",
            lambda test, v=viewport: loupe_follows_a_finger(test, v))


def run_tests(tests, jobs):
    """Runs the tests `jobs` at a time; prints each one's outcome, and returns whether all
    passed."""
    def run(test):
        result = unittest.TestResult()
        started = time.monotonic()
        test(result)
        return test, result, time.monotonic() - started

    passed = failed = 0
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for test, result, took in pool.map(run, tests):
            problems = result.failures + result.errors
            outcome = "ok" if not problems and result.testsRun else "FAIL"
            print(f"{test.id().split('.', 1)[1]} ... {outcome} ({took:.1f} s)", flush=True)
            for _, text in problems:
                print(text, flush=True)
            if problems:
                failed += 1
            else:
                passed += 1
    print(f"\nRan {passed + failed} tests in {time.monotonic() - started:.1f} s")
    print(f"{passed} passed, {failed} failed")
    return failed == 0


def start_time(pid):
    """When process `pid` started (in clock ticks since boot), or None if there is none."""
    fields = process_fields(pid)
    return fields[19] if fields else None


def start_browsers(folder):
    """The browsers for the runs that name `folder` with --browser, one for each ratio: they
    outlive this process, and end with the process that started it (ctest, whose run of every
    test is then over, or a shell), or at --stop-browser."""
    stop_browsers(folder)

    def start(ratio):
        Chromium.launch(os.path.join(folder, f"ratio-{ratio}"), ratio, detached=True,
                        lifetime_s=SHARED_BROWSER_LIFETIME_S).connection.close()

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(RATIOS)) as pool:
        list(pool.map(start, RATIOS))
    owner = os.getppid()
    subprocess.Popen([sys.executable, os.path.abspath(__file__), "--keep-browser", folder,
                      "--owner", f"{owner}:{start_time(owner)}"],
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
    print(f"page_test: browsers run on {folder} until process {owner} ends")
    return 0


def keep_browsers(folder, owner):
    """Ends the browsers on `folder` once the process `owner` ("pid:start time") has ended."""
    pid, started = owner.split(":")
    deadline = time.monotonic() + SHARED_BROWSER_LIFETIME_S
    while start_time(pid) == started and time.monotonic() < deadline:
        time.sleep(0.5)
    return stop_browsers(folder)


def stop_browsers(folder):
    for ratio in RATIOS:
        Chromium.end(os.path.join(folder, f"ratio-{ratio}"))
    return 0


def main():
    global PROGRAM, PAGE, SERVER, SHOTS, BROWSERS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true",
                        help="print every test's name, one a line, and run none")
    parser.add_argument("--program")
    parser.add_argument("--page")
    parser.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)),
                        help="browsers at once (default: half the cores, at most 6)")
    parser.add_argument("--shots", help="a folder to keep the screenshot of each window size in")
    parser.add_argument("--browser", metavar="FOLDER",
                        help="open the tests' tabs in the browsers --start-browser FOLDER started")
    parser.add_argument("--start-browser", metavar="FOLDER",
                        help="start browsers for --browser FOLDER, and run no test")
    parser.add_argument("--stop-browser", metavar="FOLDER",
                        help="end the browsers --start-browser FOLDER started, and run no test")
    parser.add_argument("--keep-browser", metavar="FOLDER", help=argparse.SUPPRESS)
    parser.add_argument("--owner", help=argparse.SUPPRESS)
    parser.add_argument("--exact", action="store_true",
                        help="the patterns are whole test names (test_fits_1920x969 alone)")
    parser.add_argument("patterns", nargs="*", help="run only the tests whose names contain one")
    arguments = parser.parse_args()
    names = unittest.TestLoader().getTestCaseNames(PageTest)
    if arguments.list:
        print("\n".join(names))
        return 0
    if arguments.start_browser:
        return start_browsers(arguments.start_browser)
    if arguments.stop_browser:
        return stop_browsers(arguments.stop_browser)
    if arguments.keep_browser:
        return keep_browsers(arguments.keep_browser, arguments.owner)
    if not arguments.program or not arguments.page:
        parser.error("--program and --page are needed to run the tests")
    PROGRAM, PAGE = os.path.abspath(arguments.program), os.path.abspath(arguments.page)
    SHOTS = arguments.shots
    if not os.path.isfile(os.path.join(PAGE, "korvatun.wasm")):
        print(f"page_test: {PAGE} holds no browser build", file=sys.stderr)
        return 2
    if arguments.exact:
        unknown = [p for p in arguments.patterns if p not in names]
        if unknown:
            print(f"page_test: no test is named {', '.join(unknown)}", file=sys.stderr)
            return 2
        chosen = lambda name: name in arguments.patterns
    else:
        chosen = lambda name: not arguments.patterns or any(p in name for p in arguments.patterns)
    tests = [PageTest(name) for name in names if chosen(name)]
    if not tests:
        print(f"page_test: no test's name has {' or '.join(arguments.patterns)} in it",
              file=sys.stderr)
        return 2
    # The longest first, so that they do not finish last.
    tests.sort(key=lambda test: "test_fits_" not in test.id())
    SERVER = PageServer(PAGE)
    BROWSERS = Browsers(arguments.browser)
    try:
        return 0 if run_tests(tests, arguments.jobs) else 1
    finally:
        BROWSERS.close()
        SERVER.close()


if __name__ == "__main__":
    sys.exit(main())
