#include "data/pictures.h"

#include <algorithm>
#include <array>

#include "pc/hardware.h"
#include "vga/vga.h"

namespace data {

namespace {

constexpr uint32_t kPixels = 64000;
constexpr uint16_t kPaletteBytes = 768;
constexpr uint16_t kHeaderBytes = 32;
constexpr uint8_t kRunMarker = 0xEB;
constexpr uint32_t kQimBlock = 64535;
constexpr uint32_t kQimDarkBlock = 65535;

void SendPalette(const uint8_t* palette) {
  hw::Out(vga::kDacWriteIndex, 0);
  for (uint32_t i = 0; i < kPaletteBytes; ++i) hw::Out(vga::kDacData, palette[i]);
}

void BlackOutDac() {
  hw::Out(vga::kDacWriteIndex, 0);
  for (uint32_t i = 0; i < kPaletteBytes; ++i) hw::Out(vga::kDacData, 0);
}

// Reads up to count bytes; a DOS error ends the program.
uint16_t ReadSome(uint16_t handle, uint8_t* into, uint16_t count) {
  uint16_t done = 0;
  if (const uint16_t error = hw::DosRead(handle, into, count, done)) hw::RunError(error);
  return done;
}

void CloseOrDie(uint16_t handle) {
  if (const uint16_t error = hw::DosClose(handle)) hw::RunError(error);
}

// Run-length items from coded[0..size) into the picture. Decoding stops at
// pixel 64000 or where the data ends, including inside a cut-off run item;
// pixels not reached keep what the destination held.
void DecodeRuns(const uint8_t* coded, uint32_t size, uint8_t* destination) {
  uint32_t in = 0;
  uint32_t out = 0;
  while (out < kPixels && in < size) {
    const uint8_t b = coded[in];
    if (b == kRunMarker) {
      if (size - in < 3) break;
      const uint32_t count = std::min<uint32_t>(coded[in + 1], kPixels - out);
      std::fill_n(destination + out, count, coded[in + 2]);
      out += coded[in + 1];
      in += 3;
    } else {
      destination[out++] = b;
      ++in;
    }
  }
}

// The shared body of both run-length loaders; `palette` null means "to the DAC".
bool LoadQim(std::string_view fileName, uint8_t* palette, uint8_t* destination,
             uint32_t blockSize) {
  uint8_t* block = hw::GetMem(blockSize);
  uint16_t handle = 0;
  if (hw::DosOpen(fileName, hw::Access::ReadWrite, handle) != 0) {
    hw::FreeMem(block, blockSize);
    return false;
  }
  // The header and palette must be there in full; a shorter file is a read
  // past its end. The file and the block go back first so that only the
  // exit remains.
  auto readExactly = [&](uint8_t* into, uint16_t count) {
    if (ReadSome(handle, into, count) != count) {
      CloseOrDie(handle);
      hw::FreeMem(block, blockSize);
      hw::RunError(100);
    }
  };
  uint32_t fileSize = 0;
  if (const uint16_t error = hw::DosFileSize(handle, fileSize)) hw::RunError(error);

  readExactly(block, kHeaderBytes);
  readExactly(block, kPaletteBytes);
  if (palette == nullptr) {
    SendPalette(block);
  } else {
    std::copy_n(block, kPaletteBytes, palette);
  }

  // A coded section longer than the block is cut to the block: a picture
  // never needs more, and nothing may land past it.
  const uint32_t codedSize =
      std::min<uint32_t>(fileSize > kHeaderBytes + kPaletteBytes ? fileSize - 800u : 0u, blockSize);
  const uint16_t got = ReadSome(handle, block, static_cast<uint16_t>(codedSize));
  DecodeRuns(block, got, destination);

  CloseOrDie(handle);
  hw::FreeMem(block, blockSize);
  return true;
}

}  // namespace

uint16_t LoadImgPicture(std::string_view fileName, uint8_t* destination) {
  uint16_t handle = 0;
  if (const uint16_t error = hw::DosOpen(fileName, hw::Access::ReadWrite, handle)) return error;
  // A short file fills what it has; missing palette entries are black.
  std::array<uint8_t, kPaletteBytes> palette{};
  const uint16_t pixels = ReadSome(handle, destination, static_cast<uint16_t>(kPixels));
  if (pixels == kPixels) ReadSome(handle, palette.data(), kPaletteBytes);
  SendPalette(palette.data());
  CloseOrDie(handle);
  return 0;
}

bool LoadQimPicture(std::string_view fileName, uint8_t* destination) {
  return LoadQim(fileName, nullptr, destination, kQimBlock);
}

bool LoadQimPictureDark(std::string_view fileName, uint8_t* palette, uint8_t* destination) {
  BlackOutDac();
  return LoadQim(fileName, palette, destination, kQimDarkBlock);
}

bool DeleteWorkFile(std::string_view fileName) {
  uint16_t handle = 0;
  if (hw::DosOpen(fileName, hw::Access::ReadWrite, handle) != 0) return false;
  CloseOrDie(handle);
  if (const uint16_t error = hw::DosDelete(fileName)) hw::RunError(error);
  return true;
}

}  // namespace data
