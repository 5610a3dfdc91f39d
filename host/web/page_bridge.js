// The machine's side of the page: each function is one of page_bridge.h, and passes the call on
// to the page object (page/page.js) the module was made with.
mergeInto(LibraryManager.library, {
  korvatun_page_present: function (rgba) {
    Module['page'].present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4));
  },

  korvatun_page_pointer: function (visible) {
    Module['page'].pointer(visible !== 0);
  },

  korvatun_page_text_mode: function (text) {
    Module['page'].textMode(text !== 0);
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

  korvatun_page_setting: function (name, value, valueSize) {
    var found = Module['page'].setting(UTF8ToString(name));
    if (found === null) return -1;
    stringToUTF8(found, value, valueSize);
    return 0;
  },

  korvatun_page_has_midi: function () {
    return Module['page'].hasMidi() ? 1 : 0;
  },

  korvatun_page_midi_changed: function () {
    return Module['page'].midiChanged() ? 1 : 0;
  },

  korvatun_page_midi_outputs: function (list, listSize) {
    var lines = Module['page'].midiOutputs().map(function (output) {
      return output.id + '\t' + output.name + '\n';
    });
    stringToUTF8(lines.join(''), list, listSize);
  },

  korvatun_page_midi_picked: function (id, idSize) {
    stringToUTF8(Module['page'].midiPicked(), id, idSize);
  },

  korvatun_page_midi_send: function (id, data, size) {
    return Module['page'].midiSend(UTF8ToString(id), HEAPU8.slice(data, data + size)) ? 1 : 0;
  },

  korvatun_page_midi_state: function (name) {
    Module['page'].midiState(UTF8ToString(name));
  },
});
