#include "platform/process.h"

#include <SDL.h>
#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/fs.h"

namespace velkora::platform {

namespace {
bool g_headless = false;
}  // namespace

void setHeadless(bool headless) { g_headless = headless; }
bool isHeadless() { return g_headless; }

namespace {

// Whether the environment's locale (what setlocale(..., "") picks) encodes
// text in UTF-8. The process's own locale is left as it was.
bool environmentIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

// SDL's X11 box switches to the environment's locale while it draws and
// picks its font set by that locale's encoding: under C or POSIX (a bare
// session, a service, a desktop launcher without LANG) it draws our UTF-8
// text as Latin-1, so Japanese comes out as mojibake. For the time of the
// box the environment names a UTF-8 locale (C.UTF-8, built into the C
// library) unless it already has one.
class CUtf8BoxLocale {
 public:
  CUtf8BoxLocale() {
    if (environmentIsUtf8()) return;
    const char* previous = std::getenv("LC_ALL");
    hadPrevious_ = previous != nullptr;
    if (previous) previous_ = previous;
    changed_ = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;
  }
  ~CUtf8BoxLocale() {
    if (!changed_) return;
    if (hadPrevious_) {
      ::setenv("LC_ALL", previous_.c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }
  CUtf8BoxLocale(const CUtf8BoxLocale&) = delete;
  CUtf8BoxLocale& operator=(const CUtf8BoxLocale&) = delete;

 private:
  bool changed_ = false;
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace

void showMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) {
  // Standard error always gets the text: a box can fail, or show a
  // language the desktop has no font for.
  std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  if (g_headless) return;
  Uint32 flags = icon == MessageIcon::Error     ? SDL_MESSAGEBOX_ERROR
                 : icon == MessageIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
  CUtf8BoxLocale locale;
  SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
}

bool acquireInstanceLock(const std::string& name) {
  std::string folder = environment("XDG_RUNTIME_DIR");
  if (folder.empty() || !isDirectory(folder)) folder = "/tmp";
  // The name comes from the game's configuration: keep it a plain file name.
  std::string safe;
  for (unsigned char c : name) {
    safe += (c == '/' || c == '\\' || c < 0x20) ? '_' : static_cast<char>(c);
  }
  if (safe == "." || safe == "..") safe = "_";
  std::string path = folder + "/velkora-" + safe + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock possible: do not stop the game for it
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The descriptor stays open (and the lock held) until the process ends.
  return true;
}

std::string userHomeFolder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}

std::string userDataFolder() {
  std::string data = environment("XDG_DATA_HOME");
  return data.empty() ? userHomeFolder() + "/.local/share" : data;
}

std::string userDocumentsFolder() {
  std::string docs = environment("XDG_DOCUMENTS_DIR");
  if (!docs.empty()) return docs;
  // user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Dokumente".
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty()) config = userHomeFolder() + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = userHomeFolder() + value.substr(5);
    if (!value.empty()) return value;
  }
  return userHomeFolder() + "/Documents";
}

std::string userDesktopFolder() { return userHomeFolder() + "/Desktop"; }

std::string kernelVersion() {
  utsname info{};
  if (uname(&info) != 0) return "0.0";
  int major = 0, minor = 0;
  std::sscanf(info.release, "%d.%d", &major, &minor);
  return std::to_string(major) + "." + std::to_string(minor);
}

std::string platformName() { return "linux"; }

}  // namespace velkora::platform
