// Between the page and the web host: the functions of web_host.js that the host calls,
// the ones the page calls (mendrix_web_input, and mendrix_web_canvas_resized(width,
// height) whenever its canvas takes a new size in pixels, and once before the show
// starts), and the numbers they share (web_bridge.txt).
#pragma once

#include <cstdint>

#include "hosts/web/web_bridge_constants.h"

extern "C" {

// The page calls this with every key event, tap and press of its controls, and focus loss,
// as it happens: `type` kWebKeyDown..., `flags` kWebShift..., `code` and `key` the
// KeyboardEvent's (UTF-8). Returns what the page does with it: kWebTaken... (web_keyboard.h).
std::int32_t mendrix_web_input(std::int32_t type, std::int32_t flags, const char* code, const char* key);

// performance.now(): milliseconds on the page's steady clock, with fractions.
double mendrix_web_now_ms();
// Milliseconds since local midnight on the browser's clock.
double mendrix_web_ms_since_midnight();

// Gives control back to the browser for at most `ms` milliseconds; returns early when
// an event for the host arrives. The only place where the show's routine is suspended.
void mendrix_web_sleep(double ms);

// A frame drawn on the canvas, in three steps that the page takes in order on the next
// animation frame (web_frame.h's CanvasDraw says what each holds): the rectangle x, y,
// width, height of the 640x480 frame `pixels` (red, green, blue, alpha bytes) put into the
// page's copy of the frame; a part of that copy enlarged pixel by pixel into a part of
// its enlarged copy of `enlargedWidth` x `enlargedHeight`; and the whole of either copy
// drawn into the picture's place on the canvas, smoothed or not, but only within the part
// of the canvas drawn again. The page draws what it is told, where it is told.
void mendrix_web_put_frame(const std::uint32_t* pixels, int x, int y, int width, int height);
void mendrix_web_enlarge_frame(int enlargedWidth, int enlargedHeight, int fromX, int fromY, int fromWidth,
                               int fromHeight, int toX, int toY, int toWidth, int toHeight);
void mendrix_web_paint_frame(int fromEnlarged, int smooth, int pictureX, int pictureY, int pictureWidth,
                             int pictureHeight, int redrawnX, int redrawnY, int redrawnWidth,
                             int redrawnHeight);

// What became of the page's fetch of the file `name` (letter case aside): its HTTP status,
// 0 when it never answered (offline, say), -1 for a file the site does not ship.
int mendrix_web_fetch_status(const char* name);

// The screen's text as it can be read, `count` Unicode code points: rows 1 to 30, each
// ending in a line feed (see screen_text.h), and the cells a picture covers, rows `top` to
// `bottom` and columns `left` to `right` (all 0 for none), with the name of the picture
// file last opened, whenever either changed.
void mendrix_web_text(const std::uint32_t* codePoints, int count, int top, int left, int bottom, int right,
                      const char* pictureName);

// Web Audio: the context's sample rate (0 without Web Audio); whether the page plays sound
// (from the first user gesture on); frames for it to play, mono, 16-bit, from the
// playback's frame `first`, due at `atMs` on the steady clock, replacing whatever it had
// from that frame on (and silence after them); and the end of the sound: it drops all.
int mendrix_web_sound_rate();
int mendrix_web_sound_heard();
void mendrix_web_sound_write(const std::int16_t* frames, int count, double first, double atMs);
void mendrix_web_sound_stop();

// A line for the browser's console (console.error); whether the page asked for the trace
// (?trace); whether the page's input is touch (its words say "tap"); the show has ended
// with `status` and the page offers to start it again.
void mendrix_web_tell(const char* line);
int mendrix_web_trace_wanted();
int mendrix_web_touch();
void mendrix_web_ended(int status);
}
