#include "engine/platform/platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>

#include "engine/platform/sdl_internal.h"
#include "engine/runtime/error.h"

namespace engine::platform {

static bool gStarted = false;
static std::string gTitle;

// The software GL driver asks for and frees megabytes of scene and vertex
// memory every frame. With the allocator's defaults those blocks are mapped
// and unmapped each time, and every page of them faults in afresh (about
// 100000 minor faults in a few seconds of 10000 sprites). Kept in the heap
// and not trimmed back, the same pages serve frame after frame.
static void KeepFrameMemory()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

bool Startup(std::string& error)
{
    if (gStarted) return true;
    KeepFrameMemory();
    // The window's close button must not end the program, and neither
    // should SDL turn SIGINT or SIGTERM into a close request the game ignores
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Only the desktop's own video services: without them the game must
    // stop with a clear line, not open an invisible off-screen display
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return false;
    }
    gStarted = true;
    // A full-screen window's real size comes only in the window system's own
    // messages when SDL already believed the size it asked for
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#ifdef __SANITIZE_ADDRESS__
    // SDL unloads the desktop bus library when it quits, which leaves the
    // leak checker unable to name (and so to pass over) that library's own
    // never-freed buffers; one more reference keeps it loaded until exit
    dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD);
#endif
    SetSystemDriver(&SdlSystemDriver());
    SetFatalPresenter(ShowErrorBox);
    return true;
}

void Shutdown()
{
    if (!gStarted) return;
    // Timers post their ticks from SDL's timer thread, and SDL_Quit takes
    // the event queue down (with the video) before that thread: a tick
    // posted in between locked a freed mutex, which hung the game at exit
    // or broke the heap. The thread goes first, while the queue still stands.
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    SetSystemDriver(nullptr);
    SetFatalPresenter(nullptr);
    SDL_Quit();
    gStarted = false;
}

bool Started() { return gStarted; }

void SetAppTitle(const std::string& title) { gTitle = title; }
const std::string& AppTitle() { return gTitle; }

} // namespace engine::platform
