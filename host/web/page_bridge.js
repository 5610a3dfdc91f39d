// The machine's side of the page: each function is one of page_bridge.h, and passes the call on
// to the page object (page/page.js) the module was made with.
mergeInto(LibraryManager.library, {
  $korvatunPageString: function (text, buffer, size) {
    stringToUTF8(text, buffer, size);
    return lengthBytesUTF8(text);
  },

  korvatun_page_present: function (rgba) {
    Module['page'].present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4));
  },

  korvatun_page_pointer: function (visible) {
    Module['page'].pointer(visible !== 0);
  },

  korvatun_page_text_mode: function (text) {
    Module['page'].textMode(text !== 0);
  },

  korvatun_page_screen_reading: function (said, summary) {
    Module['page'].screenReading(UTF8ToString(said), UTF8ToString(summary));
  },

  korvatun_page_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['page'].wait(ms, wakeUp);
    });
  },

  korvatun_page_take_event: function (fields, text, textSize) {
    var event = Module['page'].takeEvent();
    if (!event) return 0;
    for (var i = 0; i < 4; ++i) HEAP32[(fields >> 2) + i] = event.fields[i] | 0;
    stringToUTF8(event.text || '', text, textSize);
    return event.kind;
  },

  korvatun_page_setting__deps: ['$korvatunPageString'],
  korvatun_page_setting: function (name, value, valueSize) {
    var found = Module['page'].setting(UTF8ToString(name));
    if (found === null) return -1;
    return korvatunPageString(found, value, valueSize);
  },

  korvatun_page_midi_choice: function (kind) {
    Module['page'].midiChoice(kind);
  },

  korvatun_page_midi_answer: function () {
    return Module['page'].midiAnswer();
  },

  korvatun_page_midi_problem__deps: ['$korvatunPageString'],
  korvatun_page_midi_problem: function (why, whySize) {
    return korvatunPageString(Module['page'].midiProblem(), why, whySize);
  },

  korvatun_page_midi_changed: function () {
    return Module['page'].midiChanged() ? 1 : 0;
  },

  korvatun_page_midi_resend_asked: function () {
    return Module['page'].midiResendAsked() ? 1 : 0;
  },

  korvatun_page_midi_outputs__deps: ['$korvatunPageString'],
  korvatun_page_midi_outputs: function (list, listSize) {
    var lines = Module['page'].midiOutputs().map(function (output) {
      return output.id + '\t' + output.name + '\t' + output.label + '\n';
    });
    return korvatunPageString(lines.join(''), list, listSize);
  },

  korvatun_page_midi_picked__deps: ['$korvatunPageString'],
  korvatun_page_midi_picked: function (id, idSize) {
    var picked = Module['page'].midiPicked();
    if (picked === null) return -1;
    return korvatunPageString(picked, id, idSize);
  },

  korvatun_page_midi_remembered__deps: ['$korvatunPageString'],
  korvatun_page_midi_remembered: function (pick, pickSize) {
    var remembered = Module['page'].midiRemembered();
    if (!remembered) return -1;
    return korvatunPageString(remembered.id + '\t' + remembered.name, pick, pickSize);
  },

  korvatun_page_midi_mapped: function () {
    return Module['page'].midiMapped() ? 1 : 0;
  },

  korvatun_page_midi_auditioned: function () {
    return Module['page'].midiAuditioned() ? 1 : 0;
  },

  korvatun_page_channels__deps: ['$korvatunPageString'],
  korvatun_page_channels: function (text, textSize) {
    var kept = Module['page'].channels();
    if (kept === null || kept === undefined) return -1;
    return korvatunPageString(kept, text, textSize);
  },

  korvatun_page_keep_channels: function (text, setup, size) {
    Module['page'].keepChannels(UTF8ToString(text), HEAPU8.slice(setup, setup + size));
  },

  korvatun_page_midi_send: function (id, data, size) {
    return Module['page'].midiSend(UTF8ToString(id), HEAPU8.slice(data, data + size)) ? 1 : 0;
  },

  korvatun_page_midi_refusal__deps: ['$korvatunPageString'],
  korvatun_page_midi_refusal: function (why, whySize) {
    return korvatunPageString(Module['page'].midiRefusal(), why, whySize);
  },

  korvatun_page_midi_state: function (line, playing, automatic, picked, absent) {
    Module['page'].midiState({
      line: UTF8ToString(line),
      playing: playing !== 0,
      automatic: UTF8ToString(automatic),
      picked: UTF8ToString(picked),
      absent: UTF8ToString(absent),
    });
  },
});
