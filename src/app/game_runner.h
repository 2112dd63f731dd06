// Running a game after boot: the engine, the frame loop, and the exit path.
//
// The options below come from the command line ("--name" words); the frame
// loop paces frames with CFps (or a virtual clock), applies the input
// timeline before each frame's update, and ends when the script exits, the
// frame limit is reached, or the timeline says close or quit.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velkora {

struct RunOptions {
  // Where the engine was started: relative paths of the options and of the
  // timeline's shot and vars commands are taken from there.
  std::string startDirectory;
  bool headless = false;
  int64_t frames = -1;  // -1: no limit
  bool fixedClock = false;
  int windowWidth = 0;  // 0: the game's own size
  int windowHeight = 0;
  std::string audioOut;
  std::string inputFile;
  std::string logFile;
  std::string saveDir;
  std::string dumpVars;
};

// Reads the options from the parsed command line ("-headless", "-frames" ...);
// file names become full paths from options.startDirectory. An unknown
// long option ("--name") or a bad value fails, and so does an --input file
// that cannot be read. Returns true on failure with a message in error.
bool readRunOptions(const std::map<std::string, std::string>& arguments, RunOptions& options, std::string& error);

// path as a full path: unchanged when absolute, else from the start folder.
std::string pathFromStart(const RunOptions& options, const std::string& path);

// Runs the booted game to its end. Returns the process exit code
// (app/application.h).
int runGame(const RunOptions& options);

// The virtual clock's time at a frame: floor(10000 + frame * 1000 / 60).
uint32_t fixedClockTime(int64_t frame);

}  // namespace velkora
