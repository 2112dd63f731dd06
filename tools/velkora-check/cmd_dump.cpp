// velkora-check dump FILE [--charset sjis|utf8]
//
// Parses a scenario (text or precompiled) exactly as the engine loads it and
// prints one JSON object per line:
//   {"block":I,"line":L,"name":N,"params":{K:V,...}}   per block, in order,
//                                                      parameters by key bytes
//   {"label":NAME,"index":I}                           per label, ascending by
//                                                      the name's bytes
//   {"warning":TEXT}                                   per parser warning
// Strings are converted from the engine charset (Shift_JIS unless --charset
// utf8) to UTF-8. FILE and "tag.ini" are read through the game file layer
// relative to the current directory (the game folder), FILE + ".iet" when
// FILE itself is missing. Exit status: 0 success, 1 unreadable file, 2 usage.
#include <cstdio>
#include <string>
#include <vector>

#include "app/ini.h"
#include "command.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/game_file.h"
#include "script/json_text.h"
#include "script/parsed_script.h"

namespace velkora::check {

namespace {

const char kUsage[] = "dump FILE [--charset sjis|utf8]   parsed script as JSON lines";

int usage() {
  std::fprintf(stderr, "usage: velkora-check %s\n", kUsage);
  return 2;
}

void writeLine(std::string& line) {
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
}

int runDump(const std::vector<std::string>& args) {
  std::string file;
  int charset = kCharsetShiftJis;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--charset") {
      if (i + 1 >= args.size()) return usage();
      const std::string& value = args[++i];
      if (value == "sjis") {
        charset = kCharsetShiftJis;
      } else if (value == "utf8") {
        charset = kCharsetUtf8;
      } else {
        return usage();
      }
    } else if (file.empty() && !args[i].empty()) {
      file = args[i];
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();

  // Names inside the engine are in its charset; the file layer converts them
  // back for the file system.
  setEngineCharset(charset);
  const std::string name = utf8ToCharset(file, charset);

  std::string bytes;
  if (readGameFile(name, bytes) && readGameFile(name + ".iet", bytes)) {
    std::fprintf(stderr, "velkora-check dump: cannot read %s\n", file.c_str());
    return 1;
  }
  CIni tagIni;
  std::string tagIniText;
  const bool haveTagIni = !readGameFile("tag.ini", tagIniText);
  if (haveTagIni) tagIni.parseDetected(tagIniText);  // as the engine reads it

  CParsedScript script;
  if (parseScriptData(bytes, charset, haveTagIni ? &tagIni : nullptr, script)) {
    std::fprintf(stderr, "velkora-check dump: %s: precompiled data is truncated\n",
                 file.c_str());
  }

  auto text = [charset](const std::string& s) { return charsetToUtf8(s, charset); };
  std::string line;
  for (size_t i = 0; i < script.blocks.size(); ++i) {
    const CScriptBlock& block = script.blocks[i];
    line = "{\"block\":" + std::to_string(i) + ",\"line\":" + std::to_string(block.line()) +
           ",\"name\":";
    appendJsonString(line, text(block.name()));
    line += ",\"params\":{";
    bool first = true;
    for (const auto& param : block.params()) {
      if (!first) line.push_back(',');
      first = false;
      appendJsonString(line, text(param.first));
      line.push_back(':');
      appendJsonString(line, text(param.second));
    }
    line += "}}";
    writeLine(line);
  }
  for (const auto& label : script.labels) {
    line = "{\"label\":";
    appendJsonString(line, text(label.first));
    line += ",\"index\":" + std::to_string(label.second) + "}";
    writeLine(line);
  }
  for (const auto& warning : script.warnings) {
    line = "{\"warning\":";
    appendJsonString(line, text(warning));
    line += "}";
    writeLine(line);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

Registrar registerDump("dump", {kUsage, runDump});

}  // namespace

}  // namespace velkora::check
