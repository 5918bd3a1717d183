// The host tests' name for the shared scratch folder.
#pragma once

#include "support/temp_dir.h"

namespace host_test {
using TempDir = test::TempDir;
}  // namespace host_test
