// The picture loaders and writers: the run-length items, the palette's way
// to the DAC, missing and damaged files, and the working-file deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>

#include "common/picture_file.h"
#include "data/pictures.h"
#include "data_fixture.h"

namespace {

using datatest::Bytes;
namespace fs = std::filesystem;

Bytes Palette(uint8_t seed) {
  Bytes p(768);
  // 768 values, all below 64, shifted by the seed. Seed 1 starts with 1 and 8.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + seed) % 64);
  return p;
}

// A run-length file: 32 header bytes, the palette, then the coded items.
Bytes Qim(const Bytes& coded, uint8_t seed = 1) {
  // The header bytes are all 55h. The loader accepts them, so nothing here depends on the header's
  // content.
  Bytes file(32, 0x55);
  const Bytes p = Palette(seed);
  file.insert(file.end(), p.begin(), p.end());
  file.insert(file.end(), coded.begin(), coded.end());
  return file;
}

// Items that fill all 64000 pixels with value v (250 runs of 256 are too
// long for a count byte, so 251 runs: 250 x 255 + 250).
Bytes FillItems(uint8_t v) {
  Bytes coded;
  for (int i = 0; i < 250; ++i) coded.insert(coded.end(), {0xEB, 255, v});
  // 250 × 255 + 250 = 64000 pixels. Each item is EBh, a count and a value.
  coded.insert(coded.end(), {0xEB, 250, v});
  return coded;
}

class Pictures : public datatest::DataTest {
 protected:
  // The emulated DAC's 768 colour bytes, three per entry.
  const std::array<uint8_t, 768>& Dac() const { return t.machine->vga().dac().palette(); }
  void SetDac(uint8_t level) {
    // Setting every entry to one grey level makes any later DAC write, or the lack of one, easy to
    // see.
    for (int i = 0; i < 256; ++i) t.machine->vga().dac().SetEntry(i, level, level, level);
  }
  void Put(const std::string& name, const Bytes& bytes) { t.PutWork(name, bytes); }

  // Prefilled with AAh so that pixels the loader never writes remain visible.
  Bytes buffer = Bytes(64000, 0xAA);
};

TEST_F(Pictures, RunLengthItems) {
  struct Case {
    const char* name;
    Bytes coded;
    // Expected pixels: value at index, the rest checked against `rest`.
    std::vector<std::pair<size_t, uint8_t>> pixels;
    size_t filledUpTo;  // pixels from here keep the buffer's old 0xAA
  };
  Bytes crossing(63990, 3);  // literal 3s, then a run of 20 that crosses pixel 64000
  crossing.insert(crossing.end(), {0xEB, 20, 9, 0x77, 0x77});
  // A run of count 0 yields nothing. The next byte, 10h, becomes pixel 0, and 63999 literal 11h
  // bytes fill the rest.
  Bytes countZero = {0xEB, 0, 5, 0x10};
  countZero.insert(countZero.end(), 63999, 0x11);
  // EBh with count 1 gives a single EBh pixel, the only way to store that value.
  Bytes marker = {0xEB, 1, 0xEB, 0x12};
  // Literals 1, 2, 3 go to pixels 0 to 2, and the run of 100 fours fills pixels 3 to 102.
  Bytes endsEarly = {1, 2, 3, 0xEB, 100, 4};
  Bytes cutRun = {7, 7, 0xEB, 50};  // the run item lacks its value byte
  const Case cases[] = {
      {"run crossing pixel 64000 is cut there", crossing,
       {{0, 3}, {63989, 3}, {63990, 9}, {63999, 9}}, 64000},
      {"count 0 gives no pixels", countZero, {{0, 0x10}, {1, 0x11}, {63999, 0x11}}, 64000},
      {"EBh is stored as a run", marker, {{0, 0xEB}, {1, 0x12}}, 2},
      {"data ending early leaves the rest", endsEarly, {{0, 1}, {2, 3}, {3, 4}, {102, 4}}, 103},
      {"a cut-off run item is dropped", cutRun, {{0, 7}, {1, 7}}, 2},
      {"no coded data at all", {}, {}, 0},
  };
  for (const Case& c : cases) {
    // Refilled per case, because each case checks which pixels kept AAh.
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    Put("pic.qim", Qim(c.coded));
    EXPECT_TRUE(data::LoadQimPicture("pic.qim", buffer.data())) << c.name;
    for (auto [index, value] : c.pixels) EXPECT_EQ(buffer[index], value) << c.name << " @" << index;
    for (size_t i = c.filledUpTo; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], 0xAA) << c.name << ": pixel " << i << " was written";
    }
    EXPECT_EQ(t.machine->heap().blocks(), 0u) << c.name;
    // Each case must free its block and close the file, even when the data ends early.
    EXPECT_EQ(t.machine->dos().openFiles(), 0u) << c.name;
  }
}

