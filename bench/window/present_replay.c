/* The floor of the window's presenting: a window of the given size that hands
 * the rectangles in a log of kobrix's presents (present_shim.c with
 * KOBRIX_PRESENT_RECTS) to the X server at the same times after the first,
 * sleeping in between and reading its events at each, as any X client must.
 * It draws nothing: the cost is SDL's and the X server's alone. After the
 * last present it waits for its events until it is ended.
 *
 * Given a WAV (16-bit stereo, as a headless run's --audio writes it), it also
 * plays that from the first present through SDL's audio device with the
 * window's buffer of 1024 frames: the floor of a window that sounds, with
 * the sound already mixed.
 *
 *   present_replay LOG WIDTH HEIGHT [WAV] */
#define _GNU_SOURCE
#include <SDL2/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long Ns(const struct timespec* t) { return (long long)t->tv_sec * 1000000000LL + t->tv_nsec; }

static Uint8* sound;
static Uint32 sound_size, sound_at;

static void Play(void* userdata, Uint8* out, int len) {
  (void)userdata;
  const Uint32 left = sound_size - sound_at, n = (Uint32)len < left ? (Uint32)len : left;
  memcpy(out, sound + sound_at, n);
  memset(out + n, 0, (size_t)len - n);
  sound_at += n;
}

/* Opens the device for the WAV at path, paused; 0 when it cannot. */
static SDL_AudioDeviceID OpenSound(const char* path) {
  SDL_AudioSpec wav;
  if (!SDL_LoadWAV(path, &wav, &sound, &sound_size)) {
    fprintf(stderr, "present_replay: %s: %s\n", path, SDL_GetError());
    return 0;
  }
  if (wav.format != AUDIO_S16SYS || wav.channels != 2) {
    fprintf(stderr, "present_replay: %s: not 16-bit stereo\n", path);
    return 0;
  }
  SDL_AudioSpec want = {0}, have;
  want.freq = wav.freq;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Play;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
  if (!id) fprintf(stderr, "present_replay: no audio device (%s)\n", SDL_GetError());
  return id;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: present_replay LOG WIDTH HEIGHT [WAV]\n");
    return 2;
  }
  FILE* log = fopen(argv[1], "r");
  if (!log) {
    fprintf(stderr, "present_replay: cannot read %s\n", argv[1]);
    return 1;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | (argc == 5 ? SDL_INIT_AUDIO : 0)) != 0) {
    fprintf(stderr, "present_replay: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("present replay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        atoi(argv[2]), atoi(argv[3]), 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : NULL;
  if (!surface) {
    fprintf(stderr, "present_replay: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 40, 40, 40));
  const SDL_AudioDeviceID device = argc == 5 ? OpenSound(argv[4]) : 0;
  if (argc == 5 && !device) return 1;
  static char line[65536];
  static SDL_Rect rects[4096];
  long long first = -1;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (fgets(line, sizeof line, log)) {
    char* p = line;
    const long long t = strtoll(p, &p, 10);
    const int count = (int)strtol(p, &p, 10);
    int n = 0;
    for (; n < count && n < 4096; ++n) {
      rects[n].x = (int)strtol(p, &p, 10);
      rects[n].y = (int)strtol(p, &p, 10);
      rects[n].w = (int)strtol(p, &p, 10);
      rects[n].h = (int)strtol(p, &p, 10);
    }
    if (first < 0) {
      first = t;
      if (device) SDL_PauseAudioDevice(device, 0);
    }
    const long long due = Ns(&start) + (t - first);
    const struct timespec at = {(time_t)(due / 1000000000LL), (long)(due % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL);
    SDL_PumpEvents();
    if (n == 0) {
      SDL_UpdateWindowSurface(window);
    } else {
      SDL_UpdateWindowSurfaceRects(window, rects, n);
    }
  }
  // The show may have ended on a still picture: idle as a window does until ended.
  SDL_Event e;
  while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
