// A point of the show as the user names it (--start-at, --stop-at): a
// scene's start or a time from power-on. host/seek.h turns it into a time.
#pragma once

#include <cstdint>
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

// The longest time a run may be asked to reach or last: six hours. Its
// audio still fits one WAV (16-bit stereo at 44.1 kHz, 3.8 of the 4 GiB a
// RIFF header can count), and in nanoseconds it is far inside the clock.
inline constexpr uint32_t kLongestRunSeconds = 6 * 3600;

// "cubes", "RunCubeScene", "83.5", "1:23", "1:23.5"; nullopt and a reason otherwise.
std::optional<Where> ParseWhere(std::string_view text, std::string& why);

// A number of seconds from 0 to kLongestRunSeconds written as digits with at
// most one decimal point ("90", "2.5", "0.0001"); nullopt and a reason otherwise.
std::optional<double> ParseSeconds(std::string_view text, std::string& why);

// 'text' for messages: a long value cut short, control characters as '?'.
std::string Quoted(std::string_view text);

// "opening, credits, ..., end" for help and messages.
std::string SceneAliasList();

// "1:23.4" for titles and messages.
std::string FormatTime(double seconds);

}  // namespace host
