// Modes, pages, retrace and the displayed picture in every arrangement.
#include <gtest/gtest.h>

#include <functional>

#include "pc/hardware.h"
#include "support/test_machine.h"
#include "vga/vga.h"

namespace {

// Each TEST_F builds a fresh fixture, so every test starts from a new machine. m is a reference
// into that machine.
class DisplayTest : public ::testing::Test {
 protected:
  // Frames are 320 pixels wide and stored row by row: (5, 1) is byte 325.
  uint8_t Pixel(const pc::Frame& f, int x, int y) { return f.pixels[y * 320 + x]; }
  test::TestMachine t{test::TestMachine::NoCard(), true};
  pc::Machine& m = *t.machine;
};

TEST_F(DisplayTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  vga::WaitRetrace();
  EXPECT_EQ(m.FrameCount(), 1u);
  const pc::Nanos start = pc::RetraceStartTime(1);
  EXPECT_GE(m.Now(), start);
  // Returning more than five port accesses after the retrace begins fails the test.
  EXPECT_LT(m.Now(), start + 5 * m.config().portCost);
  // Entered during that retrace, it waits a whole frame.
  vga::WaitRetrace();
  EXPECT_EQ(m.FrameCount(), 2u);
  EXPECT_LT(m.Now(), pc::RetraceStartTime(2) + 5 * m.config().portCost);
}

// Chained mode puts pixel (x, y) at offset y * 320 + x. The unwritten (4, 1) staying 0 shows that
// a write touches only its own pixel.
TEST_F(DisplayTest, Mode13hIsLinear) {
  vga::SetVideoMode(0x13);
  vga::PutPixel(0, 0, 7);
  vga::PutPixel(319, 199, 9);
  vga::PutPixel(5, 1, 3);
  const pc::Frame& f = t.NextFrame();
  EXPECT_EQ(Pixel(f, 0, 0), 7);
  EXPECT_EQ(Pixel(f, 319, 199), 9);
  EXPECT_EQ(Pixel(f, 5, 1), 3);
  EXPECT_EQ(Pixel(f, 4, 1), 0);
  EXPECT_FALSE(f.text);
}

// Plane p at offset o shows pixel x = 4 * (o % 80) + p on row o / 80: offset 80 in plane 1 gives
// (1, 1). Offset 16000 with all four planes enabled fills pixels 0 to 3 of the first row of page
// 1.
TEST_F(DisplayTest, UnchainedPlanesAndPages) {
  vga::SetVideoMode(0x13);
  vga::SetUnchainedMode();
  vga::ClearScreen();
  vga::SetMapMask(0x01);
  hw::VideoWrite(0, 11);
  vga::SetMapMask(0x02);
  hw::VideoWrite(0, 12);
  hw::VideoWrite(80, 13);
  vga::SetMapMask(0x0F);
  hw::VideoWrite(16000, 14);
  const pc::Frame& f = t.NextFrame();
  EXPECT_EQ(Pixel(f, 0, 0), 11);
  EXPECT_EQ(Pixel(f, 1, 0), 12);
  EXPECT_EQ(Pixel(f, 1, 1), 13);
  EXPECT_EQ(Pixel(f, 0, 1), 0);
  vga::SetDisplayPage(1);
  const pc::Frame& g = t.NextFrame();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(g, x, 0), 14);
  EXPECT_EQ(m.vga().sequencer(4), 0x06);
  EXPECT_EQ(m.vga().crtc(0x14), 0x00);
  EXPECT_EQ(m.vga().crtc(0x17), 0xE3);
}

// Offset 245 is row 3, column 5. Four pixels across (x 20 to 23) and eight scan lines tall (24 to
// 31), it lands on frame rows 12 to 15.
TEST_F(DisplayTest, Unchained50RowBytesAreFourByEightBlocks) {
  vga::SetUnchained50RowMode();
  EXPECT_EQ(m.vga().crtc(0x09), 0x47);
  hw::VideoWrite(3 * 80 + 5, 42);  // row 3, column 5
  const pc::Frame& f = t.NextFrame();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 20 && x < 24 && y >= 12 && y < 16;  // scan lines 24..31
      ASSERT_EQ(Pixel(f, x, y), inside ? 42 : 0) << x << "," << y;
    }
  }
}

