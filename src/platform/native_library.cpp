#include "platform/native_library.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

extern char** environ;

namespace velkora::platform {

namespace {

std::map<std::string, void*>& libraries() {
  static std::map<std::string, void*> table;
  return table;
}

void* openOne(const std::string& path) {
  // dlopen searches the system paths for names without a slash.
  const std::string local = path.find('/') == std::string::npos ? "./" + path : path;
  return dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void* loadNativeLibrary(const std::string& path) {
  auto it = libraries().find(path);
  if (it != libraries().end()) return it->second;
  void* handle = openOne(path);
  const std::string dll = ".dll";
  if (!handle && path.size() > dll.size() && path.compare(path.size() - dll.size(), dll.size(), dll) == 0) {
    handle = openOne(path.substr(0, path.size() - dll.size()) + ".so");
  }
  if (handle) libraries()[path] = handle;
  return handle;
}

void* nativeSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void unloadNativeLibraries() {
  for (auto& entry : libraries()) dlclose(entry.second);
  libraries().clear();
}

namespace {

// Starts argv[0] (looked up in PATH when it has no slash); waits for it when
// wait is set. Returns true on failure.
bool spawn(std::vector<std::string> args, bool wait) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return true;
  if (wait) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return false;
}

std::vector<std::string> splitOptions(const std::string& options) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false, any = false;
  for (char c : options) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

}  // namespace

bool openWithDesktop(const std::string& target) {
  // xdg-open takes any argument beginning with "-" as an option (and has no
  // "--" to end them), so such a target is never handed over.
  if (target.empty() || target[0] == '-') return true;
  // xdg-open hands the target on and ends at once; waiting reaps it.
  return spawn({"xdg-open", target}, true);
}

bool shellExecute(const std::string& file, const std::string& options, bool wait) {
  struct stat st;
  const bool program = stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
  // A name beginning with "-" would be an option to xdg-open: "./" keeps it
  // a file name.
  if (!program) return spawn({"xdg-open", !file.empty() && file[0] == '-' ? "./" + file : file}, true);
  std::vector<std::string> args{file.find('/') == std::string::npos ? "./" + file : file};
  for (std::string& option : splitOptions(options)) args.push_back(std::move(option));
  return spawn(args, wait);
}

}  // namespace velkora::platform
