/*
 * Writes JSON lines for GF1 register writes and player rows into an OutputFile. Attach sets a
 * write observer on the machine's card and registers a static row callback with the player, with
 * this as its context. Attaching again, or destroying the log, first removes both hooks. The log
 * must therefore be detached before the machine is destroyed.
 */
#include "host/outputs/gf1_log.h"

#include <cinttypes>
#include <cstdio>

#include "music/music.h"
#include "music/player.h"
#include "pc/gf1.h"
#include "pc/machine.h"

namespace host {

// Detaching here keeps the card and the player from calling into a destroyed log.
Gf1Log::~Gf1Log() { Attach(nullptr); }

void Gf1Log::Attach(pc::Machine* machine) {
  if (machine_) {
    if (machine_->gf1()) machine_->gf1()->SetWriteObserver(nullptr);
    music::RemoveRowObserver(&Gf1Log::OnRow, this);
  }
  machine_ = machine;
  if (!machine) return;
  if (pc::Gf1* card = machine->gf1()) {
    card->SetWriteObserver([this](uint8_t voice, uint8_t reg, uint16_t value) { RegisterWrite(voice, reg, value); });
  }
  music::AddRowObserver(&Gf1Log::OnRow, this);
}

void Gf1Log::Line(const char* text, int length) {
  if (length > 0) file_.Write(text, static_cast<size_t>(length));
}

void Gf1Log::RegisterWrite(uint8_t voice, uint8_t reg, uint16_t value) {
  // No line is written while the machine is muted; Row applies the same rule.
  if (machine_ && machine_->Muted()) return;
  char line[96];
  Line(line, std::snprintf(line, sizeof line, "{\"tick\":%" PRIu32 ",\"voice\":%u,\"reg\":\"%02X\",\"value\":%u}\n",
                           static_cast<uint32_t>(music::tickCounter), unsigned{voice}, unsigned{reg}, unsigned{value}));
}

void Gf1Log::Row(uint8_t order, uint8_t pattern, uint8_t row) {
  if (machine_ && machine_->Muted()) return;
  char line[112];
  Line(line, std::snprintf(line, sizeof line,
                           "{\"tick\":%" PRIu32 ",\"event\":\"row\",\"order\":%u,\"pattern\":%u,\"row\":%u}\n",
                           static_cast<uint32_t>(music::tickCounter), unsigned{order}, unsigned{pattern}, unsigned{row}));
}

void Gf1Log::OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row) {
  static_cast<Gf1Log*>(self)->Row(order, pattern, row);
}

}  // namespace host
