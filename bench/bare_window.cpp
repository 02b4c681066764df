// The floor the game's start-up is measured against: a bare SDL window with
// an OpenGL context, one clear and one swap, and nothing of this engine.
// bench_startup runs it as its child in place of the game ("bare") and times
// it the same way: from just before exec to the moment after the swap,
// which it writes to the pipe it is given.
//   bench_bare_window FD
#include <GL/gl.h>
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", 32, 32, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 1;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    double done = ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
    bool written = write(std::atoi(argv[1]), &done, sizeof done) == sizeof done;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return written ? 0 : 1;
}
