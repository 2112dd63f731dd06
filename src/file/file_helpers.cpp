/*
 * Wraps the platform layer for real files. Each writer converts the game name to an OS path and
 * creates its parent folders one prefix at a time before opening. fileTime turns a modification
 * time into local calendar fields, and saveFolderPath puts the save-data folder from the dynamic
 * variables in front of relative names.
 */
#include "file/file_helpers.h"

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "file/os_path.h"
#include "platform/atomic_file.h"
#include "platform/calendar.h"
#include "platform/fs.h"

namespace velkora {

void makeParentFolders(const std::string& osPath) {
  // UTF-8 has no trail byte equal to "/", so every "/" is a separator.
  for (size_t i = 1; i < osPath.size(); ++i) {
    if (osPath[i] == '/') platform::makeDirectory(osPath.substr(0, i));
  }
}

bool writeFileCreatingFolders(const std::string& osPath, const void* data, std::size_t size) {
  makeParentFolders(osPath);
  return platform::writeFileAtomically(osPath, data, size);
}

bool openForWriting(const std::string& path, FilePtr* out, int charset) {
  std::string osPath = toOsPath(path, charset);
  makeParentFolders(osPath);
  std::FILE* f = platform::openFile(osPath, "wb");
  if (!f) return true;
  if (out) {
    *out = FilePtr(f, &std::fclose);
  } else {
    std::fclose(f);
  }
  return false;
}

int removeGameFile(const std::string& path, int charset) {
  std::string osPath = platform::resolvePathCase(toOsPath(path, charset));
  return platform::removeFile(osPath);
}

std::time_t fileTime(const std::string& path, std::tm* out, int charset) {
  return fileTimeAt(toOsPath(path, charset), out);
}

std::time_t fileTimeAt(const std::string& osPath, std::tm* out) {
  std::time_t t = 0;
  // A file whose time cannot be read gives 0 and leaves out untouched.
  if (!platform::fileModificationTime(osPath, t)) return 0;
  std::tm local = platform::localCalendar(t);
  if (out) *out = local;
  // The seconds are computed from the local calendar fields, so they count local time rather than
  // UTC.
  return platform::calendarToSeconds(local);
}

// The UTF-8 form of the save folder is used: it survives folder names that
// have no Shift_JIS spelling.
std::string saveFolderPath(const std::string& name, int charset) {
  const std::string os = toOsPath(name, charset);
  // A name that is already absolute after conversion is returned unchanged.
  if (!os.empty() && os[0] == '/') return os;
  std::string folder = CDynamicVariables::instance().getString(kSaveDataPathOs);
  // With no save folder set, the name stays relative to the current directory.
  if (folder.empty()) return os;
  // The slash is added only when missing, so "save" and "save/" give the same path.
  if (folder.back() != '/') folder += '/';
  return folder + os;
}

}  // namespace velkora
