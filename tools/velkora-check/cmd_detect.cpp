// velkora-check detect FILE
//
// Prints the encoding code that detectEncoding() gives for the first 8,192
// bytes of FILE (a host path), as a decimal number and a newline; the codes
// are those of encoding/encoding.h (2 ASCII, 3 Shift_JIS, 4 JIS, 5 EUC-JP,
// 7 UTF-8, 8/9 UTF-16 BE/LE, 10/11 UTF-32 BE/LE, 0 empty).
// Exit status: 0 success, 1 unreadable file, 2 usage.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "encoding/encoding.h"

namespace velkora::check {

namespace {

const char kUsage[] = "detect FILE   encoding code of the file's first 8192 bytes";
constexpr size_t kDetectLimit = 8192;

int runDetect(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: velkora-check %s\n", kUsage);
    return 2;
  }
  std::FILE* file = std::fopen(args[0].c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "velkora-check detect: cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::string head(kDetectLimit, '\0');
  head.resize(std::fread(&head[0], 1, kDetectLimit, file));
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(stderr, "velkora-check detect: cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::printf("%d\n", detectEncoding(head, kDetectLimit));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

Registrar registerDetect("detect", {kUsage, runDetect});

}  // namespace

}  // namespace velkora::check
