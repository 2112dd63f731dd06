// Pack archives through the file layer: every version, patches, prefix
// archives, executables with appended archives, descrambling and entry
// bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "encoding/charset.h"
#include "file/pack_file.h"
#include "file/pack_format.h"
#include "file/velkora_pack_file.h"
#include "pack_test_util.h"

namespace velkora {
namespace {

using test::makeArchive;
using test::readFile;
using test::readThroughFileLayer;
using test::TempDir;
using test::writeFile;

// Each test runs in a fresh temporary folder made current, with scoped caches and the charset set
// to UTF-8 before and after.
class PackFileTest : public ::testing::Test {
 protected:
  PackFileTest() : cwd_(dir_.path()) { setEngineCharset(kCharsetUtf8); }
  ~PackFileTest() override { setEngineCharset(kCharsetUtf8); }

  TempDir dir_;
  test::CurrentDirScope cwd_;
  test::FileLayerScope caches_;
};

// Builds n bytes stepping through the letters by 7 modulo 26, so the content has no short repeats;
// for example, i = 0..3 gives 'a', 'h', 'o', 'v'.
std::string bigText(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i * 7 % 26);
  return s;
}

TEST_F(PackFileTest, EveryVersionReadsBackWhatWasPacked) {
  const std::map<std::string, std::string> files = {
      {"main.iet", "*start\n[exit]\n"},
      {"image\\bg\\sky.png", bigText(5000)},
      {"empty.txt", ""},
  };
  for (int version : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    SCOPED_TRACE("version " + std::to_string(version));
    // Lookups are cached by name, including failed ones, so each version round must start with
    // empty caches.
    CPackFile::clearCaches();
    // Odd versions are written as the even one below and relabelled.
    const int written = version == 0 ? 0 : (version == 1 ? 1 : version & ~1);
    const std::string archive = "v" + std::to_string(version) + ".pfs";
    makeArchive(archive, written, files);
    std::string bytes = readFile(archive);
    // The third byte holds the version digit after the "pf" magic, so overwriting it relabels the
    // archive without changing its layout.
    bytes[2] = static_cast<char>('0' + version);
    writeFile(archive, bytes);
    setPackPath(archive);

    for (const auto& file : files) {
      EXPECT_EQ(readThroughFileLayer(file.first), file.second) << file.first;
    }
    // A forward-slash path must reach the backslash-named entry.
    EXPECT_EQ(readThroughFileLayer("image/bg/sky.png"), files.at("image\\bg\\sky.png"));
    EXPECT_EQ(readThroughFileLayer("missing.txt"), "<missing>");

    auto record = CPackFile::index(archive);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->entries.size(), files.size());
    // Whether an archive's data is scrambled follows from its version alone, as
    // packVersionScrambled reports.
    EXPECT_EQ(record->scrambled, packVersionScrambled(version));
  }
}

TEST_F(PackFileTest, ScrambledEntryReadInPiecesEqualsOneRead) {
  const std::string content = bigText(300);
  makeArchive("s.pfs", 4, {{"a.bin", content}});
  setPackPath("s.pfs");

  CVelkoraPackFile file;
  ASSERT_FALSE(file.open("a.bin"));
  // Reading 7 bytes and then the rest must descramble the second piece at its offset within the
  // entry. Asking for 300 bytes at offset 7 returns only the remaining 293.
  std::string pieces(content.size(), '\0');
  ASSERT_EQ(file.read(&pieces[0], 7), 7u);
  ASSERT_EQ(file.read(&pieces[7], content.size()), content.size() - 7);
  EXPECT_EQ(pieces, content);

  // Raw reads keep the stored (scrambled) bytes.
  file.setRaw(true);
  // After setRaw, seeking back to 0 rereads the stored bytes, which must differ from the content
  // because version 4 is scrambled.
  ASSERT_EQ(file.seek(0, SEEK_SET), 0);
  std::string raw(content.size(), '\0');
  ASSERT_EQ(file.read(&raw[0], raw.size()), raw.size());
  EXPECT_NE(raw, content);
}

