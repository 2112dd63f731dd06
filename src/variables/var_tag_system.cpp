// The var tag's queries of the clock, the files, the command line and the
// installed fonts.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/file.h"
#include "file/file_helpers.h"
#include "file/velkora_pack_file.h"
#include "platform/calendar.h"
#include "platform/fs.h"
#include "platform/installed_fonts.h"
#include "variables/string_functions.h"
#include "variables/var_tag.h"

namespace velkora {

namespace {

constexpr size_t kCrcBlockSize = 1048576;
const char kDefaultTimeFormat[] = "yyyy/MM/dd hh:mm:ss";

bool flagOn(const CScriptBlock& block, const char* key) { return block.has(key) && block.get(key) != "0"; }

}  // namespace

void CVarTag::date(const CScriptBlock& block, const std::string& name) {
  const std::time_t t =
      block.has("unixtime") ? static_cast<std::time_t>(block.getInt("unixtime")) : platform::currentUnixTime();
  const std::tm local = platform::localCalendar(t);
  variables_.setInteger(name + ".year", local.tm_year + 1900);
  variables_.setInteger(name + ".month", local.tm_mon + 1);
  variables_.setInteger(name + ".day", local.tm_mday);
  variables_.setInteger(name + ".hour", local.tm_hour);
  variables_.setInteger(name + ".minute", local.tm_min);
  variables_.setInteger(name + ".second", local.tm_sec);
}

namespace {

// Whether a game name opens relative to the save-data folder: a plain file
// there, or else an entry of the main archive; magic names are expanded
// first. The name is made a full path rather than making the save folder
// the current directory, which would move the relative opens of the
// surface loader thread along with it.
bool saveFileOpens(const std::string& file) {
  std::string name = file;
  if (!name.empty() && name[0] == ':') {
    const size_t end = std::min(name.find_first_of("\\/", 1), name.size());
    std::string base;
    if (end == 1 || magicPath(name.substr(1, end - 1), base)) return false;
    name = base + name.substr(end);
  }
  if (std::FILE* plain = platform::openFile(saveFolderPath(name), "rb")) {
    std::fclose(plain);
    return true;
  }
  CPackFile entry;
  return !entry.openInArchive(packPath(), name);
}

}  // namespace

void CVarTag::fileExists(const CScriptBlock& block, const std::string& name) {
  const std::string& file = block.get("file");
  bool opens = false;
  if (flagOn(block, "save")) {
    opens = saveFileOpens(file);
  } else {
    CVelkoraPackFile f;
    opens = !f.open(file);
  }
  variables_.setInteger(name, opens ? 1 : 0);
}

void CVarTag::fileUpdateTime(const CScriptBlock& block, const std::string& name) {
  std::tm written{};
  const std::time_t seconds = fileTimeAt(saveFolderPath(block.get("file")), &written);
  if (seconds == 0) {
    variables_.setString(name, block.get("noexist"));
    return;
  }
  const std::string& format = block.get("format");
  variables_.setString(name, formatDateTime(format.empty() ? kDefaultTimeFormat : format, written, engineCharset()));
}

void CVarTag::fileCrc(const CScriptBlock& block, const std::string& name) {
  CFile file;  // a plain file only: archives are not searched
  if (file.open(block.get("file"))) {
    variables_.setString(name, std::string());
    return;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<unsigned char> buffer(kCrcBlockSize);
  for (;;) {
    const size_t got = file.read(buffer.data(), buffer.size());
    if (got == 0) break;
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
  }
  const bool zerox = flagOn(block, "zerox");
  const bool caps = flagOn(block, "caps");
  const char* format = zerox ? (caps ? "0x%X" : "0x%x") : (caps ? "%X" : "%x");
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(crc));
  variables_.setString(name, text);
}

void CVarTag::exeParameters(const std::string& name) {
  for (const auto& [key, value] : CDynamicVariables::instance().getStringMap("ApplicationArguments")) {
    variables_.setString(name + "." + key, value);
  }
}

// Fonts have no separate vertical faces here (Windows lists "@Name" for
// them): with vertical on, every kept family is listed as "@" + name, which
// the font system reads as the vertical form of Name. The names come sorted
// in UTF-8 and are then converted to the engine charset.
void CVarTag::fonts(const CScriptBlock& block, const std::string& name) {
  const bool vertical = block.has("vertical") && block.get("vertical") != "0";
  const std::vector<std::string> families = platform::installedJapaneseFontFamilies(flagOn(block, "monospace"));
  const int charset = engineCharset();
  int32_t count = 0;
  for (const std::string& family : families) {
    if (family.empty() || family[0] == '@') continue;
    const std::string listed = vertical ? "@" + family : family;
    variables_.setString(name + "." + std::to_string(count), utf8ToCharset(listed, charset));
    ++count;
  }
  variables_.setInteger(name + ".size", count);
}

}  // namespace velkora
