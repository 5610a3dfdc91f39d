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
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.keys import Keys

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = None  # the desktop build's executable, for the headless screens
PAGE = None  # the browser's build

WIDTH, HEIGHT = 640, 480
# The VGA's 16 colours after a mode set, as the program's palette has them.
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]


# Where the buttons are, as the tests' layout (tests/support/main_screen_layout.h) has them: the
# middle of each.
def channel_button(channel):
    return 3 + 80 * (channel - 2) + 37, 5 + 17


def timbre_button(program):
    return 3 + 80 * (program % 8) + 37, 66 + 24 * (program // 8) + 9


INFO = (482 + 37, 455 + 9)
EXIT = (562 + 37, 455 + 9)
EMPTY = (300, 450)  # between the grid and the buttons below it
SITAR, JUNG_TUNE, ACPIANO1, ACPIANO2, TIMPANI = 63, 127, 0, 1, 112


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


def differences(actual, expected):
    """'' when the screens are equal, else how many pixels differ and where the first do."""
    if actual is None or len(actual) != len(expected):
        return f"no screen to compare ({actual!r:.80})"
    wrong = [i for i in range(len(expected)) if actual[i] != expected[i]]
    if not wrong:
        return ""
    first = ", ".join(f"({i % WIDTH}, {i // WIDTH}) {actual[i]} not {expected[i]}" for i in wrong[:5])
    return f"{len(wrong)} pixels differ; first {first}"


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


# The stand-in for Web MIDI, set up before the page's own scripts run. "one": one output that
# records each send() in window.standInMidi.sent and can be disconnected and connected again;
# "absent": a browser without Web MIDI; "refused": the user says no.
STAND_IN = r"""
(() => {
  const mode = %s;
  if (mode === 'absent') {
    Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { configurable: true, value: undefined });
    return;
  }
  if (mode === 'refused') {
    Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { configurable: true,
      value: () => Promise.reject(new DOMException('The user said no.', 'NotAllowedError')) });
    return;
  }
  const access = new EventTarget();
  access.inputs = new Map();
  access.outputs = new Map();
  access.sysexEnabled = false;
  const record = { sent: [], clicked: [] };
  const output = {
    id: 'stand-in-1', name: 'Stand-in MT-32', manufacturer: 'KORVATUN tests', type: 'output',
    version: '1', state: 'connected', connection: 'closed',
    send(data) {
      if (this.state !== 'connected') throw new DOMException('The port is gone.', 'InvalidStateError');
      record.sent.push({ at: performance.now(), bytes: Array.from(data) });
    },
  };
  access.outputs.set(output.id, output);
  const change = (state) => {
    output.state = state;
    const event = new Event('statechange');
    event.port = output;
    access.dispatchEvent(event);
  };
  record.disconnect = () => change('disconnected');
  record.connect = () => change('connected');
  window.addEventListener('pointerup', (event) => record.clicked.push(event.timeStamp), true);
  window.standInMidi = record;
  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { configurable: true,
    value: () => Promise.resolve(access) });
})();
"""

# The canvas as one character a screen pixel (as screen_of_png), each a whole block of
# scale x scale canvas pixels ('x' where the block is not one colour).
READ_CANVAS = r"""
const canvas = document.getElementById('screen');
const scale = canvas.width / 640;
if (!Number.isInteger(scale) || canvas.height !== 480 * scale) return null;
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
const palette = arguments[0];
const index = new Map(palette.map((rgb, i) => [rgb.join(','), i.toString(16)]));
const out = new Array(640 * 480);
for (let y = 0; y < 480; ++y) {
  for (let x = 0; x < 640; ++x) {
    const first = ((y * scale) * canvas.width + x * scale) * 4;
    let same = true;
    for (let dy = 0; dy < scale && same; ++dy) {
      for (let dx = 0; dx < scale && same; ++dx) {
        const at = (((y * scale) + dy) * canvas.width + x * scale + dx) * 4;
        same = data[at] === data[first] && data[at + 1] === data[first + 1] && data[at + 2] === data[first + 2];
      }
    }
    const key = data[first] + ',' + data[first + 1] + ',' + data[first + 2];
    out[y * 640 + x] = same && index.has(key) ? index.get(key) : 'x';
  }
}
return out.join('');
"""


class PageServer:
    """The browser's build served on 127.0.0.1 by the same code as scripts/serve-web."""

    def __init__(self, folder):
        loader = importlib.machinery.SourceFileLoader("serve_web", str(ROOT / "scripts" / "serve-web"))
        serve = importlib.util.module_from_spec(importlib.util.spec_from_loader("serve_web", loader))
        loader.exec_module(serve)
        self.server = serve.make_server(folder, 0, quiet=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def start_chromium(profile, width=1600, height=1200):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-extensions", "--mute-audio",
                     f"--user-data-dir={profile}", f"--window-size={width},{height}",
                     "--force-device-scale-factor=1"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


class Page:
    """One page of KORVATUN in the browser, with the Web MIDI stand-in in `midi` mode."""

    def __init__(self, driver, url, query="?scale=2", midi="one"):
        self.driver = driver
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                               {"source": STAND_IN % json.dumps(midi)})
        driver.get(url + query)

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def screen(self):
        return self.js(READ_CANVAS, PALETTE)

    def wait_for(self, condition, what, timeout=10):
        """Waits for the JavaScript expression `condition` to be true; fails naming `what`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.js(f"return !!({condition});"):
                return
            time.sleep(0.05)
        raise AssertionError(f"{what}: not within {timeout} s ({self.state_line()!r})")

    def wait_for_screen(self, expected, timeout=10):
        """'' once the canvas shows `expected`, else what is left different."""
        deadline = time.monotonic() + timeout
        remaining = "nothing read"
        while time.monotonic() < deadline:
            remaining = differences(self.screen(), expected)
            if not remaining:
                return ""
            time.sleep(0.1)
        return remaining

    def state_line(self):
        return self.js("const line = document.getElementById('midi-state');"
                       "return line ? line.textContent : '';")

    def click(self, x, y):
        """Presses and releases the left button over screen pixel (x, y), as a quick hand does."""
        box = self.js("const b = document.getElementById('screen').getBoundingClientRect();"
                      "return [b.left, b.top, b.width / 640, b.height / 480];")
        left, top, across, down = box
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(round(left + (x + 0.5) * across),
                                                round(top + (y + 0.5) * down))
        actions.pointer_action.pointer_down()
        actions.pointer_action.pause(0.03)
        actions.pointer_action.pointer_up()
        actions.perform()
        time.sleep(0.3)

    def key(self, key):
        ActionChains(self.driver).send_keys(key).perform()
        time.sleep(0.1)

    def sent(self):
        return [entry["bytes"] for entry in self.js("return window.standInMidi.sent;")]

    def wait_for_sent(self, count):
        self.wait_for(f"window.standInMidi.sent.length >= {count}", f"{count} messages sent")
        return self.sent()

    def ended_text(self):
        self.wait_for("!document.getElementById('end').hidden", "the program's end")
        return self.js("return document.getElementById('output').textContent;")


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
