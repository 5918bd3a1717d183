// What the generated pictures must satisfy for the scenes that show them;
// the generator refuses to write a picture that fails.
#pragma once

#include <string>
#include <vector>

#include "common/picture_file.h"

namespace rasterpics {

// Empty when the picture is fit for its scene, else the problems found.
std::vector<std::string> CheckGearsPicture(const tools::Picture& picture);
std::vector<std::string> CheckDuskPicture(const tools::Picture& picture);

}  // namespace rasterpics
