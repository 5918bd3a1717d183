// The music subsystem as the rest of the show sees it.
#pragma once

#include <cstdint>
#include <string_view>

namespace music {

// I/O base of the sound card, 0 when none was found (silent mode).
extern uint16_t gusBase;
// Timer interrupts since StartPlayer; also advanced by the cube scene.
extern volatile uint32_t tickCounter;

void DetectGus();
uint8_t LoadModule(std::string_view fileName);
void StartPlayer();
void StopPlayer();
void ShutdownMusic();

}  // namespace music
