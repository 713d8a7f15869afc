/* Preloaded into kobrix by bench/window/present_timing.sh: writes the
 * monotonic time of every picture the window hands to the screen (SDL's
 * present and surface updates), one line of nanoseconds each, to the file
 * named by KOBRIX_PRESENT_LOG. With KOBRIX_PRESENT_RECTS (floor_bench.sh) the
 * lines go there instead with the rectangles updated after the time: "T N
 * x y w h ..." (N = 0: the whole window), for present_replay.c. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Window SDL_Window;
typedef struct SDL_Rect {
  int x, y, w, h;
} SDL_Rect;

static int log_fd = -2;
static int with_rects = 0;

static void NoteRects(const SDL_Rect* rects, int count) {
  if (log_fd == -2) {
    const char* file = getenv("KOBRIX_PRESENT_RECTS");
    with_rects = file != NULL;
    if (!file) file = getenv("KOBRIX_PRESENT_LOG");
    log_fd = file ? open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  }
  if (log_fd < 0) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[4096];
  int n = snprintf(line, sizeof line, "%lld", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
  if (with_rects) {
    n += snprintf(line + n, sizeof line - (size_t)n, " %d", count);
    for (int i = 0; i < count && n < (int)sizeof line - 64; ++i) {
      n += snprintf(line + n, sizeof line - (size_t)n, " %d %d %d %d", rects[i].x, rects[i].y, rects[i].w,
                    rects[i].h);
    }
  }
  line[n++] = '\n';
  if (write(log_fd, line, (size_t)n) != n) log_fd = -1;
}

static void Note(void) { NoteRects(NULL, 0); }

/* SDL's own function: the next in the global scope, or, where kobrix loads
 * SDL with the window's module (privately, so not there), SDL's as loaded. */
static void* Real(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (sdl) f = dlsym(sdl, name);
  }
  return f;
}

#define FORWARD(ret, name, params, args)               \
  ret name params {                                    \
    static ret(*next) params;                          \
    if (!next) next = (ret(*) params)Real(#name);         \
    ret r = next args;                                 \
    Note();                                            \
    return r;                                          \
  }

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static void (*next)(SDL_Renderer*);
  if (!next) next = (void (*)(SDL_Renderer*))Real("SDL_RenderPresent");
  next(renderer);
  Note();
}
FORWARD(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static int (*next)(SDL_Window*, const SDL_Rect*, int);
  if (!next) next = (int (*)(SDL_Window*, const SDL_Rect*, int))Real("SDL_UpdateWindowSurfaceRects");
  const int r = next(window, rects, count);
  NoteRects(rects, count);
  return r;
}
