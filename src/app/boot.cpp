/*
 * Turns the command line and the game's configuration into the settings the rest of the program
 * reads. bootConfiguration fixes the game folder and makes it the current directory, picks the
 * pack path, and loads system.ini through the file layer. storeIniSettings then copies every key
 * into CDynamicVariables, after which the engine charset is switched and the paths scripts see are
 * derived. The order matters: the folder must be current before relative pack and ini names are
 * opened, and the charset must be known before paths are converted for the engine.
 * bootFailureReport later reads back the pack path and the stored folders to describe a failed
 * start.
 */
#include "app/boot.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/file_helpers.h"
#include "file/game_file.h"
#include "file/pack_file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace velkora {

const char kWindowFailureMessage[] =
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。";
const char kBootErrorCaption[] = "起動エラー";

namespace {

enum class KeyType { Int, Bool, String };

// One row of kIniKeys: the key as written in the WINDOWS section, the CDynamicVariables name it is
// stored under, and how its text is converted. intDefault serves both Int and Bool rows (non-zero
// is true); stringDefault is read only for String rows, so the nullptr in other rows is never
// turned into a string.
struct IniKey {
  const char* fileKey;
  const char* variable;
  KeyType type;
  int intDefault;
  const char* stringDefault;
};

// Every configuration key, its setting name and default.
const IniKey kIniKeys[] = {
    {"WIDTH", "ini.Width", KeyType::Int, 800, nullptr},
    {"HEIGHT", "ini.Height", KeyType::Int, 600, nullptr},
    {"SIDECUT", "ini.SideCut", KeyType::Bool, 0, nullptr},
    {"SIDE_PICTURE", "ini.SidePicture", KeyType::String, 0, ""},
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", KeyType::Int, 0, nullptr},
    {"FONT_CACHE_SIZE", "ini.FontCacheSize", KeyType::Int, 0, nullptr},
    {"POWER_SAVING", "ini.PowerSaving", KeyType::Int, 0, nullptr},
    {"BOOT", "ini.Boot", KeyType::String, 0, "main.iet"},
    {"CHARSET", "ini.Charset", KeyType::String, 0, "SHIFT_JIS"},
    {"NO_SAVE", "ini.NoSave", KeyType::Bool, 0, nullptr},
    {"DEBUG_MODE", "ini.DebugMode", KeyType::Int, 0, nullptr},
    {"DEBUG_LEVEL", "ini.DebugLevel", KeyType::Int, 0, nullptr},
    {"SCREEN_SAVER", "ini.ScreenSaver", KeyType::Bool, 0, nullptr},
    {"SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", KeyType::String, 0, ""},
    {"SAVEPATH", "ini.SavePath", KeyType::String, 0, ""},
    {"SAVEPATH_CSIDL", "ini.SavePathCSIDL", KeyType::Int, -1, nullptr},
    {"FRAMELESS", "ini.Frameless", KeyType::Bool, 0, nullptr},
    {"RESIZABLE", "ini.Resizable", KeyType::Bool, 0, nullptr},
    {"FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", KeyType::Bool, 0, nullptr},
    {"FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", KeyType::Bool, 0, nullptr},
    {"PREVENT_MULTIPLE_PROCESS", "ini.PreventMultipleProcess", KeyType::String, 0, ""},
};

// Takes the text before the last slash: "/game/run" gives "/game", "/run" gives "/" so the root is
// kept, and a bare "run" gives ".".
std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Joins a relative path to the current directory without normalising it; "." alone becomes the
// directory itself rather than "cwd/.".
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = platform::currentDirectory();
  return path == "." ? cwd : cwd + "/" + path;
}

// Opens with a plain CFile; its open returns true on failure, hence the negation.
bool canOpenPlain(const std::string& path) {
  CFile file;
  return !file.open(path);
}

// Folder numbers of the Windows shell, mapped to the XDG folders.
std::string shellFolder(int csidl) {
  // Only reached with non-negative numbers, because a negative SAVEPATH_CSIDL keeps the game
  // folder; any number not listed here, such as 26, lands in the user data folder.
  switch (csidl) {
    case 5:  // documents
      return platform::userDocumentsFolder();
    case 0:   // desktop
    case 16:  // desktop directory
      return platform::userDesktopFolder();
    case 40:  // profile
      return platform::userHomeFolder();
    default:  // application data (26, 28) and everything else
      return platform::userDataFolder();
  }
}

