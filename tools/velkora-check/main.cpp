// velkora-check: inspection tools for game files, reading them through the
// engine's own code (see `velkora-check help`).
#include <cstdio>

#include "command.h"

namespace velkora::check {

std::map<std::string, Command>& commands() {
  static std::map<std::string, Command> table;
  return table;
}

}  // namespace velkora::check

int main(int argc, char** argv) {
  using namespace velkora::check;
  if (argc < 2 || commands().count(argv[1]) == 0) {
    std::fprintf(stderr, "usage: velkora-check COMMAND [ARGS]\ncommands:\n");
    for (const auto& entry : commands()) {
      std::fprintf(stderr, "  %s\n", entry.second.usage.c_str());
    }
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return commands()[argv[1]].run(args);
}
