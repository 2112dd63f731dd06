#include "app/application.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "app/game_runner.h"
#include "display/tween_registry.h"
#include "platform/fs.h"
#include "platform/native_library.h"
#include "platform/process.h"

namespace velkora {

int runApplication(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  for (const std::string& word : words) {
    if (word == "--headless") platform::setHeadless(true);
  }

  if (bootConfiguration(words, platform::executablePath()) == BootOutcome::Exit) {
    CDynamicVariables::destroy();
    return 0;
  }

  RunOptions options;
  std::string error;
  if (readRunOptions(CDynamicVariables::instance().getStringMap("ApplicationArguments"), options, error)) {
    std::fprintf(stderr, "velkora: %s\n", error.c_str());
  } else {
    runGame(options);
  }
  platform::unloadNativeLibraries();
  CDynamicVariables::destroy();
  // Tweens left running when the game ended, without their completions.
  CTweenRegistry::destroy();
  return 0;
}

}  // namespace velkora