TEST_F(PackFileTest, PatchesMergeInAscendingOrderWithTheirOwnKeys) {
  makeArchive("root.pfs", 2, {{"a.txt", "base a"}, {"b.txt", "base b"}, {"c.txt", "base c"}});
  // Patches are the base name plus a numeric suffix and are merged in ascending order, each
  // descrambled with its own key. So .001 overrides .000 for a.txt, .000 still supplies b.txt, and
  // the gap before .005 does not stop the search.
  makeArchive("root.pfs.000", 8, {{"a.txt", "patch0 a"}, {"b.txt", "patch0 b"}});
  makeArchive("root.pfs.001", 6, {{"a.txt", "patch1 a"}});
  makeArchive("root.pfs.005", 4, {{"new.txt", "patch5 new"}});
  setPackPath("root.pfs");

  EXPECT_EQ(readThroughFileLayer("a.txt"), "patch1 a");
  EXPECT_EQ(readThroughFileLayer("b.txt"), "patch0 b");  // scrambled patch over a plain archive
  EXPECT_EQ(readThroughFileLayer("c.txt"), "base c");
  EXPECT_EQ(readThroughFileLayer("new.txt"), "patch5 new");

  CVelkoraPackFile file;
  ASSERT_FALSE(file.open("b.txt"));
  // archivePath names the archive that actually supplied the entry, here the patch rather than the
  // base.
  EXPECT_EQ(file.archivePath(), "root.pfs.000");
}

TEST_F(PackFileTest, PlainFileWinsAndSlashesEqualBackslashes) {
  makeArchive("root.pfs", 8, {{"sub\\x.txt", "from archive"}, {"y.txt", "archive y"}});
  setPackPath("root.pfs");
  writeFile(dir_.file("y.txt"), "plain y");

  // A loose file in the current folder takes precedence over an archive entry with the same name.
  EXPECT_EQ(readThroughFileLayer("y.txt"), "plain y");
  EXPECT_EQ(readThroughFileLayer("sub\\x.txt"), "from archive");
  EXPECT_EQ(readThroughFileLayer("sub/x.txt"), "from archive");

  CVelkoraPackFile file;
  ASSERT_FALSE(file.open("y.txt"));
  // A plain file reports an empty archive path and its own size, the 7 bytes of "plain y".
  EXPECT_EQ(file.archivePath(), "");
  EXPECT_EQ(file.size(), 7);
}

TEST_F(PackFileTest, FolderPrefixNamesAnArchive) {
  // The empty .keep file only creates the voice folder that the archive is then written into.
  test::writeFile(dir_.file("voice/.keep"), "");
  makeArchive(dir_.file("voice/ch1.pfs"), 6, {{"a.ogg", "voice data"}});

  // A folder-and-name prefix, with or without the .pfs extension, selects voice/ch1.pfs, and the
  // rest of the path is looked up inside it.
  EXPECT_EQ(readThroughFileLayer("voice\\ch1.pfs\\a.ogg"), "voice data");
  EXPECT_EQ(readThroughFileLayer("voice\\ch1\\a.ogg"), "voice data");
  EXPECT_EQ(readThroughFileLayer("voice/ch1/a.ogg"), "voice data");
  EXPECT_EQ(readThroughFileLayer("voice\\ch1\\b.ogg"), "<missing>");
}

TEST_F(PackFileTest, FailedNameStaysFailedUntilCachesAreCleared) {
  EXPECT_EQ(readThroughFileLayer("late\\x.txt"), "<missing>");
  makeArchive("late.pfs", 8, {{"x.txt", "now here"}});
  // The first miss is cached, so an archive created afterwards is not noticed until clearCaches.
  EXPECT_EQ(readThroughFileLayer("late\\x.txt"), "<missing>");
  CPackFile::clearCaches();
  EXPECT_EQ(readThroughFileLayer("late\\x.txt"), "now here");
}

