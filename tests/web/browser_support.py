"""What the browser tests and the browser benchmark share: the page served on 127.0.0.1, a stand-in
for Web MIDI, a page of KORVATUN in a tab of headless Chromium (browser.py) to click and read back,
and pictures read with Debian's python3-pil."""

import base64
import importlib.machinery
import importlib.util
import io
import json
import math
import pathlib
import threading
import time

from PIL import Image, ImageChops

ROOT = pathlib.Path(__file__).resolve().parents[2]

WIDTH, HEIGHT = 640, 480
# How long a timbre button flashes after its click, and a little more: a click that comes later
# is acted on at once.
FLASH_S = 0.17
# The VGA's 16 colours after a mode set, as the program's palette has them.
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
INDEX = {rgb: format(i, "x") for i, rgb in enumerate(PALETTE)}


# Where the buttons are, as the tests' layout (tests/support/main_screen_layout.h) has them: each
# one's box (left, top, width, height in screen pixels), and its middle.
def channel_box(channel):
    return 3 + 80 * (channel - 2), 5, 75, 35


def timbre_box(program):
    return 3 + 80 * (program % 8), 66 + 24 * (program // 8), 75, 19


INFO_BOX = (482, 455, 75, 19)
EXIT_BOX = (562, 455, 75, 19)


def middle(box):
    return box[0] + box[2] // 2, box[1] + box[3] // 2


def channel_button(channel):
    return middle(channel_box(channel))


def timbre_button(program):
    return middle(timbre_box(program))


INFO = middle(INFO_BOX)
EXIT = middle(EXIT_BOX)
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


def screen_of_image(image, box=None, scale=1, size=(WIDTH, HEIGHT)):
    """The screen in `image` (its part `box`, left, top, right, bottom, when given) as one character
    a screen pixel: its palette index in hex, or 'x' where the pixel is another colour or its block
    of scale x scale pixels is not all one colour. `size`: how many screen pixels across and down
    the part holds (all of the screen unless told)."""
    region = image.convert("RGB")
    if box is not None:
        region = region.crop(box)
    if region.size != (size[0] * scale, size[1] * scale):
        return None
    small = region.resize(size, Image.NEAREST)
    uneven = None
    if scale > 1:
        spread = ImageChops.difference(region, small.resize(region.size, Image.NEAREST))
        uneven = spread.convert("L").point(lambda v: 255 if v else 0).resize(
            size, Image.BOX).getdata()
    pixels = small.getdata()
    return "".join("x" if uneven is not None and uneven[i] else INDEX.get(pixels[i], "x")
                   for i in range(size[0] * size[1]))


def image_of_screen(screen):
    """The 640 x 480 picture a screen string stands for ('x' as a colour of no palette)."""
    image = Image.new("RGB", (WIDTH, HEIGHT))
    image.putdata([PALETTE[int(c, 16)] if c != "x" else (1, 2, 3) for c in screen])
    return image


def edge_faults(shot, box, screen):
    """How the screen's vertical edges look in `shot` (device pixels), with the screen shown in
    `box` (left, top, width, height in device pixels) at a scale that need not be whole: for every
    edge between two colours that runs over three rows and has the same colour on each side for
    two pixels, the device pixels across it along the middle row of the screen row must be the
    one colour, then at most one pixel that is neither, then the other, with the change within a
    pixel of where the edge falls, and a pixel between the colours where the edge falls well
    inside it. Returns (edges looked at, [the first few that are not so])."""
    left, top, width, height = box
    across, down = width / WIDTH, height / HEIGHT
    pixels = shot.convert("RGB").load()
    expected = image_of_screen(screen).load()

    def near(colour, wanted):
        return all(abs(a - b) <= 4 for a, b in zip(colour, wanted))

    looked, faults = 0, []
    for row in range(1, HEIGHT - 1):
        y = top + math.floor((row + 0.5) * down)
        for x in range(1, WIDTH - 2):
            a, b = expected[x, row], expected[x + 1, row]
            if a == b or expected[x - 1, row] != a or expected[x + 2, row] != b:
                continue
            if any(expected[column, other] != expected[column, row]
                   for other in (row - 1, row + 1) for column in range(x - 1, x + 3)):
                continue
            looked += 1
            edge = left + (x + 1) * across
            # The device pixels wholly within screen pixels x - 1 to x + 2.
            first = math.ceil(left + (x - 1) * across - 1e-6)
            last = math.floor(left + (x + 3) * across + 1e-6) - 1
            run = [pixels[column, y] for column in range(first, last + 1)]
            kinds = "".join("a" if near(c, a) else "b" if near(c, b) else "?" for c in run)
            sharp = kinds.lstrip("a").rstrip("b") in ("", "?")
            change = first + len(kinds) - len(kinds.lstrip("a"))
            # An edge well inside a device pixel shows as a pixel between the two colours, as
            # much of each as it covers, not as a whole pixel of either: so every screen pixel
            # is as wide as the next.
            inside = 0.3 <= edge - math.floor(edge) <= 0.7
            even = not inside or kinds[math.floor(edge) - first] == "?"
            if not sharp or not even or abs(change - edge) > 1:
                if len(faults) < 5:
                    faults.append(f"screen ({x}, {row}): across the edge {kinds} from device x "
                                  f"{first}, the edge at {edge:.1f}")
    return looked, faults


# The stand-in for Web MIDI, set up before the page's own scripts run, with outputs
# [id, name, manufacturer] that record each send() in window.standInMidi.sentTo[id] ('stand-in-1'
# also in .sent, 'stand-in-0' in .sentToOther), can be disconnected and connected again, added and
# removed (window.standInMidi.add([id, name, manufacturer]), .remove(id)), and throw
# at every throwEvery-th send() while that is set (1: every one). The answer is 'grant', 'late'
# (window.standInMidi.answer() grants), 'refuse', 'refuse-once' (refused, then granted when asked
# again) or 'absent' (a browser without Web MIDI). window.standInMidi.asked counts the questions.
STAND_IN = r"""
(() => {
  const config = %s;
  const record = { sent: [], sentToOther: [], sentTo: {}, clicked: [], asked: 0, throwEvery: 0,
                   calls: 0, answer: null };
  window.standInMidi = record;
  window.addEventListener('pointerup', (event) => record.clicked.push(event.timeStamp), true);
  if (config.answer === 'absent') {
    Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { configurable: true, value: undefined });
    return;
  }
  const access = new EventTarget();
  access.inputs = new Map();
  access.outputs = new Map();
  access.sysexEnabled = false;
  const makeOutput = ([id, name, manufacturer]) => {
    const log = record.sentTo[id] = id === 'stand-in-1' ? record.sent :
      id === 'stand-in-0' ? record.sentToOther : [];
    return {
      id, name, manufacturer, type: 'output', version: '1', state: 'connected',
      connection: 'closed',
      send(data) {
        if (this.state !== 'connected') throw new DOMException('The port is gone.', 'InvalidStateError');
        record.calls += 1;
        if (record.throwEvery && record.calls %% record.throwEvery === 0) {
          throw new DOMException('The stand-in refused it.', 'InvalidAccessError');
        }
        log.push({ at: performance.now(), bytes: Array.from(data) });
      },
    };
  };
  for (const output of config.outputs) access.outputs.set(output[0], makeOutput(output));
  const change = (output, state) => {
    output.state = state;
    const event = new Event('statechange');
    event.port = output;
    access.dispatchEvent(event);
  };
  record.disconnect = (id = 'stand-in-1') => change(access.outputs.get(id), 'disconnected');
  record.connect = (id = 'stand-in-1') => change(access.outputs.get(id), 'connected');
  // An output plugged in for the first time, and one taken away for good.
  record.add = (output) => {
    access.outputs.set(output[0], makeOutput(output));
    change(access.outputs.get(output[0]), 'connected');
  };
  record.remove = (id) => {
    const output = access.outputs.get(id);
    access.outputs.delete(id);
    change(output, 'disconnected');
  };
  let refusals = config.answer === 'refuse' ? Infinity : config.answer === 'refuse-once' ? 1 : 0;
  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { configurable: true,
    value: () => {
      record.asked += 1;
      if (refusals > 0) {
        refusals -= 1;
        return Promise.reject(new DOMException('The user said no.', 'NotAllowedError'));
      }
      if (config.answer === 'late' && record.asked === 1) {
        return new Promise((resolve) => { record.answer = () => resolve(access); });
      }
      return Promise.resolve(access);
    } });
})();
"""

MT32 = ["stand-in-1", "Stand-in MT-32", "KORVATUN tests"]
GM_SYNTH = ["stand-in-0", "Stand-in GM synth", "KORVATUN tests"]
# "one": the MT-32 alone; "two": a GM synth listed before it; "absent", "refused": no Web MIDI.
MIDI_PRESETS = {
    "one": {"answer": "grant", "outputs": [MT32]},
    "two": {"answer": "grant", "outputs": [GM_SYNTH, MT32]},
    "absent": {"answer": "absent", "outputs": []},
    "refused": {"answer": "refuse", "outputs": [MT32]},
}


# The page's canvas as screen_of_image reads a picture, with the palette as its argument.
READ_SCREEN = """
const [palette] = arguments;
const canvas = document.getElementById('screen');
const scale = canvas.width / 640;
if (!Number.isInteger(scale) || scale < 1 || canvas.height !== 480 * scale) return null;
const pixels = new Uint32Array(canvas.getContext('2d').getImageData(
    0, 0, canvas.width, canvas.height).data.buffer);
const names = new Map();
const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
palette.forEach(([r, g, b], i) => names.set(
    little ? (0xFF000000 | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 0xFF) >>> 0,
    i.toString(16)));
const row = canvas.width;
const screen = new Array(640 * 480);
for (let y = 0; y < 480; y += 1) {
  for (let x = 0; x < 640; x += 1) {
    const at = y * scale * row + x * scale;
    const colour = pixels[at];
    let even = true;
    for (let j = 0; j < scale && even; j += 1) {
      for (let i = 0; i < scale; i += 1) {
        if (pixels[at + j * row + i] !== colour) { even = false; break; }
      }
    }
    screen[y * 640 + x] = even ? (names.get(colour) || 'x') : 'x';
  }
}
return screen.join('');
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


class Page:
    """One page of KORVATUN in a browser's tab, with the Web MIDI stand-in: `midi` names a preset
    or is a stand-in configuration. With `viewport` (width, height in CSS pixels) the page has a
    viewport of that size, as a phone's (touch, and the page's own viewport width) when `mobile`."""

    def __init__(self, tab, url, query="?scale=2", midi="one", viewport=None, mobile=False):
        self.tab = tab
        self.mobile = mobile
        config = MIDI_PRESETS[midi] if isinstance(midi, str) else midi
        if viewport:
            tab.cdp("Emulation.setDeviceMetricsOverride", {
                "width": viewport[0], "height": viewport[1], "deviceScaleFactor": tab.ratio,
                "mobile": mobile})
        if mobile:
            tab.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        tab.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": STAND_IN % json.dumps(config)})
        tab.open(url + query)

    def js(self, script, *arguments):
        return self.tab.js(script, *arguments)

    def screen(self):
        """The canvas as screen_of_image reads it, read in the page (a picture carried out and
        read here costs ten times the CPU, and the tests read the screen until it is what they
        wait for): None unless it is a whole number of times the screen."""
        return self.js(READ_SCREEN, PALETTE)

    def screenshot(self):
        """What the browser shows of the page, in device pixels."""
        shot = self.tab.cdp("Page.captureScreenshot", {"format": "png"})
        return Image.open(io.BytesIO(base64.b64decode(shot["data"])))

    def box(self, element_id):
        """The element's box in CSS pixels: left, top, right, bottom."""
        return self.js(f"const b = document.getElementById('{element_id}').getBoundingClientRect();"
                       "return [b.left, b.top, b.right, b.bottom];")

    def wait_for(self, condition, what, timeout=10):
        """Waits for the JavaScript expression `condition` to be true; fails naming `what`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.js(f"return !!({condition});"):
                return
            time.sleep(0.05)
        raise AssertionError(f"{what}: not within {timeout} s ({self.state_line()!r})")

    def wait_for_line(self, text, timeout=10):
        self.wait_for("document.getElementById('midi-state').textContent.includes(%s)"
                      % json.dumps(text), f"the line saying {text!r}", timeout)

    def wait_for_screen(self, expected, timeout=10):
        """'' once the canvas shows `expected`, else what is left different."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if screen == expected:
                return ""
            if time.monotonic() >= deadline:
                return differences(screen, expected)
            time.sleep(0.1)

    def state_line(self):
        return self.js("const line = document.getElementById('midi-state');"
                       "return line ? line.textContent : '';")

    def click(self, x, y):
        """Presses and releases the left button (or a finger, on a phone) over screen pixel
        (x, y), as a quick hand does, through the browser's own input (DevTools' Input domain, far
        quicker than WebDriver's actions). It returns once the program has acted on the release
        and a timbre button's flash is over, so that the next click is acted on at once."""
        left, top, across, down = self.js(
            "const b = document.getElementById('screen').getBoundingClientRect();"
            "return [b.left, b.top, b.width / 640, b.height / 480];")
        at = {"x": round(left + (x + 0.5) * across), "y": round(top + (y + 0.5) * down)}
        if self.mobile:
            self.tab.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [at]})
            time.sleep(0.03)
            self.tab.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        else:
            mouse = lambda kind, buttons, **more: self.tab.cdp(  # noqa: E731
                "Input.dispatchMouseEvent", {"type": kind, **at, "buttons": buttons, **more})
            mouse("mouseMoved", 0)
            mouse("mousePressed", 1, button="left", clickCount=1)
            time.sleep(0.03)
            mouse("mouseReleased", 0, button="left", clickCount=1)
        time.sleep(FLASH_S)

    def choose(self, *choices):
        """Clicks each (channel, program): the channel's button, then the timbre's."""
        for channel, program in choices:
            self.click(*channel_button(channel))
            self.click(*timbre_button(program))

    def key(self, key, shift=False):
        """Presses and lets go of a key that browser.KEYS names ("Escape", "Space")."""
        self.tab.press(key, shift)
        time.sleep(0.1)

    def sent(self, output="stand-in-1"):
        return [entry["bytes"] for entry in
                self.js("return window.standInMidi.sentTo[arguments[0]];", output)]

    def wait_for_sent(self, count, output="stand-in-1"):
        self.wait_for(f"window.standInMidi.sentTo[{json.dumps(output)}].length >= {count}",
                      f"{count} messages sent to {output}")
        return self.sent(output)

    def ended_text(self):
        """What the end of the program shows: its words, then what the program wrote."""
        self.wait_for("!document.getElementById('end').hidden", "the program's end")
        return self.js("return document.getElementById('end-words').textContent + '\\n' +"
                       "document.getElementById('output').textContent;")

    def ended_output(self):
        """What the program wrote, as its end shows it."""
        self.wait_for("!document.getElementById('end').hidden", "the program's end")
        return self.js("return document.getElementById('output').textContent;")
