/*
 * Splits words into named options and positional entries: an option's value is the next word
 * unless the option is a flag or the next word itself looks like an option.
 */
#include "app/command_line.h"

#include <set>

namespace velkora {

bool isFlagOption(const std::string& name) {
  static const std::set<std::string> kFlags = {
      "-headless", "-fixed-clock", "-help",  // engine options
      "fsr",                                  // force software rendering
      "s", "S", "c", "C",                     // screen-saver run and settings requests
  };
  return kFlags.count(name) != 0;
}

std::map<std::string, std::string> parseCommandLine(const std::vector<std::string>& words) {
  std::map<std::string, std::string> out;
  int positional = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" has size 1, so it is stored as a bare word, not as an option with an empty name.
    if (word.size() > 1 && word[0] == '-') {
      std::string name = word.substr(1);
      std::string value;
      // In "-x -5", "-5" counts as an option, so x gets an empty value.
      if (!isFlagOption(name) && i + 1 < words.size() && !(words[i + 1].size() > 1 && words[i + 1][0] == '-')) {
        value = words[++i];
      }
      out[name] = value;
    } else {
      out[std::to_string(positional++)] = word;
    }
  }
  return out;
}

}  // namespace velkora
