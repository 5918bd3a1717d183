// Any bytes as a picture file, through all three loaders. A file too short
// for its header and palette ends the program (a fatal read error); that is
// the one exit allowed here.
#include <array>
#include <vector>

#include "data/pictures.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzMachine m;
  m.PutFile("p.qim", data, size);
  m.PutFile("p.img", data, size);
  std::vector<uint8_t> picture(64000, 0xAA);
  std::array<uint8_t, 768> palette{};

  auto guarded = [&](auto&& load) {
    try {
      load();
    } catch (const pc::ProgramExit& exit) {
      if (exit.code != 100 || size >= 800) std::abort();
    }
  };
  guarded([&] { data::LoadQimPicture("p.qim", picture.data()); });
  m.CheckClean();
  guarded([&] { data::LoadQimPictureDark("p.qim", palette.data(), picture.data()); });
  m.CheckClean();
  if (data::LoadImgPicture("p.img", picture.data()) != 0) std::abort();
  m.CheckClean();
  if (!data::DeleteWorkFile("p.img")) std::abort();
  return 0;
}
