/*
 * Loads the FFmpeg libraries at run time, using sonames built from the major versions of the
 * headers compiled against, and resolves their functions into one table. ffmpeg() loads once and
 * publishes the table through an atomic pointer, on success only. loadedFfmpeg() reads that
 * pointer without loading.
 */
#include "video/ffmpeg_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace velkora {

namespace {

struct SLibrary {
  const char* soname;
  void* handle = nullptr;
};

// The sonames of the versions the headers describe.
SLibrary avutil{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
SLibrary avcodec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
SLibrary avformat{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
SLibrary swresample{"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
SLibrary swscale{"libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)};

SFfmpeg functions;
std::string failure;
std::atomic<const SFfmpeg*> loaded{nullptr};
std::once_flag once;

// Opens every library and looks up every function; false and failure set
// when one is missing. Handles stay open for the life of the process.
bool load() {
  for (SLibrary* library : {&avutil, &avcodec, &avformat, &swresample, &swscale}) {
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps
    // each library's symbols private, so functions are fetched by dlsym on their own library's
    // handle. A failure leaves the handles opened before it open.
    library->handle = ::dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
      const char* error = ::dlerror();
      failure = error ? error : library->soname;
      return false;
    }
  }
#define VELKORA_FFMPEG_LOOKUP(library, name)                                      \
  functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library.handle, #name)); \
  if (!functions.name) {                                                          \
    failure = std::string(library.soname) + " has no " #name;                     \
    return false;                                                                 \
  }
  VELKORA_FFMPEG_FUNCTIONS(VELKORA_FFMPEG_LOOKUP)
#undef VELKORA_FFMPEG_LOOKUP
  return true;
}

}  // namespace

const SFfmpeg* ffmpeg(std::string* why) {
  // call_once runs load() a single time, even with concurrent callers. After a failure, every
  // later call returns null with the same failure text.
  std::call_once(once, [] {
    if (load()) loaded.store(&functions);
  });
  const SFfmpeg* result = loaded.load();
  if (!result && why) *why = failure;
  return result;
}

const SFfmpeg* loadedFfmpeg() { return loaded.load(); }

}  // namespace velkora
