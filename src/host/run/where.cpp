#include "host/run/where.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace host {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits with at most one decimal point, a digit on either side of it.
bool IsDecimal(std::string_view text) {
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return AllDigits(text);
  return AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
}

// The value of a decimal (IsDecimal) of any length. Past 10^15 it only has to
// be too large: infinity. Below the smallest double it is 0.
double DecimalValue(std::string_view text) {
  const std::string_view whole = text.substr(0, text.find('.'));
  const size_t zeros = std::min(whole.find_first_not_of('0'), whole.size());
  if (whole.size() - zeros > 15) return std::numeric_limits<double>::infinity();
  // strtod, not from_chars: the page's C++ library reads no floating point
  // with from_chars. The text is digits and a point, so the locale cannot
  // matter; a value too small for a double comes out as 0 or next to it.
  const std::string digits(text);
  return std::strtod(digits.c_str(), nullptr);
}

std::string TooLong(std::string_view text) {
  return Quoted(text) + " is more than " + std::to_string(kLongestRunSeconds) + " seconds (" +
         std::to_string(kLongestRunSeconds / 3600) + " hours), the longest run";
}

}  // namespace

std::string_view SceneTitle(std::string_view name) {
  for (const SceneAlias& scene : kSceneAliases)
    if (name == scene.name) return scene.title;
  return name;
}

std::string SceneAliasList() {
  std::string list;
  for (const SceneAlias& scene : kSceneAliases) list += (list.empty() ? "" : ", ") + std::string(scene.alias);
  return list;
}

std::optional<Where> ParseWhere(std::string_view text, std::string& why) {
  Where where;
  where.text = text;
  for (const SceneAlias& scene : kSceneAliases) {
    if (SameLetters(text, scene.alias) || SameLetters(text, scene.name)) {
      where.scene = scene.name;
      return where;
    }
  }
  // Seconds, or whole minutes and seconds written with two digits before any point.
  std::optional<double> seconds;
  if (const size_t colon = text.find(':'); colon == std::string_view::npos) {
    if (IsDecimal(text)) seconds = DecimalValue(text);
  } else {
    const std::string_view minutes = text.substr(0, colon);
    const std::string_view inMinute = text.substr(colon + 1);
    if (AllDigits(minutes) && inMinute.size() >= 2 && AllDigits(inMinute.substr(0, 2)) && IsDecimal(inMinute) &&
        DecimalValue(inMinute) < 60)
      seconds = DecimalValue(minutes) * 60 + DecimalValue(inMinute);
  }
  if (!seconds) {
    why = Quoted(text) + " is neither a scene (" + SceneAliasList() + ") nor a time (83.5 or 1:23.5)";
    return std::nullopt;
  }
  if (!(*seconds <= kLongestRunSeconds)) {
    why = TooLong(text);
    return std::nullopt;
  }
  where.seconds = *seconds;
  return where;
}

std::optional<double> ParseSeconds(std::string_view text, std::string& why) {
  if (!IsDecimal(text)) {
    why = Quoted(text) + " is not a number of seconds, like 90 or 2.5";
    return std::nullopt;
  }
  const double seconds = DecimalValue(text);
  if (!(seconds <= kLongestRunSeconds)) {
    why = TooLong(text);
    return std::nullopt;
  }
  return seconds;
}

std::string Quoted(std::string_view text) {
  constexpr size_t kLongest = 64;
  size_t shown = std::min(text.size(), kLongest);
  // Not in the middle of a UTF-8 sequence.
  while (shown < text.size() && shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
  std::string quoted = "'";
  for (const char c : text.substr(0, shown))
    quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return quoted + (shown < text.size() ? "...'" : "'");
}

std::string FormatTime(double seconds) {
  const double tenths = std::floor(std::max(0.0, seconds) * 10);
  const auto whole = static_cast<long long>(tenths / 10);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", whole / 60, whole % 60,
                static_cast<long long>(tenths) % 10);
  return text;
}

}  // namespace host
