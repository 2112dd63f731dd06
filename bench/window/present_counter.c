/* Counts what a program shows in its SDL window, for bench/window/idle.py.
 *
 * Preloaded into the engine (LD_PRELOAD), it wraps the calls that put a
 * frame on the screen, whichever way a build presents: SDL's renderer
 * (SDL_RenderPresent), OpenGL buffer swaps (SDL_GL_SwapWindow) and the
 * window framebuffer (SDL_UpdateWindowSurface, SDL_UpdateWindowSurfaceRects).
 * The counts live in a small file named by $PRESENT_COUNTER_FILE, mapped
 * shared, so the benchmark reads them while the program runs:
 *   word 0: presents so far
 *   word 1: CLOCK_MONOTONIC ns of the first present into a shown window
 */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static volatile uint64_t* counters;

static void openCounters(void) {
  if (counters) return;
  const char* path = getenv("PRESENT_COUNTER_FILE");
  if (!path) return;
  int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, 2 * sizeof(uint64_t)) == 0) {
    void* p = mmap(NULL, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) counters = (volatile uint64_t*)p;
  }
  close(fd);
}

static void count(SDL_Window* window) {
  openCounters();
  if (!counters) return;
  counters[0] += 1;
  if (counters[1] == 0 && window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    counters[1] = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
  }
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

void SDL_RenderPresent(SDL_Renderer* renderer) {
  count(SDL_RenderGetWindow(renderer));
  NEXT(SDL_RenderPresent)(renderer);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  count(window);
  NEXT(SDL_GL_SwapWindow)(window);
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
  count(window);
  return NEXT(SDL_UpdateWindowSurface)(window);
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int numrects) {
  count(window);
  return NEXT(SDL_UpdateWindowSurfaceRects)(window, rects, numrects);
}
