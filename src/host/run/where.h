// A point of the show as the user names it (--start-at, --stop-at): a
// scene's start or a time from power-on. host/seek.h turns it into a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Each scene's short name as --help lists it, its routine's name as the
// trace has it, and its name for people (titles, the page, the inspector).
struct SceneAlias {
  const char* alias;
  const char* name;
  const char* title;
};
inline constexpr SceneAlias kSceneAliases[] = {
    {"opening", "RunOpeningScene", "Opening"},
    {"credits", "ShowCreditsScreen", "Credits"},
    {"grid", "RunGridScene", "Zoom Grid"},
    {"heat", "RunHeatScene", "Heat Diffusion"},
    {"fade", "RunPictureFadeScene", "Picture Fade"},
    {"dedication", "ShowDedicationScreen", "Dedication"},
    {"transition", "RunPictureTransition", "Picture Wipe"},
    {"cubes", "RunCubeScene", "Twin Cubes"},
    {"greetings", "ShowGreetingsScreen", "Greetings"},
    {"end", "RunEndScene", "End Picture"},
};

// The name for people of a scene given by its routine's name; anything else
// (an order position of a module) as it is.
std::string_view SceneTitle(std::string_view name);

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
