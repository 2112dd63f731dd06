// CVarTag: the `var` tag, the scenario's general tool for variables.
//
// [var name=x data=text] stores a text; with system=... the tag performs one
// operation (existence tests, deletion, arrays, random numbers, string and
// encoding functions, clock values, window, file and font queries) and
// writes its result through the store's set operations, so results always
// land in the global map. Problems are reported through the host as level-1
// tag messages; nothing ever makes the script wait.
//
// The engine core owns one CVarTag, built over its variable store, its
// random generator and itself as IVarTagHost, and calls run() with the
// "$"-expanded block:
//   CVarTag var(variables, random, host);
//   var.run(block);
#pragma once

#include <string>

#include "script/script_block.h"
#include "variables/random_generator.h"
#include "variables/velkora_variables.h"

namespace velkora {

// What the var tag needs from the engine core.
class IVarTagHost {
 public:
  virtual ~IVarTagHost() = default;
  // A level-1 tag message about block. The text is UTF-8; the host converts it
  // to the engine charset for its log.
  virtual void tagMessage(const CScriptBlock& block, const std::string& utf8Message) = 0;
  // The main window is in full-screen mode.
  virtual bool isFullscreen() = 0;
  // The main window is minimised.
  virtual bool isMinimized() = 0;
  // The queries of the engine's message layers, backlog, layers and sounds:
  // system is one of "get_message_layer_width", "get_message_layer_height",
  // "get_message_tags", "get_backlog_size", "get_backlog_tags",
  // "get_layer_info", "get_sound_info". Returns whether the host performed it
  // (false until the engine implements them; the tag then does nothing).
  virtual bool queryEngineState(const std::string& system, const CScriptBlock& block) = 0;
};

class CVarTag {
 public:
  // The tag keeps references: all three must outlive it.
  CVarTag(CVelkoraVariables& variables, CRandomGenerator& random, IVarTagHost& host)
      : variables_(variables), random_(random), host_(host) {}

  void run(const CScriptBlock& block);

  // The system words handed to IVarTagHost::queryEngineState.
  static bool isEngineStateQuery(const std::string& system);

 private:
  // String, number and encoding operations (var_tag.cpp).
  void varExist(const CScriptBlock& block, const std::string& name);
  void random(const CScriptBlock& block, const std::string& name);
  void length(const CScriptBlock& block, const std::string& name);
  void substr(const CScriptBlock& block, const std::string& name);
  void implode(const CScriptBlock& block, const std::string& name);
  void explode(const CScriptBlock& block, const std::string& name);
  void convertEncoding(const CScriptBlock& block, const std::string& name);
  // Clock, window, file, command-line and font queries (var_tag_system.cpp).
  void date(const CScriptBlock& block, const std::string& name);
  void fileExists(const CScriptBlock& block, const std::string& name);
  void fileUpdateTime(const CScriptBlock& block, const std::string& name);
  void fileCrc(const CScriptBlock& block, const std::string& name);
  void exeParameters(const std::string& name);
  void fonts(const CScriptBlock& block, const std::string& name);

  CVelkoraVariables& variables_;
  CRandomGenerator& random_;
  IVarTagHost& host_;
};

}  // namespace velkora
