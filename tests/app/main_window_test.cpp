// Window sizing against the desktop, and the fixed aspect ratio while the
// user sizes the window.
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

TEST(MainWindowTest, SizingKeepsTheAspectByTheDraggedEdge) {
  // A 4:3 client of 800 x 600, sized one step at a time.
  struct Step {
    const char* what;
    int width, height;          // what the user dragged to
    int keptWidth, keptHeight;  // what the window becomes
    bool vertical;              // the remembered kind of the last edge
  } steps[] = {
      {"bottom edge: the width follows", 800, 660, 880, 660, true},
      {"corner after a vertical drag: still the height", 900, 700, 933, 700, true},
      {"right edge: the height follows", 1000, 700, 1000, 750, false},
      {"corner after a horizontal drag: the width", 1100, 800, 1100, 825, false},
      {"already in proportion: kept", 1200, 900, 1200, 900, false},
  };
  const float aspect = 800.0f / 600.0f;
  int width = 800, height = 600;
  bool vertical = false;
  for (const Step& s : steps) {
    int w = s.width, h = s.height;
    CMainWindow::keepAspect(aspect, width, height, w, h, vertical);
    EXPECT_EQ(s.keptWidth, w) << s.what;
    EXPECT_EQ(s.keptHeight, h) << s.what;
    EXPECT_EQ(s.vertical, vertical) << s.what;
    width = w;
    height = h;
  }
}

}  // namespace
}  // namespace velkora
