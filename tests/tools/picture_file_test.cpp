// The picture files read back: what the generators write, the icon tool
// must see again pixel for pixel.
#include "common/picture_file.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

tools::Picture Sample() {
  tools::Picture p;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      // Long runs, short runs and the run marker's own value.
      p.At(x, y) = static_cast<uint8_t>(y < 100 ? (x / 40) * 30 : (x * 7 + y) % 256);
  for (int i = 0; i < 256; ++i) p.SetColour(i, i % 64, (i * 3) % 64, 63 - i % 64);
  return p;
}

TEST(PictureFile, BothFormatsReadBackExactly) {
  const tools::Picture p = Sample();
  for (const auto& read : {tools::DecodeImg(tools::EncodeImg(p)), tools::DecodeQim(tools::EncodeQim(p))}) {
    EXPECT_EQ(read.pixels, p.pixels);
    EXPECT_EQ(read.palette, p.palette);
  }
}

TEST(PictureFile, DamagedFilesAreRefused) {
  auto qim = tools::EncodeQim(Sample());
  auto img = tools::EncodeImg(Sample());
  qim.resize(qim.size() - 10);
  img.pop_back();
  EXPECT_THROW(tools::DecodeQim(qim), std::runtime_error);
  EXPECT_THROW(tools::DecodeImg(img), std::runtime_error);
  auto wrongName = tools::EncodeQim(Sample());
  wrongName[1] ^= 0x20;
  EXPECT_THROW(tools::DecodeQim(wrongName), std::runtime_error);
}

}  // namespace
