// What the C++ side calls in the page (src/host/web/browser.h). The page's
// script hands its drawing, sound and bar in as Module.page.
mergeInto(LibraryManager.library, {
  web_present: function (rgba, width, height) {
    Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  web_side: function (shown) {
    if (Module.page) Module.page.side(!!shown);
  },
  web_present_side: function (rgba, width, height) {
    Module.page.presentSide(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  web_audio_push: function (samples, frames) {
    var audio = Module.page && Module.page.audio;
    if (audio) audio.push(HEAP16.slice(samples >> 1, (samples >> 1) + frames * 2));
  },
  web_audio_queued: function () {
    return Module.page && Module.page.audio ? Module.page.audio.queued() : -1;
  },
  web_audio_clear: function () {
    Module.page.clear();
  },
  web_audio_hold: function (hold) {
    Module.page.hold(!!hold);
  },
  web_now: function () {
    return performance.now();
  },
  web_yield__deps: ['$Asyncify'],
  web_yield: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      if (milliseconds > 0) setTimeout(wakeUp, milliseconds);
      else Module.page.soon(wakeUp);
    });
  },
  web_wait__deps: ['$Asyncify'],
  web_wait: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.wait(wakeUp, milliseconds);
    });
  },
  web_wake: function () {
    if (Module.page) Module.page.wake();
  },
  web_status: function (scene, seconds, state) {
    if (Module.page) Module.page.status(UTF8ToString(scene), seconds, state);
  },
  web_note: function (text) {
    if (Module.page) Module.page.note(UTF8ToString(text));
  },
  web_map: function (json) {
    if (Module.page) Module.page.map(JSON.parse(UTF8ToString(json)));
  },
});
