// JSON string literals for the files a run writes (the trace, the
// inspector's lines).
#pragma once

#include <string>
#include <string_view>

namespace host {

// A JSON string literal (with its quotes). Bytes 80h..FFh are taken as
// Latin-1 code points, so any byte string gives valid JSON.
std::string JsonString(std::string_view text);

}  // namespace host
