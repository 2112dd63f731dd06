// A fixture for code that reads game files and writes save data: a game
// folder (the current directory while the test runs) and a save folder,
// registered in the settings the way boot registers them.
#pragma once

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velkora::test {

class GameFoldersTest : public ::testing::Test {
 protected:
  GameFoldersTest();

  TempDir game;
  TempDir save;
  CurrentDirScope inGame;
};

}  // namespace velkora::test