TEST_F(Pictures, QimSetsTheDacBeforeDecoding) {
  Put("pic.qim", Qim(FillItems(7), 5));
  SetDac(0);
  EXPECT_TRUE(data::LoadQimPicture("pic.qim", buffer.data()));
  const Bytes expected = Palette(5);
  // The file's palette, seed 5, must replace the all-zero DAC set just before.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Dac().begin()));
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 7; }));
}

TEST_F(Pictures, OverlongCodedSectionIsCutAtTheBlock) {
  // 64000 literal pixels, then 10000 bytes more than the block holds.
  Bytes coded(64000, 0x21);
  coded.insert(coded.end(), 10000, 0x22);
  Put("big.qim", Qim(coded));
  EXPECT_TRUE(data::LoadQimPicture("big.qim", buffer.data()));
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x21; }));
  EXPECT_EQ(t.machine->heap().blocks(), 0u);
}

TEST_F(Pictures, MissingFilesChangeNothingExceptTheDarkBlackout) {
  SetDac(33);
  const auto before = Dac();
  EXPECT_FALSE(data::LoadQimPicture("none.qim", buffer.data()));
  EXPECT_EQ(Dac(), before);
  // A missing raw picture returns 2, and neither the DAC nor the buffer is touched.
  EXPECT_EQ(data::LoadImgPicture("none.img", buffer.data()), 2);
  EXPECT_EQ(Dac(), before);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));

  std::array<uint8_t, 768> handed{};
  handed.fill(0x3F);
  EXPECT_FALSE(data::LoadQimPictureDark("none.qim", handed.data(), buffer.data()));
  // The dark loader blacks the DAC even when the file is missing, yet leaves the caller's palette
  // array untouched.
  EXPECT_TRUE(std::all_of(Dac().begin(), Dac().end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(handed.begin(), handed.end(), [](uint8_t b) { return b == 0x3F; }));
  EXPECT_EQ(t.machine->heap().blocks(), 0u);
}

TEST_F(Pictures, DarkLoaderHandsThePaletteOverAndKeepsTheDacBlack) {
  Put("font.qim", Qim(FillItems(0x40), 9));
  SetDac(20);
  std::array<uint8_t, 768> handed{};
  EXPECT_TRUE(data::LoadQimPictureDark("font.qim", handed.data(), buffer.data()));
  const Bytes expected = Palette(9);
  // The palette goes to the caller's array rather than the DAC, and the pixels are decoded as
  // usual.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), handed.begin()));
  EXPECT_TRUE(std::all_of(Dac().begin(), Dac().end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(buffer[12345], 0x40);
}

TEST_F(Pictures, QimTooShortForItsPaletteIsAFatalReadError) {
  // 500 bytes is less than the 32 + 768 = 800 needed for the header and palette.
  Put("short.qim", Bytes(500, 1));
  // The fatal error ends the program, and ExitCodeOf turns the thrown exit into its code. The heap
  // block and the file must still be released.
  EXPECT_EQ(ExitCodeOf([&] { data::LoadQimPicture("short.qim", buffer.data()); }), 100);
  EXPECT_EQ(t.machine->heap().blocks(), 0u);
  EXPECT_EQ(t.machine->dos().openFiles(), 0u);
}

TEST_F(Pictures, RawPictureLoadsPixelsAndPalette) {
  Bytes file(64000);
  // Raw layout: 64000 pixels, then 768 palette bytes, with no header.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i % 253);
  const Bytes p = Palette(3);
  file.insert(file.end(), p.begin(), p.end());
  Put("ba.img", file);
  EXPECT_EQ(data::LoadImgPicture("ba.img", buffer.data()), 0);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), file.begin()));
  EXPECT_TRUE(std::equal(p.begin(), p.end(), Dac().begin()));
  EXPECT_EQ(t.machine->dos().openFiles(), 0u);
}