// Checks both spellings of a switch, because parseCommandLine keeps case: "-p" and "-P" are stored
// as different keys.
bool hasArgument(const std::map<std::string, std::string>& args, const char* a, const char* b) {
  return args.count(a) != 0 || args.count(b) != 0;
}

}  // namespace

void storeIniSettings(const CIni& ini) {
  CDynamicVariables& vars = CDynamicVariables::instance();
  for (const IniKey& key : kIniKeys) {
    // An empty value, whether the key is absent or written with nothing after it, takes the row's
    // default; atoi turns non-numeric text into 0, so "WIDTH=abc" stores 0, not 800.
    const std::string& value = ini.get("WINDOWS", key.fileKey);
    switch (key.type) {
      case KeyType::Int:
        vars.setInt(key.variable, value.empty() ? key.intDefault : std::atoi(value.c_str()));
        break;
      case KeyType::Bool:
        vars.setBool(key.variable, value.empty() ? key.intDefault != 0 : std::atoi(value.c_str()) != 0);
        break;
      case KeyType::String:
        vars.setString(key.variable, value.empty() ? key.stringDefault : value);
        break;
    }
  }
}

BootOutcome bootConfiguration(const std::vector<std::string>& words, const std::string& executable,
                              std::string* error) {
  // Records the reason only when the caller passed a string to receive it.
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return BootOutcome::Failed;
  };
  CDynamicVariables& vars = CDynamicVariables::instance();
  const std::map<std::string, std::string> args = parseCommandLine(words);
  vars.setStringMap("ApplicationArguments", args);
  // Paths are handled as UTF-8 during the folder search, until system.ini has been read and the
  // configured charset is set.
  setEngineCharset(kCharsetUtf8);

  // The game is the executable's folder unless the first bare word names a
  // folder, or an archive whose folder then is the game folder.
  std::string gameFolder = directoryOf(executable);
  std::string explicitArchive;
  // Key "0" is the first word that follows no option.
  auto first = args.find("0");
  if (first != args.end()) {
    std::string target = absolutePath(first->second);
    if (platform::isDirectory(target)) {
      gameFolder = target;
    } else if (platform::pathExists(target)) {
      gameFolder = directoryOf(target);
      explicitArchive = target;
      CFile archive;
      if (archive.open(target)) return fail("cannot read the game archive " + first->second);
    } else {
      return fail("no game folder or archive at " + first->second);
    }
  }
  while (gameFolder.size() > 1 && gameFolder.back() == '/') gameFolder.pop_back();
  // setCurrentDirectory returns true on failure; the readability check follows, so a folder that
  // can be entered but not read also fails.
  if (platform::setCurrentDirectory(gameFolder) || !platform::isReadableDirectory(gameFolder)) {
    return fail("cannot read the game folder " + gameFolder);
  }

  // The pack archive: one named on the command line, else one named after
  // the executable, else root.pfs, else the executable itself (an archive
  // appended to it). Archives inside the game folder are kept relative to
  // it, the current directory, so no path conversion can spoil them.
  std::string pack = executable;
  std::string exeFolder = directoryOf(executable);
  // Cuts the folder and its slash off the executable path; after "/" there is no extra slash to
  // cut. For example, "/opt/game/run.bin" gives exeFolder "/opt/game", exeName "run.bin", and
  // namedPack "run" plus kPackExtension.
  std::string exeName = executable.substr(exeFolder.size() + (exeFolder == "/" ? 0 : 1));
  size_t dot = exeName.rfind('.');
  std::string namedPack = (dot == std::string::npos ? exeName : exeName.substr(0, dot)) + kPackExtension;
  // When the executable lives in the game folder, which is now current, the name stays relative;
  // otherwise the executable's folder is prefixed.
  std::string namedPackPath = exeFolder == gameFolder ? namedPack : exeFolder + "/" + namedPack;
  if (!explicitArchive.empty()) {
    // The archive lies in gameFolder, so dropping the folder and its slash leaves a name relative
    // to the current directory: "/g/data.pfs" with gameFolder "/g" gives "data.pfs".
    pack = explicitArchive.substr(gameFolder.size() + 1);
  } else if (canOpenPlain(namedPackPath)) {
    pack = namedPackPath;
  } else if (canOpenPlain("root.pfs")) {
    pack = "root.pfs";
  }
  // Set now in UTF-8 so that readGameFile can reach the pack; it is set again in the engine
  // charset once that is known.
  setPackPath(pack);

  // Configuration (through the file layer: plain file first, then the pack).
  CIni ini;
  std::string iniText;
  // readGameFile returns false on success; a missing system.ini leaves ini empty, so every key
  // takes its default.
  if (!readGameFile("system.ini", iniText)) ini.parseDetected(iniText);
  storeIniSettings(ini);
  // Any CHARSET other than exactly "UTF-8" selects Shift_JIS, the default included.
  const int charset = vars.getString("ini.Charset") == "UTF-8" ? kCharsetUtf8 : kCharsetShiftJis;
  setEngineCharset(charset);

  const std::string mutexName = vars.getString("ini.PreventMultipleProcess");
  // A lock that cannot be acquired ends boot quietly rather than as a failure.
  if (!mutexName.empty() && !platform::acquireInstanceLock(mutexName)) return BootOutcome::Exit;

  // The stored path variables are converted to the engine charset for scripts; the kGameDataPathOs
  // and kSaveDataPathOs copies keep the UTF-8 form.
  auto toEngine = [charset](const std::string& utf8) { return utf8ToCharset(utf8, charset); };
  setPackPath(toEngine(pack));
  vars.setString("ApplicationPath", toEngine(executable));
  vars.setString("GameDataPath", toEngine(gameFolder));
  vars.setString(kGameDataPathOs, gameFolder);

  // With the screen-saver setting on, a "p" switch ends boot at once; without an "s" switch the
  // configured title is shown and boot ends. Only an "s" switch goes on to the game.
  if (vars.getBool("ini.ScreenSaver")) {
    if (hasArgument(args, "p", "P")) return BootOutcome::Exit;
    if (!hasArgument(args, "s", "S")) {
      platform::showMessageBox("", charsetToUtf8(vars.getString("ini.ScreenSaverTitle"), charset),
                               platform::MessageIcon::None);
      return BootOutcome::Exit;
    }
  }

  // Save folder.
  const std::string savePath = vars.getString("ini.SavePath");
  std::string saveOs = gameFolder;
  if (!savePath.empty()) {
    const int csidl = vars.getInt("ini.SavePathCSIDL");
    // A negative folder number (the default is -1) keeps the save path relative to the game
    // folder.
    std::string base = csidl < 0 ? gameFolder : shellFolder(csidl);
    std::string relative = charsetToUtf8(savePath, charset);
    // Backslashes in SAVEPATH become slashes, so "save\slot" under base gives base + "/save/slot".
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    saveOs = base + "/" + relative;
  }
  vars.setString("SaveDataPath", toEngine(saveOs));
  vars.setString(kSaveDataPathOs, saveOs);
  // Only missing folders are made: nothing is written into an existing
  // one (the executable's folder above all) before the game runs.
  if (!vars.getBool("ini.NoSave")) platform::makeDirectories(saveOs);
  return BootOutcome::Continue;
}

// Reports the pack path relative to the game folder with <OK> or <NG> for whether it opens. It
// then probes every sibling from pack + ".000" to pack + ".999" and lists the numbers that open,
// e.g. "0 2 " when .000 and .002 exist.
std::string bootFailureReport() {
  CDynamicVariables& vars = CDynamicVariables::instance();
  const int charset = engineCharset();
  const std::string pack = packPath();
  std::string text = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: ";
  text += charsetToUtf8(pack, charset);
  text += canOpenPlain(pack) ? " <OK>" : " <NG>";
  text += "\nパッチファイル状況: ";
  char suffix[16];
  for (int n = 0; n <= 999; ++n) {
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    if (canOpenPlain(pack + suffix)) text += std::to_string(n) + " ";
  }
  text += "\nホームディレクトリ: " + charsetToUtf8(vars.getString("GameDataPath"), charset);
  text += "\nセーブディレクトリ: " + charsetToUtf8(vars.getString("SaveDataPath"), charset);
  text += "\n起動スクリプトパス: " + charsetToUtf8(vars.getString("ini.Boot"), charset);
  text += "\n";
  return text;
}

}  // namespace velkora
