// CEngineLog: where the engine's messages go.
//
// A line is written only when the debug mode is not 0 and its level is at
// most the debug level (1 error, 2 warning, 3 trace). Lines arrive in the
// engine charset; the console and the log file always get UTF-8. Debug mode
// 1 writes to the console (standard output), mode 2 collects the text for
// the debugger link, which takes it once per frame. A log file (the
// --log option) receives every line that passes the level test.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace velkora {

class CEngineLog {
 public:
  CEngineLog();
  ~CEngineLog();

  void setDebug(int mode, int level) {
    mode_ = mode;
    level_ = level;
  }
  int debugMode() const { return mode_; }
  int debugLevel() const { return level_; }
  bool enabled(int level) const { return mode_ != 0 && level <= level_; }

  // Also writes every passing line to path (UTF-8). Returns true on failure.
  bool openFile(const std::string& path);

  // A filter sees each line (engine charset, no line feed) first and
  // returns true to consume it.
  void setFilter(std::function<bool(const std::string&)> filter) { filter_ = std::move(filter); }

  // Writes one line (engine charset, without the line feed) if level
  // passes. The caller has already added indentation.
  void write(int level, const std::string& line);

  // Text collected for the debugger link (debug mode 2); taking it empties it.
  std::string takeDebuggerText();

 private:
  int mode_ = 0;
  int level_ = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::function<bool(const std::string&)> filter_;
  std::string debuggerText_;
};

// printf-style formatting into a string, truncated at 10240 bytes like the
// engine's message buffer.
std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velkora
