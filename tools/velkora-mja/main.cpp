// velkora-mja: makes a motion-JPEG movie (".mja") for video layers from a
// sequence of images (PNG, JPEG or PSD, read as the engine reads them).
//
//   velkora-mja [--fps N] [--quality Q] [--alpha] OUT.mja FRAME...
//
// --fps sets the frame rate (default 30), --quality the JPEG quality 1..100
// (default 90). With --alpha every frame also carries its image's alpha
// channel, so the movie can be shown over the scene with transparency.
// Frames must all have the size of the first.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "image/image_loaders.h"
#include "render/surface.h"
#include "encoding/charset.h"
#include "video/mja_writer.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: velkora-mja [--fps N] [--quality Q] [--alpha] OUT.mja FRAME...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkora;
  long fps = 30, quality = 90;
  bool alpha = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fps" && i + 1 < argc) {
      fps = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--quality" && i + 1 < argc) {
      quality = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--alpha") {
      alpha = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 2 || fps < 1 || fps > 1000 || quality < 1 || quality > 100) return usage();

  // Paths on the command line are the system's own (UTF-8).
  setEngineCharset(kCharsetUtf8);
  auto loaders = createEngineImageLoaders(std::make_shared<CFileFactory>());
  CMjaWriter writer(static_cast<uint32_t>(fps), alpha, static_cast<int>(quality));
  for (size_t i = 1; i < positional.size(); ++i) {
    CSurface surface;
    if (loaders->load(surface, positional[i])) {
      std::fprintf(stderr, "velkora-mja: cannot read %s\n", positional[i].c_str());
      return 1;
    }
    if (writer.addFrame(surface)) {
      std::fprintf(stderr, "velkora-mja: %s: not the size of the first frame\n", positional[i].c_str());
      return 1;
    }
  }
  std::string error;
  if (writer.writeFile(positional[0], &error)) {
    std::fprintf(stderr, "velkora-mja: cannot write %s: %s\n", positional[0].c_str(), error.c_str());
    return 1;
  }
  std::printf("%s: %zu frames, %ld fps%s\n", positional[0].c_str(), writer.frameCount(), fps, alpha ? ", alpha" : "");
  return 0;
}
