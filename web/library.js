// What the C++ side calls in the page (src/host/web/browser.h). The page's
// script hands its drawing, sound and status line in as Module.page.
mergeInto(LibraryManager.library, {
  web_present: function (rgba) {
    Module.page.present(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
  },
  web_audio_push: function (samples, frames) {
    var audio = Module.page && Module.page.audio;
    if (audio) audio.push(HEAP16.slice(samples >> 1, (samples >> 1) + frames * 2));
  },
  web_audio_queued: function () {
    return Module.page && Module.page.audio ? Module.page.audio.queued() : -1;
  },
  web_audio_clear: function () {
    Module.page.audio.clear();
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
  web_status: function (scene, seconds) {
    if (Module.page) Module.page.status(UTF8ToString(scene), seconds);
  },
});
