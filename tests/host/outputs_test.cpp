// A module run's files begin at its first row: Outputs holds the audio back
// until told the frame to start from, and cuts a block that straddles it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/outputs/outputs.h"
#include "host/temp_dir.h"

namespace {

// Frames numbered by their index since power-on, left and right alike.
std::vector<int16_t> Numbered(int first, int count) {
  std::vector<int16_t> samples;
  for (int i = first; i < first + count; ++i) samples.insert(samples.end(), 2, static_cast<int16_t>(i));
  return samples;
}

std::vector<int16_t> WavSamples(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

TEST(Outputs, HeldAudioBeginsAtTheNamedFrame) {
  host_test::TempDir dir;
  const struct {
    const char* name;
    int beginAt;    // the frame Begin names, after the first 100 arrived
    int expectFirst;
  } cases[] = {
      {"inside the next block", 150, 150},
      {"at its start", 100, 100},
      {"in a block already passed", 40, 100},
      {"beyond the next block", 260, 260},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::OutputRequest options;
    options.wav = dir.path() / "out.wav";
    {
      host::Outputs outputs(options, 44100);
      outputs.HoldBack();
      outputs.OnAudio(Numbered(0, 100).data(), 100);
      outputs.Begin(static_cast<uint64_t>(c.beginAt), 0.0);
      outputs.OnAudio(Numbered(100, 100).data(), 100);
      outputs.OnAudio(Numbered(200, 100).data(), 100);
      EXPECT_TRUE(outputs.Finish().empty());
    }
    EXPECT_EQ(WavSamples(options.wav), Numbered(c.expectFirst, 300 - c.expectFirst));
  }
}

TEST(Outputs, AudioIsNotHeldUnlessAsked) {
  host_test::TempDir dir;
  host::OutputRequest options;
  options.wav = dir.path() / "out.wav";
  {
    host::Outputs outputs(options, 44100);
    outputs.OnAudio(Numbered(0, 50).data(), 50);
    EXPECT_TRUE(outputs.Finish().empty());
  }
  EXPECT_EQ(WavSamples(options.wav), Numbered(0, 50));
}

}  // namespace
