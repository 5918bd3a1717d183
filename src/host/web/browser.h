// What the C++ side asks of the page (web/library.js): drawing, sound, the
// page's clock, yielding, and what the control bar shows.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Draws width x height RGBA pixels on the canvas, which takes that size.
void web_present(const uint32_t* rgba, int width, int height);
// The inspector's panels beside the canvas: shown or hidden (the page lays
// itself out again and says the panels' height, vexor_set_panels_height),
// and their pixels, RGBA, on their own canvas.
void web_side(int shown);
void web_present_side(const uint32_t* rgba, int width, int height);
// Queues interleaved stereo 16-bit samples for the audio worklet (dropped
// while there is no sound).
void web_audio_push(const int16_t* samples, size_t frames);
// Seconds of sound queued ahead of the audio clock; negative without sound.
double web_audio_queued();
// Throws away what is queued (a seek, or the audio clock has stalled).
void web_audio_clear();
// Holds the sound where it is (fading out, the queue kept) or plays it on.
void web_audio_hold(int hold);
// The page's clock in milliseconds.
double web_now();
// Returns to the browser for about this many milliseconds (0: just let it
// draw and handle events), then carries on where it was.
void web_yield(double milliseconds);
// The same while held (paused, hidden): a control from the page ends the
// wait early (web_wake).
void web_wait(double milliseconds);
// Ends a web_wait at the browser's next turn.
void web_wake();
// The bar: the scene (its name for people; a module's position), the
// seconds of the run's clock and the state (1: paused, 2: held while hidden).
void web_status(const char* scene, double seconds, int state);
// A line for the user over the picture for a moment (why a key did nothing).
void web_note(const char* text);
// The run's map as JSON (the scene strip or a song's positions).
void web_map(const char* json);
}