// Rows are 160 bytes apart and only even offsets are displayed. Offset 162 is the second shown
// byte of row 1, so planes 2 and 3 give x = 4 + 2 and 4 + 3. The final loop checks that the odd
// byte's value appears nowhere.
TEST_F(DisplayTest, Word100RowShowsEvenOffsetsOnlyWithTwoPages) {
  vga::SetVideoMode(0x13);
  vga::SetWord100RowMode();
  EXPECT_EQ(m.vga().crtc(0x09), 0x43);
  vga::SetMapMask(0x03);
  hw::VideoWrite(160, 21);  // row 1, pixels 0 and 1
  hw::VideoWrite(161, 99);  // odd: never shown
  vga::SetMapMask(0x0C);
  hw::VideoWrite(162, 22);  // row 1, pixels 6 and 7
  vga::SetMapMask(0x0F);
  hw::VideoWrite(32000, 23);
  const pc::Frame& f = t.NextFrame();
  // Row 1 of 100 covers output rows 2 and 3.
  EXPECT_EQ(Pixel(f, 0, 2), 21);
  EXPECT_EQ(Pixel(f, 1, 3), 21);
  EXPECT_EQ(Pixel(f, 2, 2), 0);
  EXPECT_EQ(Pixel(f, 6, 2), 22);
  EXPECT_EQ(Pixel(f, 7, 2), 22);
  EXPECT_EQ(Pixel(f, 0, 1), 0);
  for (uint8_t v : f.pixels) EXPECT_NE(v, 99);
  vga::SetDisplayPage(1);
  const pc::Frame& g = t.NextFrame();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(g, x, 0), 23);
}

// The leftmost pixel is bit 7 of a byte. Pixel 0 has planes 0 and 3 set, giving colour 9; pixel 1
// has only plane 3, giving colour 8. Each colour is passed through the attribute palette. Page 1
// starts at 16000 and rows are 40 bytes apart, so bit 0 of offset 16040 is pixel (7, 1).
TEST_F(DisplayTest, PlanarMode0DThroughTheAttributePalette) {
  vga::SetVideoMode(0x0D);
  vga::SetMapMask(0x01);
  hw::VideoWrite(0, 0x80);  // pixel 0: plane 0
  vga::SetMapMask(0x08);
  hw::VideoWrite(0, 0xC0);  // pixels 0 and 1: plane 3
  hw::VideoWrite(16000 + 40, 0x01);  // page 1, row 1, pixel 7
  const pc::Frame& f = t.NextFrame();
  EXPECT_EQ(Pixel(f, 0, 0), 17);  // colour 9 -> DAC register 11h
  EXPECT_EQ(Pixel(f, 1, 0), 16);  // colour 8 -> 10h
  EXPECT_EQ(Pixel(f, 2, 0), 0);
  vga::SetDisplayPage(1);
  EXPECT_EQ(Pixel(t.NextFrame(), 7, 1), 16);
}

// The start-address register changes at once, but only the frame sent after the next retrace is
// the second frame in the sink.
TEST_F(DisplayTest, DisplayStartIsTakenOverAtTheRetrace) {
  vga::SetVideoMode(0x13);
  vga::SetUnchainedMode();
  vga::WaitRetrace();
  vga::SetDisplayPage(1);
  // The frame sent at this retrace already passed; the next one shows page 1.
  EXPECT_EQ(m.vga().StartAddress(), 16000);
  vga::WaitRetrace();
  EXPECT_EQ(t.sink.frames.size(), 2u);
}

// Port 21h is the PC interrupt controller's mask, and bit 1 masks IRQ 1, the keyboard. The
// precondition that the bit starts clear makes both changes observable.
TEST_F(DisplayTest, KeyboardMaskRoundTrip) {
  const uint8_t before = hw::In(0x21);
  ASSERT_EQ(before & 2, 0);
  vga::MaskKeyboardIrq();
  EXPECT_EQ(hw::In(0x21), before | 2);
  vga::UnmaskKeyboardIrq();
  EXPECT_EQ(hw::In(0x21), before);
}

// Each entry keeps six bits, so 64 reads back as 0. Setting the index to 255 and writing six
// values fills entry 255 with 10, 11 and 12, then entry 0 with 13, 14 and 15.
TEST_F(DisplayTest, PaletteKeepsSixBitsAndAutoIncrements) {
  vga::SetPaletteEntry(5, 63, 0, 64);
  uint8_t r, g, b;
  vga::GetPaletteEntry(5, r, g, b);
  EXPECT_EQ(r, 63);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  hw::Out(0x3C8, 255);
  for (int i = 0; i < 6; ++i) hw::Out(0x3C9, static_cast<uint8_t>(10 + i));
  vga::GetPaletteEntry(0, r, g, b);  // the index wrapped from 255 to 0
  EXPECT_EQ(r, 13);
  EXPECT_EQ(b, 15);
}

