// Window sizing against the desktop.
#include <gtest/gtest.h>

#include "app/main_window.h"

namespace velkora {
namespace {

TEST(MainWindowTest, FitsTheGameIntoTheDesktopKeepingItsAspect) {
  struct Case {
    int gameW, gameH, deskW, deskH, w, h;
  } cases[] = {
      {800, 600, 1920, 1080, 800, 600},      // fits as it is
      {1920, 1080, 1280, 1024, 1280, 720},   // limited by width
      {1280, 720, 1600, 600, 1067, 600},     // limited by height: floor(600 * 16/9 + 0.5)
      {1000, 1000, 1000, 1000, 1000, 1000},  // exactly the desktop
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    CMainWindow::fitClientSize(c.gameW, c.gameH, c.deskW, c.deskH, w, h);
    EXPECT_EQ(w, c.w) << c.gameW << "x" << c.gameH;
    EXPECT_EQ(h, c.h) << c.gameW << "x" << c.gameH;
  }
}

}  // namespace
}  // namespace velkora
