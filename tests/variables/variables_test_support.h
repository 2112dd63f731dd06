// Helpers for the variables tests: blocks from key/value lists, an engine
// charset that is restored afterwards, and a host that records what the var
// tag asks of the engine.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "encoding/charset.h"
#include "script/script_block.h"
#include "variables/var_tag.h"

namespace velkora::test {

inline CScriptBlock varBlock(std::initializer_list<std::pair<std::string, std::string>> params) {
  CScriptBlock block("var", 1);
  for (const auto& [key, value] : params) block.set(key, value);
  return block;
}

class CharsetScope {
 public:
  explicit CharsetScope(int charset) : previous_(engineCharset()) { setEngineCharset(charset); }
  ~CharsetScope() { setEngineCharset(previous_); }
  CharsetScope(const CharsetScope&) = delete;
  CharsetScope& operator=(const CharsetScope&) = delete;

 private:
  int previous_;
};

class FakeVarHost : public IVarTagHost {
 public:
  void tagMessage(const CScriptBlock&, const std::string& utf8Message) override { messages.push_back(utf8Message); }
  bool isFullscreen() override { return fullscreen; }
  bool isMinimized() override { return minimized; }
  bool queryEngineState(const std::string& system, const CScriptBlock&) override {
    queries.push_back(system);
    return false;
  }

  std::vector<std::string> messages;
  std::vector<std::string> queries;
  bool fullscreen = false;
  bool minimized = false;
};

// A store, a fixed-seed generator, a fake host and the tag over them.
struct VarTagRig {
  CVelkoraVariables variables;
  CRandomGenerator random{12345u};
  FakeVarHost host;
  CVarTag tag{variables, random, host};

  void run(std::initializer_list<std::pair<std::string, std::string>> params) { tag.run(varBlock(params)); }
};

// The Shift_JIS and UTF-8 spellings of あ and い.
inline const std::string kSjisA = "\x82\xa0";
inline const std::string kSjisI = "\x82\xa2";
inline const std::string kUtf8A = "\xe3\x81\x82";
inline const std::string kUtf8I = "\xe3\x81\x84";

}  // namespace velkora::test
