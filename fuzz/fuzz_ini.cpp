// Fuzzes the INI reader as system.ini and as tag.ini: parsing with either
// multi-byte rule and with encoding detection, storing the "WINDOWS"
// section into the settings table as boot does, and using the text as the
// tag.ini table of a scenario whose line tags go through it.
//
// Input: byte 0 chooses the mode (bit 0 UTF-8 scanning, bit 1 detection,
// bit 2 Shift_JIS scenario); the rest is the INI text.
#include <cstdint>
#include <string>

#include "app/boot.h"
#include "app/ini.h"
#include "encoding/charset.h"
#include "script/parsed_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  CIni ini;
  if (mode & 2) {
    ini.parseDetected(text);
  } else {
    ini.parse(text, (mode & 1) != 0);
  }
  for (const auto& section : ini.sections()) {
    for (const auto& entry : section.second) ini.get(section.first, entry.first);
  }
  storeIniSettings(ini);

  // Line tags whose names the table may or may not list, with and without
  // arguments.
  static const std::string scenario =
      "bg bg01,500\nchara name,face,pos,extra\na\nWINDOWS x,y\n*label\ntext[r]\nbg\n";
  CParsedScript script;
  parseScriptData(scenario, (mode & 4) ? kCharsetShiftJis : kCharsetUtf8, &ini, script);
  return 0;
}
