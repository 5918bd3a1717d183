// SDL2, opened when a window is asked for rather than at program start: a
// headless run (every render, and the tests) never maps SDL and the fifty
// libraries it brings, which would cost each run a few milliseconds.
//
// Include this in place of <SDL.h>. The SDL functions the window uses are
// called through pointers that LoadSdl binds; the code calls them by their
// usual names.
#pragma once

#include <SDL.h>

#include <string>

#define VEXOR_SDL_FUNCTIONS(X)                                                                      \
  X(SDL_ClearQueuedAudio) X(SDL_CloseAudioDevice) X(SDL_CreateRenderer) X(SDL_CreateTexture)      \
  X(SDL_CreateWindow) X(SDL_DestroyRenderer) X(SDL_DestroyTexture) X(SDL_DestroyWindow)           \
  X(SDL_GL_GetProcAddress) X(SDL_GetCurrentVideoDriver) X(SDL_GetError) X(SDL_GetHint)            \
  X(SDL_GetKeyboardFocus)                                                                         \
  X(SDL_GetQueuedAudioSize) X(SDL_GetRendererInfo) X(SDL_GetRendererOutputSize)                    \
  X(SDL_GetWindowFlags) X(SDL_GetWindowFromID) X(SDL_GetWindowID) X(SDL_GetWindowSize)            \
  X(SDL_Init) X(SDL_InitSubSystem) X(SDL_LockTexture) X(SDL_OpenAudioDevice)                       \
  X(SDL_PauseAudioDevice) X(SDL_PollEvent) X(SDL_PushEvent) X(SDL_QueueAudio) X(SDL_Quit)          \
  X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderFillRects) X(SDL_RenderPresent)                \
  X(SDL_RenderTargetSupported)                                                                    \
  X(SDL_SetHint) X(SDL_SetRenderDrawColor) X(SDL_SetRenderTarget) X(SDL_SetTextureAlphaMod)        \
  X(SDL_SetTextureBlendMode) X(SDL_SetTextureScaleMode)                                            \
  X(SDL_SetWindowFullscreen) X(SDL_SetWindowSize) X(SDL_SetWindowTitle) X(SDL_UnlockTexture)      \
  X(SDL_UpdateTexture)                                                                            \
  X(SDL_WaitEventTimeout)

namespace host::sdl {

struct Functions {
#define VEXOR_SDL_POINTER(name) decltype(&::name) name = nullptr;
  VEXOR_SDL_FUNCTIONS(VEXOR_SDL_POINTER)
#undef VEXOR_SDL_POINTER
};
extern Functions functions;

// Opens the SDL2 library and binds the functions above; once is enough.
// False, with the reason in error, when it is not installed or lacks one.
bool LoadSdl(std::string& error);

}  // namespace host::sdl

// From here on the names call through the bound pointers (but not in the
// file that binds them).
#ifndef VEXOR_SDL_BINDING
#define SDL_ClearQueuedAudio ::host::sdl::functions.SDL_ClearQueuedAudio
#define SDL_CloseAudioDevice ::host::sdl::functions.SDL_CloseAudioDevice
#define SDL_CreateRenderer ::host::sdl::functions.SDL_CreateRenderer
#define SDL_CreateTexture ::host::sdl::functions.SDL_CreateTexture
#define SDL_CreateWindow ::host::sdl::functions.SDL_CreateWindow
#define SDL_DestroyRenderer ::host::sdl::functions.SDL_DestroyRenderer
#define SDL_DestroyTexture ::host::sdl::functions.SDL_DestroyTexture
#define SDL_DestroyWindow ::host::sdl::functions.SDL_DestroyWindow
#define SDL_GL_GetProcAddress ::host::sdl::functions.SDL_GL_GetProcAddress
#define SDL_GetCurrentVideoDriver ::host::sdl::functions.SDL_GetCurrentVideoDriver
#define SDL_GetError ::host::sdl::functions.SDL_GetError
#define SDL_GetHint ::host::sdl::functions.SDL_GetHint
#define SDL_GetKeyboardFocus ::host::sdl::functions.SDL_GetKeyboardFocus
#define SDL_GetQueuedAudioSize ::host::sdl::functions.SDL_GetQueuedAudioSize
#define SDL_GetRendererInfo ::host::sdl::functions.SDL_GetRendererInfo
#define SDL_GetRendererOutputSize ::host::sdl::functions.SDL_GetRendererOutputSize
#define SDL_GetWindowFlags ::host::sdl::functions.SDL_GetWindowFlags
#define SDL_GetWindowFromID ::host::sdl::functions.SDL_GetWindowFromID
#define SDL_GetWindowID ::host::sdl::functions.SDL_GetWindowID
#define SDL_GetWindowSize ::host::sdl::functions.SDL_GetWindowSize
#define SDL_Init ::host::sdl::functions.SDL_Init
#define SDL_InitSubSystem ::host::sdl::functions.SDL_InitSubSystem
#define SDL_LockTexture ::host::sdl::functions.SDL_LockTexture
#define SDL_OpenAudioDevice ::host::sdl::functions.SDL_OpenAudioDevice
#define SDL_PauseAudioDevice ::host::sdl::functions.SDL_PauseAudioDevice
#define SDL_PollEvent ::host::sdl::functions.SDL_PollEvent
#define SDL_PushEvent ::host::sdl::functions.SDL_PushEvent
#define SDL_QueueAudio ::host::sdl::functions.SDL_QueueAudio
#define SDL_Quit ::host::sdl::functions.SDL_Quit
#define SDL_RenderClear ::host::sdl::functions.SDL_RenderClear
#define SDL_RenderCopy ::host::sdl::functions.SDL_RenderCopy
#define SDL_RenderFillRects ::host::sdl::functions.SDL_RenderFillRects
#define SDL_RenderPresent ::host::sdl::functions.SDL_RenderPresent
#define SDL_RenderTargetSupported ::host::sdl::functions.SDL_RenderTargetSupported
#define SDL_SetHint ::host::sdl::functions.SDL_SetHint
#define SDL_SetRenderDrawColor ::host::sdl::functions.SDL_SetRenderDrawColor
#define SDL_SetRenderTarget ::host::sdl::functions.SDL_SetRenderTarget
#define SDL_SetTextureAlphaMod ::host::sdl::functions.SDL_SetTextureAlphaMod
#define SDL_SetTextureBlendMode ::host::sdl::functions.SDL_SetTextureBlendMode
#define SDL_SetTextureScaleMode ::host::sdl::functions.SDL_SetTextureScaleMode
#define SDL_SetWindowFullscreen ::host::sdl::functions.SDL_SetWindowFullscreen
#define SDL_SetWindowSize ::host::sdl::functions.SDL_SetWindowSize
#define SDL_SetWindowTitle ::host::sdl::functions.SDL_SetWindowTitle
#define SDL_UnlockTexture ::host::sdl::functions.SDL_UnlockTexture
#define SDL_UpdateTexture ::host::sdl::functions.SDL_UpdateTexture
#define SDL_WaitEventTimeout ::host::sdl::functions.SDL_WaitEventTimeout
#endif
