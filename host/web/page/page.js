// KORVATUN's page: a heading and a line of help, the screen on the canvas at the largest size that
// fits the window with its line beneath (or at ?scale=N), the pointer and keys from it, and the
// line: where MIDI goes, a picker of the Web MIDI outputs, a button that sends every channel again
// and a light for each message. What the line and the picker say of MIDI is the program's: the
// page hands it what only a page knows (the browser's answer, the outputs and their labels, what an
// output threw, the visitor's picks) and shows the status it gets back. When the program ends, the
// page says how and shows what it wrote, with a button to start it again. The program itself is
// korvatun.js and korvatun.wasm, started at once; page_bridge.js calls the page object below.
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  const MAX_SCALE = 8;
  const STORED_PICK = 'korvatun.midi-output';
  // The channels the program keeps, as the desktop's channels file holds them.
  const STORED_CHANNELS = 'korvatun.channels';
  const OPTION_CHARACTERS = 40;
  const params = new URLSearchParams(location.search);

  const about = document.getElementById('about');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  // The screen at its own size; the canvas shows it scaled by a whole number, each pixel a square
  // block, and the browser scales that to the size on the page.
  const frame = document.createElement('canvas');
  frame.width = WIDTH;
  frame.height = HEIGHT;
  const frameContext = frame.getContext('2d', { alpha: false });
  const picture = frameContext.createImageData(WIDTH, HEIGHT);
  const line = document.getElementById('line');
  const light = document.getElementById('light');
  const midiState = document.getElementById('midi-state');
  const askAgain = document.getElementById('ask-again');
  const picker = document.getElementById('midi-picker');
  const resend = document.getElementById('resend');
  const mapSwitch = document.getElementById('map-switch');
  const mapGm = document.getElementById('map-gm');
  const auditionSwitch = document.getElementById('audition-switch');
  const audition = document.getElementById('audition');
  const setupDownload = document.getElementById('setup-download');
  const forget = document.getElementById('forget');
  const end = document.getElementById('end');
  const endWords = document.getElementById('end-words');
  const output = document.getElementById('output');
  const again = document.getElementById('again');
  const screenSummary = document.getElementById('screen-reading');
  const screenSaid = document.getElementById('screen-said');

  // ?scale=N: a whole number from 1 to 8, device pixels to a screen pixel; without it, the largest
  // size that fits the window.
  let fixedScale = null;
  let settingError = null;
  const scaleValue = params.get('scale');
  if (scaleValue !== null && scaleValue !== '') {
    if (/^[0-9]+$/.test(scaleValue) && +scaleValue >= 1 && +scaleValue <= MAX_SCALE) {
      fixedScale = +scaleValue;
    } else {
      settingError = `scale=${scaleValue} is not a scale: use a whole number from 1 to ${MAX_SCALE}`;
    }
  }

  function draw() {
    context.imageSmoothingEnabled = false;
    context.drawImage(frame, 0, 0, canvas.width, canvas.height);
  }

  // Sizes are worked out in device pixels. At a whole number of them to a screen pixel, the canvas
  // is that many times the screen and shown as it is; between whole numbers, it is the next whole
  // number up, which the browser scales down smoothly, so that edges stay sharp and every pixel
  // is as wide as the next. The canvas starts on a whole device pixel.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.marginTop = '0px';
    const roomWidth = document.documentElement.clientWidth * ratio;
    const top = about.getBoundingClientRect().bottom * ratio;
    const shift = Math.ceil(top - 1e-6) - top;
    let scale = fixedScale;
    if (!scale) {
      const roomHeight = window.innerHeight * ratio - Math.ceil(top - 1e-6) -
        Math.ceil(line.getBoundingClientRect().height * ratio);
      scale = Math.max(0.1, Math.min(roomWidth / WIDTH, roomHeight / HEIGHT));
    }
    const width = Math.floor(WIDTH * scale + 1e-6);
    const height = Math.floor(HEIGHT * scale + 1e-6);
    const whole = Math.min(MAX_SCALE, Math.max(1, Math.ceil(scale - 1e-6)));
    if (canvas.width !== WIDTH * whole) {
      canvas.width = WIDTH * whole;
      canvas.height = HEIGHT * whole;
      draw();
    }
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    canvas.style.marginTop = `${shift / ratio}px`;
    canvas.style.marginLeft = `${Math.max(0, Math.floor((roomWidth - width) / 2)) / ratio}px`;
    canvas.style.imageRendering = width === canvas.width ? 'pixelated' : 'auto';
  }
  // The window's size, the browser's zoom and the screen the window is on all count.
  window.addEventListener('resize', fit);
  new ResizeObserver(fit).observe(line);
  new ResizeObserver(fit).observe(about);
  // A change of the device ratio changes the canvas's size in device pixels; where the browser
  // cannot watch that, a media query of the ratio tells (kept, since one collected tells nothing).
  try {
    new ResizeObserver(fit).observe(canvas, { box: 'device-pixel-content-box' });
  } catch (error) {
    // Watched by the query alone.
  }
  let ratioQuery = null;
  (function followRatio() {
    ratioQuery = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    ratioQuery.addEventListener('change', () => {
      fit();
      followRatio();
    }, { once: true });
  })();

  // Input, kept for the program's next poll; any of it ends the program's wait at once, and the
  // program runs on from there before the event's handler returns.
  let running = false;
  let queue = [];
  let waker = null;
  let timer = 0;
  let midiChanged = false;
  const yielder = new MessageChannel();
  yielder.port1.onmessage = () => wakeNow();

  function wakeNow() {
    if (!waker) return;
    const wakeUp = waker;
    waker = null;
    clearTimeout(timer);
    try {
      wakeUp();
    } catch (error) {
      // The program called exit() while it ran on from here.
      if (!error || error.name !== 'ExitStatus') throw error;
      if (ended) ended(error.status);
    }
  }

  // Keeps input for the program; the caller wakes it once it has pushed all an event brings.
  function push(kind, fields, text) {
    if (running) queue.push({ kind, fields, text });
  }

  function screenPoint(event) {
    const box = canvas.getBoundingClientRect();
    return [Math.floor(((event.clientX - box.left) * WIDTH) / box.width),
            Math.floor(((event.clientY - box.top) * HEIGHT) / box.height)];
  }

  // The loupe. On a phone a button is smaller than the finger that presses it, and the finger
  // hides it: while a finger is down, the loupe shows what lies under it, magnified and clear of
  // the finger, with the button that would act outlined and the finger's exact point crossed.
  // Where the finger is lifted, the program sees the release, as of a mouse button.
  const loupe = document.getElementById('loupe');
  const loupeContext = loupe.getContext('2d', { alpha: false });
  const LOUPE_POWER = 3.5;  // the loupe's size of a screen pixel to the screen's own, as shown
  const LOUPE_LARGEST_CELL = 6;  // CSS pixels to a screen pixel at most, for a large screen
  // Screen pixels across and down: a button, the gaps around it and the edges of its neighbours;
  // where room is short, as many as there is room for, but no fewer than the fewest.
  const LOUPE_COLUMNS = 91;
  const LOUPE_ROWS = 51;
  const LOUPE_FEWEST_COLUMNS = 41;
  const LOUPE_FEWEST_ROWS = 21;
  const LOUPE_TALLEST = 0.4;  // of the window's height
  const LOUPE_GAP = 28;  // CSS pixels from the finger's point to the loupe's edge
  const LOUPE_MARGIN = 6;  // CSS pixels kept from the window's edges
  // How a button is told from the picture. Its face: around the point, each colour's region is
  // all of that colour 4-connected to its pixels within REACH of it, and the face is the largest
  // region that is button-sized and solid (not a bevel's ring, a letter's strokes or the
  // background). REACH is less than a button's bevel and frame, so that a face is found from all
  // of a button but its very edge, and from none of the gap beside it. The button: the face and
  // all that is joined to it up to the colour around it, the first one out from the face whose
  // region is larger than a button.
  const REACH = 2;
  const BUTTON_LARGEST = [128, 48];
  const BUTTON_SMALLEST = [12, 8];
  const SOLID = 0.5;  // of the region's box, at least
  const framePixels = new Uint32Array(picture.data.buffer);
  const filled = new Uint32Array(WIDTH * HEIGHT);
  let filling = 0;
  const fillStack = [];
  // While a finger is down: the screen pixel under it and where the loupe is.
  let finger = null;

  function clamp(value, low, high) {
    return Math.max(low, Math.min(value, high));
  }

  // The region of the pixels whose colour `belongs`, 4-connected to those of them in `near`
  // ([left, top, right, bottom], inclusive): { left, top, right, bottom, area }, or null when it
  // is larger than a button.
  function regionOf(belongs, near) {
    filling = (filling + 1) >>> 0 || 1;
    let [left, top, right, bottom, area] = [WIDTH, HEIGHT, -1, -1, 0];
    for (let row = near[1]; row <= near[3]; row++) {
      for (let column = near[0]; column <= near[2]; column++) {
        const start = row * WIDTH + column;
        if (filled[start] === filling || !belongs(framePixels[start])) continue;
        filled[start] = filling;
        fillStack.push(start);
        while (fillStack.length) {
          const at = fillStack.pop();
          const x = at % WIDTH;
          const y = (at - x) / WIDTH;
          area += 1;
          left = Math.min(left, x);
          right = Math.max(right, x);
          top = Math.min(top, y);
          bottom = Math.max(bottom, y);
          if (right - left >= BUTTON_LARGEST[0] || bottom - top >= BUTTON_LARGEST[1]) {
            fillStack.length = 0;
            return null;
          }
          for (const next of [x > 0 ? at - 1 : -1, x < WIDTH - 1 ? at + 1 : -1,
            y > 0 ? at - WIDTH : -1, y < HEIGHT - 1 ? at + WIDTH : -1]) {
            if (next >= 0 && filled[next] !== filling && belongs(framePixels[next])) {
              filled[next] = filling;
              fillStack.push(next);
            }
          }
        }
      }
    }
    return area ? { left, top, right, bottom, area } : null;
  }

  // The colour around the button whose face is `face`: the first one out from it, to the left
  // (else above, to the right, below), whose region is larger than a button; null if none is.
  function surroundOf(face) {
    const middleX = (face.left + face.right) >> 1;
    const middleY = (face.top + face.bottom) >> 1;
    for (const [x, y, stepX, stepY] of [[face.left - 1, middleY, -1, 0],
      [middleX, face.top - 1, 0, -1], [face.right + 1, middleY, 1, 0],
      [middleX, face.bottom + 1, 0, 1]]) {
      for (let step = 0; step < BUTTON_LARGEST[0]; step++) {
        const atX = x + step * stepX;
        const atY = y + step * stepY;
        if (atX < 0 || atY < 0 || atX >= WIDTH || atY >= HEIGHT) break;
        const colour = framePixels[atY * WIDTH + atX];
        if (!regionOf((other) => other === colour, [atX, atY, atX, atY])) return colour;
      }
    }
    return null;
  }

  // The button at screen pixel (x, y), as the picture shows it: { x, y, width, height }; null
  // where there is none, or a face that is not all there (a window over it) is all there is.
  function buttonAt(x, y) {
    const near = [Math.max(0, x - REACH), Math.max(0, y - REACH),
      Math.min(WIDTH - 1, x + REACH), Math.min(HEIGHT - 1, y + REACH)];
    const colours = new Set();
    for (let row = near[1]; row <= near[3]; row++) {
      for (let column = near[0]; column <= near[2]; column++) {
        colours.add(framePixels[row * WIDTH + column]);
      }
    }
    let face = null;
    for (const colour of colours) {
      const region = regionOf((other) => other === colour, near);
      if (!region) continue;
      const width = region.right - region.left + 1;
      const height = region.bottom - region.top + 1;
      if (width >= BUTTON_SMALLEST[0] && height >= BUTTON_SMALLEST[1] &&
          region.area >= SOLID * width * height && (!face || region.area > face.area)) {
        face = region;
      }
    }
    if (!face) return null;
    const surround = surroundOf(face);
    const button = surround === null ? null : regionOf((other) => other !== surround, [
      Math.max(0, face.left - 1), Math.max(0, face.top - 1),
      Math.min(WIDTH - 1, face.right + 1), Math.min(HEIGHT - 1, face.bottom + 1)]);
    if (!button) return null;
    return { x: button.left, y: button.top, width: button.right - button.left + 1,
             height: button.bottom - button.top + 1 };
  }

  // Where the loupe goes for a finger at (clientX, clientY) in CSS pixels: above it; where there
  // is no room above, beside it on the side with more room, narrowed to fit; always inside the
  // window. Each screen pixel in it is a square of whole device pixels.
  function placeLoupe(clientX, clientY) {
    const ratio = window.devicePixelRatio || 1;
    const shown = canvas.getBoundingClientRect().width / WIDTH;
    const zoom = Math.max(1, Math.round(Math.min(LOUPE_LARGEST_CELL, LOUPE_POWER * shown) * ratio));
    const cell = zoom / ratio;
    const roomWidth = document.documentElement.clientWidth;
    const roomHeight = document.documentElement.clientHeight;
    // Screen pixels to show in `room` CSS pixels: an odd number, the finger's in the middle.
    const fitting = (most, fewest, room) => {
      const count = Math.min(most, Math.floor(room / cell));
      return Math.max(fewest, count % 2 ? count : count - 1);
    };
    let columns = fitting(LOUPE_COLUMNS, LOUPE_FEWEST_COLUMNS, roomWidth - 2 * LOUPE_MARGIN);
    const rows = fitting(LOUPE_ROWS, LOUPE_FEWEST_ROWS, LOUPE_TALLEST * roomHeight);
    const height = rows * cell;
    let left;
    let top = clientY - LOUPE_GAP - height;
    if (top >= LOUPE_MARGIN) {
      left = clientX - (columns * cell) / 2;
    } else {
      const roomRight = roomWidth - LOUPE_MARGIN - clientX - LOUPE_GAP;
      const roomLeft = clientX - LOUPE_GAP - LOUPE_MARGIN;
      columns = fitting(columns, LOUPE_FEWEST_COLUMNS, Math.max(roomLeft, roomRight));
      left = roomRight >= roomLeft ? clientX + LOUPE_GAP : clientX - LOUPE_GAP - columns * cell;
      top = clientY - (height * 3) / 4;
    }
    const width = columns * cell;
    left = clamp(left, LOUPE_MARGIN, roomWidth - LOUPE_MARGIN - width);
    top = clamp(top, LOUPE_MARGIN, roomHeight - LOUPE_MARGIN - height);
    return { zoom, columns, rows, width, height,
             left: Math.round(left * ratio) / ratio, top: Math.round(top * ratio) / ratio };
  }

  // The screen around the finger, the button it would press and the point itself, as the frame
  // shows them now. The loupe's data-view holds the screen rectangle it shows, and data-mark the
  // button's (x y width height, in screen pixels), for whoever reads the page.
  function drawLoupe() {
    const { x, y, place } = finger;
    const { zoom, columns, rows } = place;
    if (loupe.width !== columns * zoom || loupe.height !== rows * zoom) {
      loupe.width = columns * zoom;
      loupe.height = rows * zoom;
    }
    loupe.style.width = `${place.width}px`;
    loupe.style.height = `${place.height}px`;
    loupe.style.left = `${place.left}px`;
    loupe.style.top = `${place.top}px`;
    const left = x - (columns - 1) / 2;
    const top = y - (rows - 1) / 2;
    loupeContext.imageSmoothingEnabled = false;
    loupeContext.fillStyle = '#000';
    loupeContext.fillRect(0, 0, loupe.width, loupe.height);
    const fromX = Math.max(0, left);
    const fromY = Math.max(0, top);
    const across = Math.min(WIDTH, left + columns) - fromX;
    const down = Math.min(HEIGHT, top + rows) - fromY;
    loupeContext.drawImage(frame, fromX, fromY, across, down, (fromX - left) * zoom,
                           (fromY - top) * zoom, across * zoom, down * zoom);
    loupe.dataset.view = `${left} ${top} ${columns} ${rows}`;
    // The button ringed in yellow and the point's own screen pixel in white, with an arm out from
    // each side; each edged in black so that it shows on any colour, and all of it outside the
    // button and the pixel, which stay as they are.
    const thick = Math.max(1, Math.round(window.devicePixelRatio || 1));
    const black = [];
    const marks = [];
    const button = buttonAt(x, y);
    if (button) {
      loupe.dataset.mark = `${button.x} ${button.y} ${button.width} ${button.height}`;
      const box = [(button.x - left) * zoom, (button.y - top) * zoom, button.width * zoom,
        button.height * zoom];
      marks.push(['#ff5', ring(box, 2 * thick)]);
      black.push(...ring(grown(box, 2 * thick), thick));
    } else {
      delete loupe.dataset.mark;
    }
    const cell = [((columns - 1) / 2) * zoom, ((rows - 1) / 2) * zoom, zoom, zoom];
    const [cellX, cellY] = cell;
    const middle = Math.floor((zoom - thick) / 2);
    const arm = 2 * zoom;
    const arms = [[cellX + middle, cellY - thick - arm, thick, arm],
      [cellX + middle, cellY + zoom + thick, thick, arm],
      [cellX - thick - arm, cellY + middle, arm, thick],
      [cellX + zoom + thick, cellY + middle, arm, thick]];
    marks.push(['#fff', [...ring(cell, thick), ...arms]]);
    black.push(...ring(grown(cell, thick), thick), ...arms.map((part) => grown(part, thick)));
    loupeContext.fillStyle = '#000';
    for (const part of black) loupeContext.fillRect(...part);
    for (const [colour, parts] of marks) {
      loupeContext.fillStyle = colour;
      for (const part of parts) loupeContext.fillRect(...part);
    }
  }

  // [x, y, width, height] grown by `by` on every side.
  function grown([x, y, width, height], by) {
    return [x - by, y - by, width + 2 * by, height + 2 * by];
  }

  // The four sides, `thick` wide, of a ring just outside [x, y, width, height].
  function ring([x, y, width, height], thick) {
    return [[x - thick, y - thick, width + 2 * thick, thick],
      [x - thick, y + height, width + 2 * thick, thick],
      [x - thick, y, thick, height], [x + width, y, thick, height]];
  }

  // A finger at (clientX, clientY) on the page, over screen pixel (x, y), down or lifted.
  function followFinger(clientX, clientY, x, y, down) {
    if (!down) {
      hideLoupe();
      return;
    }
    finger = { x: clamp(x, 0, WIDTH - 1), y: clamp(y, 0, HEIGHT - 1),
               place: placeLoupe(clientX, clientY) };
    drawLoupe();
    loupe.hidden = false;
  }

  function hideLoupe() {
    finger = null;
    loupe.hidden = true;
    delete loupe.dataset.view;
    delete loupe.dataset.mark;
  }

  // Buttons are told by what changed in the event's set of held buttons, so that a second button
  // pressed while one is held counts too. DOM numbers: 0 left, 1 middle, 2 right. A finger is the
  // left button, held from its landing to its lifting; a second finger meanwhile is not heard.
  let held = 0;
  let lastPoint = [0, 0];
  const buttonMasks = [[1, 0], [2, 2], [4, 1]];
  function heard(event) {
    return event.pointerType !== 'touch' || event.isPrimary;
  }
  function holding(now, x, y) {
    for (const [mask, button] of buttonMasks) {
      if ((now ^ held) & mask) push(2, [button, now & mask ? 1 : 0, x, y]);
    }
    held = now;
  }
  function pointerEvent(event) {
    if (!heard(event)) return;
    const [x, y] = screenPoint(event);
    lastPoint = [x, y];
    push(1, [x, y, 0, 0]);
    holding(event.buttons, x, y);
    if (event.pointerType === 'touch') followFinger(event.clientX, event.clientY, x, y, held !== 0);
    wakeNow();
  }
  canvas.addEventListener('pointermove', pointerEvent);
  canvas.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (!heard(event)) return;
    canvas.focus({ preventScroll: true });
    // The release comes here wherever it happens, as a window's does on the desktop.
    canvas.setPointerCapture(event.pointerId);
    pointerEvent(event);
  });
  // A touch the browser takes back (for a gesture of the system's, say) lets go where the finger
  // last was, so that no button is left held.
  canvas.addEventListener('pointercancel', (event) => {
    if (!heard(event)) return;
    holding(0, ...lastPoint);
    hideLoupe();
    wakeNow();
  });
  canvas.addEventListener('pointerup', pointerEvent);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // Keys the page keeps from the browser while the program runs; F5, F11 and F12 reach the
  // program and still do what the browser does with them. Tab is the browser's: it leaves the
  // canvas for the line's controls.
  const keptKeys = new Set(['Backspace', ' ', 'Enter', 'Escape', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete', 'F1', 'F2',
    'F3', 'F4', 'F6', 'F7', 'F8', 'F9', 'F10']);
  window.addEventListener('keydown', (event) => {
    if (!running || event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
    if (event.target !== canvas && event.target !== document.body) return;
    if (event.key === 'Tab') return;
    // Space clicks where the pointer is: once a press, however long it is held.
    if (event.key === ' ' && event.repeat) {
      event.preventDefault();
      return;
    }
    push(3, [0, 0, 0, 0], event.key);
    if (keptKeys.has(event.key)) event.preventDefault();
    wakeNow();
  });

  // Web MIDI, asked for when the program has a MIDI interface, and again after a no when the
  // visitor asks or starts the program again. `access` is undefined until an answer, null for a
  // no: `absent` when the browser has no Web MIDI, else `refusedWhy` is what it threw.
  let access;
  let asking = false;
  let absent = false;
  let refusedWhy = '';
  // What the address chose, as the program took it: 0 no MIDI interface, 1 automatic, 2 a name;
  // null before the program has said.
  let choiceKind = null;
  // The output the visitor picked here, '' for the automatic one; null until they pick. It lasts
  // while the page does, and is stored for the next visit.
  let handPick = null;
  // The output picked on an earlier visit, { id, name }, which the program picks again.
  let remembered = null;
  try {
    const stored = JSON.parse(localStorage.getItem(STORED_PICK) || 'null');
    if (stored && typeof stored.id === 'string' && stored.id !== '') {
      remembered = { id: clean(stored.id), name: clean(stored.name || stored.id) };
    }
  } catch (error) {
    remembered = null;
  }
  // What the program shows of MIDI (page_bridge.h's korvatun_page_midi_state); null until it has
  // said.
  let status = null;
  let refusal = '';  // what the output threw at the last message it did not take
  let resendAsked = false;
  let lightTimer = 0;
  const listened = new WeakSet();

  function clean(text) {
    return String(text).replace(/[\t\r\n]/g, ' ');
  }

  function connectedOutputs() {
    const list = [];
    if (access) {
      access.outputs.forEach((port) => {
        if (port.state !== 'disconnected') list.push(port);
      });
    }
    return list;
  }

  // How the page names each output: its name, and where two share one, the maker or a number
  // after it.
  function labels(outputs) {
    const named = new Map();
    for (const port of outputs) {
      const name = clean(port.name || port.id);
      if (!named.has(name)) named.set(name, []);
      named.get(name).push(port);
    }
    const result = new Map();
    for (const [name, ports] of named) {
      ports.forEach((port, i) => {
        if (ports.length === 1) {
          result.set(clean(port.id), name);
          return;
        }
        const maker = clean(port.manufacturer || '').trim();
        const sameMaker = ports.filter((other) => clean(other.manufacturer || '').trim() === maker);
        const number = sameMaker.indexOf(port) + 1;
        const told = maker && sameMaker.length === 1 ? maker :
          maker ? `${maker} ${number}` : `${i + 1}`;
        result.set(clean(port.id), `${name} (${told})`);
      });
    }
    return result;
  }

  // A label too long for the picker, shortened in its middle: like names ("... Port 1", "... Port
  // 2") differ most often at their ends, which are kept whole.
  function shortened(text, room = OPTION_CHARACTERS) {
    const characters = Array.from(text);
    if (characters.length <= room) return text;
    const tail = Math.floor((room - 1) * 2 / 3);
    const head = room - 1 - tail;
    return `${characters.slice(0, head).join('')}\u2026${characters.slice(-tail).join('')}`;
  }

  // The picker's texts for `labels`, shortened where they are long, and each shown as itself
  // wherever shortening would make two alike.
  function shownTexts(labels) {
    const texts = labels.map((label) => shortened(label));
    const count = new Map();
    for (const text of texts) count.set(text, (count.get(text) || 0) + 1);
    return texts.map((text, i) => (count.get(text) > 1 ? labels[i] : text));
  }

  function option(text, value, shown = shortened(text)) {
    const item = new Option(shown, value);
    item.title = text;
    return item;
  }

  // The outputs or the program's status changed: the picker lists the outputs under the
  // program's entry for the automatic one, and the output it says is picked, with the program's
  // entry for it while it is not there.
  function refreshOutputs() {
    if (status) {
      const outputs = connectedOutputs();
      const named = labels(outputs);
      picker.replaceChildren(option(status.automatic, ''));
      const texts = shownTexts(outputs.map((port) => named.get(clean(port.id))));
      outputs.forEach((port, i) => {
        picker.add(option(named.get(clean(port.id)), clean(port.id), texts[i]));
      });
      if (status.picked && !named.has(status.picked)) {
        picker.add(option(status.absent, status.picked));
      }
      picker.value = status.picked;
      picker.title = picker.selectedOptions[0] ? picker.selectedOptions[0].title : '';
    }
    showLine();
  }

  picker.addEventListener('change', () => {
    handPick = picker.value;
    picker.title = picker.selectedOptions[0] ? picker.selectedOptions[0].title : '';
    try {
      if (handPick) {
        // An output no longer there keeps the name it was stored with.
        const port = connectedOutputs().find((candidate) => clean(candidate.id) === handPick);
        if (port) {
          localStorage.setItem(STORED_PICK, JSON.stringify({
            id: handPick, name: clean(port.name || port.id) }));
        }
      } else {
        localStorage.removeItem(STORED_PICK);
      }
    } catch (error) {
      // A browser that keeps nothing for the page: the pick lasts for this visit.
    }
    midiChanged = true;
    wakeNow();
  });

  mapGm.checked = params.get('map') === 'gm';
  audition.checked = params.get('audition') === '1';
  for (const box of [mapGm, audition]) {
    box.addEventListener('change', () => {
      midiChanged = true;
      wakeNow();
    });
  }
  let setupUrl = '';
  function offerSetup(bytes) {
    if (setupUrl) URL.revokeObjectURL(setupUrl);
    setupUrl = bytes ? URL.createObjectURL(new Blob([bytes], { type: 'audio/midi' })) : '';
    setupDownload.href = setupUrl || '#';
    setupDownload.hidden = !setupUrl;
    forget.hidden = !setupUrl;
  }
  forget.addEventListener('click', () => {
    try {
      localStorage.removeItem(STORED_CHANNELS);
    } catch (error) {
      // Nothing was kept.
    }
    offerSetup(null);
  });

  resend.addEventListener('click', () => {
    resendAsked = true;
    midiChanged = true;
    wakeNow();
  });

  askAgain.addEventListener('click', () => askForMidi());

  function tellProgram() {
    midiChanged = true;
    showLine();
    wakeNow();
  }

  async function askForMidi() {
    if (asking) return;
    absent = false;
    refusedWhy = '';
    if (!navigator.requestMIDIAccess) {
      access = null;
      absent = true;
      tellProgram();
      return;
    }
    asking = true;
    tellProgram();
    try {
      const granted = await navigator.requestMIDIAccess({ sysex: false });
      if (!listened.has(granted)) {
        listened.add(granted);
        granted.addEventListener('statechange', () => {
          if (access !== granted) return;
          refreshOutputs();
          midiChanged = true;
          wakeNow();
        });
      }
      access = granted;
    } catch (error) {
      access = null;
      refusedWhy = error && error.message ? error.message : String(error);
    }
    asking = false;
    if (access) refreshOutputs();
    tellProgram();
  }

  // The line as the program last said it, and the controls for what the page has: "Try again"
  // after the browser's no, the picker and "Send all again" with Web MIDI.
  function showLine() {
    const hasInterface = choiceKind !== null && choiceKind !== 0;
    const text = status ? status.line : 'Starting\u2026';
    if (midiState.textContent !== text) midiState.textContent = text;
    // Asking again helps a browser that said no, not one that has no Web MIDI.
    askAgain.hidden = !hasInterface || asking || access !== null || absent;
    picker.hidden = !hasInterface || !access || !status;
    resend.hidden = !hasInterface || !access;
    resend.disabled = !status || !status.playing;
    mapSwitch.hidden = !hasInterface;
    auditionSwitch.hidden = !hasInterface;
  }

  function lightUp() {
    light.classList.add('lit');
    clearTimeout(lightTimer);
    lightTimer = setTimeout(() => light.classList.remove('lit'), 150);
  }

  // What the program wrote on its standard output since it last left graphics mode, and on its
  // standard error.
  let written = [];
  let errors = [];
  let shownFirstFrame = false;
  // Each start of the program counts; what an earlier one says after it ended is not heard.
  let runs = 0;
  let ended = null;

  const page = {
    present(rgba) {
      picture.data.set(rgba);
      frameContext.putImageData(picture, 0, 0);
      draw();
      if (finger) drawLoupe();
      if (!shownFirstFrame) {
        shownFirstFrame = true;
        performance.mark('korvatun-first-frame');
      }
    },
    // What the screen says, for a screen reader: the live line says what just changed, the
    // canvas's description every channel as it stands. The same words again are still said.
    screenReading(said, summary) {
      screenSummary.textContent = summary;
      if (said !== '') {
        screenSaid.textContent = screenSaid.textContent === said ? `${said}\u00a0` : said;
      }
    },
    pointer(visible) {
      canvas.style.cursor = visible ? 'default' : 'none';
    },
    textMode(text) {
      if (!text) written = [];
    },
    wait(ms, wakeUp) {
      if (queue.length || midiChanged) {
        wakeUp();
        return;
      }
      waker = wakeUp;
      if (ms <= 0) {
        yielder.port2.postMessage(0);
      } else {
        timer = setTimeout(wakeNow, ms);
      }
    },
    takeEvent() {
      return queue.shift() || null;
    },
    setting(name) {
      return params.get(name);
    },
    midiChoice(kind) {
      choiceKind = kind;
      if (kind !== 0 && access === undefined) askForMidi();
      showLine();
    },
    midiAnswer() {
      if (asking || access === undefined) return -1;
      return access ? 1 : absent ? 2 : 0;
    },
    midiProblem() {
      return refusedWhy;
    },
    midiChanged() {
      const changed = midiChanged;
      midiChanged = false;
      return changed;
    },
    midiResendAsked() {
      const asked = resendAsked;
      resendAsked = false;
      return asked;
    },
    midiOutputs() {
      const outputs = connectedOutputs();
      const named = labels(outputs);
      return outputs.map((port) => ({
        id: clean(port.id), name: clean(port.name || port.id), label: named.get(clean(port.id)) }));
    },
    midiPicked() {
      return handPick;
    },
    midiMapped() {
      return mapGm.checked;
    },
    midiAuditioned() {
      return audition.checked;
    },
    // The channels kept on an earlier visit, as text; null for none.
    channels() {
      try {
        return localStorage.getItem(STORED_CHANNELS);
      } catch (error) {
        return null;
      }
    },
    keepChannels(text, setup) {
      try {
        localStorage.setItem(STORED_CHANNELS, text);
      } catch (error) {
        // A browser that keeps nothing for the page: the channels last for this visit.
      }
      offerSetup(setup);
    },
    midiRemembered() {
      return remembered;
    },
    midiSend(id, bytes) {
      refusal = '';
      const port = connectedOutputs().find((candidate) => clean(candidate.id) === id);
      if (!port) return false;
      try {
        port.send(bytes);
      } catch (error) {
        refusal = error && error.message ? error.message : String(error);
        return false;
      }
      lightUp();
      return true;
    },
    midiRefusal() {
      return refusal;
    },
    midiState(shown) {
      const pickerChanged = !status || status.automatic !== shown.automatic ||
        status.picked !== shown.picked || status.absent !== shown.absent;
      status = shown;
      if (pickerChanged) {
        refreshOutputs();
      } else {
        showLine();
      }
    },
  };

  function endingWords(status) {
    if (status === 0) return 'KORVATUN has ended.';
    if (status === 2) {
      return 'KORVATUN has ended: the address asks for a setting it cannot take (exit status 2).';
    }
    if ((status & 0xFF) === 255 && choiceKind === 0) {
      return 'KORVATUN has ended: it has no MIDI interface here (?midi=none), so its first ' +
        'choice found no MPU-401 to play to (exit status 255).';
    }
    if (status === 134) return 'KORVATUN has ended: it stopped on an error (exit status 134).';
    return `KORVATUN has ended with exit status ${status & 0xFF}.`;
  }

  function finished(status) {
    running = false;
    waker = null;
    clearTimeout(timer);
    queue = [];
    hideLoupe();
    let text = written.join('\n');
    if (status !== 0 && errors.length) text += `${text ? '\n\n' : ''}${errors.join('\n')}`;
    endWords.textContent = endingWords(status);
    output.textContent = text;
    output.hidden = text === '';
    canvas.hidden = true;
    line.hidden = true;
    screenSummary.textContent = '';
    screenSaid.textContent = '';
    end.hidden = false;
    again.hidden = status === 2;
    (again.hidden ? end : again).focus();
  }

  function start() {
    end.hidden = true;
    canvas.hidden = false;
    line.hidden = false;
    canvas.style.cursor = 'default';
    fit();
    if (settingError) {
      errors = [settingError];
      written = [];
      finished(2);
      return;
    }
    // Without MIDI last time, the browser is asked again.
    if (access === null) access = undefined;
    choiceKind = null;
    status = null;
    refusal = '';
    showLine();
    written = [];
    errors = [];
    queue = [];
    held = 0;
    midiChanged = false;
    resendAsked = false;
    running = true;
    canvas.focus({ preventScroll: true });
    const run = ++runs;
    const over = (status) => {
      if (run === runs && running) finished(status);
    };
    ended = over;
    createKorvatun({
      page,
      print: (text) => written.push(text),
      printErr: (text) => {
        errors.push(text);
        console.warn(text);
      },
      // An exit() the runtime itself sees; one while the program runs on from a wait, and a
      // return from main(), come through the call below (or, from outside it, wakeNow()).
      onExit: over,
      onAbort: () => over(134),
    }).then((program) => program.ccall('main', 'number', [], [], { async: true }))
      .then(over, (error) => {
        if (error && error.name === 'ExitStatus') {
          over(error.status);
        } else {
          errors.push(String(error));
          over(134);
        }
      });
  }

  again.addEventListener('click', start);
  start();
})();
