/*
 * Checks the WAV writer's 44-byte PCM header for a finished file, an empty one, one streamed into
 * a pipe, and one dropped before Commit. Each test writes inside its own scope, so the writer is
 * destroyed before the file is read back. Only a committed writer leaves its file in place.
 */
#include "host/outputs/wav_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "host/temp_dir.h"

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t first, so shifting it by
// 24 cannot overflow a promoted int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

TEST(WavWriter, HeaderDescribesTheSamples) {
  host_test::TempDir dir;
  const int16_t samples[] = {0, -1, 32767, -32768, 1234, -1234};
  {
    host::WavWriter wav(host::OutputFile::Open(dir / "a.wav"), 44100, 2);
    // Counts are in frames. Two stereo frames take samples 0 to 3, then one frame takes samples 4
    // and 5, which is 12 bytes in all.
    wav.Write(samples, 2);
    wav.Write(samples + 4, 1);
    EXPECT_EQ(wav.frames(), 3u);
    wav.Commit();
  }
  const auto b = ReadAll(dir / "a.wav");
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size is the file size less 8: the 36 header bytes after it plus the 12 data bytes.
  EXPECT_EQ(Get32(b, 4), 36u + 12u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(b[20] | (b[21] << 8), 1);      // PCM
  EXPECT_EQ(b[22] | (b[23] << 8), 2);      // channels
  EXPECT_EQ(Get32(b, 24), 44100u);         // rate
  EXPECT_EQ(Get32(b, 28), 44100u * 4);     // bytes per second
  EXPECT_EQ(b[32] | (b[33] << 8), 4);      // block align
  EXPECT_EQ(b[34] | (b[35] << 8), 16);     // bits
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(Get32(b, 40), 12u);
  const std::vector<uint8_t> data(b.begin() + 44, b.end());
  // Samples are stored little-endian: 1234 is 0x04D2, stored D2 04, and -1234 is 0xFB2E, stored 2E
  // FB.
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0x80, 0xD2, 4, 0x2E, 0xFB}));
}

TEST(WavWriter, EmptyRunIsAValidFile) {
  host_test::TempDir dir;
  {
    host::WavWriter wav(host::OutputFile::Open(dir / "e.wav"), 44100, 2);
    wav.Complete();
    wav.Complete();  // a second time changes nothing
    wav.Commit();
  }
  const auto b = ReadAll(dir / "e.wav");
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(Get32(b, 4), 36u);
  EXPECT_EQ(Get32(b, 40), 0u);
}

// Into a pipe the header cannot be completed at the end: it says the sizes
// are unknown, as sox and ffmpeg write a stream, and the samples follow.
TEST(WavWriter, PipeGetsAStreamingHeader) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int16_t samples[] = {1, -2, 3, -4};
  {
    host::OutputFile file = host::OutputFile::Open("/dev/fd/" + std::to_string(ends[1]));
    // Closing the test's copy of the write end leaves the file as the only writer. The read loop
    // below then sees end of file once the writer is destroyed, instead of blocking.
    close(ends[1]);
    EXPECT_TRUE(file.direct());
    EXPECT_FALSE(file.seekable());
    host::WavWriter wav(std::move(file), 44100, 2);
    wav.Write(samples, 2);
    wav.Commit();
  }
  std::vector<uint8_t> b(100);
  size_t got = 0;
  for (ssize_t n; (n = read(ends[0], b.data() + got, b.size() - got)) > 0;) got += static_cast<size_t>(n);
  close(ends[0]);
  b.resize(got);
  ASSERT_EQ(b.size(), 44u + 8u);
  EXPECT_EQ(Get32(b, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(b, 40), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(b, 24), 44100u);
  // These are the low bytes of the samples 1 and -2 (0xFFFE).
  EXPECT_EQ(b[44], 1);
  EXPECT_EQ(b[46], 0xFE);
}

// Dropped before it was complete, the WAV leaves nothing; an earlier file
// of that name stays as it was.
TEST(WavWriter, DroppedFileLeavesTheEarlierOne) {
  host_test::TempDir dir;
  std::ofstream(dir / "a.wav") << "earlier";
  const int16_t samples[] = {0, 0};
  {
    host::WavWriter wav(host::OutputFile::Open(dir / "a.wav"), 44100, 2);
    wav.Write(samples, 1);
  }
  const auto b = ReadAll(dir / "a.wav");
  EXPECT_EQ(std::string(b.begin(), b.end()), "earlier");
  // A single entry means the dropped writer left no other file beside the earlier one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
