// A point of the show as the user names it (--start-at, --stop-at): a
// scene's start or a time from power-on. host/seek.h turns it into a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// A short name for each scene, as --help lists them, and its name in the trace.
struct SceneAlias {
  const char* alias;
  const char* name;
};
inline constexpr SceneAlias kSceneAliases[] = {
    {"opening", "RunOpeningScene"},         {"credits", "ShowCreditsScreen"},
    {"grid", "RunGridScene"},               {"heat", "RunHeatScene"},
    {"fade", "RunPictureFadeScene"},        {"dedication", "ShowDedicationScreen"},
    {"transition", "RunPictureTransition"}, {"cubes", "RunCubeScene"},
    {"greetings", "ShowGreetingsScreen"},   {"end", "RunEndScene"},
};

// A scene's start (by its trace name) or a time in seconds from power-on.
struct Where {
  std::string scene;  // empty for a time
  double seconds = 0;
  std::string text;   // as the user wrote it, for messages
};

// "cubes", "RunCubeScene", "83.5", "1:23", "1:23.5"; nullopt and a reason otherwise.
std::optional<Where> ParseWhere(std::string_view text, std::string& why);

// "opening, credits, ..., end" for help and messages.
std::string SceneAliasList();

// "1:23.4" for titles and messages.
std::string FormatTime(double seconds);

}  // namespace host
