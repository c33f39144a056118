// The browser's side of the web host (the functions web_bridge.h declares). The page
// (web/page.js) provides `mendrixPage`: its canvas, its sound, its sleep.
mergeInto(LibraryManager.library, {
  mendrix_web_now_ms: function () {
    return performance.now();
  },
  mendrix_web_ms_since_midnight: function () {
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
  },
  mendrix_web_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      mendrixPage.sleep(ms, wakeUp);
    });
  },
  mendrix_web_put_frame: function (ptr, x, y, width, height) {
    mendrixPage.putFrame(HEAPU8, ptr, x, y, width, height);
  },
  mendrix_web_enlarge_frame: function (enlargedWidth, enlargedHeight, fx, fy, fw, fh, tx, ty, tw, th) {
    mendrixPage.enlargeFrame(enlargedWidth, enlargedHeight, [fx, fy, fw, fh], [tx, ty, tw, th]);
  },
  mendrix_web_paint_frame: function (fromEnlarged, smooth, px, py, pw, ph, rx, ry, rw, rh) {
    mendrixPage.paintFrame(fromEnlarged !== 0, smooth !== 0, [px, py, pw, ph], [rx, ry, rw, rh]);
  },
  mendrix_web_text: function (ptr, count, top, left, bottom, right, name) {
    const picture = top > 0 ? { top, left, bottom, right, name: UTF8ToString(name) } : null;
    mendrixPage.showText(HEAPU32.subarray(ptr >> 2, (ptr >> 2) + count), picture);
  },
  mendrix_web_sound_rate: function () {
    return mendrixPage.soundRate();
  },
  mendrix_web_sound_heard: function () {
    return mendrixPage.soundHeard() ? 1 : 0;
  },
  mendrix_web_sound_write: function (ptr, count, first, atMs) {
    mendrixPage.soundWrite(HEAP16.subarray(ptr >> 1, (ptr >> 1) + count), first, atMs);
  },
  mendrix_web_sound_stop: function () {
    mendrixPage.soundStop();
  },
  mendrix_web_tell: function (ptr) {
    mendrixPage.tell(UTF8ToString(ptr));
  },
  mendrix_web_fetch_status: function (ptr) {
    return mendrixPage.fetchStatus(UTF8ToString(ptr));
  },
  mendrix_web_trace_wanted: function () {
    return mendrixPage.traceWanted ? 1 : 0;
  },
  mendrix_web_touch: function () {
    return mendrixPage.touch ? 1 : 0;
  },
  mendrix_web_ended: function (status) {
    mendrixPage.ended(status);
  },
});
