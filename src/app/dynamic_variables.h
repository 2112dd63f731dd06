// CDynamicVariables: the process-wide table of typed settings.
//
// Holds the command line ("ApplicationArguments"), the paths
// ("ApplicationPath", "GameDataPath", "SaveDataPath") and every "ini.*"
// configuration key. Filled during boot on the main thread and only read
// afterwards, so it has no lock.
//
// Each entry holds exactly one of bool, int32, string or string map. Readers
// use the type the writer used; an absent name reads as false, 0, "" or an
// empty map. Reading an entry as another type is a programming error: it
// asserts in debug builds and reads as absent otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace velkora {

class CDynamicVariables {
 public:
  using StringMap = std::map<std::string, std::string>;

  // The table, created on first use.
  static CDynamicVariables& instance();
  // Deletes the table (at exit); a later instance() makes a fresh one.
  static void destroy();

  void setBool(const std::string& name, bool value) { values_[name] = value; }
  void setInt(const std::string& name, int32_t value) { values_[name] = value; }
  void setString(const std::string& name, std::string value) { values_[name] = std::move(value); }
  void setStringMap(const std::string& name, StringMap value) { values_[name] = std::move(value); }

  bool getBool(const std::string& name) const;
  int32_t getInt(const std::string& name) const;
  std::string getString(const std::string& name) const;
  StringMap getStringMap(const std::string& name) const;
  // Copies a string entry into out; returns true on failure (unknown name).
  bool getStringInto(const std::string& name, std::string& out) const;

  bool has(const std::string& name) const { return values_.count(name) != 0; }

 private:
  using Value = std::variant<bool, int32_t, std::string, StringMap>;
  template <typename T>
  const T* find(const std::string& name) const;

  std::unordered_map<std::string, Value> values_;
};

}  // namespace velkora
