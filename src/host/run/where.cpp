#include "host/run/where.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Digits with at most one decimal point, at least one digit before it.
std::optional<double> ParseSeconds(std::string_view text) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  bool point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && !point && i + 1 < text.size()) point = true;
    else if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  return std::stod(std::string(text));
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
  std::optional<double> seconds;
  if (const size_t colon = text.find(':'); colon == std::string_view::npos) {
    seconds = ParseSeconds(text);
  } else {
    const std::string_view minutes = text.substr(0, colon);
    const auto inMinute = ParseSeconds(text.substr(colon + 1));
    const bool wholeMinutes = !minutes.empty() && minutes.find_first_not_of("0123456789") == std::string_view::npos;
    if (wholeMinutes && inMinute && *inMinute < 60 && colon + 3 <= text.size() &&
        std::isdigit(static_cast<unsigned char>(text[colon + 2])))
      seconds = std::stod(std::string(minutes)) * 60 + *inMinute;
  }
  if (!seconds) {
    why = "'" + std::string(text) + "' is neither a scene (" + SceneAliasList() +
          ") nor a time (83.5 or 1:23.5)";
    return std::nullopt;
  }
  where.seconds = *seconds;
  return where;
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
