#include "support/game_folders_test.h"

#include "app/boot.h"
#include "app/dynamic_variables.h"

namespace velkora::test {

// Points both the plain and the OS-form game and save path settings at two fresh folders; inGame
// can use game.path() because game is declared before it.
GameFoldersTest::GameFoldersTest() : inGame(game.path()) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  settings.setString("GameDataPath", game.path());
  settings.setString(kGameDataPathOs, game.path());
  settings.setString("SaveDataPath", save.path());
  settings.setString(kSaveDataPathOs, save.path());
}

}  // namespace velkora::test
