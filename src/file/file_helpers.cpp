#include "file/file_helpers.h"

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "file/os_path.h"
#include "platform/calendar.h"
#include "platform/fs.h"

namespace velkora {

bool openForWriting(const std::string& path, FilePtr* out, int charset) {
  std::string osPath = toOsPath(path, charset);
  // Create each folder named by a prefix ending before a separator.
  for (size_t i = 1; i < osPath.size(); ++i) {
    if (osPath[i] == '/') platform::makeDirectory(osPath.substr(0, i));
  }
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

bool setCurrentDirectory(const std::string& path, int charset) {
  return platform::setCurrentDirectory(toOsPath(path, charset));
}

std::time_t fileTime(const std::string& path, std::tm* out, int charset) {
  std::time_t t = 0;
  if (!platform::fileModificationTime(toOsPath(path, charset), t)) return 0;
  std::tm local = platform::localCalendar(t);
  if (out) *out = local;
  return platform::calendarToSeconds(local);
}

// The UTF-8 forms of the folders are used here: they survive names that
// have no Shift_JIS spelling.
SaveDirectoryScope::SaveDirectoryScope() {
  platform::setCurrentDirectory(CDynamicVariables::instance().getString(kSaveDataPathOs));
}

SaveDirectoryScope::~SaveDirectoryScope() {
  platform::setCurrentDirectory(CDynamicVariables::instance().getString(kGameDataPathOs));
}

}  // namespace velkora
