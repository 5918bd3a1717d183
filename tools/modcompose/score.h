// The text score of the show's music and its compiler into a module.
// The format is described at the top of assets/music/vexor.score.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "module.h"

namespace modcompose {

class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct Score {
  Song song;  // patterns and order complete; samples carry name and volume only
  std::array<std::string, kSampleSlots> presets;  // instrument preset per slot, "" = empty
  std::vector<std::string> warnings;
};

// Parses and checks the score; throws ScoreError naming the offending line.
Score ParseScore(std::string_view text);

// Synthesises the samples the score asks for into its song.
Song Compose(const Score& score);

// Note names as the score writes them: "C-1" .. "B-3" give 0..35; -1 otherwise.
int ParseNote(std::string_view token);

}  // namespace modcompose