TEST_F(PackFileTest, PositionsAreRelativeToTheEntryAndBounded) {
  makeArchive("root.pfs", 1, {{"first.txt", "0123456789"}, {"second.txt", "ABCDEFGHIJ"}});
  setPackPath("root.pfs");
  CVelkoraPackFile file;
  ASSERT_FALSE(file.open("second.txt"));
  // Size, tell and seek count from the start of the entry, not of the archive: second.txt lies
  // after first.txt's ten bytes, yet tell starts at 0.
  EXPECT_EQ(file.size(), 10);
  EXPECT_EQ(file.tell(), 0);

  char c = 0;
  ASSERT_EQ(file.seek(4, SEEK_SET), 0);
  ASSERT_EQ(file.read(&c, 1), 1u);
  EXPECT_EQ(c, 'E');

  // A seek outside the entry still returns 0 but leaves the position at 5, because 5 + 100 is past
  // the end and 5 - 6 is before the start.
  EXPECT_EQ(file.seek(100, SEEK_CUR), 0);  // refused
  EXPECT_EQ(file.tell(), 5);
  EXPECT_EQ(file.seek(-6, SEEK_CUR), 0);  // before the start: refused too
  EXPECT_EQ(file.tell(), 5);

  // From the end, -2 lands at offset 8, so a read of 8 bytes returns only "IJ" and the next read
  // returns nothing.
  ASSERT_EQ(file.seek(-2, SEEK_END), 0);
  char tail[8] = {};
  EXPECT_EQ(file.read(tail, sizeof tail), 2u);  // never past the entry
  EXPECT_STREQ(tail, "IJ");
  EXPECT_EQ(file.read(tail, sizeof tail), 0u);
}

TEST_F(PackFileTest, ArchivesAppendedToExecutables) {
  makeArchive("inner.pfs", 8, {{"boot.iet", "[exit]"}});
  const std::string archive = readFile("inner.pfs");
  // Encodes v as four little-endian bytes.
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // Offsets of versions 1-9 are absolute positions in the file that holds
  // the archive, so the packed entries are shifted by the head's length.
  auto relocate = [&](const std::string& head) {
    // The header as read here is three bytes of magic and version, a little-endian block size at
    // bytes 3 to 6, and the index block from byte 7.
    const auto* raw = reinterpret_cast<const uint8_t*>(archive.data());
    const size_t blockSize = raw[3] | raw[4] << 8 | raw[5] << 16 | raw[6] << 24;
    auto entries = decodePackIndexBlock(raw + 7, blockSize, 8);
    std::vector<PackIndexEntry> moved = entries;
    for (auto& e : moved) e.offset += static_cast<uint32_t>(head.size());
    auto block = encodePackIndexBlock(moved, 8);
    // The index block changes, so so does the key: rescramble the data.
    auto oldKey = packScrambleKey(raw + 7, blockSize);
    auto newKey = packScrambleKey(block.data(), block.size());
    std::string out = head + "pf8" + le32(static_cast<uint32_t>(block.size())) +
                      std::string(block.begin(), block.end());
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string data = archive.substr(entries[i].offset, entries[i].size);
      // Descrambling with the old key restores the plain bytes, and descrambling again with the
      // new key scrambles them for the new index. The test relies on the operation being its own
      // inverse.
      packDescramble(reinterpret_cast<uint8_t*>(&data[0]), data.size(), 0, oldKey);
      packDescramble(reinterpret_cast<uint8_t*>(&data[0]), data.size(), 0, newKey);
      out += data;
    }
    return out;
  };

  std::string mzHead = "MZ" + std::string(62, '\0');  // word at byte 28 is 0
  // The executable ends with a 32-bit value equal to the head's length, which is where the
  // relocated archive starts.
  writeFile(dir_.file("game.exe"), relocate(mzHead) + le32(static_cast<uint32_t>(mzHead.size())));
  std::string elfHead = "\x7f" "ELF" + std::string(100, '\x01');
  writeFile(dir_.file("game"), relocate(elfHead) + le32(static_cast<uint32_t>(elfHead.size())));
  std::string mzDirect = "MZ" + std::string(26, '\0') + le32(64) + std::string(32, '\0');
  // There is no trailer here: the word at byte 28 holds 64, the head's length (2 + 26 + 4 + 32
  // bytes), so the start comes from the MZ header itself.
  writeFile(dir_.file("direct.exe"), relocate(mzDirect));

  for (const char* exe : {"game.exe", "game", "direct.exe"}) {
    SCOPED_TRACE(exe);
    // Caches are cleared for each executable so that each one's index is read afresh.
    CPackFile::clearCaches();
    setPackPath(exe);
    EXPECT_EQ(readThroughFileLayer("boot.iet"), "[exit]");
  }
}

