/* Preloaded into kobrix by bench/window/present_timing.sh: writes the
 * monotonic time of every picture the window hands to the screen (SDL's
 * present and surface updates), one line of nanoseconds each, to the file
 * named by KOBRIX_PRESENT_LOG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int log_fd = -2;

static void Note(void) {
  if (log_fd == -2) {
    const char* file = getenv("KOBRIX_PRESENT_LOG");
    log_fd = file ? open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  }
  if (log_fd < 0) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[32];
  const int n = snprintf(line, sizeof line, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
  if (write(log_fd, line, (size_t)n) != n) log_fd = -1;
}

#define FORWARD(ret, name, params, args)               \
  ret name params {                                    \
    static ret(*next) params;                          \
    if (!next) next = (ret(*) params)dlsym(RTLD_NEXT, #name); \
    ret r = next args;                                 \
    Note();                                            \
    return r;                                          \
  }

typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Window SDL_Window;
typedef struct SDL_Rect SDL_Rect;

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static void (*next)(SDL_Renderer*);
  if (!next) next = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  next(renderer);
  Note();
}
FORWARD(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
FORWARD(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int n), (window, rects, n))
