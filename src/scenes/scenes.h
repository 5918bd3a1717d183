// The programme's scenes: each runs to its own end, no arguments, no result.
#pragma once

namespace scenes {

void RunOpeningScene();       // vector/opening
void ShowCreditsScreen();     // text/credits
void RunGridScene();          // vector/grid
void RunHeatScene();          // raster/heat
void RunPictureFadeScene();   // raster/picture_fade
void ShowDedicationScreen();  // text/dedication
void RunCubeScene();          // vector/cubes
void ShowGreetingsScreen();   // text/greetings
void RunEndScene();           // raster/end_picture

}  // namespace scenes
