// Running tiny games headless with the engine executable, for end-to-end
// tests: the log (--log), the variables at exit (--dump-vars) and anything
// the input timeline asked for.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velkora::test {

struct GameRun {
  int exitCode = -1;
  std::string output;                       // standard output and error
  std::vector<std::string> log;             // lines of the engine's log
  std::map<std::string, std::string> vars;  // variables at exit
  std::string saveDir;                      // the run's save folder (removed with the object)

  bool logHas(const std::string& text) const { return logCount(text) > 0; }
  // A file that the timeline wrote into "@OUT@".
  std::string scratchFile(const std::string& name) const;
  int logCount(const std::string& text) const;
  // The value of a variable at exit ("" when absent).
  std::string var(const std::string& name) const;

  ~GameRun();
};

// Runs game (a folder) headless with the fixed clock for at most frames
// frames. timeline is the text of an input timeline ("" for none); "@OUT@"
// in it is replaced by a scratch folder whose files the test can read
// afterwards through scratchFile().
GameRun runGame(const std::string& game, int frames, const std::string& timeline = "",
                const std::vector<std::string>& extraArgs = {});

// A screenshot a timeline takes: at this frame, into "@OUT@/NAME.png".
struct SShot {
  int frame;
  const char* name;
};
// The timeline lines that take the shots.
std::string shotTimeline(const std::vector<SShot>& shots);

// The folder of a fixture under tests/games.
std::string gameFixture(const std::string& name);

// Parses a flat JSON object of strings (the engine's variable dumps).
std::map<std::string, std::string> parseFlatJson(const std::string& json);

}  // namespace velkora::test
