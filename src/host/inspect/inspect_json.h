// The inspector's frames and port accesses as JSON objects, one per line of
// --inspect and --inspect-events (the keys are listed in docs/vexor.6.md).
#pragma once

#include <string>

#include "host/inspect/inspect_frame.h"
#include "host/mod/mod_file.h"

namespace host {

// The frame's state and what the program did during it; `module` (may be
// null) names the notes of the row.
std::string FrameJson(const InspectFrame& frame, const ModFile* module);

// One port access of the frame, with the beam's place when it was made.
std::string PortEventJson(const PortEvent& event, const InspectFrame& frame);

}  // namespace host
