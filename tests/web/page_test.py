#!/usr/bin/env python3
"""The browser's build in a real Chromium, headless, driven through chromedriver (Debian's
python3-selenium and chromium-driver).

The test serves the page on 127.0.0.1 itself. This machine has no MIDI devices, so the page gets a
stand-in navigator.requestMIDIAccess with one output that records what send() gets, which the
test can disconnect and connect again. The canvas is read back and compared, pixel for pixel, with
the screen the headless program shows after the same input.

    page_test.py --program build/korvatun --page build-web [unittest arguments]
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.keys import Keys

from browser_support import (ACPIANO1, ACPIANO2, EMPTY, EXIT, HEIGHT, INFO, JUNG_TUNE, PALETTE,
                             SITAR, TIMPANI, WIDTH, Page, PageServer, channel_button,
                             start_chromium, timbre_button)

PROGRAM = None  # the desktop build's executable, for the headless screens
PAGE = None  # the browser's build


def read_png(path):
    """A PNG of 8-bit RGB or RGBA as (width, height, rows of RGB triples)."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    position, header, compressed = 8, None, b""
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            compressed += body
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, color = header[8], header[9]
    assert depth == 8 and color in (2, 6), f"{path}: depth {depth}, colour type {color}"
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(compressed)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 0xFF
        rows.append(bytes(line) if channels == 3 else bytes(
            b for j in range(0, stride, 4) for b in line[j:j + 3]))
        previous = line
    return width, height, rows