TEST_F(PackFileTest, NonArchivesAreInvisible) {
  // Each variant breaks the format: a non-digit version, a wrong second byte after 'M', no bytes
  // at all, only two bytes, or a version 0 archive cut at 100 bytes. None may yield an index.
  makeArchive("good.pfs", 0, {{"a.txt", "A"}});
  std::string good = readFile("good.pfs");
  const std::map<std::string, std::string> bad = {
      {"letter-version.pfs", "pfX" + good.substr(3)},
      {"m-not-z.pfs", "MQ" + good},
      {"empty.pfs", ""},
      {"short.pfs", "pf"},
      {"cut-v0.pfs", good.substr(0, 100)},
  };
  for (const auto& file : bad) {
    SCOPED_TRACE(file.first);
    writeFile(dir_.file(file.first), file.second);
    EXPECT_FALSE(CPackFile::index(file.first));
  }
}

TEST_F(PackFileTest, HostileIndexesNeitherCrashNorReadOutside) {
  // Every prefix of every version's archive: loading never fails hard and
  // entries that load read only what their archive holds.
  for (int version : {0, 1, 2, 4, 6, 8}) {
    makeArchive("full.pfs", version, {{"a.txt", "AAAA"}, {"b\\c.txt", "CCCCCCCC"}});
    const std::string full = readFile("full.pfs");
    // Every cut length from 0 to the whole file is tried. A failed open is skipped, and any open
    // that succeeds must read no more than the entry's 8 bytes.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
      CPackFile::clearCaches();
      writeFile(dir_.file("cut.pfs"), full.substr(0, cut));
      CPackFile file;
      if (file.openInArchive("cut.pfs", "b\\c.txt")) continue;
      char buffer[64];
      EXPECT_LE(file.read(buffer, sizeof buffer), 8u) << version << " cut " << cut;
    }
  }
  // Counts and sizes far past the end.
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // Each header states a count, block size or root value far beyond the few bytes that follow. The
  // index must still load and hold at most two entries.
  writeFile(dir_.file("huge-count.pfs"), "pf1" + le32(12) + le32(0) + le32(0xFFFFFFFF) + le32(3) + "abc");
  writeFile(dir_.file("huge-size.pfs"), "pf6" + le32(0xFFFFFFF0) + le32(1));
  writeFile(dir_.file("huge-root.pfs"), "pf2" + le32(8) + le32(0xFFFFFFFF) + le32(5));
  for (const char* name : {"huge-count.pfs", "huge-size.pfs", "huge-root.pfs"}) {
    CPackFile::clearCaches();
    auto record = CPackFile::index(name);
    ASSERT_TRUE(record) << name;  // readable as far as it is valid
    EXPECT_LE(record->entries.size(), 2u) << name;
  }
}

