// Generates the raster scenes' pictures: "ba" (the four-image gear
// animation) or "vonno" (the dedicated dusk picture), written in the raw
// picture format. With --preview, also writes a PPM beside it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "checks.h"
#include "common/picture_file.h"
#include "dusk.h"
#include "gears.h"

int main(int argc, char** argv) {
  bool preview = false;
  std::string which, output;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0) {
      preview = true;
    } else if (which.empty()) {
      which = argv[i];
    } else {
      output = argv[i];
    }
  }
  if ((which != "ba" && which != "vonno") || output.empty()) {
    std::fprintf(stderr, "usage: vexor-rasterpics [--preview] ba|vonno OUTPUT.img\n");
    return 2;
  }
  try {
    const tools::Picture picture =
        which == "ba" ? rasterpics::MakeGearsPicture() : rasterpics::MakeDuskPicture();
    const auto problems = which == "ba" ? rasterpics::CheckGearsPicture(picture)
                                        : rasterpics::CheckDuskPicture(picture);
    for (const auto& p : problems) std::fprintf(stderr, "vexor-rasterpics: %s\n", p.c_str());
    if (!problems.empty()) return 1;
    tools::WriteFile(output, tools::EncodeImg(picture));
    if (preview) tools::WritePpm(output + ".ppm", picture);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexor-rasterpics: %s\n", e.what());
    return 1;
  }
  return 0;
}
