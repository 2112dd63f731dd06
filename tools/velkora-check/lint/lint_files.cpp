/*
 * Opens a game the way the engine's boot does and then answers the linter's questions about the
 * names tags use. open must run first: it switches the current directory to the game folder, sets
 * the process-wide engine charset and pack path, and fills the sorted scenario list and a
 * lower-case set of every file name. find, findSound and findVideo ask the engine's own file layer
 * and keep no results. findFont and the case warning use the name set or the platform lookups.
 */
#include "lint_files.h"

#include <algorithm>
#include <memory>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "app/ini.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/game_file.h"
#include "file/os_path.h"
#include "file/velkora_pack_file.h"
#include "platform/fs.h"
#include "platform/system_font_lookup.h"
#include "sound/sound_loader.h"
#include "video/video.h"

namespace velkora::check {

namespace {

// Only the bytes 'A' to 'Z' change; every other byte is left as it is.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Turns "/" into "\", the separator the engine's game names use.
std::string backslashes(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Examples: "games/demo.pfs" gives "games", "demo.pfs" gives "." and "/demo.pfs" gives "/".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Separators become the system's before the charset conversion, so a name with "\" comes out with
// "/".
std::string displayName(const std::string& name, int charset) {
  return charsetToUtf8(slashesToOs(name, charset), charset);
}

bool CLintFiles::open(const std::string& path) {
  // The game is a folder, or an archive whose folder then is the game
  // folder (the engine's boot rule for a bare word on the command line).
  std::string archive;
  std::string folder = path;
  if (!platform::isDirectory(path)) {
    // A path that is neither a folder nor an existing file is a failure.
    if (!platform::pathExists(path)) return true;
    folder = folderOf(path);
    // Takes the part after the folder and its slash: "games/demo.pfs" gives "demo.pfs", and
    // "/demo.pfs" gives "demo.pfs".
    archive = path.substr(folder == "." ? 0 : folder.size() + (folder == "/" ? 0 : 1));
  }
  if (platform::setCurrentDirectory(folder)) return true;
  // system.ini must be read before the game's charset is known, so UTF-8 is used until then.
  setEngineCharset(kCharsetUtf8);
  if (archive.empty()) {
    CFile probe;
    // With no archive named, root.pfs becomes the pack only if it can be opened.
    archive = probe.open("root.pfs") ? std::string() : "root.pfs";
  }
  // Set before system.ini is read, so system.ini can also come from the archive.
  setPackPath(archive);

  CIni ini;
  std::string iniText;
  // If system.ini cannot be read, the settings stay empty and every value other than "UTF-8"
  // selects Shift_JIS.
  if (!readGameFile("system.ini", iniText)) ini.parseDetected(iniText);
  storeIniSettings(ini);
  CDynamicVariables& vars = CDynamicVariables::instance();
  charset_ = vars.getString("ini.Charset") == "UTF-8" ? kCharsetUtf8 : kCharsetShiftJis;
  setEngineCharset(charset_);
  // The archive name is set again, now in the game's charset.
  setPackPath(utf8ToCharset(archive, charset_));
  boot_ = vars.getString("ini.Boot");

  // Every file of the folder and of the archive (patches merged).
  std::set<std::string> scenarios;
  for (const std::string& os : platform::listFilesRecursive(".")) {
    // The system lists names in UTF-8 with "/", so each is converted to the game's spelling before
    // it is stored.
    const std::string name = backslashes(utf8ToCharset(os, charset_));
    allNames_.insert(lower(name));
    // The set drops names that are spelled the same in the folder and in the archive, and keeps
    // the list sorted.
    if (endsWith(lower(name), ".iet")) scenarios.insert(name);
  }
  std::vector<std::string> entries;
  CPackFile pack;
  // list returns false on success. Its entries are already in the game's charset and are used as
  // they are.
  if (!archive.empty() && !pack.list(packPath(), entries)) {
    for (const std::string& entry : entries) {
      allNames_.insert(lower(entry));
      if (endsWith(lower(entry), ".iet")) scenarios.insert(entry);
    }
  }
  scenarios_.assign(scenarios.begin(), scenarios.end());

  // The extensions the engine's sound loaders guess, in their order.
  CVorbisLoader vorbis;
  CWaveLoader wave;
  // Both loaders add their extensions to the same list, Vorbis first, so findSound tries those
  // first.
  vorbis.extensions(soundExtensions_);
  wave.extensions(soundExtensions_);
  return false;
}

Found CLintFiles::find(const std::string& name) const {
  CVelkoraPackFile file;
  // An empty name counts as not found and is never passed to the file layer.
  if (name.empty() || file.open(name)) return Found::kNo;
  return file.openedIgnoringCase() ? Found::kIgnoringCase : Found::kExact;
}

Found CLintFiles::findSound(const std::string& name, std::string& opened) const {
  Found found = find(name);
  opened = name;
  // For "bgm01" the tries are "bgm01", then "bgm01." plus each extension in turn. If none is
  // found, opened holds the last try.
  for (size_t i = 0; found == Found::kNo && i < soundExtensions_.size(); ++i) {
    opened = name + "." + soundExtensions_[i];
    found = find(opened);
  }
  return found;
}

Found CLintFiles::findVideo(const std::string& name, bool layer, std::string& opened) const {
  // The first suffix that finds a file wins. With no hit, opened is left holding the last suffix
  // tried.
  const auto tryAll = [&](const auto& suffixes) {
    for (const char* suffix : suffixes) {
      opened = name + suffix;
      const Found found = find(opened);
      if (found != Found::kNo) return found;
    }
    return Found::kNo;
  };
  return layer ? tryAll(kVideoLayerSuffixes) : tryAll(kMovieSuffixes);
}

bool CLintFiles::findFont(const std::string& face) const {
  if (face.empty()) return true;  // the engine's default face
  const std::string key = lower(backslashes(face));
  if (allNames_.count(key) != 0) return true;
  // Pre-rendered fonts are named face_size.rft.
  auto it = allNames_.lower_bound(key + "_");
  if (it != allNames_.end() && it->compare(0, key.size() + 1, key + "_") == 0 && endsWith(*it, ".rft")) return true;
  // The system font lookup takes the family name in UTF-8.
  std::string family = charsetToUtf8(face, charset_);
  if (!family.empty() && family[0] == '@') family.erase(0, 1);  // vertical writing
  platform::SystemFontFile file;
  // findSystemFont returns false when it finds the font.
  return !platform::findSystemFont(family, false, false, file);
}

std::string CLintFiles::spelledOnDisk(const std::string& name) const {
  const std::string os = toOsPath(name, charset_);
  return platform::resolvePathCase(os);
}

}  // namespace velkora::check
