// A game folder for benchmarks that run the engine: a temporary folder with
// a UTF-8 system.ini and main.iet holding the given script, made the current
// folder (the engine reads game files relative to it) and the boot script;
// removed with the object.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "platform/fs.h"

namespace velkora::bench {

class CBenchGame {
 public:
  // name tells benchmarks' folders apart ("velkora-bench-NAME-PID").
  CBenchGame(const std::string& name, const std::string& script) {
    namespace fs = std::filesystem;
    dir_ = (fs::temp_directory_path() / ("velkora-bench-" + name + "-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir_);
    std::ofstream(dir_ + "/system.ini") << "[WINDOWS]\nCHARSET=UTF-8\n";
    std::ofstream(dir_ + "/main.iet") << script;
    setEngineCharset(kCharsetUtf8);
    platform::setCurrentDirectory(dir_);
    CDynamicVariables::instance().setString("ini.Boot", "main.iet");
  }
  ~CBenchGame() { std::filesystem::remove_all(dir_); }
  CBenchGame(const CBenchGame&) = delete;
  CBenchGame& operator=(const CBenchGame&) = delete;

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace velkora::bench
