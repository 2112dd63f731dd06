// The program: boot, run the game, tear down. Returns the process exit code
// (0 on every path, as players expect of a game that simply closes).
#pragma once

namespace velkora {

int runApplication(int argc, char** argv);

}  // namespace velkora
