// The save container and the tagged archive: round trips in every format,
// missing fields, and hostile files that must be refused without a crash
// and without allocating what their headers claim.
#include <gtest/gtest.h>

#include <any>
#include <cstring>
#include <string>

#include "save/archive.h"
#include "save/save_container.h"
#include "save/serializers.h"
#include "save/slot_state.h"
#include "text/text_layer.h"

namespace velkora {
namespace {

// Little-endian four-byte encoding, used for the container header and for the payload's numbers.
std::string u32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// A record with values of every kind, a nested record, a list of element
// records and a type-erased tween step.
std::string samplePayload() {
  // Field numbers are per record: the nested record starts again at 1, and each list element is
  // written as record 0 after the count.
  CArchiveWriter out;
  out.writeBool(1, true);
  out.writeInt(2, -7);
  out.writeString(3, "name");
  out.beginRecord(4);
  out.writeInt(1, 42);
  out.writeString(2, "inner");
  out.endRecord();
  out.writeCount(5, 2);
  for (int i = 0; i < 2; ++i) {
    out.beginRecord(0);
    out.writeInt(1, 100 + i);
    out.endRecord();
  }
  CTextLayer::CTweenInfo step;
  step.property = CTextLayer::CTweenInfo::ALPHA;
  step.entire = true;
  step.ease = 3;
  step.difference = -0.5f;
  step.duration = 250;
  step.delay = 20;
  step.randomOrder = true;
  step.isOut = true;
  out.writeAny(6, step);
  out.writeInt(7, 9);
  // finish returns the values followed by the directory and its trailing offset, which the
  // untagged test cuts away.
  return out.finish();
}

// Fields are read in the order they were written, so the same check serves the formats with a
// directory and format 1000, which reads sequentially.
void expectSample(const std::string& payload, int32_t format) {
  CArchiveReader in(payload, format);
  bool flag = false;
  int32_t number = 0;
  std::string text;
  EXPECT_TRUE(in.readBool(1, flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(in.readInt(2, number));
  EXPECT_EQ(number, -7);
  EXPECT_TRUE(in.readString(3, text));
  EXPECT_EQ(text, "name");
  ASSERT_TRUE(in.beginRecord(4));
  EXPECT_TRUE(in.readInt(1, number));
  EXPECT_EQ(number, 42);
  EXPECT_TRUE(in.readString(2, text));
  EXPECT_EQ(text, "inner");
  in.endRecord();
  uint32_t count = 0;
  // The count comes first, and each element record is then opened as record 0 in turn.
  ASSERT_TRUE(in.readCount(5, count));
  ASSERT_EQ(count, 2u);
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_TRUE(in.beginRecord(0));
    EXPECT_TRUE(in.readInt(1, number));
    EXPECT_EQ(number, static_cast<int32_t>(100 + i));
    in.endRecord();
  }
  std::any value;
  ASSERT_TRUE(in.readAny(6, value));
  // The pointer form of any_cast gives null rather than throwing when the stored type differs.
  const auto* step = std::any_cast<CTextLayer::CTweenInfo>(&value);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->property, CTextLayer::CTweenInfo::ALPHA);
  EXPECT_TRUE(step->entire);
  EXPECT_EQ(step->ease, 3);
  EXPECT_EQ(step->difference, -0.5f);
  EXPECT_EQ(step->duration, 250);
  EXPECT_EQ(step->delay, 20);
  EXPECT_TRUE(step->randomOrder);
  EXPECT_TRUE(step->isOut);
  EXPECT_TRUE(in.readInt(7, number));
  EXPECT_EQ(number, 9);
  // No read above may have marked the reader failed.
  EXPECT_FALSE(in.failed());
}

TEST(SaveArchiveTest, ValuesRecordsListsAndTweenStepsComeBack) { expectSample(samplePayload(), 1002); }

TEST(SaveArchiveTest, FieldsAreFoundInAnyOrderAndMissingOnesLeaveTheValue) {
  const std::string payload = samplePayload();
  // Field 7, written last, is read first; with a directory, lookup goes by field number.
  CArchiveReader in(payload, 1001);
  int32_t number = 5;
  EXPECT_TRUE(in.readInt(7, number));
  EXPECT_EQ(number, 9);
  number = 5;
  // A missing field returns false and leaves the target untouched, but it is not damage, so
  // failed() stays false.
  EXPECT_FALSE(in.readInt(55, number));
  EXPECT_EQ(number, 5);
  std::string text = "kept";
  EXPECT_TRUE(in.readString(3, text));
  EXPECT_EQ(text, "name");
  EXPECT_FALSE(in.beginRecord(8));
  EXPECT_FALSE(in.failed());
}

TEST(SaveArchiveTest, TheTweenStepRecordHasItsTypeTagAndSecondEntry) {
  CArchiveWriter out;
  out.writeInt(1, 0);
  CTextLayer::CTweenInfo step;
  step.property = 4;
  out.writeAny(2, step);
  const std::string payload = out.finish();
  CArchiveReader in(payload, 1002);
  ASSERT_TRUE(in.beginRecord(2));
  int32_t tag = 0, viaFive = 0, viaEight = 0;
  // The tag under kTypeTagField lets readAny pick the serializer; the property 4 is stored under
  // field 5 and again under field 8.
  EXPECT_TRUE(in.readInt(kTypeTagField, tag));
  EXPECT_EQ(tag, CTweenInfoSerializer::kTypeTag);
  EXPECT_TRUE(in.readInt(5, viaFive));
  EXPECT_TRUE(in.readInt(8, viaEight));
  EXPECT_EQ(viaFive, 4);
  EXPECT_EQ(viaEight, 4);
  in.endRecord();
}

TEST(SaveArchiveTest, AnUntaggedPayloadIsReadInWriteOrder) {
  // Format 1000 has no directory: the same values without the table at the
  // end, read one after the other.
  std::string payload = samplePayload();
  // The same trailing-offset decoding as in the slot tests.
  const uint32_t directory = static_cast<uint8_t>(payload[payload.size() - 4]) |
                             static_cast<uint8_t>(payload[payload.size() - 3]) << 8 |
                             static_cast<uint8_t>(payload[payload.size() - 2]) << 16 |
                             static_cast<uint32_t>(static_cast<uint8_t>(payload[payload.size() - 1])) << 24;
  payload.resize(directory);
  expectSample(payload, 1000);
  // Running out is a missing field, not damage.
  CArchiveReader in(std::string(), 1000);
  int32_t number = 3;
  EXPECT_FALSE(in.readInt(1, number));
  EXPECT_EQ(number, 3);
  EXPECT_FALSE(in.failed());
}

TEST(SaveContainerTest, EveryReadableFormatRoundTrips) {
  const std::string payload = samplePayload();
  // 1099 is accepted here, while the hostile test refuses 999 and 1100.
  for (int32_t format : {1000, 1001, 1002, 1099}) {
    std::string file;
    ASSERT_FALSE(buildSaveFile(SaveKind::Global, payload, file, format));
    EXPECT_EQ(file.substr(0, 4), "BOWG");
    SSaveFileContents contents;
    ASSERT_FALSE(parseSaveFile(file, contents)) << format;
    EXPECT_EQ(contents.kind, SaveKind::Global);
    EXPECT_EQ(contents.format, format);
    EXPECT_EQ(contents.payload, payload);
  }
  std::string file;
  ASSERT_FALSE(buildSaveFile(SaveKind::Slot, payload, file));
  // Without a format the file uses 1002; bytes 4 to 11 hold the format and the uncompressed
  // payload size, and the compressed stream starts at byte 12.
  EXPECT_EQ(file.substr(4, 8), u32(1002) + u32(static_cast<uint32_t>(payload.size())));
  // zlib header of level 9 with window bits 15.
  EXPECT_EQ(static_cast<uint8_t>(file[12]), 0x78);
  EXPECT_EQ(static_cast<uint8_t>(file[13]), 0xDA);
}

TEST(SaveContainerTest, HostileHeadersAreRefused) {
  std::string good;
  ASSERT_FALSE(buildSaveFile(SaveKind::Slot, samplePayload(), good));
  // body is the compressed stream, reused behind altered headers.
  const std::string body = good.substr(12);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short", "BOWS" + u32(1002).substr(0, 3)},
      {"wrong magic", "BOXS" + good.substr(4)},
      {"unknown kind", "BOWQ" + good.substr(4)},
      {"format 999", "BOWS" + u32(999) + good.substr(8)},
      {"format 1100", "BOWS" + u32(1100) + good.substr(8)},
      {"negative format", "BOWS" + u32(0xFFFFFC18u) + good.substr(8)},
      {"no size", "BOWS" + u32(1002)},
      {"2 GB payload", "BOWS" + u32(1002) + u32(0x80000000u) + body},
      {"4 GB payload", "BOWS" + u32(1002) + u32(0xFFFFFFFFu) + body},
      {"size too small", "BOWS" + u32(1002) + u32(3) + body},
      {"size too large", "BOWS" + u32(1002) + u32(static_cast<uint32_t>(samplePayload().size() + 1)) + body},
      {"truncated stream", good.substr(0, good.size() - 5)},
      {"garbage stream", "BOWS" + u32(1002) + u32(16) + std::string(40, '\x55')},
  };
  // Each case must return true, fill the error text and leave payload as it was; for example,
  // 0xFFFFFC18 is -1000 as a signed 32-bit format, and a declared size of 3 or of one byte more
  // than the real payload is refused.
  for (const Case& c : cases) {
    SSaveFileContents contents;
    contents.payload = "untouched";
    std::string error;
    EXPECT_TRUE(parseSaveFile(c.bytes, contents, &error)) << c.what;
    EXPECT_EQ(contents.payload, "untouched") << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A payload of values and a hand-made directory.
std::string withDirectory(const std::string& values, const std::string& directory) {
  return values + directory + u32(static_cast<uint32_t>(values.size()));
}

TEST(SaveArchiveTest, HostileDirectoriesFailTheReader) {
  // Eight bytes of values, so any offset of 8 or more points into the directory or beyond it.
  const std::string values = u32(7) + u32(0xFFFFFF00u);
  struct Case {
    const char* what;
    std::string payload;
  } cases[] = {
      {"too short", "ab"},
      {"directory offset past the end", values + u32(1000)},
      {"table count beyond the payload", withDirectory(values, u32(0x10000000u))},
      {"entry count beyond the payload", withDirectory(values, u32(1) + u32(0) + u32(0x0FFFFFFFu))},
      {"value offset in the directory", withDirectory(values, u32(1) + u32(0) + u32(1) + u32(1) + u32(8))},
      {"table key past the values", withDirectory(values, u32(1) + u32(99) + u32(0))},
  };
  // Each broken directory must fail the first read: it returns false, leaves the target unchanged
  // and sets failed().
  for (const Case& c : cases) {
    CArchiveReader in(c.payload, 1002);
    int32_t number = 1;
    EXPECT_FALSE(in.readInt(1, number)) << c.what;
    EXPECT_EQ(number, 1) << c.what;
    EXPECT_TRUE(in.failed()) << c.what;
  }
}

TEST(SaveArchiveTest, CountsAndLengthsLargerThanThePayloadFailWithoutAllocating) {
  // Field 1: a count of 0xFFFFFF00 strings; field 2: a string of 2 GB.
  const std::string values = u32(0xFFFFFF00u) + u32(0x80000000u);
  // Worked out: one table with key 0 and two entries, field 1 at offset 0 and field 2 at offset 4.
  const std::string payload = withDirectory(values, u32(1) + u32(0) + u32(2) + u32(1) + u32(0) + u32(2) + u32(4));
  {
    CArchiveReader in(payload, 1002);
    std::vector<std::string> list{"kept"};
    // 0xFFFFFF00 strings need far more than the 8 bytes of values, so the list is refused and
    // keeps its content.
    EXPECT_FALSE(in.readStringList(1, list));
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
    EXPECT_TRUE(in.failed());
  }
  {
    CArchiveReader in(payload, 1002);
    std::string text = "kept";
    // A length of 0x80000000 is refused in the same way, and text keeps its value.
    EXPECT_FALSE(in.readString(2, text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(in.failed());
  }
}

TEST(SaveArchiveTest, OffsetsThatPointBackCannotMakeTheReaderLoop) {
  // Field 4 of the root: a count of 100000 element records at offset 0;
  // each element's table (key 4) sends field 1 back to the count itself, so
  // every element would read the same list again.
  const std::string values = u32(100000) + u32(0);
  // Decoded: two tables; table 0 maps field 4 to offset 0, and table 4 maps field 1 back to offset
  // 0.
  const std::string directory = u32(2) + u32(0) + u32(1) + u32(4) + u32(0) + u32(4) + u32(1) + u32(1) + u32(0);
  SSlotState state;
  CArchiveReader in(withDirectory(values, directory), 1002);
  // readSlotState must return instead of walking 100000 elements over the same list, and it
  // reports true.
  EXPECT_TRUE(readSlotState(in, state, 0));
}

TEST(SaveArchiveTest, AScriptBlockOfTheOlderLayoutBecomesText) {
  CArchiveWriter out;
  // A block record in the older layout: field 2 is the line, field 3 the text, and an empty count
  // sits under field 0.
  out.beginRecord(1);
  out.writeInt(1, 0);
  out.writeInt(2, 12);
  out.writeString(3, "hello");
  out.writeCount(0, 0);
  out.endRecord();
  const std::string payload = out.finish();
  CArchiveReader in(payload, 1002);
  CScriptBlock block;
  CBlockRecord record(block);
  // readObject turns it into a print block whose data is the text and whose line is 12.
  ASSERT_TRUE(in.readObject(1, record));
  EXPECT_EQ(block.name(), "print");
  EXPECT_EQ(block.get("data"), "hello");
  EXPECT_EQ(block.line(), 12);
}

}  // namespace
}  // namespace velkora
