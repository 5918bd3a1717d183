#include "host/outputs/gf1_log.h"

#include <cinttypes>
#include <stdexcept>

#include "music/music.h"
#include "music/player.h"
#include "pc/gf1.h"
#include "pc/machine.h"

namespace host {

Gf1Log::Gf1Log(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w")) {
  if (!file_) throw std::runtime_error("cannot write the GF1 log " + path);
}

Gf1Log::~Gf1Log() { Close(); }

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

bool Gf1Log::Close() {
  Attach(nullptr);
  if (!file_) return true;
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok && closed;
}

void Gf1Log::RegisterWrite(uint8_t voice, uint8_t reg, uint16_t value) {
  if (!file_ || (machine_ && machine_->Muted())) return;
  std::fprintf(file_, "{\"tick\":%" PRIu32 ",\"voice\":%u,\"reg\":\"%02X\",\"value\":%u}\n",
               static_cast<uint32_t>(music::tickCounter), unsigned{voice}, unsigned{reg}, unsigned{value});
}

void Gf1Log::Row(uint8_t order, uint8_t pattern, uint8_t row) {
  if (!file_ || (machine_ && machine_->Muted())) return;
  std::fprintf(file_, "{\"tick\":%" PRIu32 ",\"event\":\"row\",\"order\":%u,\"pattern\":%u,\"row\":%u}\n",
               static_cast<uint32_t>(music::tickCounter), unsigned{order}, unsigned{pattern}, unsigned{row});
}

void Gf1Log::OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row) {
  static_cast<Gf1Log*>(self)->Row(order, pattern, row);
}

}  // namespace host
