#include "app/application.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/command_line.h"
#include "app/dynamic_variables.h"
#include "app/game_runner.h"
#include "display/tween_registry.h"
#include "platform/fs.h"
#include "platform/native_library.h"
#include "platform/process.h"
#include "platform/quit_signal.h"

namespace velkora {

int runApplication(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  for (const std::string& word : words) {
    if (word == "--headless") platform::setHeadless(true);
  }
  platform::installQuitSignalHandlers();

  // Paths on the command line are the user's, relative to where the engine
  // was started; boot makes the game folder the current directory. The
  // options are checked first, so a wrong command line changes nothing.
  RunOptions options;
  options.startDirectory = platform::currentDirectory();
  std::string error;
  if (readRunOptions(parseCommandLine(words), options, error)) {
    std::fprintf(stderr, "velkora: %s\n", error.c_str());
    return kExitBadCommandLine;
  }

  int code = kExitNormal;
  switch (bootConfiguration(words, platform::executablePath(), &error)) {
    case BootOutcome::Exit:
      break;
    case BootOutcome::Failed:
      std::fprintf(stderr, "velkora: %s\n", error.c_str());
      code = kExitCannotStart;
      break;
    case BootOutcome::Continue:
      code = runGame(options);
      break;
  }
  platform::unloadNativeLibraries();
  CDynamicVariables::destroy();
  // Tweens left running when the game ended, without their completions.
  CTweenRegistry::destroy();
  return code;
}

}  // namespace velkora
