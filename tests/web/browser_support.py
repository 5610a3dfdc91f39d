"""What the browser tests and the browser benchmark share: the page served on 127.0.0.1, a headless
Chromium driven through chromedriver (Debian's python3-selenium and chromium-driver), a stand-in
for Web MIDI, and a page of KORVATUN to click and read back."""

import importlib.machinery
import importlib.util
import json
import os
import pathlib
import shutil
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder

ROOT = pathlib.Path(__file__).resolve().parents[2]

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


def differences(actual, expected):
    """'' when the screens are equal, else how many pixels differ and where the first do."""
    if actual is None or len(actual) != len(expected):
        return f"no screen to compare ({actual!r:.80})"
    wrong = [i for i in range(len(expected)) if actual[i] != expected[i]]
    if not wrong:
        return ""
    first = ", ".join(f"({i % WIDTH}, {i // WIDTH}) {actual[i]} not {expected[i]}" for i in wrong[:5])
    return f"{len(wrong)} pixels differ; first {first}"


# The stand-in for Web MIDI, set up before the page's own scripts run. "one": one output,
# "Stand-in MT-32", that records each send() in window.standInMidi.sent and can be disconnected
# and connected again; "two": "Stand-in GM synth" listed before it, recording in
# window.standInMidi.sentToOther; "absent": a browser without Web MIDI; "refused": the user says
# no.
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
  const record = { sent: [], sentToOther: [], clicked: [] };
  const makeOutput = (id, name, log) => ({
    id, name, manufacturer: 'KORVATUN tests', type: 'output', version: '1', state: 'connected',
    connection: 'closed',
    send(data) {
      if (this.state !== 'connected') throw new DOMException('The port is gone.', 'InvalidStateError');
      log.push({ at: performance.now(), bytes: Array.from(data) });
    },
  });
  if (mode === 'two') {
    const other = makeOutput('stand-in-0', 'Stand-in GM synth', record.sentToOther);
    access.outputs.set(other.id, other);
  }
  const output = makeOutput('stand-in-1', 'Stand-in MT-32', record.sent);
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
