// The three text screens run whole on the emulated PC with the generated
// pictures: frame budgets, the typed pages, the state they hand on.
#include <string_view>
#include <vector>

#include "scenes/scenes.h"
#include "scenes/text/text_renderer.h"
#include "text_test_support.h"

namespace {

using namespace scenes::text;
using text_test::TextMachineTest;
using Rgb = std::array<uint8_t, 3>;

// row is the line's top pixel row on screen.
struct Line {
  int row;
  std::string_view text;
};
using Page = std::vector<Line>;

// name labels the test instance and the dumped frames, run plays the whole screen, and pages lists
// the typed pages in the order they appear.
struct ScreenCase {
  const char* name;
  void (*run)();
  std::vector<Page> pages;
};

// The greetings entry includes an empty line (row 105), which has to take no retraces and draw
// nothing.
const ScreenCase kScreens[] = {
    {"credits",
     scenes::ShowCreditsScreen,
     {{{70, "Welcome To Torvik's"}, {87, "Latest Production"}, {104, "Called : VEXOR RUSH!"}},
      {{70, "Created At The NX'94"}, {82, "For The Intro Compo"}, {94, "Fast Credits:"}},
      {{70, "Coding:"}, {100, "SILK HARPER"}, {117, "DORNAK"}},
      {{70, "Music:"}, {85, "J&Z OF FERNWORKS"}, {110, "MoxPlay 0.60 by"}, {125, "DORNAK"}},
      {{70, "Some OldSchool Stuff"}, {85, "Is Cummin Up, So"}, {100, "Stay Awake!!"}}}},
    {"dedication",
     scenes::ShowDedicationScreen,
     {{{60, "NOW LETS CHEER"}, {80, "FOR QUIRIN/OXA"}, {110, "HAPPY BIRTHDAY"}},
      {{60, "THE FOLLOWING PIC"},
       {75, "IS DEDICATED TO"},
       {90, "NORA FELLWICK. MADE"},
       {105, "BY VONNO (AMIGA)"}}}},
    {"greetings",
     scenes::ShowGreetingsScreen,
     {{{70, "Well, Well.."}, {90, "That's All Folks.."}, {117, "Greetings Cumin Up:"}},
      {{60, "Brimlore,"},
       {75, "Mothlight,"},
       {90, "Kelvanic, Ozu,"},
       {105, "Frostwerk, Quib,"},
       {120, "Dustorchid,"},
       {135, "Pale Cobalt,"}},
      {{60, "Snarkbit,"},
       {75, "And"},
       {90, "Glintrope"},
       {105, "--------------"},
       {120, "Personal"},
       {135, "Greetings:"}},
      {{60, "Wobbletop, Kirn,"},
       {75, "Tessaract, Mouly,"},
       {90, "Brannock, Fizzle,"},
       {105, "All You Guys In"},
       {120, "-- TORVIK --"}},
      {{60, "Oskarine, Plumtic,"},
       {75, "Dex, Lanthorn,"},
       {90, "Skiffy, Marrowind,"},
       {105, ""},
       {120, "Nettles, And"},
       {135, "Old Man Tumbrel"}}}},
};

class TextScreensTest : public TextMachineTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  // Where the font's glyphs light the screen for one page.
  std::vector<bool> ExpectedLit(const Page& page, const text_test::QimPicture& font) {
    std::vector<bool> lit(64000, false);
    for (const Line& line : page) {
      const int n = static_cast<int>(line.text.size());
      for (int i = 0; i < n; ++i) {
        // The same centring as the renderer: for example, "Coding:" has n = 7, so it starts at
        // (320 - 112) / 2 = 104.
        const int x = (320 - 16 * n) / 2 + 16 * i;
        const uint16_t cell = CellOffset(CellIndex(line.text[i]));
        for (int gy = 0; gy < 10; ++gy) {
          for (int gx = 0; gx < 16; ++gx) {
            // The raw decoded font is used here, where any non-zero pixel counts as glyph.
            if (font.pixels[cell + gy * 320 + gx] != 0) lit[(line.row + gy) * 320 + x + gx] = true;
          }
        }
      }
    }
    return lit;
  }
};

