/*
 * Tests writing a file through a temporary, so that the target changes only on commit. open,
 * write, commit and writeFileAtomically return false on success and true on failure, with the
 * reason in error() or in the optional string. Each test works in its own empty folder, so
 * counting that folder's entries shows whether a temporary was left behind.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using velkora::platform::AtomicFile;
using velkora::platform::writeFileAtomically;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so different processes and different
    // tests each get their own folder. Any leftover from an earlier run is removed before the
    // folder is recreated.
    dir_ = fs::temp_directory_path() /
           ("velkora_atomic_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts every entry in the test folder. After a commit or an abandoned write only the target
  // should remain, so a count of 1 means no temporary stayed.
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTheTargetOnlyOnCommitAndLeavesNoTemporary) {
  fs::path target = dir_ / "save.dat";
  ASSERT_FALSE(writeFileAtomically(target.string(), "old", 3));
  AtomicFile out;
  ASSERT_FALSE(out.open(target.string()));
  ASSERT_FALSE(out.write("new ", 4));
  ASSERT_FALSE(out.write("data", 4));
  EXPECT_EQ(read(target), "old");  // nothing visible before the commit
  ASSERT_FALSE(out.commit());
  EXPECT_EQ(read(target), "new data");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, AnAbandonedWriteKeepsTheOldFile) {
  fs::path target = dir_ / "shot.png";
  ASSERT_FALSE(writeFileAtomically(target.string(), "keep", 4));
  {
    AtomicFile out;
    ASSERT_FALSE(out.open(target.string()));
    // The result is ignored; only what the destructor does without a commit matters here.
    out.write("partial", 7);
  }  // destroyed without commit, as after an error half-way
  EXPECT_EQ(read(target), "keep");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, RefusesWhatIsNotARegularFileAndMissingFolders) {
  fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  // A FIFO exists but is not a regular file, so the write must fail with a reason and leave the
  // pipe untouched.
  EXPECT_TRUE(writeFileAtomically(fifo.string(), "x", 1, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(writeFileAtomically(dir_.string(), "x", 1));  // a folder
  EXPECT_TRUE(writeFileAtomically((dir_ / "no/such/folder/f").string(), "x", 1));
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Only the FIFO remains, so none of the three failed writes left a temporary behind.
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, UseWithoutOpenFailsWithAReason) {
  AtomicFile out;
  // Without open, both write and commit report failure (true) and set a non-empty reason.
  EXPECT_TRUE(out.write("x", 1));
  EXPECT_TRUE(out.commit());
  EXPECT_FALSE(out.error().empty());
}

}  // namespace