TEST_F(Pictures, ShortRawPictureKeepsTheRestAndBlacksTheMissingPalette) {
  Put("half.img", Bytes(1000, 0x31));
  SetDac(40);
  EXPECT_EQ(data::LoadImgPicture("half.img", buffer.data()), 0);
  // Only the 1000 bytes present are copied. The pixels after them keep AAh.
  EXPECT_EQ(buffer[999], 0x31);
  EXPECT_EQ(buffer[1000], 0xAA);
  // With no palette bytes in the file, the DAC is blacked rather than left at level 40.
  EXPECT_TRUE(std::all_of(Dac().begin(), Dac().end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Pictures, DeleteWorkFile) {
  Put("vexor.mod", Bytes(10, 1));
  EXPECT_TRUE(data::DeleteWorkFile("vexor.mod"));
  EXPECT_EQ(Work("vexor.mod"), std::nullopt);
  // A second delete of the same file returns false.
  EXPECT_FALSE(data::DeleteWorkFile("vexor.mod"));
  EXPECT_EQ(t.machine->dos().openFiles(), 0u);
}

// ---- The writers ------------------------------------------------------------

tools::Picture RandomPicture(uint32_t seed) {
  tools::Picture picture;
  std::mt19937 rng(seed);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Short runs, some noise, and EBh both alone and in runs.
      const auto r = static_cast<uint32_t>(rng() % 40);
      const uint32_t value = r == 0 ? 0xEBu : r < 4 ? static_cast<uint32_t>(rng())
                                                    : static_cast<uint32_t>(x / 8 + y * 3);
      picture.At(x, y) = static_cast<uint8_t>(value);
    }
  }
  // A 40-pixel EBh run on row 50, at x = 100 to 139.
  for (int x = 100; x < 140; ++x) picture.At(x, 50) = 0xEB;
  // Colour values stay within 0..63.
  for (int i = 0; i < 256; ++i) picture.SetColour(i, i % 64, (i / 4) % 64, 63 - i % 64);
  return picture;
}

TEST_F(Pictures, WrittenPicturesLoadBack) {
  for (uint32_t seed : {1u, 2u}) {
    const tools::Picture picture = RandomPicture(seed);
    const Bytes qim = tools::EncodeQim(picture);
    EXPECT_EQ(std::string(qim.begin() + 1, qim.begin() + 7), "TORVIK");
    // Every EBh pixel is a run item, so no EBh byte stands as a pixel.
    Put("w.qim", qim);
    EXPECT_TRUE(data::LoadQimPicture("w.qim", buffer.data()));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), picture.pixels.begin())) << seed;
    EXPECT_TRUE(std::equal(picture.palette.begin(), picture.palette.end(), Dac().begin()));

    const Bytes img = tools::EncodeImg(picture);
    // 64000 pixels plus 768 palette bytes.
    ASSERT_EQ(img.size(), 64768u);
    Put("w.img", img);
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(data::LoadImgPicture("w.img", buffer.data()), 0);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), picture.pixels.begin()));
  }
}

TEST(PictureFile, QimThatTheLoaderCannotHoldIsRefused) {
  tools::Picture picture;
  // Every EBh pixel needs a 3-byte run item, so the items would total 32000 × 3 + 32000 = 128000
  // bytes. EncodeQim throws instead of writing them.
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = i % 2 ? 0xEB : 0x01;
  EXPECT_THROW(tools::EncodeQim(picture), std::runtime_error);
}

TEST(PictureFile, QimHeaderAndItems) {
  tools::Picture picture;
  picture.pixels.fill(0x05);
  // A lone EBh at pixel 0 must become EBh, 1, EBh, followed by the literal 06h.
  picture.pixels[0] = 0xEB;
  picture.pixels[1] = 0x06;
  const Bytes qim = tools::EncodeQim(picture);
  // 32 header bytes plus the 768-byte palette; the items start at byte 800.
  ASSERT_GE(qim.size(), 800u);
  const std::string id = " TORVIK Picturefile 320x200x256";
  EXPECT_EQ(std::string(qim.begin(), qim.begin() + 31), id);
  EXPECT_EQ(qim[31], 0x07);
  const Bytes items(qim.begin() + 800, qim.end());
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(Bytes(items.begin(), items.begin() + 4), (Bytes{0xEB, 1, 0xEB, 0x06}));
  // 63998 pixels of 05h: 250 full runs and one of 248.
  EXPECT_EQ(items.size(), 4u + 251 * 3);
}

}  // namespace
