/*
 * Computes FNV-1a hashes of a run's frames and audio and writes them as one JSON line.
 * HashingFrontEnd passes the base RunOutputs, so no files are written. It hashes in Present, so a
 * retrace that ends the run is never counted. Every screen frame's hash is chained into allFrames
 * in presentation order, and the chosen frames are found by binary search. Audio is hashed until a
 * presented picture reaches audioSeconds.
 */
#include "host/run/run_hashes.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

constexpr uint64_t kFnvPrime = 0x100000001B3ull;
// The frame hashes keep the basis the golden values were made with.
constexpr uint64_t kFrameBasis = 1469598103934665603ull;
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;

// One FNV-1a step takes the whole value. ImageHash feeds width and height in as single steps;
// everything else goes a byte at a time.
uint64_t Step(uint64_t h, uint64_t value) { return (h ^ value) * kFnvPrime; }

std::string Hex(uint64_t value) {
  char text[24];
  // The format gives 16 zero-padded hex digits in quotes, 18 characters plus the terminator in 24
  // bytes, so JSON readers keep all 64 bits as a string.
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

uint64_t FrameHash(const pc::Frame& frame) {
  uint64_t h = kFrameBasis;
  for (uint8_t b : frame.pixels) h = Step(h, b);
  for (uint8_t b : frame.palette) h = Step(h, b);
  return h;
}

uint64_t ImageHash(const RgbImage& image) {
  // Size goes in first, so the same RGB bytes at another width or height hash differently.
  uint64_t h = Step(Step(kFnvBasis, static_cast<uint64_t>(image.width)), static_cast<uint64_t>(image.height));
  for (uint8_t b : image.rgb) h = Step(h, b);
  return h;
}

std::string ToJson(const RunHashes& r) {
  std::string json = "{\"frames\":{";
  bool first = true;
  for (const auto& [number, hash] : r.frames) {
    // std::map iterates by ascending frame number, so the keys come out in order; `first` decides
    // the comma.
    json += (first ? "\"" : ",\"") + std::to_string(number) + "\":" + Hex(hash);
    first = false;
  }
  json += "},\"firstFrame\":" + std::to_string(r.firstFrame);
  json += ",\"firstHash\":" + Hex(r.firstHash);
  json += ",\"frameCount\":" + std::to_string(r.frameCount);
  json += ",\"allFrames\":" + Hex(r.allFrames);
  json += ",\"audioFrames\":" + std::to_string(r.audioFrames);
  json += ",\"audio\":" + Hex(r.audio);
  json += ",\"exitCode\":" + std::to_string(r.exitCode) + "}";
  return json;
}

HashingFrontEnd::HashingFrontEnd(std::vector<uint64_t> chosenFrames, double audioSeconds, int drawingScale)
    : FrontEnd(noFiles_), chosen_(std::move(chosenFrames)), drawingScale_(drawingScale) {
  // Sorting is required for the binary_search in Present; duplicate numbers do no harm.
  std::sort(chosen_.begin(), chosen_.end());
  hashes_.allFrames = kFrameBasis;
  hashes_.audioSeconds = audioSeconds;
  hashes_.audio = kFnvBasis;
}

void HashingFrontEnd::Present(const Picture& picture) {
  const uint64_t frameNumber = picture.number();
  // frameCount is the last frame number plus one, so a run started part-way still counts from
  // frame 0.
  hashes_.frameCount = frameNumber + 1;
  // Once set, audioDone_ stays set; audio arriving after this picture is not hashed.
  if (picture.seconds() >= hashes_.audioSeconds) audioDone_ = true;
  const bool chosen = std::binary_search(chosen_.begin(), chosen_.end(), frameNumber);
  // A host drawing is drawn only for the frames asked for (and the first):
  // the chain of all frames is the screen's.
  if (!picture.IsScreen()) {
    // A host drawing is hashed only for chosen frames and the first one shown; it never enters
    // allFrames.
    if (!chosen && anyShown_) return;
    // Something beside the main picture: the whole as frame files take it.
    const uint64_t hash = ImageHash(picture.beside() ? picture.ForFiles() : picture.AtScale(drawingScale_));
    if (chosen) hashes_.frames[frameNumber] = hash;
    if (!anyShown_) {
      hashes_.firstFrame = frameNumber;
      hashes_.firstHash = hash;
      anyShown_ = true;
    }
    return;
  }
  // Every screen frame is hashed, chosen or not, because the chain needs all of them.
  const uint64_t hash = FrameHash(picture.screen());
  if (!anyShown_) {
    hashes_.firstFrame = frameNumber;
    hashes_.firstHash = hash;
    anyShown_ = true;
  }
  hashes_.allFrames = Step(hashes_.allFrames, hash);
  if (chosen) hashes_.frames[frameNumber] = hash;
}

void HashingFrontEnd::OnAudio(const int16_t* samples, size_t frames) {
  if (audioDone_) return;
  // Frames are stereo, so there are two interleaved samples per frame.
  for (size_t i = 0; i < frames * 2; ++i) {
    const auto sample = static_cast<uint16_t>(samples[i]);
    // The cast keeps the two's-complement bits, e.g. -1 becomes 0xFFFF, and the low byte is
    // stepped before the high one.
    hashes_.audio = Step(Step(hashes_.audio, sample & 0xFF), sample >> 8);
  }
  hashes_.audioFrames += frames;
}

// The console lines stay out of the way of whoever prints the hashes.
void HashingFrontEnd::OnConsoleLine(std::string_view) {}

}  // namespace host
