// KORVATUN's page: the screen on the canvas at the largest whole scale that fits (or ?scale=N),
// the pointer and keys from it, a line saying where MIDI goes with a picker of the Web MIDI
// outputs, and, when the program ends, what it wrote on its standard output and a button to
// start it again. The program itself is korvatun.js and korvatun.wasm; page_bridge.js calls the
// page object below.
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  const MAX_SCALE = 8;
  const params = new URLSearchParams(location.search);

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  // The screen at its own size; the canvas shows it scaled, each pixel a square block.
  const frame = document.createElement('canvas');
  frame.width = WIDTH;
  frame.height = HEIGHT;
  const frameContext = frame.getContext('2d', { alpha: false });
  const picture = frameContext.createImageData(WIDTH, HEIGHT);
  const line = document.getElementById('line');
  const midiState = document.getElementById('midi-state');
  const pickerLabel = document.getElementById('picker-label');
  const picker = document.getElementById('midi-picker');
  const end = document.getElementById('end');
  const output = document.getElementById('output');
  const again = document.getElementById('again');

  // ?scale=N: a whole number from 1 to 8; without it, the largest that fits the window.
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

  // The scale counts device pixels, so that each screen pixel is a whole block of them.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    let scale = fixedScale;
    if (!scale) {
      const room = Math.min((window.innerWidth * ratio) / WIDTH,
                            ((window.innerHeight - line.offsetHeight) * ratio) / HEIGHT);
      scale = Math.max(1, Math.min(MAX_SCALE, Math.floor(room)));
    }
    if (canvas.width !== WIDTH * scale) {
      canvas.width = WIDTH * scale;
      canvas.height = HEIGHT * scale;
    }
    canvas.style.width = `${(WIDTH * scale) / ratio}px`;
    canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
    draw();
  }
  window.addEventListener('resize', fit);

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

  // Buttons are told by what changed in the event's set of held buttons, so that a second button
  // pressed while one is held counts too. DOM numbers: 0 left, 1 middle, 2 right.
  let held = 0;
  const buttonMasks = [[1, 0], [2, 2], [4, 1]];
  function pointerEvent(event) {
    const [x, y] = screenPoint(event);
    push(1, [x, y, 0, 0]);
    const now = event.buttons;
    for (const [mask, button] of buttonMasks) {
      if ((now ^ held) & mask) push(2, [button, now & mask ? 1 : 0, x, y]);
    }
    held = now;
    wakeNow();
  }
  canvas.addEventListener('pointermove', pointerEvent);
  canvas.addEventListener('pointerdown', (event) => {
    canvas.focus();
    // The release comes here wherever it happens, as a window's does on the desktop.
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
    pointerEvent(event);
  });
  canvas.addEventListener('pointerup', pointerEvent);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // Keys the page keeps from the browser while the program runs; F5, F11 and F12 reach the
  // program and still do what the browser does with them.
  const keptKeys = new Set(['Tab', 'Backspace', ' ', 'Enter', 'Escape', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete', 'F1', 'F2',
    'F3', 'F4', 'F6', 'F7', 'F8', 'F9', 'F10']);
  window.addEventListener('keydown', (event) => {
    if (!running || event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
    if (event.target !== canvas && event.target !== document.body) return;
    push(3, [0, 0, 0, 0], event.key);
    if (keptKeys.has(event.key)) event.preventDefault();
    wakeNow();
  });

  // Web MIDI: asked for once a page; null without it, with why.
  let access;
  let noMidi = '';
  let picked = '';
  let pickedName = '';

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

  function refreshPicker() {
    const outputs = connectedOutputs();
    picker.replaceChildren(new Option('automatic (an MT-32 if there is one)', ''));
    for (const port of outputs) picker.add(new Option(clean(port.name || port.id), clean(port.id)));
    if (picked && !outputs.some((port) => clean(port.id) === picked)) {
      const gone = new Option(`${pickedName} (not there)`, picked);
      picker.add(gone);
    }
    picker.value = picked;
  }

  picker.addEventListener('change', () => {
    picked = picker.value;
    pickedName = picker.selectedOptions[0] ? picker.selectedOptions[0].text : '';
    midiChanged = true;
    wakeNow();
  });

  async function askForMidi() {
    if (params.get('midi') === 'none') {
      noMidi = 'MIDI: none';
      return null;
    }
    if (!navigator.requestMIDIAccess) {
      noMidi = 'No MIDI: this browser has no Web MIDI';
      return null;
    }
    midiState.textContent = 'Asking for access to MIDI...';
    try {
      const granted = await navigator.requestMIDIAccess({ sysex: false });
      granted.addEventListener('statechange', () => {
        refreshPicker();
        midiChanged = true;
        wakeNow();
      });
      return granted;
    } catch (error) {
      noMidi = `No MIDI: Web MIDI was not allowed (${error && error.message ? error.message : error})`;
      return null;
    }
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
      if (!shownFirstFrame) {
        shownFirstFrame = true;
        performance.mark('korvatun-first-frame');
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
    hasMidi() {
      return !!access;
    },
    midiChanged() {
      const changed = midiChanged;
      midiChanged = false;
      return changed;
    },
    midiOutputs() {
      return connectedOutputs().map((port) => ({ id: clean(port.id), name: clean(port.name || port.id) }));
    },
    midiPicked() {
      return picked;
    },
    midiSend(id, bytes) {
      const port = connectedOutputs().find((candidate) => clean(candidate.id) === id);
      if (!port) return false;
      try {
        port.send(bytes);
        return true;
      } catch (error) {
        return false;
      }
    },
    midiState(name) {
      midiState.textContent = name ? `MIDI: ${name}` : 'MIDI: waiting for MIDI output';
    },
  };

  function finished(status) {
    running = false;
    waker = null;
    clearTimeout(timer);
    queue = [];
    let text = written.join('\n');
    if (status !== 0) {
      text += `${text ? '\n\n' : ''}${errors.join('\n')}${errors.length ? '\n' : ''}` +
        `KORVATUN ended with exit status ${status & 0xFF}.`;
    }
    output.textContent = text;
    canvas.hidden = true;
    line.hidden = true;
    end.hidden = false;
    again.focus();
  }

  async function start() {
    end.hidden = true;
    canvas.hidden = false;
    line.hidden = false;
    canvas.style.cursor = 'default';
    fit();
    if (settingError) {
      errors = [settingError];
      written = [];
      finished(2);
      again.hidden = true;
      return;
    }
    if (access === undefined) access = await askForMidi();
    if (access) {
      refreshPicker();
      pickerLabel.hidden = false;
      midiState.textContent = 'MIDI: waiting for MIDI output';
    } else {
      pickerLabel.hidden = true;
      midiState.textContent = noMidi;
    }
    written = [];
    errors = [];
    queue = [];
    held = 0;
    midiChanged = false;
    running = true;
    canvas.focus();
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
