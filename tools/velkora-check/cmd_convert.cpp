// velkora-check convert FROM TO
//
// Converts standard input to standard output with the engine's translate().
// Encoding names: ascii, sjis, jis, euc, iso2022jp, utf8, utf16be, utf16le.
// Exit status: 0 success, 1 write error, 2 usage (unknown name).
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "encoding/encoding.h"

namespace velkora::check {

namespace {

const char kUsage[] = "convert FROM TO   stdin -> stdout (ascii sjis jis euc iso2022jp utf8 utf16be utf16le)";

int encodingByName(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } kNames[] = {
      {"ascii", kEncodingAscii},    {"sjis", kEncodingShiftJis},      {"jis", kEncodingJis},
      {"euc", kEncodingEucJp},      {"iso2022jp", kEncodingIso2022Jp}, {"utf8", kEncodingUtf8},
      {"utf16be", kEncodingUtf16Be}, {"utf16le", kEncodingUtf16Le},
  };
  for (const auto& entry : kNames) {
    if (name == entry.name) {
      return entry.code;
    }
  }
  return kEncodingUnknown;
}

int runConvert(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: velkora-check %s\n", kUsage);
    return 2;
  }
  const int from = encodingByName(args[0]);
  const int to = encodingByName(args[1]);
  for (int i = 0; i < 2; ++i) {
    if ((i == 0 ? from : to) == kEncodingUnknown) {
      std::fprintf(stderr, "velkora-check convert: unknown encoding \"%s\"\n", args[i].c_str());
      return 2;
    }
  }
  std::string input;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    input.append(buffer, got);
  }
  const std::string output = translate(input, from, to);
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() || std::fflush(stdout) != 0) {
    return 1;
  }
  return 0;
}

Registrar registerConvert("convert", {kUsage, runConvert});

}  // namespace

}  // namespace velkora::check
