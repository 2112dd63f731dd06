// Plain files, path helpers and writing helpers.
#include <gtest/gtest.h>

#include "encoding/charset.h"
#include "file/file_helpers.h"
#include "file/file_name.h"
#include "file/velkora_pack_file.h"
#include "pack_test_util.h"
#include "platform/fs.h"

namespace velkora {
namespace {

using test::readThroughFileLayer;
using test::TempDir;
using test::writeFile;

TEST(FileNameTest, SplitsPaths) {
  struct Case {
    const char* path;
    const char* directory;
    const char* stem;
    const char* extension;
    const char* withoutExtension;
  } cases[] = {
      {"image\\bg\\sky.png", "image\\bg", "sky", "png", "image\\bg\\sky"},
      {"sky.png", "", "sky", "png", "sky"},
      {"a.b\\noext", "a.b", "noext", "", "a.b\\noext"},
      {"x\\archive.tar.gz", "x", "archive.tar", "gz", "x\\archive.tar"},
      {"", "", "", "", ""},
  };
  // Only the last dot of the final component starts the extension. "archive.tar.gz" keeps
  // "archive.tar" as its stem, and the dot in the folder "a.b" gives "noext" no extension.
  for (const Case& c : cases) {
    CFileName name(c.path);
    EXPECT_EQ(name.directory(), c.directory) << c.path;
    EXPECT_EQ(name.stem(), c.stem) << c.path;
    EXPECT_EQ(name.extension(), c.extension) << c.path;
    EXPECT_EQ(name.pathWithoutExtension(), c.withoutExtension) << c.path;
  }
  // The second argument picks the separator, and directoryWithSeparator keeps the trailing one.
  EXPECT_EQ(CFileName("a/b/c.txt", '/').directoryWithSeparator(), "a/b/");
}

class PlainFileTest : public ::testing::Test {
 protected:
  // Each test runs in a fresh temporary folder made current, with the file-layer caches scoped.
  // The charset is reset to UTF-8 before and after because a test may switch it.
  PlainFileTest() : cwd_(dir_.path()) { setEngineCharset(kCharsetUtf8); }
  ~PlainFileTest() override { setEngineCharset(kCharsetUtf8); }
  TempDir dir_;
  test::CurrentDirScope cwd_;
  test::FileLayerScope caches_;
};

TEST_F(PlainFileTest, NamesAreMatchedIgnoringCaseAsOnTheGamesOwnSystems) {
  writeFile(dir_.file("Image/BG01.png"), "png");
  EXPECT_EQ(readThroughFileLayer("image\\bg01.PNG"), "png");
  EXPECT_EQ(readThroughFileLayer("image"), "<missing>");  // a folder is not a file
}

TEST_F(PlainFileTest, ShiftJisNamesReachUtf8FilesWithoutSplittingOnTrailBytes) {
  // "表" is 0x95 0x5C in Shift_JIS: its trail byte is a backslash.
  writeFile(dir_.file("表/ソフト.txt"), "sjis");
  setEngineCharset(kCharsetShiftJis);
  // The escaped bytes are the Shift_JIS form of the path written above. Only the lone backslash
  // separates; the backslash inside the first character's bytes must not.
  EXPECT_EQ(readThroughFileLayer("\x95\x5C\\\x83\x5C\x83\x74\x83\x67.txt"), "sjis");
}

TEST_F(PlainFileTest, CloneWithStateSharesTheStreamSafely) {
  writeFile(dir_.file("a.txt"), "abcdef");
  CVelkoraPackFile file;
  ASSERT_FALSE(file.open("a.txt"));
  // clone(true) shares the open stream and its position, so the copy reads 'a' and, after the
  // original is closed, 'b'.
  auto copy = file.clone(true);
  EXPECT_EQ(copy->name(), "a.txt");
  char c = 0;
  ASSERT_EQ(copy->read(&c, 1), 1u);
  EXPECT_EQ(c, 'a');
  // Closing one holder leaves the other usable.
  EXPECT_EQ(file.close(), 0);
  ASSERT_EQ(copy->read(&c, 1), 1u);
  EXPECT_EQ(c, 'b');
  // A second close of the same holder fails with -1, and clone(false) of a closed holder is not
  // open.
  EXPECT_EQ(file.close(), -1);
  EXPECT_FALSE(file.clone(false)->isOpen());
}

TEST_F(PlainFileTest, OpenForWritingCreatesFolders) {
  // A null stream pointer only creates the folders, and backslashes are accepted as separators.
  ASSERT_FALSE(openForWriting("out\\deep\\a.bin", nullptr));
  EXPECT_TRUE(platform::isDirectory(dir_.file("out/deep")));
  FilePtr stream(nullptr, &std::fclose);
  ASSERT_FALSE(openForWriting("out/b.bin", &stream));
  std::fputs("xyz", stream.get());
  stream.reset();
  EXPECT_EQ(test::readFile(dir_.file("out/b.bin")), "xyz");
  EXPECT_EQ(removeGameFile("out\\b.bin"), 0);
  EXPECT_FALSE(platform::pathExists(dir_.file("out/b.bin")));

  std::tm when{};
  // fileTime returns nonzero on success. tm_year counts years since 1900, so the check only
  // asserts a plausible recent modification time.
  EXPECT_NE(fileTime("out\\deep\\a.bin", &when), 0);
  EXPECT_GE(when.tm_year, 120);
  EXPECT_EQ(fileTime("nothing", &when), 0);
}

}  // namespace
}  // namespace velkora