TEST_P(TextScreensTest, RunsItsFrameBudgetTypesItsPagesAndEndsInTheCurtainColour) {
  const ScreenCase& screen = GetParam();
  // The screen loads these pictures from the machine's data directory, and the expectations are
  // computed from the build copies read below.
  CopyAsset("vexor1.qim");
  CopyAsset("vexor2.qim");
  const auto font = text_test::ReadQim(text_test::AssetPath("vexor1.qim"));
  const auto background = text_test::ReadQim(text_test::AssetPath("vexor2.qim"));
  ASSERT_TRUE(font && background);
  // What the previous scene leaves: some colour 0, a picture on the screen.
  vga::SetPaletteEntry(0, 5, 6, 7);
  hw::VideoFill(0, 77, 64000);
  const uint32_t heapBefore = machine_->heap().used();
  // The sink then records what entry 213 looked like on the first frame shown all in 213.
  sink_.watchColour = 213;

  const auto [retraces, ms] = Measure(screen.run);

  int characters = 0;
  for (const Page& page : screen.pages) {
    for (const Line& line : page) characters += static_cast<int>(line.text.size());
  }
  const uint64_t pages = screen.pages.size();
  // The budget adds 100 retraces for the reveal, 80 for the sweep, 2 per character, 95 per page
  // for the hold and wipe, 51 for the curtains and 65 for the fade. For example, the dedication
  // screen has 2 pages and 109 characters: 100 + 80 + 218 + 190 + 51 + 65 = 704.
  EXPECT_EQ(retraces, 100 + 80 + 2 * characters + 95 * pages + 51 + 65);
  // Only the hold waits in milliseconds, 2000 per page.
  EXPECT_EQ(ms, 2000 * pages);

  // Each page, fully typed, lights exactly its glyph pixels, white on the band.
  ASSERT_EQ(sink_.pages.size(), pages);
  for (size_t p = 0; p < pages; ++p) {
    const pc::Frame& frame = sink_.pages[p];
    text_test::MaybeWriteFrame(frame, std::string(screen.name) + "-page" + std::to_string(p + 1));
    const std::vector<bool> lit = ExpectedLit(screen.pages[p], *font);
    int wrong = 0;
    for (int i = 0; i < 64000; ++i) {
      const uint8_t v = frame.pixels[i];
      // Both missing and extra lit pixels count as wrong.
      wrong += lit[i] != (v == 0x8A || v == 0xAA);
    }
    EXPECT_EQ(wrong, 0) << "page " << p + 1;
    for (int c : {0x8A, 0xAA}) {
      const uint8_t* rgb = &frame.palette[c * 3];
      EXPECT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), (Rgb{63, 63, 63})) << c;
    }
  }

  // Before the reveal the whole screen showed the previous scene's colour 0.
  ASSERT_TRUE(sink_.watchedRgb) << "no frame all in colour 213";
  EXPECT_EQ(*sink_.watchedRgb, (Rgb{5, 6, 7}));

  // The end state is all colour 3 with a faded palette, entry 213 carrying the previous scene's
  // colour 0, the heap back where it started, fontBuffer released, and the picture buffer holding
  // the decoded background.
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(hw::VideoRead(static_cast<uint16_t>(i)), 3) << i;
  for (int c : {0, 3, 128, 160, 202}) EXPECT_EQ(Colour(static_cast<uint8_t>(c)), (Rgb{2, 4, 7})) << c;
  EXPECT_EQ(Colour(213), (Rgb{5, 6, 7}));
  EXPECT_EQ(machine_->heap().used(), heapBefore);
  EXPECT_EQ(fontBuffer, nullptr);
  EXPECT_TRUE(std::equal(background->pixels.begin(), background->pixels.end(), picture_.begin()));
}

// Each instance is named after its screen.
INSTANTIATE_TEST_SUITE_P(Screens, TextScreensTest, ::testing::ValuesIn(kScreens),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
