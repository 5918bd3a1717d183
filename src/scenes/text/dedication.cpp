// The dedication, before the dedicated picture.
#include "scenes/scenes.h"
#include "scenes/text/text_renderer.h"
#include "scenes/text/text_screen.h"

namespace scenes {

namespace {
using text::TextLine;

const TextLine kPage1[] = {{60, "NOW LETS CHEER"}, {80, "FOR QUIRIN/OXA"}, {110, "HAPPY BIRTHDAY"}};
const TextLine kPage2[] = {{60, "THE FOLLOWING PIC"},
                           {75, "IS DEDICATED TO"},
                           {90, "NORA FELLWICK. MADE"},
                           {105, "BY VONNO (AMIGA)"}};
const text::TextPage kPages[] = {kPage1, kPage2};
}  // namespace

void ShowDedicationScreen() {
  text::AllocateFont();
  text::SaveColourZero();
  // The picture-fade scene leaves an unchained mode behind.
  text::SetTextScreenMode();
  text::LoadFont();
  text::LoadBackground();
  text::ShowSavedColour();
  text::RunTextScreen(kPages, /*prepareFontAfterReveal=*/true);
}

}  // namespace scenes
