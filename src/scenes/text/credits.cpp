// The credits, the first text screen, after the opening scene.
#include <array>
#include <string_view>

#include "scenes/scenes.h"
#include "scenes/text/text_renderer.h"
#include "scenes/text/text_screen.h"

namespace scenes {

namespace {
using text::TextLine;

// The first two pages.
constexpr std::array<std::string_view, 6> welcomeTexts = {
    "Welcome To Torvik's", "Latest Production", "Called : VEXOR RUSH!",
    "Created At The NX'94", "For The Intro Compo", "Fast Credits:",
};

// welcomeTexts[2] and [3] are 20 characters long, the most DrawTextLine's own comment says fits; a
// longer text would be cut.
const TextLine kPage1[] = {{70, welcomeTexts[0]}, {87, welcomeTexts[1]}, {104, welcomeTexts[2]}};
const TextLine kPage2[] = {{70, welcomeTexts[3]}, {82, welcomeTexts[4]}, {94, welcomeTexts[5]}};
const TextLine kPage3[] = {{70, "Coding:"}, {100, "SILK HARPER"}, {117, "DORNAK"}};
const TextLine kPage4[] = {
    {70, "Music:"}, {85, "J&Z OF FERNWORKS"}, {110, "MoxPlay 0.60 by"}, {125, "DORNAK"}};
const TextLine kPage5[] = {
    {70, "Some OldSchool Stuff"}, {85, "Is Cummin Up, So"}, {100, "Stay Awake!!"}};
const text::TextPage kPages[] = {kPage1, kPage2, kPage3, kPage4, kPage5};
}  // namespace

void ShowCreditsScreen() {
  text::SaveColourZero();
  // The mode is set before the font and background are loaded, unlike the greetings screen, which
  // keeps the mode left by earlier scenes.
  text::SetTextScreenMode();
  text::AllocateFont();
  text::LoadFont();
  // Turns the font's zero bytes transparent before any page is drawn, which is why RunTextScreen
  // is passed false below.
  text::PrepareFont();
  text::LoadBackground();
  text::ShowSavedColour();
  text::RunTextScreen(kPages, /*prepareFontAfterReveal=*/false);
}

}  // namespace scenes
