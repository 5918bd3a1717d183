// Hashes of a deterministic run, for showing that two builds of the same
// source (the native one and the web one) render the same frames and audio
// bit for bit: the hash of chosen frames, of every frame in turn, and of
// the audio up to a chosen time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/picture/image.h"
#include "host/run/front_end.h"

namespace host {

// FNV-1a over the frame's pixels, then its palette.
uint64_t FrameHash(const pc::Frame& frame);
// FNV-1a over a host picture's size and its RGB bytes.
uint64_t ImageHash(const RgbImage& image);

struct RunHashes {
  std::map<uint64_t, uint64_t> frames;  // frame number -> hash, for the chosen ones reached
  uint64_t firstFrame = 0;    // the first frame shown (a run started part-way) and its hash
  uint64_t firstHash = 0;
  uint64_t frameCount = 0;
  uint64_t allFrames = 0;     // FNV-1a step over every frame's hash in order
  double audioSeconds = 0;    // the audio hashed: what came before the first retrace at or after this
  uint64_t audioFrames = 0;   // stereo sample frames hashed
  uint64_t audio = 0;         // FNV-1a over them as 16-bit little-endian bytes
  int exitCode = 0;
};

// One line of JSON with every field; numbers as hex strings (exact in JavaScript).
std::string ToJson(const RunHashes& hashes);

// The machine for a deterministic run of the show: card at 220h, midnight,
// data from dataDir.
inline pc::MachineConfig DeterministicConfig(const std::filesystem::path& dataDir) {
  return MakeMachineConfig(dataDir, 0x220, 0);
}
// The scripted Escape on the last picture, one emulated second after the
// show starts polling for it.
inline constexpr double kDeterministicEscapeAfter = 1.0;

// Runs in emulated time as fast as the host allows and keeps the hashes:
// of the screen, or of a host drawing in its place at drawingScale, or with
// a drawing beside the main picture of the whole as frame files take it
// (drawn only for the chosen frames and the first; allFrames chains the
// screen's).
class HashingFrontEnd : public FrontEnd {
 public:
  HashingFrontEnd(std::vector<uint64_t> chosenFrames, double audioSeconds, int drawingScale = 1);
  void OnAudio(const int16_t* samples, size_t frames) override;
  void OnConsoleLine(std::string_view line) override;

  RunHashes& hashes() { return hashes_; }

 protected:
  void Present(const Picture& picture) override;

 private:
  RunOutputs noFiles_;
  std::vector<uint64_t> chosen_;
  RunHashes hashes_;
  int drawingScale_;
  bool audioDone_ = false;
  bool anyShown_ = false;
};

}  // namespace host
