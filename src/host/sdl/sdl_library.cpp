/*
 * Loads SDL2 at run time and fills the shared function table through dlsym. The define keeps the
 * header's call macros out of this file, so the binding code sees SDL's own declarations.
 */
#define VEXOR_SDL_BINDING
#include "host/sdl/sdl_library.h"

#include <dlfcn.h>

namespace host::sdl {

Functions functions;

namespace {

// The runtime library's name, as the SDL2 runtime package installs it.
constexpr const char* kLibrary = "libSDL2-2.0.so.0";

}  // namespace

bool LoadSdl(std::string& error) {
  // Set only after every symbol binds, so a failed load can be tried again.
  static void* library = nullptr;
  if (library) return true;
  void* const opened = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!opened) {
    const char* why = dlerror();
    error = std::string("the SDL2 library cannot be opened: ") + (why ? why : kLibrary);
    return false;
  }
  // Bound into a local table and copied over only when none is missing, so callers never see a
  // half-bound table.
  Functions bound;
  std::string missing;
#define VEXOR_SDL_BIND(name)                                                    \
  bound.name = reinterpret_cast<decltype(bound.name)>(dlsym(opened, #name));    \
  if (!bound.name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  VEXOR_SDL_FUNCTIONS(VEXOR_SDL_BIND)
#undef VEXOR_SDL_BIND
  if (!missing.empty()) {
    error = std::string(kLibrary) + " is too old: it lacks " + missing;
    dlclose(opened);
    return false;
  }
  functions = bound;
  library = opened;
  return true;
}

}  // namespace host::sdl