// A trailer-layout block whose object starts all point back before one long
// name, so that every entry after the first reads that name again.
std::string namesPointingBack(uint32_t entries, size_t nameLength) {
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // count | object at 4: empty path, offset, size | long name at 16
  std::string block = le32(entries) + le32(0) + le32(0) + le32(1) + le32(static_cast<uint32_t>(nameLength)) +
                      std::string(nameLength, 'n');
  // table records where the offset table starts, and the final le32 points back to it. Every entry
  // lists object offset 4, so all of them share the one long name stored at byte 16.
  const uint32_t table = static_cast<uint32_t>(block.size());
  block += le32(entries + 1) + le32(0) + le32(0);
  for (uint32_t i = 0; i < entries; ++i) block += le32(4) + le32(0);
  return block + le32(table);
}

TEST_F(PackFileTest, NamesReadNeverExceedTheIndexBlock) {
  // 1000 entries repeating an 8000-byte name would give 8,000,000 name bytes from a block of about
  // 16 KB.
  const std::string block = namesPointingBack(1000, 8000);
  for (int version : {6, 8}) {
    auto entries =
        decodePackIndexBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(), version);
    size_t nameBytes = 0;
    for (const auto& e : entries) nameBytes += e.name.size();
    // The decoded names together may not exceed the block's size, so repeats of the shared name
    // are cut off while the first entries still decode.
    EXPECT_LE(nameBytes, block.size()) << version;
    EXPECT_GE(entries.size(), 2u) << version;  // what the block really holds is still read
  }
  // The same through the archive loader and the listing.
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  writeFile(dir_.file("back.pfs"), "pf6" + le32(static_cast<uint32_t>(block.size())) + block);
  CPackFile file;
  std::vector<std::string> names;
  // Listing through the archive loader must obey the same bound.
  ASSERT_FALSE(file.list("back.pfs", names));
  EXPECT_LE(names.size(), 2u);
}

TEST_F(PackFileTest, VersionZeroNameWithoutTerminatorIsCutAtItsField) {
  std::string entry(260, 'n');
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // As built here, version 0 has a count, a 260-byte name field with no terminator, then an offset
  // and a size. 7 + 268 places the data right after the 3-byte magic, the 4-byte count and the
  // 268-byte entry.
  std::string bytes = "pf0" + le32(1) + entry + le32(7 + 268) + le32(2) + "hi";
  writeFile(dir_.file("noterm.pfs"), bytes);
  setPackPath("noterm.pfs");
  // All 260 'n' bytes form the name, read up to the field's end and not past it into the offset.
  EXPECT_EQ(readThroughFileLayer(std::string(260, 'n')), "hi");
}

TEST_F(PackFileTest, MagicPaths) {
  writeFile(dir_.file("assets/voice/v1.ogg"), "voice one");
  EXPECT_EQ(readThroughFileLayer(":vo\\v1.ogg"), "<missing>");
  // setMagicPath maps the ":vo" prefix to a folder. Before mapping, and for an empty or missing
  // prefix name, lookups fail; mapping the prefix to an empty folder undoes it.
  setMagicPath("vo", "assets\\voice");
  EXPECT_EQ(readThroughFileLayer(":vo\\v1.ogg"), "voice one");
  EXPECT_EQ(readThroughFileLayer(":vo/v1.ogg"), "voice one");
  EXPECT_EQ(readThroughFileLayer(":\\v1.ogg"), "<missing>");
  EXPECT_EQ(readThroughFileLayer(":"), "<missing>");
  setMagicPath("vo", "");
  EXPECT_EQ(readThroughFileLayer(":vo\\v1.ogg"), "<missing>");
}

TEST_F(PackFileTest, ListMergesPatches) {
  makeArchive("root.pfs", 8, {{"a", "1"}, {"b", "2"}});
  makeArchive("root.pfs.000", 8, {{"c", "3"}});
  CPackFile file;
  std::vector<std::string> names;
  ASSERT_FALSE(file.list("root.pfs", names));
  // list gives no guaranteed order, so the names are sorted before the patch's "c" is checked
  // alongside the base entries.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // A missing archive makes list report failure (true).
  EXPECT_TRUE(file.list("nothing.pfs", names));
}

}  // namespace
}  // namespace velkora
