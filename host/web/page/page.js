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
    canvas.focus({ preventScroll: true });
    // The release comes here wherever it happens, as a window's does on the desktop.
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
    pointerEvent(event);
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
