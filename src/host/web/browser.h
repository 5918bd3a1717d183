// What the C++ side asks of the page (web/library.js): drawing, sound, the
// page's clock, yielding and the status line.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Draws 320x200 RGBA pixels on the canvas.
void web_present(const uint32_t* rgba);
// Queues interleaved stereo 16-bit samples for the audio worklet (dropped
// while there is no sound).
void web_audio_push(const int16_t* samples, size_t frames);
// Seconds of sound queued ahead of the audio clock; negative without sound.
double web_audio_queued();
// Throws away what is queued (the audio clock has stalled).
void web_audio_clear();
// The page's clock in milliseconds.
double web_now();
// Returns to the browser for about this many milliseconds (0: just let it
// draw and handle events), then carries on where it was.
void web_yield(double milliseconds);
// The status line: the scene running and the emulated time.
void web_status(const char* scene, double seconds);
}