// Setting 13h a second time must clear the pixel written after the first mode set.
TEST_F(DisplayTest, ModeSetClearsAndLoadsTheDefaultPalette) {
  vga::SetVideoMode(0x13);
  vga::PutPixel(1, 1, 5);
  vga::SetVideoMode(0x13);
  const pc::Frame& f = t.NextFrame();
  for (uint8_t v : f.pixels) ASSERT_EQ(v, 0);
  EXPECT_EQ(f.palette[15 * 3], 63);       // white
  EXPECT_EQ(f.palette[1 * 3 + 2], 42);    // blue
  EXPECT_EQ(f.palette[31 * 3], 63);       // top of the grey ramp
  EXPECT_EQ(m.vga().sequencer(2), 0x0F);  // map mask back to all planes
  vga::SetVideoMode(0x03);
  EXPECT_TRUE(t.NextFrame().text);
}

// Where a displayed pixel comes from (the inspector's pointer): in every
// arrangement the byte or bit FindPixel names holds the pixel the frame
// shows. Memory is filled with a different value in every plane and byte.
TEST_F(DisplayTest, EveryPixelIsFoundWhereTheDisplayFetchesIt) {
  auto value = [](int plane, uint32_t offset) {
    return static_cast<uint8_t>((offset * 2654435761u >> 13) ^ (plane * 77));
  };
  // Each plane is written through its own map-mask bit, then the mask is put back to all planes so
  // that later setup writes reach every plane.
  auto fillPlanes = [&] {
    for (int p = 0; p < 4; ++p) {
      vga::SetMapMask(static_cast<uint8_t>(1 << p));
      for (uint32_t o = 0; o < 65536; ++o) hw::VideoWrite(static_cast<uint16_t>(o), value(p, o));
    }
    vga::SetMapMask(0x0F);
  };
  struct Case {
    const char* name;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"mode 13h", [&] {
         vga::SetVideoMode(0x13);
         for (uint32_t o = 0; o < 65536; ++o) hw::VideoWrite(static_cast<uint16_t>(o), value(0, o));
       }},
      {"unchained, second page", [&] {
         vga::SetVideoMode(0x13);
         vga::SetUnchainedMode();
         fillPlanes();
         vga::SetDisplayPage(1);
       }},
      {"unchained, 50 rows", [&] {
         vga::SetUnchained50RowMode();
         fillPlanes();
       }},
      {"word addressing, 100 rows, second page", [&] {
         vga::SetVideoMode(0x13);
         vga::SetWord100RowMode();
         fillPlanes();
         vga::SetDisplayPage(1);
       }},
      {"mode 0Dh, second page", [&] {
         vga::SetVideoMode(0x0D);
         fillPlanes();
         vga::SetDisplayPage(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    const pc::Frame& f = t.NextFrame();
    const pc::Vga& vga = m.vga();
    // Bit 6 of attribute register 10h selects 256-colour pixels. Without it, FindPixel gives a bit
    // position, and the pixel is rebuilt from that bit in each plane.
    const bool planar = (vga.attribute(0x10) & 0x40) == 0;
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        pc::Vga::PixelSource source;
        ASSERT_TRUE(vga.FindPixel(x, y, source));
        ASSERT_EQ(source.bit < 0, !planar);
        int pixel = 0;
        if (planar) {
          int colour = 0;
          // The same bit of planes 0 to 3 forms colour bits 0 to 3.
          for (int p = 0; p < 4; ++p) colour |= ((vga.plane(p, source.address) >> source.bit) & 1) << p;
          pixel = vga.attribute(colour) & 0x3F;  // the mode's attribute palette, no colour select
        } else {
          pixel = vga.plane(source.plane, source.address);
        }
        // Mismatches are counted rather than asserted one by one, so a wrong arrangement reports
        // one failure instead of 64000.
        wrong += pixel != Pixel(f, x, y);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  pc::Vga::PixelSource source;
  vga::SetVideoMode(0x03);
  EXPECT_FALSE(m.vga().FindPixel(0, 0, source)) << "text has no pixels";
}

}  // namespace
