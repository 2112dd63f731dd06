// The real window under a real X server: the engine opens its SDL window on
// a private Xvfb display and draws the fixture game; the picture grabbed
// from the X server must be the one the headless run draws, pixel for pixel,
// at the game's size and after the window was resized to another shape (the
// path full screen takes: the renderer takes the new client size and the
// stage fits the game into it).
//
// Also: a game that keeps reloading its scripts in debug mode keeps
// drawing under the reload notice, and SIGTERM ends it through the normal
// exit path; the keyboard answers a stop's buttons and a dialog, and the
// pointer drags a slider.
//
// The waits below have no deadline of their own: they last while the
// engine runs and end as soon as it has exited (CTest's timeout is the
// guard against a hang). How long a start takes on a loaded machine is not
// what these tests check.
//
// Needs Xvfb, xwininfo (x11-utils), xdotool and ImageMagick's import; the
// test is skipped only when Xvfb is not installed (tools/dev/install-deps.sh
// installs all of them).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef VELKORA_HAVE_XFIXES
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#endif

#include "render/surface.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/gpu_support.h"
#include "support/test_support.h"

namespace velkora {
namespace {


bool onPath(const std::string& tool) { return test::runCommand("command -v " + tool + " >/dev/null 2>&1") == 0; }

// Starts argv with extra environment entries; standard output and error go
// to logPath. Returns the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath,
            int keepFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log >= 0) {
    dup2(log, 1);
    dup2(log, 2);
  }
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

#ifdef VELKORA_HAVE_XFIXES
// The pointer's picture as the X server shows it now (XFixes): size, hot
// spot and pixels.
struct SCursorShape {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const SCursorShape& o) const {
    return width == o.width && height == o.height && hotX == o.hotX && hotY == o.hotY && pixels == o.pixels;
  }
};

SCursorShape cursorShape(Display* display) {
  SCursorShape shape;
  XSync(display, False);
  if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
    shape.width = image->width;
    shape.height = image->height;
    shape.hotX = image->xhot;
    shape.hotY = image->yhot;
    shape.pixels.assign(image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height);
    XFree(image);
  }
  return shape;
}
#endif

struct SWindowArea {
  int x = 0, y = 0, width = 0, height = 0;
};

class StageXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    for (const char* tool : {"xwininfo", "xdotool", "import", "timeout"}) {
      ASSERT_TRUE(onPath(tool)) << tool << " is missing: run tools/dev/install-deps.sh";
    }
    // Xvfb picks a free display itself and writes its number when it is
    // ready for clients.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp"},
                  {}, dir_.file("xvfb.log"), fds[1]);
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    while (poll(&ready, 1, 20000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << test::readFile(dir_.file("xvfb.log"));
    display_ = ":" + number;
  }

  void TearDown() override {
    stop(engine_);
    stop(xvfb_);
  }

  std::string x(const std::string& command) const { return "DISPLAY=" + display_ + " timeout 10 " + command; }

  void startGame(const std::string& game, const std::vector<std::string>& extra = {}) {
    // The save data go to the test's folder, never into the fixture.
    std::vector<std::string> argv = {VELKORA_ENGINE_EXE, "--frames", "6000", "--save-dir", dir_.file("save")};
    // The pictures are compared with the software renderer's headless
    // ones, unless a test asks for a renderer.
    if (std::find(extra.begin(), extra.end(), "--renderer") == extra.end()) {
      argv.insert(argv.end(), {"--renderer", "software"});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(game);
    engine_ = spawn(argv, {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + dir_.path()},
                    dir_.file("engine.log"));
    ASSERT_GT(engine_, 0);
  }

  // Whether the engine is still running (its exit status is kept).
  bool engineRunning() {
    if (engine_ <= 0) return false;
    const pid_t done = waitpid(engine_, &engineStatus_, WNOHANG);
    if (done == engine_) engine_ = -1;
    return done == 0;
  }

  // The engine's top-level window as the X server has it; fails when the
  // engine ends without one.
  SWindowArea waitForWindow(int width, int height) {
    std::string tree;
    while (engineRunning()) {
      tree.clear();
      test::runCommand(x("xwininfo -root -tree"), &tree);
      const size_t at = tree.find("(\"velkora\"");
      if (at != std::string::npos) {
        SWindowArea area;
        const size_t geometry = tree.find(")", at);
        if (std::sscanf(tree.c_str() + geometry + 1, " %dx%d+%d+%d", &area.width, &area.height, &area.x, &area.y) ==
                4 &&
            area.width == width && area.height == height) {
          windowId_ = tree.substr(tree.rfind('\n', at) + 1);
          windowId_ = windowId_.substr(windowId_.find("0x"));
          windowId_ = windowId_.substr(0, windowId_.find(' '));
          return area;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the engine ended without a " << width << "x" << height << " window; windows:\n"
                  << tree << "engine: " << test::readFile(dir_.file("engine.log"));
    return {};
  }

  // The window's area as the X server shows it now (false: no grab).
  bool grabWindow(const SWindowArea& area, CSurface& shown) {
    const std::string grab = dir_.file("screen.rgb");
    std::remove(grab.c_str());
    test::runCommand(x("import -window root -depth 8 rgb:" + test::shellQuote(grab)));
    const std::string bytes = test::readFile(grab);
    if (bytes.size() != static_cast<size_t>(kScreenWidth) * kScreenHeight * 3) return false;
    if (shown.create(area.width, area.height, ISurface::PIXEL_X8R8G8B8)) return false;
    for (int y = 0; y < area.height; ++y) {
      for (int xx = 0; xx < area.width; ++xx) {
        const size_t at = (static_cast<size_t>(area.y + y) * kScreenWidth + area.x + xx) * 3;
        uint8_t* p = shown.scanline(y) + xx * 4;
        p[0] = static_cast<uint8_t>(bytes[at + 2]);
        p[1] = static_cast<uint8_t>(bytes[at + 1]);
        p[2] = static_cast<uint8_t>(bytes[at]);
        p[3] = 0xFF;
      }
    }
    return true;
  }

  // Grabs the screen until the window's area equals the headless picture
  // (the first frames may not be drawn yet); fails with the last
  // difference when the engine ends first.
  void expectWindowShows(const SWindowArea& area, const CSurface& expected) {
    ASSERT_EQ(expected.width(), area.width);
    ASSERT_EQ(expected.height(), area.height);
    test::SPictureDiff diff;
    diff.count = -1;
    while (engineRunning()) {
      CSurface shown;
      if (grabWindow(area, shown)) {
        diff = test::comparePictures(expected, shown);
        if (diff.count == 0) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ADD_FAILURE() << "the window never showed the headless picture: " << diff.count << " pixels differ, first at ("
                  << diff.firstX << ", " << diff.firstY << "): expected " << std::hex << diff.expected << ", shown "
                  << diff.actual;
  }

  // The headless picture of the game in a client of width x height.
  void headlessPicture(const std::string& game, int width, int height, CSurface& out) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    test::GameRun run = test::runGame(game, 4, "2 shot @OUT@/headless.png\n", {"--window", size});
    ASSERT_EQ(0, run.exitCode) << run.output;
    ASSERT_FALSE(test::loadPngFile(run.scratchFile("headless.png"), out));
  }

  // Grabs the window until the pixel shows the colour (the high four bits
  // of each channel); false when the engine ends first.
  bool waitForColour(const SWindowArea& window, int px, int py, uint32_t rgb) {
    while (engineRunning()) {
      CSurface shown;
      if (grabWindow(window, shown) && (shown.pixel(px, py) & 0xF0F0F0) == (rgb & 0xF0F0F0)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static constexpr int kScreenWidth = 640;
  static constexpr int kScreenHeight = 400;
  test::TempDir dir_;
  pid_t xvfb_ = -1;
  pid_t engine_ = -1;
  int engineStatus_ = 0;
  std::string display_;
  std::string windowId_;
};

TEST_F(StageXvfbTest, TheWindowShowsWhatTheHeadlessRunDraws) {
  const std::string game = test::gameFixture("stage_blend");
  CSurface atGameSize, resized;
  headlessPicture(game, 256, 192, atGameSize);
  headlessPicture(game, kScreenWidth, kScreenHeight, resized);

  startGame(game);
  const SWindowArea window = waitForWindow(256, 192);
  ASSERT_FALSE(windowId_.empty());
  expectWindowShows(window, atGameSize);

  // The client grows to the whole screen, of another shape than the game:
  // the game is drawn scaled, centred between side bars.
  ASSERT_EQ(0, test::runCommand(x("xdotool windowmove " + windowId_ + " 0 0 windowsize " + windowId_ + " " +
                                  std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight))));
  const SWindowArea large = waitForWindow(kScreenWidth, kScreenHeight);
  expectWindowShows(large, resized);
}

TEST_F(StageXvfbTest, TheWindowKeepsDrawingUnderTheReloadNoticeAndEndsOnSigterm) {
  const std::string vars = dir_.file("vars.json");
  startGame(test::gameFixture("reload_notice"), {"--dump-vars", vars});
  const SWindowArea window = waitForWindow(256, 192);
  ASSERT_FALSE(windowId_.empty());
  // The green screen is drawn after the first reload, under its notice:
  // the window goes on drawing (a blocking message box would stop it at
  // blue). The notice's white text lies at the top left.
  bool green = false, noticeShown = false;
  while (engineRunning() && !(green && noticeShown)) {
    CSurface shown;
    if (grabWindow(window, shown)) {
      green = (shown.pixel(250, 186) & 0xF0F0F0) == 0x00F000;
      noticeShown = false;
      for (int y = 0; y < 60 && !noticeShown; ++y) {
        for (int xx = 0; xx < 200 && !noticeShown; ++xx) noticeShown = (shown.pixel(xx, y) & 0xF0F0F0) == 0xF0F0F0;
      }
    }
    if (!(green && noticeShown)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(green && noticeShown) << "engine: " << test::readFile(dir_.file("engine.log"));

  // SIGTERM: the engine leaves through its normal exit path (the variables
  // at exit are written) with status 0.
  ASSERT_EQ(0, kill(engine_, SIGTERM));
  while (engineRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(WIFEXITED(engineStatus_)) << "the engine was killed by signal " << WTERMSIG(engineStatus_);
  EXPECT_EQ(0, WEXITSTATUS(engineStatus_)) << test::readFile(dir_.file("engine.log"));
  EXPECT_NE(test::readFile(vars).find("{"), std::string::npos) << "no variables written at exit";
  // The notice also went to standard error.
  EXPECT_NE(test::readFile(dir_.file("engine.log")).find("[デバッグ]"), std::string::npos);
}

TEST_F(StageXvfbTest, ArrowKeysAndEnterPressTheButtonsOfAStop) {
  startGame(test::gameFixture("choice_keys"));
  const SWindowArea window = waitForWindow(256, 192);
  ASSERT_FALSE(windowId_.empty());
  // The first frame is up once the window shows the red button.
  auto waitForColour = [&](int px, int py, uint32_t rgb) { return this->waitForColour(window, px, py, rgb); };
  ASSERT_TRUE(waitForColour(70, 40, 0xFF0000));
  // Down twice: the first button, then the second, with the focus frame
  // around it (the pointer motion the focus makes itself keeps it); Enter
  // presses it.
  ASSERT_EQ(0, test::runCommand(x("xdotool windowfocus --sync " + windowId_)));
  for (const char* key : {"Down", "Down"}) {
    ASSERT_EQ(0, test::runCommand(x(std::string("xdotool key --delay 200 ") + key)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(waitForColour(18, 120, 0xFFFFFF)) << "no focus frame round the second button";
  ASSERT_EQ(0, test::runCommand(x("xdotool key --delay 200 Return")));
  EXPECT_TRUE(waitForColour(250, 186, 0x00FF00)) << "the second button was not pressed";
}

// Full screen with the software renderer: the game is drawn scaled between
// side bars, and the bars are black at once, whatever the window showed
// there before (the first button lay where the left bar now is). Xvfb has
// no window manager: the X window keeps its size, so only the part it
// shares with the full-screen client is looked at.
TEST_F(StageXvfbTest, SoftwareFullScreenClearsTheSideBars) {
  startGame(test::gameFixture("choice_keys"));
  const SWindowArea window = waitForWindow(256, 192);
  ASSERT_FALSE(windowId_.empty());
  ASSERT_TRUE(waitForColour(window, 26, 50, 0xFF0000)) << test::readFile(dir_.file("engine.log"));
  ASSERT_EQ(0, test::runCommand(x("xdotool windowfocus --sync " + windowId_)));
  ASSERT_EQ(0, test::runCommand(x("xdotool key alt+Return")));
  // 256 x 192 in 640 x 400: scale 400 / 192, the image from x 53 on.
  const float scale = 400.0f / 192.0f, left = (640 - 256 * scale) / 2;
  const int gx = static_cast<int>(left + 70 * scale), gy = static_cast<int>(40 * scale);
  EXPECT_TRUE(waitForColour(window, gx, gy, 0xFF0000)) << "the button is not drawn scaled";
  CSurface shown;
  ASSERT_TRUE(grabWindow(window, shown));
  for (int y = 0; y < window.height; ++y) {
    for (int xx = 0; xx < static_cast<int>(left) - 1; ++xx) {
      ASSERT_EQ(0, shown.pixel(xx, y) & 0xFFFFFF) << "the left bar keeps old pixels at (" << xx << ", " << y << ")";
    }
  }
}

// A dialog with an input line, answered from the keyboard of the X
// server: the typed text lands in its variable, cut to textfieldsize, and
// Enter accepts it.
TEST_F(StageXvfbTest, ADialogIsAnsweredWithTheKeyboard) {
  test::TempDir game;
  test::writeFile(game.file("system.ini"), "[WINDOWS]\nCHARSET=UTF-8\nWIDTH=256\nHEIGHT=192\n");
  test::writeFile(game.file("main.iet"),
                  "[lyc id=bg width=256 height=192 color=000000]\n[flip]\n"
                  "[dialog title=Q message=ab varname=ok textfield=name textfieldsize=4]\n[exit]\n");
  const std::string vars = dir_.file("vars.json");
  startGame(game.path(), {"--dump-vars", vars});
  const SWindowArea window = waitForWindow(256, 192);
  ASSERT_FALSE(windowId_.empty());
  // The box is up once something is drawn on the black screen.
  bool shown = false;
  while (!shown && engineRunning()) {
    CSurface picture;
    if (grabWindow(window, picture)) {
      for (int y = 0; y < window.height && !shown; ++y) {
        for (int xx = 0; xx < window.width && !shown; ++xx) shown = (picture.pixel(xx, y) & 0xF0F0F0) != 0;
      }
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(shown) << test::readFile(dir_.file("engine.log"));
  ASSERT_EQ(0, test::runCommand(x("xdotool windowfocus --sync " + windowId_)));
  ASSERT_EQ(0, test::runCommand(x("xdotool type --delay 100 cdefg")));
  // Enter until the box takes it (its first half second ignores keys) and
  // the game ends.
  while (engineRunning()) {
    test::runCommand(x("xdotool key Return"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const auto values = test::parseFlatJson(test::readFile(vars));
  EXPECT_EQ(values.count("ok") ? values.at("ok") : "", "1") << test::readFile(dir_.file("engine.log"));
  EXPECT_EQ(values.count("name") ? values.at("name") : "", "abcd");
}

// The slider fixture dragged with the X server's pointer: from the knob to
// x 40 (the value 15), then past the right end (pinned at 100).
TEST_F(StageXvfbTest, ASliderIsDraggedWithTheMouse) {
  const std::string vars = dir_.file("vars.json");
  startGame(test::gameFixture("slider"), {"--dump-vars", vars});
  const SWindowArea window = waitForWindow(160, 100);
  ASSERT_FALSE(windowId_.empty());
  // The knob (red) starts in the middle of the track.
  ASSERT_TRUE(waitForColour(window, 74, 44, 0xFF0000)) << test::readFile(dir_.file("engine.log"));
  auto mouse = [&](const std::string& command) {
    ASSERT_EQ(0, test::runCommand(x("xdotool " + command)));
  };
  mouse("mousemove --window " + windowId_ + " 75 45");
  mouse("mousedown 1");
  // Wherever on the track the press is seen, the knob then follows.
  mouse("mousemove --window " + windowId_ + " 40 45");
  ASSERT_TRUE(waitForColour(window, 40, 44, 0xFF0000));
  mouse("mousemove --window " + windowId_ + " 158 45");
  ASSERT_TRUE(waitForColour(window, 125, 44, 0xFF0000));
  mouse("mouseup 1");
  ASSERT_EQ(0, kill(engine_, SIGTERM));
  while (engineRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto values = test::parseFlatJson(test::readFile(vars));
  EXPECT_EQ(values.count("vol") ? values.at("vol") : "", "100") << test::readFile(dir_.file("engine.log"));
}

// The GPU renderer's window: resizable, scaled by the GPU into any client
// size with side bars, full screen and back; a click on the button lands on
// it at every size (the pointer is mapped back through the fitting). The
// background's colour says how many clicks arrived. Xvfb has no window
// manager, so full screen changes the client size SDL reports (the whole
// screen, which the stage fits) but not the X window's own size: the
// checks look only at the part both share, and after leaving full screen
// the window is sized once more so that SDL hears of a windowed size.
TEST_F(StageXvfbTest, GpuWindowResizesGoesFullScreenAndMapsClicksAtEverySize) {
  if (!test::gpuAvailable()) GTEST_SKIP() << "no OpenGL";
  startGame(test::gameFixture("gpu_window"), {"--renderer", "gpu"});
  const SWindowArea window = waitForWindow(256, 192);
  ASSERT_FALSE(windowId_.empty());
  const uint32_t backgrounds[] = {0x800000, 0x008000, 0x808000, 0x008080, 0xFFFFFF};
  // Waits until window pixel (px, py) shows rgb.
  auto waitForColour = [&](const SWindowArea& area, int px, int py, uint32_t rgb) {
    uint32_t last = 0;
    while (engineRunning()) {
      CSurface shown;
      if (grabWindow(area, shown)) {
        last = static_cast<uint32_t>(shown.pixel(px, py)) & 0xFFFFFF;
        if ((last & 0xF0F0F0) == (rgb & 0xF0F0F0)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "(" << px << ", " << py << ") never showed " << std::hex << rgb << ", last " << last
                  << "; engine: " << test::readFile(dir_.file("engine.log"));
    return false;
  };
  // The game (256 x 192) fitted into a client of w x h: scale and offsets.
  struct SFit {
    float scale, x, y;
  };
  auto fit = [](int w, int h) {
    const float scale = std::min(w / 256.0f, h / 192.0f);
    return SFit{scale, (w - 256 * scale) / 2, (h - 192 * scale) / 2};
  };
  // At each size: the background shows the clicks so far, the bar beside
  // the image is black, and a click on the button's centre (70, 120) in
  // game pixels is one more click.
  int clicks = 0;
  auto clickAt = [&](const SWindowArea& area, const SFit& f) {
    // Game pixel (150, 20) is background, inside the X window at every size.
    const int gx = static_cast<int>(f.x + 150 * f.scale), gy = static_cast<int>(f.y + 20 * f.scale);
    ASSERT_TRUE(waitForColour(area, gx, gy, backgrounds[clicks]));
    if (f.x >= 2) {
      EXPECT_TRUE(waitForColour(area, static_cast<int>(f.x) / 2, gy, 0));
    }
    if (f.y >= 2) {
      EXPECT_TRUE(waitForColour(area, gx, static_cast<int>(f.y) / 2, 0));
    }
    const int cx = static_cast<int>(f.x + 70 * f.scale), cy = static_cast<int>(f.y + 120 * f.scale);
    ASSERT_EQ(0, test::runCommand(x("xdotool mousemove --window " + windowId_ + " " + std::to_string(cx) + " " +
                                    std::to_string(cy) + " click 1")));
    ++clicks;
    ASSERT_TRUE(waitForColour(area, gx, gy, backgrounds[clicks]));
  };
  clickAt(window, fit(256, 192));
  // Sized by the player to a square: bars above and below.
  ASSERT_EQ(0, test::runCommand(x("xdotool windowmove " + windowId_ + " 0 0 windowsize " + windowId_ + " 400 400")));
  const SWindowArea square = waitForWindow(400, 400);
  clickAt(square, fit(400, 400));
  // Full screen (Alt+Enter): the whole 640 x 400 screen, bars left and
  // right.
  ASSERT_EQ(0, test::runCommand(x("xdotool windowfocus --sync " + windowId_)));
  ASSERT_EQ(0, test::runCommand(x("xdotool key alt+Return")));
  clickAt(square, fit(kScreenWidth, kScreenHeight));
  // And back to the window, sized once more (without a window manager SDL
  // learns the windowed size only from the next size the X server reports).
  ASSERT_EQ(0, test::runCommand(x("xdotool key alt+Return")));
  ASSERT_EQ(0, test::runCommand(x("xdotool windowsize " + windowId_ + " 320 300")));
  const SWindowArea back = waitForWindow(320, 300);
  clickAt(back, fit(320, 300));
  EXPECT_EQ(std::string::npos, test::readFile(dir_.file("engine.log")).find("cannot start"));
}

#ifdef VELKORA_HAVE_XFIXES
// The pointer becomes a hand over a visible clickable layer and the arrow
// again beside it. The hand is the X server's own hand cursor, read from a
// window of the test's own that shows it.
TEST_F(StageXvfbTest, ThePointerIsAHandOverClickableLayers) {
  Display* display = XOpenDisplay(display_.c_str());
  ASSERT_NE(nullptr, display);
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
    XCloseDisplay(display);
    GTEST_SKIP() << "the X server has no XFixes";
  }
  // The reference: the pointer over a window of the test's with the hand.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window probe = XCreateWindow(display, DefaultRootWindow(display), kScreenWidth - 100, kScreenHeight - 100, 100,
                                     100, 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                                     &attributes);
  XDefineCursor(display, probe, XCreateFontCursor(display, XC_hand2));
  XMapRaised(display, probe);
  XSync(display, False);
  XWarpPointer(display, None, probe, 0, 0, 0, 0, 50, 50);
  const SCursorShape hand = cursorShape(display);
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 10, kScreenHeight - 10);
  const SCursorShape outside = cursorShape(display);
  ASSERT_GT(hand.width, 0);
  ASSERT_FALSE(hand == outside);

  startGame(test::gameFixture("choice_keys"));
  const SWindowArea window = waitForWindow(256, 192);
  ASSERT_FALSE(windowId_.empty());
  ASSERT_TRUE(waitForColour(window, 70, 40, 0xFF0000)) << test::readFile(dir_.file("engine.log"));
  // Until the pointer at window point (px, py) is (or is not) the hand; false when the
  // engine ends first.
  auto cursorAt = [&](int px, int py, bool wantHand) {
    test::runCommand(x("xdotool mousemove --window " + windowId_ + " " + std::to_string(px) + " " + std::to_string(py)));
    while (engineRunning()) {
      const SCursorShape shown = cursorShape(display);
      if ((shown == hand) == wantHand) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  EXPECT_TRUE(cursorAt(70, 40, true)) << "no hand over the first button";
  EXPECT_TRUE(cursorAt(200, 160, false)) << "still a hand over the background";
  EXPECT_TRUE(cursorAt(70, 120, true)) << "no hand over the second button";
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
}
#endif

}  // namespace
}  // namespace velkora
