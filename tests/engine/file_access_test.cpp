// Files that tags read and write on a live engine: the save folder reached
// without moving the current directory under the surface loader, copies and
// saved pictures that replace their target whole or not at all, FIFOs that
// are refused instead of waited on, and what openbrowser hands on to the
// desktop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "image/png.h"
#include "render/stage.h"
#include "render/surface.h"
#include "render/surface_manager.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// Message fragments found with contains in the text that run returns.
const char kNotWritable[] = "書き込み先ファイルが作成できません。";
const char kBadParameter[] = "パラメータが不正です。";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The names in a folder, so that a test sees stray temporary files too.
std::set<std::string> namesIn(const std::string& folder) {
  // Lists every entry, stray temporary files included, so a failed write that leaves one behind
  // shows up.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class FileAccessTest : public test::CEngineTest {
 protected:
  // Each test starts with a 64x48 engine running a script that only stops.
  void SetUp() override {
    CEngineTest::SetUp();
    test::writeFile(dir_.file("main.iet"), "[stop]\n");
    startEngine(64, 48);
  }

  // A picture whose PNG does not compress to nothing.
  void writeNoisyPng(const std::string& name) {
    // The test treats a false return from create and encode as success. A 128x128 image of varied
    // opaque pixels keeps the PNG well above the 256-byte limit used later.
    CSurface noise;
    ASSERT_FALSE(noise.create(128, 128, ISurface::PIXEL_A8R8G8B8));
    uint32_t state = 12345;
    noise.lock();
    for (int y = 0; y < 128; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(noise.scanline(y));
      for (int x = 0; x < 128; ++x) {
        // A linear congruential step gives each pixel a different value; the OR makes it opaque.
        state = state * 1103515245u + 12345u;
        row[x] = state | 0xFF000000u;
      }
    }
    std::vector<uint8_t> png;
    ASSERT_FALSE(CPng::encode(noise, png));
    test::writeFile(dir_.file(name), std::string(png.begin(), png.end()));
  }
};

// 300 images have the same names in both folders, green in the game folder and red in the save
// folder, and all are bound asynchronously. The do-while runs at least one save=1 check and keeps
// checking while loads run. Afterwards every image must be bound and green, and the current
// directory unchanged.
TEST_F(FileAccessTest, SaveFolderChecksNeverRedirectBackgroundLoads) {
  // The same names in the game folder (green) and the save folder (red);
  // background loads always mean the game folder.
  constexpr int kImages = 300;
  auto name = [](int i) { return "img" + std::to_string(i) + ".png"; };
  for (int i = 0; i < kImages; ++i) {
    writePng(name(i), 4, 4, 0xFF00FF00u);
    writePng("save/" + name(i), 4, 4, 0xFFFF0000u);
  }
  CSurfaceManager& surfaces = engine_->stage().surfaces();
  for (int i = 0; i < kImages; ++i) bindSurfaceAsync(surfaces, name(i));
  int checks = 0;
  do {
    run("var", {{"name", "e"}, {"system", "file_exists"}, {"file", name(checks % kImages)}, {"save", "1"}});
    ASSERT_EQ(var("e"), "1");
    ++checks;
  } while (isLoadingSurface(surfaces));

  auto bound = surfaces.boundMap();
  int fromSaveFolder = 0;
  int missing = 0;
  for (int i = 0; i < kImages; ++i) {
    auto it = bound.find(name(i));
    if (it == bound.end()) {
      ++missing;
    } else if (it->second->pixel(0, 0) != 0xFF00FF00u) {
      ++fromSaveFolder;
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(fromSaveFolder, 0) << "after " << checks << " save-folder checks";
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_.path()));

  // Names the save folder does not have, and magic names mapped into it.
  run("var", {{"name", "e"}, {"system", "file_exists"}, {"file", "main.iet"}, {"save", "1"}});
  EXPECT_EQ(var("e"), "0");
  run("var", {{"name", "t"}, {"system", "file_update_time"}, {"file", name(0)}, {"noexist", "none"}});
  EXPECT_NE(var("t"), "none");
}

