// velkora-check lint GAME [--json]
//
// Checks a game folder or pack archive (see lint.h) and prints one problem
// per line in the form editors and CI understand:
//   FILE:LINE: error: MESSAGE
//   FILE:LINE: warning: MESSAGE
// FILE is the scenario file as the game names it; LINE is 0 for problems of
// the game as a whole. With --json the same problems are one JSON array,
// one object per line:
//   {"file":F,"line":L,"severity":"error"|"warning","message":M}
// A summary goes to standard error. Exit status: 0 no error (warnings
// allowed), 1 at least one error, 2 usage or a game that cannot be opened.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "lint.h"
#include "script/json_text.h"

namespace velkora::check {

namespace {

const char kUsage[] = "lint GAME [--json]               check a game's scenarios, files and Lua";

int usage() {
  std::fprintf(stderr, "usage: velkora-check %s\n", kUsage);
  return 2;
}

int runLint(const std::vector<std::string>& args) {
  std::string game;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (game.empty() && !arg.empty() && arg[0] != '-') {
      game = arg;
    } else {
      return usage();
    }
  }
  if (game.empty()) return usage();

  const LintResult result = lintGame(game);
  if (!result.opened) {
    std::fprintf(stderr, "velkora-check lint: cannot open the game %s\n", game.c_str());
    return 2;
  }
  size_t errors = 0;
  std::string out = json ? "[\n" : "";
  for (size_t i = 0; i < result.problems.size(); ++i) {
    const LintProblem& p = result.problems[i];
    if (p.error) ++errors;
    const char* severity = p.error ? "error" : "warning";
    if (json) {
      out += "{\"file\":";
      appendJsonString(out, p.file);
      out += ",\"line\":" + std::to_string(p.line) + ",\"severity\":\"" + severity + "\",\"message\":";
      appendJsonString(out, p.message);
      out += i + 1 < result.problems.size() ? "},\n" : "}\n";
    } else {
      out += p.file + ":" + std::to_string(p.line) + ": " + severity + ": " + p.message + "\n";
    }
  }
  if (json) out += "]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fprintf(stderr, "%zu scenario files, %zu blocks: %zu errors, %zu warnings\n", result.scenarioFiles,
               result.blocks, errors, result.problems.size() - errors);
  if (std::fflush(stdout) != 0) return 2;
  return errors ? 1 : 0;
}

Registrar registerLint("lint", {kUsage, runLint});

}  // namespace

}  // namespace velkora::check
