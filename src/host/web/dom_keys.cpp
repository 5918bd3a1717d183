/*
 * Turns a DOM KeyboardEvent.code name into a byte sequence for its press or release. Lookup tries
 * the named table first, then the letter rows, digits and function keys. DomKeyBytes adds an E0h
 * byte for extended keys. Unknown names give no bytes.
 */
#include "host/web/dom_keys.h"

namespace host {

namespace {

struct KeyCode {
  std::string_view name;
  uint8_t code;
  bool extended;
};

constexpr KeyCode kNamed[] = {
    {"Escape", 0x01, false},      {"Minus", 0x0C, false},        {"Equal", 0x0D, false},
    {"Backspace", 0x0E, false},   {"Tab", 0x0F, false},          {"BracketLeft", 0x1A, false},
    {"BracketRight", 0x1B, false}, {"Enter", 0x1C, false},       {"ControlLeft", 0x1D, false},
    {"Semicolon", 0x27, false},   {"Quote", 0x28, false},        {"Backquote", 0x29, false},
    {"ShiftLeft", 0x2A, false},   {"Backslash", 0x2B, false},    {"Comma", 0x33, false},
    {"Period", 0x34, false},      {"Slash", 0x35, false},        {"ShiftRight", 0x36, false},
    {"AltLeft", 0x38, false},     {"Space", 0x39, false},        {"CapsLock", 0x3A, false},
    {"NumpadEnter", 0x1C, true},  {"ControlRight", 0x1D, true},  {"AltRight", 0x38, true},
    {"Home", 0x47, true},         {"ArrowUp", 0x48, true},       {"PageUp", 0x49, true},
    {"ArrowLeft", 0x4B, true},    {"ArrowRight", 0x4D, true},    {"End", 0x4F, true},
    {"ArrowDown", 0x50, true},    {"PageDown", 0x51, true},      {"Insert", 0x52, true},
    {"Delete", 0x53, true},
};

// Letters by their rows on the keyboard, each row's codes in a run.
constexpr struct {
  std::string_view letters;
  uint8_t first;
} kLetterRows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};

// 0, or the code with bit 8 for the E0h prefix.
uint16_t Lookup(std::string_view code) {
  for (const KeyCode& k : kNamed)
    if (k.name == code) return static_cast<uint16_t>(k.code | (k.extended ? 0x100 : 0));
  // Only "Key" followed by an upper-case letter matches: "KeyS" is at index 1 of the second row,
  // giving 0x1E + 1 = 0x1F.
  if (code.size() == 4 && code.substr(0, 3) == "Key") {
    for (const auto& row : kLetterRows)
      if (const size_t at = row.letters.find(code[3]); at != std::string_view::npos)
        return static_cast<uint16_t>(row.first + at);
  }
  // Digit1 to Digit9 count up from 0x02 to 0x0A, and Digit0 follows at 0x0B.
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<uint16_t>(code[5] == '0' ? 0x0B : 0x02 + (code[5] - '1'));
  // Only one digit is read below, so F10 is named here. F1 to F9 give 0x3B to 0x43, and F11 or F12
  // give 0.
  if (code == "F10") return 0x44;
  if (code.size() == 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9')
    return static_cast<uint16_t>(0x3B + (code[1] - '1'));
  return 0;
}

}  // namespace

std::vector<uint8_t> DomKeyBytes(std::string_view code, bool pressed) {
  const uint16_t key = Lookup(code);
  // No table entry or computed code is 0, so 0 can mean unknown.
  if (key == 0) return {};
  std::vector<uint8_t> bytes;
  if (key & 0x100) bytes.push_back(0xE0);
  // The mask drops the extended flag. A release sets bit 7, so releasing Escape (0x01) gives 0x81.
  bytes.push_back(static_cast<uint8_t>((key & 0x7F) | (pressed ? 0 : 0x80)));
  return bytes;
}

}  // namespace host
