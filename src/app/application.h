// The program: boot, run the game, tear down. Returns the process exit code:
// kExitNormal for a normal end (the script ended, the window was closed, a
// second instance or a screen-saver request ended quietly), and a non-zero
// code with the reason on standard error when the game could not start or
// what was asked of the run could not be done.
#pragma once

namespace velkora {

enum ExitCode : int {
  kExitNormal = 0,
  // The game cannot start: no such game folder, an unreadable one, no
  // display, no window, no boot script.
  kExitCannotStart = 1,
  // The command line is wrong: an unknown value of an option, an unreadable
  // or malformed --input file.
  kExitBadCommandLine = 2,
  // The game ran, but a file the command line or the timeline asked for
  // (--log, --dump-vars, --audio-out, a shot or vars path) could not be
  // written.
  kExitOutputFailed = 3,
};

int runApplication(int argc, char** argv);

}  // namespace velkora
