// velkora-rft: writes a pre-rendered font file (".rft") from a TrueType or
// OpenType font, for games that ship their glyphs drawn.
//
//   velkora-rft [--version 0|1|2|3] [--utf8] [--color32] [--chars TEXT] FONT SIZE OUT
//
// The engine finds face F at size S as "F_S.rft", so name OUT accordingly.
// --utf8 and --color32 apply to version 3 (the default); version 2 is always
// 32-bit colour, versions 0 to 2 always Shift_JIS. --chars (UTF-8) limits
// the file to the given characters (the letter A is always kept: older
// versions are recognised by it).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rft_writer.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: velkora-rft [--version 0|1|2|3] [--utf8] [--color32] [--chars TEXT] FONT SIZE OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkora;
  rft::CWriterOptions options;
  std::string chars;
  bool haveChars = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" && i + 1 < argc) {
      options.version = std::atoi(argv[++i]);
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (arg == "--color32") {
      options.color32 = true;
    } else if (arg == "--chars" && i + 1 < argc) {
      chars = argv[++i];
      haveChars = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 3) return usage();
  const int size = std::atoi(positional[1].c_str());
  if (haveChars) {
    options.codes = rft::codesOfText(chars, options.version == 3 && options.utf8);
    if (options.codes.empty()) options.codes.insert('A');
  }

  std::vector<uint8_t> bytes;
  std::string error;
  if (rft::writeRenderedFont(positional[0], size, options, bytes, error)) {
    std::fprintf(stderr, "velkora-rft: %s\n", error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(positional[2].c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "velkora-rft: cannot write %s\n", positional[2].c_str());
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "velkora-rft: cannot write %s\n", positional[2].c_str());
    return 1;
  }
  return 0;
}
