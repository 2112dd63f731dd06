/*
 * Runs the file systems of the var tag (file_exists, file_exist, file_update_time, file_crc)
 * against real files written into the game and save folders that GameFoldersTest sets up. Each
 * table case builds its block with varBlock and adds optional parameters only when they are
 * non-null, so "absent" and "empty" are tested separately. The block then runs through the rig's
 * tag, and the named variable is checked. The save parameter selects the folder, and one test
 * checks that a save-folder lookup does not change where later lookups look.
 */
#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "support/game_folders_test.h"
#include "support/test_support.h"
#include "variables_test_support.h"

namespace velkora {
namespace {

// vars is a reference into rig; members are built in declaration order, so rig already exists when
// the reference binds.
class VarTagFilesTest : public test::GameFoldersTest {
 protected:
  test::VarTagRig rig;
  CVelkoraVariables& vars = rig.variables;
};

TEST_F(VarTagFilesTest, FileExistsInGameOrSaveFolder) {
  test::writeFile(game.file("data/a.txt"), "x");
  test::writeFile(save.file("slot1.dat"), "y");
  struct Case {
    const char* system;
    const char* file;
    const char* save;  // null: absent
    int32_t expected;
  };
  // Backslash and slash both work as separators, and "file_exist" behaves like "file_exists". Save
  // "0" behaves like an absent save (game folder), while "1" looks only in the save folder, so
  // data/a.txt is not found with save "1".
  const Case cases[] = {
      {"file_exists", "data\\a.txt", nullptr, 1}, {"file_exist", "data/a.txt", "0", 1},
      {"file_exists", "slot1.dat", nullptr, 0},   {"file_exists", "slot1.dat", "1", 1},
      {"file_exists", "data\\a.txt", "1", 0},     {"file_exists", "none.txt", nullptr, 0},
  };
  for (const Case& c : cases) {
    CScriptBlock block = test::varBlock({{"name", "e"}, {"system", c.system}, {"file", c.file}});
    // Setting save only when given keeps the null cases on the absent-parameter path.
    if (c.save) block.set("save", c.save);
    rig.tag.run(block);
    EXPECT_EQ(vars.asInteger("e"), c.expected) << c.file << " save=" << (c.save ? c.save : "absent");
  }
}

TEST_F(VarTagFilesTest, SaveFolderOperationsRestoreTheGameFolder) {
  test::writeFile(game.file("here.txt"), "x");
  // The first run looks in the save folder and the second (file_update_time) reads from it as
  // well. The third run must still find here.txt in the game folder, so the folder switch does not
  // outlast each tag.
  rig.run({{"name", "e"}, {"system", "file_exists"}, {"file", "x"}, {"save", "1"}});
  rig.run({{"name", "t"}, {"system", "file_update_time"}, {"file", "x"}});
  rig.run({{"name", "e"}, {"system", "file_exists"}, {"file", "here.txt"}});
  EXPECT_EQ(vars.asInteger("e"), 1);
}

TEST_F(VarTagFilesTest, FileUpdateTimeFormatsTheSaveFileDate) {
  test::writeFile(save.file("s.dat"), "x");
  // Pins the file's modification time so each formatted result below is fixed.
  ASSERT_EQ(test::runCommand("touch -d '2024-03-05 07:08:09' " + test::shellQuote(save.file("s.dat"))), 0);
  struct Case {
    const char* file;
    const char* format;  // null: absent
    std::string expected;
  };
  // An absent or empty format both give the default "yyyy/MM/dd hh:mm:ss" layout, and characters
  // outside the patterns pass through. For a missing file, the noexist text is stored.
  const Case cases[] = {
      {"s.dat", "yy-M-d", "24-3-5"},
      {"s.dat", nullptr, "2024/03/05 07:08:09"},
      {"s.dat", "", "2024/03/05 07:08:09"},
      {"s.dat", "hh時mm分", "07時08分"},
      {"missing.dat", "yy", "none"},
  };
  for (const Case& c : cases) {
    CScriptBlock block = test::varBlock({{"name", "t"}, {"system", "file_update_time"}, {"file", c.file}, {"noexist", "none"}});
    if (c.format) block.set("format", c.format);
    rig.tag.run(block);
    EXPECT_EQ(vars.asString("t"), c.expected) << c.file << " " << (c.format ? c.format : "absent");
  }
  // Without noexist, a missing file stores an empty string.
  rig.run({{"name", "t"}, {"system", "file_update_time"}, {"file", "missing.dat"}});
  EXPECT_EQ(vars.asString("t"), "");
}

TEST_F(VarTagFilesTest, FileCrcFormats) {
  test::writeFile(game.file("empty.bin"), "");
  test::writeFile(game.file("digits.txt"), "123456789");
  // Two MiB plus five bytes makes the file span three 1 MiB reads, the last one only five bytes
  // long.
  test::writeFile(game.file("big.bin"), std::string(1048576 * 2 + 5, 'z'));
  struct Case {
    const char* file;
    const char* zerox;
    const char* caps;
    const char* expected;
  };
  // zerox adds "0x" and caps selects upper-case hex. The value is not zero-padded, so an empty
  // file gives "0". "123456789" gives the standard CRC-32 check value CBF43926. A missing file
  // overwrites the variable with an empty string.
  const Case cases[] = {
      {"empty.bin", nullptr, nullptr, "0"},     {"empty.bin", "1", nullptr, "0x0"},
      {"digits.txt", "1", "1", "0xCBF43926"},  {"digits.txt", "1", "0", "0xcbf43926"},
      {"digits.txt", nullptr, "1", "CBF43926"}, {"digits.txt", "0", "0", "cbf43926"},
      {"nosuch.bin", "1", "1", ""},
  };
  for (const Case& c : cases) {
    // Resetting before each case means a case that writes nothing would show "unchanged" instead
    // of the previous case's result.
    vars.setString("c", "unchanged");
    CScriptBlock block = test::varBlock({{"name", "c"}, {"system", "file_crc"}, {"file", c.file}});
    if (c.zerox) block.set("zerox", c.zerox);
    if (c.caps) block.set("caps", c.caps);
    rig.tag.run(block);
    EXPECT_EQ(vars.asString("c"), c.expected) << c.file;
  }
  // Several 1 MiB blocks give the same CRC as one pass (value from zlib.crc32).
  rig.run({{"name", "c"}, {"system", "file_crc"}, {"file", "big.bin"}});
  EXPECT_EQ(vars.asString("c"), "a72cf2bb");
}

}  // namespace
}  // namespace velkora
