// Picture files (raw ".img" and run-length ".qim") and their loaders.
#pragma once

#include <cstdint>
#include <string_view>

namespace data {

// 0 when read, else the DOS error code of the failed open. Sets the DAC.
uint16_t LoadImgPicture(std::string_view fileName, uint8_t* destination);
// True when read, false when the file could not be opened. Sets the DAC.
bool LoadQimPicture(std::string_view fileName, uint8_t* destination);
// Blacks out the DAC first and hands the palette (768 bytes) to the caller.
bool LoadQimPictureDark(std::string_view fileName, uint8_t* palette, uint8_t* destination);
// True when the file existed and was deleted.
bool DeleteWorkFile(std::string_view fileName);

}  // namespace data
