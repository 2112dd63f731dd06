// CScriptBlock: one unit of a scenario, either a tag with named parameters
// or a run of text ("print" with parameter "data").
//
// Parameter reading rules shared by every tag handler:
//   - an absent parameter reads as the empty string (has() tells presence);
//   - integers use the C library's decimal parse (leading blanks, sign,
//     digits; no digits = 0), clamped to the 32-bit range;
//   - floats use the C library's floating-point parse (no number = 0.0);
//   - a flag is false only when the value is exactly "0" (so an absent
//     parameter reads as true; test presence first where that matters).
// Values are never trimmed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velkora {

// Name of the jumps the parser generates for if/elseif/else and loops, and
// of their target-index parameter. Both start with a vertical tab so that no
// scenario can write them.
inline const std::string kGotoTagName = "\vgoto";
inline const std::string kIndexParam = "\vindex";

class CScriptBlock {
 public:
  using Params = std::map<std::string, std::string>;

  CScriptBlock() = default;
  CScriptBlock(std::string name, int32_t line) : name_(std::move(name)), line_(line) {}
  CScriptBlock(std::string name, Params params, int32_t line)
      : name_(std::move(name)), params_(std::move(params)), line_(line) {}

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // Parameters in ascending bytewise key order.
  const Params& params() const { return params_; }
  Params& params() { return params_; }

  bool has(const std::string& key) const { return params_.count(key) != 0; }
  const std::string& get(const std::string& key) const;
  int32_t getInt(const std::string& key) const;
  double getFloat(const std::string& key) const;
  bool getBool(const std::string& key) const;
  void set(const std::string& key, std::string value) { params_[key] = std::move(value); }
  void erase(const std::string& key) { params_.erase(key); }

  // 1-based source line; 0 for generated jumps; negative for blocks that came
  // from another file (originFile() then names it).
  int32_t line() const { return line_; }
  void setLine(int32_t line) { line_ = line; }
  const std::string& originFile() const { return originFile_; }
  void setOriginFile(std::string file) { originFile_ = std::move(file); }

  bool operator==(const CScriptBlock& other) const {
    return name_ == other.name_ && params_ == other.params_ && line_ == other.line_;
  }
  bool operator!=(const CScriptBlock& other) const { return !(*this == other); }

 private:
  std::string name_;
  Params params_;
  std::string originFile_;  // not serialised
  int32_t line_ = 0;
};

// The C library's integer and floating-point reading of a parameter text.
int32_t parseInt(const std::string& text);
double parseFloat(const std::string& text);

}  // namespace velkora