// Both FIFOs have no writer or reader, so an open that waits would block. The guard gets both
// paths and a time, and fired() tells whether it had to act.
TEST_F(FileAccessTest, FifosAndDevicesAreRefusedWithoutWaiting) {
  const std::string image = dir_.file("pipe.png");
  const std::string target = dir_.file("pipe.dat");
  ASSERT_EQ(mkfifo(image.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  writePng("ok.png", 2, 2);
  test::HangGuard guard(10, {image, target});
  // Loading a FIFO as a picture fails as not found or unsupported, copying from one as not found,
  // and copying onto one as not writable. /dev/zero and /dev/null are handled the same way as
  // source and target.
  EXPECT_TRUE(contains(run("lyc", {{"id", "p"}, {"file", "pipe.png"}}),
                       "指定されたファイルは見つからないか、非対応形式です。"));
  EXPECT_TRUE(contains(run("file", {{"command", "copy"}, {"src", "pipe.png"}, {"dst", "out.png"}}),
                       "ファイルが見つかりません。"));
  EXPECT_TRUE(contains(run("file", {{"command", "copy"}, {"src", "ok.png"}, {"dst", "pipe.dat"}}), kNotWritable));
  // Devices are not files either, as sources or as targets.
  EXPECT_TRUE(contains(run("file", {{"command", "copy"}, {"src", "/dev/zero"}, {"dst", "zero.dat"}}),
                       "ファイルが見つかりません。"));
  EXPECT_TRUE(contains(run("file", {{"command", "copy"}, {"src", "ok.png"}, {"dst", "/dev/null"}}), kNotWritable));
  EXPECT_FALSE(guard.fired()) << "an open waited for the other end of a FIFO";
}

TEST_F(FileAccessTest, CopiesReplaceTheirTargetWholeOrNotAtAll) {
  // 3 << 20 is 3 MiB. Each byte is (i * 131) >> 7 truncated, a pattern with few zeros, so a
  // partial copy cannot look complete.
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 >> 7);
  test::writeFile(dir_.file("big.bin"), big);
  test::writeFile(dir_.file("out/old.bin"), "old");

  // A backslash path works, and the missing out/new folders are created.
  EXPECT_EQ(run("file", {{"command", "copy"}, {"src", "big.bin"}, {"dst", "out\\new\\copy.bin"}}), "");
  EXPECT_TRUE(test::readFile(dir_.file("out/new/copy.bin")) == big);
  {
    // A disk that fills up after 1 MiB.
    test::FileSizeLimit limit(1 << 20);
    // With writes capped at 1 MiB the 3 MiB copy fails. old.bin keeps "old", and only new and
    // old.bin remain in out, so no temporary file is left.
    EXPECT_TRUE(contains(run("file", {{"command", "copy"}, {"src", "big.bin"}, {"dst", "out/old.bin"}}), kNotWritable));
  }
  EXPECT_TRUE(test::readFile(dir_.file("out/old.bin")) == "old");
  EXPECT_EQ(namesIn(dir_.file("out")), (std::set<std::string>{"new", "old.bin"}));
}

// lysave and savess write under save/, adding ".png". The first picture is over 4096 bytes, so the
// 256-byte cap below cuts off both rewrites. The old files must survive byte for byte, with no
// leftovers in shots.
TEST_F(FileAccessTest, SavedPicturesReplaceTheOldOnesWholeOrNotAtAll) {
  std::filesystem::create_directories(dir_.file("save"));
  writeNoisyPng("noise.png");
  run("lyc", {{"id", "pic"}, {"file", "noise.png"}});
  ASSERT_EQ(run("lysave", {{"id", "pic"}, {"file", "shots/pic"}}), "");
  run("takess", {});
  ASSERT_EQ(run("savess", {{"file", "shots/ss"}, {"width", "64"}, {"height", "48"}}), "");
  const std::string picture = test::readFile(dir_.file("save/shots/pic.png"));
  const std::string screen = test::readFile(dir_.file("save/shots/ss.png"));
  ASSERT_GT(picture.size(), 4096u);
  ASSERT_FALSE(screen.empty());

  run("lyedit", {{"id", "pic"}, {"mode", "negative"}});
  run("lyc", {{"id", "cover"}, {"file", "noise.png"}});
  run("flip", {});
  run("takess", {});
  {
    test::FileSizeLimit limit(256);
    run("lysave", {{"id", "pic"}, {"file", "shots/pic"}});
    run("savess", {{"file", "shots/ss"}, {"width", "64"}, {"height", "48"}});
  }
  EXPECT_TRUE(test::readFile(dir_.file("save/shots/pic.png")) == picture);
  EXPECT_TRUE(test::readFile(dir_.file("save/shots/ss.png")) == screen);
  EXPECT_EQ(namesIn(dir_.file("save/shots")), (std::set<std::string>{"pic.png", "ss.png"}));
}

// The fake opener comes first on PATH and appends each argument plus "|" to the file named by the
// variable, so one accepted URL leaves exactly url + "|".
TEST_F(FileAccessTest, OpenBrowserHandsOnlyWebAndGameFileUrlsToTheDesktop) {
  // A stand-in for the desktop's opener that notes its arguments.
  const std::string opened = dir_.file("opened.txt");
  test::writeFile(dir_.file("bin/xdg-open"), "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$VELKORA_TEST_OPENED\"\n");
  ASSERT_EQ(chmod(dir_.file("bin/xdg-open").c_str(), 0755), 0);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir_.file("bin") + ":" + path).c_str(), 1);
  setenv("VELKORA_TEST_OPENED", opened.c_str(), 1);
  test::writeFile(dir_.file("doc/read me.html"), "x");
  // The outside file exists, so its refusal depends on where it lies, not on whether it exists.
  // The process id keeps the name apart in the shared parent folder.
  test::writeFile(dir_.file("../outside-" + std::to_string(getpid()) + ".html"), "x");

  const std::string game = "file://" + dir_.path();
  struct Case {
    std::string url;
    bool opens;
  };
  // Accepted: web and mail schemes, in any letter case, and file URLs to an existing game file,
  // also with host localhost, a ".." that stays inside, or a fragment. Refused: option-like or
  // empty text, other schemes, web URLs with no host or with a newline, plain paths, files outside
  // the game folder or missing, encoded "..", %00 and other hosts.
  const Case cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://example.com", true},
      {"HTTPS://example.com/", true},
      {"mailto:someone@example.com", true},
      {game + "/doc/read%20me.html", true},
      {"file://localhost" + dir_.path() + "/doc/read%20me.html", true},
      {game + "/doc/../doc/read%20me.html#top", true},
      {"--help", false},
      {"-x", false},
      {"", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"https:", false},
      {"https:///etc/passwd", false},
      {"https://a\nb", false},
      {"/usr/bin/xterm", false},
      {"doc/read me.html", false},
      {"file:///etc/passwd", false},
      {game + "/doc/missing.html", false},
      {game + "/../outside-" + std::to_string(getpid()) + ".html", false},
      {game + "/doc/%2e%2e/../outside-" + std::to_string(getpid()) + ".html", false},
      {game + "/doc/read%00me.html", false},
      {"file://elsewhere" + dir_.path() + "/doc/read%20me.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::filesystem::remove(opened);
    const std::string logged = run("openbrowser", {{"url", c.url}});
    if (c.opens) {
      EXPECT_EQ(logged, "");
      EXPECT_EQ(test::readFile(opened), c.url + "|");
    } else {
      EXPECT_TRUE(contains(logged, kBadParameter)) << logged;
      EXPECT_FALSE(std::filesystem::exists(opened));
    }
  }
  // Removes the outside file and restores PATH and the variable, since both outlive this test.
  std::filesystem::remove(dir_.file("../outside-" + std::to_string(getpid()) + ".html"));
  setenv("PATH", path.c_str(), 1);
  unsetenv("VELKORA_TEST_OPENED");
}

}  // namespace
}  // namespace velkora
