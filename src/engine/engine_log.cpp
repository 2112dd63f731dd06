#include "engine/engine_log.h"

#include <cstdarg>

#include "encoding/charset.h"
#include "encoding/encoding.h"

namespace velkora {
namespace {

// The debugger text kept while no debugger takes it (the newest whole lines).
constexpr size_t kDebuggerTextLimit = 1u << 20;

}  // namespace

CEngineLog::CEngineLog() : file_(nullptr, &std::fclose) {}

CEngineLog::~CEngineLog() = default;

bool CEngineLog::openFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return true;
  file_.reset(f);
  return false;
}

void CEngineLog::write(int level, const std::string& line) {
  if (!enabled(level)) return;
  if (filter_ && filter_(line)) return;
  const std::string utf8 = charsetToUtf8(line, engineCharset()) + "\n";
  // Mode 1: the console; 2: the debugger link; any other mode passes the
  // level test but writes nowhere (the log file still gets the line).
  if (mode_ == 1) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
  } else if (mode_ == 2) {
    debuggerText_ += line + "\n";
    // Without a debugger taking it the text would grow for the whole run:
    // the oldest whole lines go.
    if (debuggerText_.size() > kDebuggerTextLimit) {
      const size_t cut = debuggerText_.find('\n', debuggerText_.size() - kDebuggerTextLimit);
      debuggerText_.erase(0, cut == std::string::npos ? debuggerText_.size() : cut + 1);
    }
  }
  if (file_) {
    std::fwrite(utf8.data(), 1, utf8.size(), file_.get());
    std::fflush(file_.get());
  }
}

std::string CEngineLog::takeDebuggerText() {
  std::string out;
  out.swap(debuggerText_);
  return out;
}

std::string formatMessage(const char* format, ...) {
  char buffer[10240];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

}  // namespace velkora
