// The scenario linter behind `velkora-check lint GAME [--json]`.
//
// It reads a game the way the engine does (its file layer with archives,
// patches and the letter-case-blind fallback; its parser; the game's charset
// from system.ini) and checks every scenario file against the tag table's
// parameter descriptions (engine/tag_description.h), so it knows exactly
// what the engine knows and nothing else:
//   - unknown tags (not registered, not a macro of the game's macro files),
//     parameters the tag never reads, required parameters missing, values
//     that are not the number the tag reads (also for the tag that a
//     [tag data=...] text spells);
//   - jump / call / event / macro targets (file and label) that do not exist;
//   - files named by tags (images, sounds with guessed extensions and their
//     "_a"/"_b" pairs, fonts, scenario files) that the engine would not find,
//     or would find only by ignoring letter case;
//   - if / loop left open, macros without return, the parser's warnings,
//     Lua sections that do not compile, Lua functions that tags call but no
//     Lua section names, files in another encoding than the game's charset,
//     labels nothing reaches.
// Values holding "$" are expanded only at run time and are not checked.
#pragma once

#include <string>
#include <vector>

namespace velkora::check {

struct LintProblem {
  std::string file;  // as the game names it, UTF-8, "/" separators
  int line = 0;      // 1-based; 0 for the game as a whole
  bool error = true;  // false: warning
  std::string message;  // UTF-8
};

struct LintResult {
  bool opened = false;  // false: the game itself could not be opened
  std::vector<LintProblem> problems;  // sorted by file, line
  size_t scenarioFiles = 0;
  size_t blocks = 0;
};

// Lints the game folder or pack archive at path. Changes the current
// directory to the game folder (as the engine does) and the process-wide
// engine charset and pack path.
LintResult lintGame(const std::string& path);

}  // namespace velkora::check
