// The greetings and the closing words, the last text screen.
#include "scenes/scenes.h"
#include "scenes/text/text_renderer.h"
#include "scenes/text/text_screen.h"

namespace scenes {

namespace {
using text::TextLine;

// Lowercase has cells of its own: CellIndex maps 'W' (87) to 55 and 'e' (101) to 71, so mixed case
// draws as written.
const TextLine kPage1[] = {{70, "Well, Well.."}, {90, "That's All Folks.."}, {117, "Greetings Cumin Up:"}};
// Groups.
const TextLine kPage2[] = {{60, "Brimlore,"},        {75, "Mothlight,"},
                           {90, "Kelvanic, Ozu,"},   {105, "Frostwerk, Quib,"},
                           {120, "Dustorchid,"},     {135, "Pale Cobalt,"}};
const TextLine kPage3[] = {{60, "Snarkbit,"},  {75, "And"},         {90, "Glintrope"},
                           {105, "--------------"}, {120, "Personal"}, {135, "Greetings:"}};
// Persons.
const TextLine kPage4[] = {{60, "Wobbletop, Kirn,"},
                           {75, "Tessaract, Mouly,"},
                           {90, "Brannock, Fizzle,"},
                           {105, "All You Guys In"},
                           {120, "-- TORVIK --"}};
// The empty text at row 105 leaves a blank line, since DrawTextLine returns before drawing
// anything when a text has no characters.
const TextLine kPage5[] = {{60, "Oskarine, Plumtic,"}, {75, "Dex, Lanthorn,"},
                           {90, "Skiffy, Marrowind,"}, {105, ""},
                           {120, "Nettles, And"},      {135, "Old Man Tumbrel"}};
// Five pages; page 4 has five lines, page 1 three, the others six.
const text::TextPage kPages[] = {kPage1, kPage2, kPage3, kPage4, kPage5};
}  // namespace

void ShowGreetingsScreen() {
  text::AllocateFont();
  text::SaveColourZero();
  // The scenes before leave mode 13h set: no mode set here.
  text::LoadFont();
  text::LoadBackground();
  text::ShowSavedColour();
  // PrepareFont is never called here, so the flag asks RunTextScreen to prepare the font after the
  // reveal.
  text::RunTextScreen(kPages, /*prepareFontAfterReveal=*/true);
}

}  // namespace scenes
