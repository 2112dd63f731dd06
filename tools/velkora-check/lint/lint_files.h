// The linter's view of a game's files: opening the game as the engine's
// boot does, listing its scenario files, and asking the engine's own file
// layer and loaders whether a name a tag uses would be found.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace velkora::check {

// How a lookup went: not found, found with the exact name, or found only by
// the letter-case-blind search of the game folder.
enum class Found { kNo, kExact, kIgnoringCase };

class CLintFiles {
 public:
  // Makes the game folder the current directory, chooses the pack archive,
  // reads system.ini and sets the engine charset. Returns true on failure.
  bool open(const std::string& path);

  int charset() const { return charset_; }
  const std::string& bootScript() const { return boot_; }
  // Every ".iet" name of the game (folder and archives), in the engine
  // charset with "\" separators, sorted.
  const std::vector<std::string>& scenarioNames() const { return scenarios_; }

  // The file layer's answer for name (plain folder, archives, patches,
  // magic paths, letter-case fallback). opened receives the name that was
  // opened when it was found.
  Found find(const std::string& name) const;
  // A sound as the sound loaders look it up: the name, then the name with
  // each loader's extension; opened receives the name found.
  Found findSound(const std::string& name, std::string& opened) const;
  // A video as the video tag looks it up: the name, then the name with each
  // suffix of a video layer (layer) or a full-screen movie.
  Found findVideo(const std::string& name, bool layer, std::string& opened) const;
  // Whether a font face would be found: a game font file, a pre-rendered
  // ".rft" font of that face, or an installed font.
  bool findFont(const std::string& face) const;
  // The name as the game folder spells it (for the letter-case warning).
  std::string spelledOnDisk(const std::string& name) const;

 private:
  int charset_ = 0;
  std::string boot_;
  std::vector<std::string> scenarios_;
  std::set<std::string> allNames_;  // every game file name, lower case
  std::vector<std::string> soundExtensions_;
};

// A game name (engine charset, "\" or "/") as shown to the author: UTF-8
// with "/" separators.
std::string displayName(const std::string& name, int charset);

}  // namespace velkora::check
