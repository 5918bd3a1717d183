// The heat-diffusion scene's fields and routines, open to the tests and the
// benchmarks. The scene itself is scenes::RunHeatScene.
#pragma once

#include <array>
#include <cstdint>

namespace scenes::heat {

inline constexpr int kWidth = 80;
inline constexpr int kHeight = 50;
inline constexpr int kCells = kWidth * kHeight;  // 4000
inline constexpr int kPhaseEntries = 105;
inline constexpr int kFrames = 500;
// What the right and bottom fields hold before the first frame.
inline constexpr uint8_t kInitialHeat = 100;

// The scene's state; valid while the scene runs (the fields are its heap
// blocks) and afterwards for the tables and positions.
extern uint8_t* rightField;
extern uint8_t* bottomField;
extern uint8_t* mixField;
extern std::array<uint8_t, 301> sourceNoise;
extern std::array<int16_t, kPhaseEntries> rightPhase;
extern std::array<int16_t, kPhaseEntries> bottomPhase;
extern uint16_t rightPos;
extern uint16_t bottomPos;
extern uint16_t bottomToggle;

void PutCell(uint16_t x, uint16_t y, uint8_t value, uint8_t* field);

// Builds rightPhase and bottomPhase in 6-byte reals.
void BuildPhaseTables();
// Fills sourceNoise from the pseudo-random generator.
void FillSourceNoise();

// The in-place passes over one 4000-cell field. Neighbours outside the field
// (the row above row 0, the row below row 49, the cell before offset 0 and
// after 3999) read as 0, cold surroundings; stores outside are dropped.
void RightPass(uint8_t* field);
void BottomPass(uint8_t* field);
// mix[s] = (right[s] + bottom[s]) / 4 for rows 4..45.
void MixFields(const uint8_t* right, const uint8_t* bottom, uint8_t* mix);
// Copies rows 4..45, columns 4..75 of the mix to video memory.
void ShowMix(const uint8_t* mix);

// Steps the frame's sources: writes the right column and the bottom row of
// noise, then moves rightPos every frame and bottomPos every second frame.
void FeedSources();

// One frame's passes, mix and copy on the scene's fields.
void StepHeatFields();

}  // namespace scenes::heat