def screen_of_png(path):
    """The picture as one character a pixel: its palette index in hex, 'x' for another colour."""
    width, height, rows = read_png(path)
    assert (width, height) == (WIDTH, HEIGHT), f"{path} is {width} x {height}"
    index = {rgb: format(i, "x") for i, rgb in enumerate(PALETTE)}
    return "".join(index.get(tuple(row[x * 3:x * 3 + 3]), "x") for row in rows for x in range(WIDTH))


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


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer(PAGE)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.profile = tempfile.mkdtemp(prefix="korvatun-chromium-")
        self.driver = start_chromium(self.profile)

    def tearDown(self):
        # What the page wrote on the console (the program's stderr among it), for a failure's log.
        try:
            for entry in self.driver.get_log("browser"):
                print("browser:", entry.get("message"), file=sys.stderr)
        except WebDriverException:
            pass
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, query="?scale=2", midi="one"):
        return Page(self.driver, self.server.url, query, midi)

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

    def test_each_whole_scale_shows_the_same_screen(self):
        expected, _, _ = run_headless("")
        for query, scale in [("?scale=1", 1), ("?scale=3", 3), ("", None)]:
            with self.subTest(query=query):
                page = self.open(query)
                self.assertEqual(page.wait_for_screen(expected), "")
                width, room_x, room_y = page.js(
                    "const c = document.getElementById('screen');"
                    "const line = document.getElementById('line').offsetHeight;"
                    "return [c.width, window.innerWidth, window.innerHeight - line];")
                if scale:
                    self.assertEqual(width, 640 * scale)
                else:
                    # The largest whole scale that fits the window.
                    fitted = width // 640
                    self.assertLessEqual((640 * fitted, 480 * fitted), (room_x, room_y))
                    self.assertTrue(640 * (fitted + 1) > room_x or 480 * (fitted + 1) > room_y)

    def test_a_bad_scale_is_said_and_the_program_is_not_started(self):
        for value in ["0", "9", "2.5", "two", "-1"]:
            with self.subTest(scale=value):
                page = self.open(f"?scale={value}")
                text = page.ended_text()
                self.assertIn(f"scale={value} is not a scale: use a whole number from 1 to 8", text)
                self.assertIn("exit status 2", text)
                self.assertFalse(page.js("return typeof window.standInMidi !== 'undefined' && "
                                         "window.standInMidi.sent.length > 0;"))

    def test_a_choice_sends_its_program_change_at_once(self):
        page = self.open()
        page.wait_for("document.getElementById('midi-state').textContent.includes('Stand-in MT-32')",
                      "the stand-in output attached")
        page.click(*channel_button(5))
        page.click(*timbre_button(SITAR))
        self.assertEqual(page.wait_for_sent(1), [[0xC4, 0x3F]])
        page.click(*channel_button(9))
        page.click(*timbre_button(JUNG_TUNE))
        self.assertEqual(page.wait_for_sent(2), [[0xC4, 0x3F], [0xC8, 0x7F]])

    def test_an_output_that_comes_back_gets_every_channels_program_in_channel_order(self):
        page = self.open()
        page.wait_for("document.getElementById('midi-state').textContent.includes('Stand-in MT-32')",
                      "the stand-in output attached")
        for channel, program in [(9, JUNG_TUNE), (5, SITAR), (3, ACPIANO1)]:
            page.click(*channel_button(channel))
            page.click(*timbre_button(program))
        self.assertEqual(page.wait_for_sent(3), [[0xC8, 0x7F], [0xC4, 0x3F], [0xC2, 0x00]])

        page.js("window.standInMidi.disconnect();")
        page.wait_for("document.getElementById('midi-state').textContent.includes('waiting')",
                      "the state line saying it waits")
        # A choice while the output is away is drawn, and delivered when it is back.
        page.click(*channel_button(2))
        page.click(*timbre_button(TIMPANI))
        self.assertEqual(len(page.sent()), 3)

        page.js("window.standInMidi.connect();")
        resent = page.wait_for_sent(7)[3:]
        self.assertEqual(resent, [[0xC1, TIMPANI], [0xC2, 0x00], [0xC4, 0x3F], [0xC8, 0x7F]])
        page.wait_for("document.getElementById('midi-state').textContent.includes('Stand-in MT-32')",
                      "the state line naming the output again")
        page.click(*channel_button(5))
        page.click(*timbre_button(ACPIANO2))
        self.assertEqual(page.wait_for_sent(8)[7:], [[0xC4, ACPIANO2]])

    def test_the_mt32_is_chosen_first_and_the_picker_plays_to_another_output(self):
        page = self.open(midi="two")
        page.wait_for("document.getElementById('midi-state').textContent.includes('Stand-in MT-32')",
                      "the MT-32, listed second, chosen")
        for channel, program in [(5, SITAR), (9, JUNG_TUNE)]:
            page.click(*channel_button(channel))
            page.click(*timbre_button(program))
        self.assertEqual(page.wait_for_sent(2), [[0xC4, 0x3F], [0xC8, 0x7F]])
        self.assertEqual(page.js("return window.standInMidi.sentToOther.length;"), 0)

        page.js("const picker = document.getElementById('midi-picker');"
                "picker.value = 'stand-in-0';"
                "picker.dispatchEvent(new Event('change'));")
        page.wait_for("document.getElementById('midi-state').textContent.includes('GM synth')",
                      "the state line naming the picked output")
        page.wait_for("window.standInMidi.sentToOther.length >= 2", "the programs sent to it")
        page.click(*channel_button(2))
        page.click(*timbre_button(TIMPANI))
        page.wait_for("window.standInMidi.sentToOther.length >= 3", "the next choice sent to it")
        other = [entry["bytes"] for entry in page.js("return window.standInMidi.sentToOther;")]
        self.assertEqual(other, [[0xC4, 0x3F], [0xC8, 0x7F], [0xC1, TIMPANI]])
        self.assertEqual(len(page.sent()), 2)

    def test_without_web_midi_there_is_no_interface(self):
        script = clicks(channel_button(5), timbre_button(SITAR))
        expected, _, status = run_headless(script, midi="none")
        # The script's end closes the note, and the program ends as it does after it.
        self.assertEqual(status, 255)
        for midi, line in [("absent", "this browser has no Web MIDI"),
                           ("refused", "Web MIDI was not allowed")]:
            with self.subTest(midi=midi):
                page = self.open(midi=midi)
                page.wait_for("document.getElementById('midi-state').textContent.includes(%s)"
                              % json.dumps(line), "the state line saying why there is no MIDI")
                page.click(*channel_button(5))
                page.click(*timbre_button(SITAR))
                # The program's own note, as with no interface on the desktop.
                self.assertEqual(page.wait_for_screen(expected), "")
                page.key(Keys.ENTER)
                self.assertIn("KORVATUN ended with exit status 255.", page.ended_text())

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
                    page.key(Keys.ESCAPE)
                    page.click(*EMPTY)
                self.assertEqual(page.ended_text(), banner)
                page.js("document.getElementById('again').click();")
                page.wait_for("document.getElementById('end').hidden", "the canvas back")
                self.assertEqual(page.wait_for_screen(start), "")


def main():
    global PROGRAM, PAGE
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--page", required=True)
    known, rest = parser.parse_known_args()
    PROGRAM, PAGE = os.path.abspath(known.program), os.path.abspath(known.page)
    if not os.path.isfile(os.path.join(PAGE, "korvatun.wasm")):
        print(f"page_test: {PAGE} holds no browser build", file=sys.stderr)
        return 2
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
