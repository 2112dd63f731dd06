// Field 31 of a save slot: the backlog's own record.
//
// Values in order: 0 the page count and each page's record (area and
// annotation), 1 the page count again and each page's block list, 2 the
// count again and each page's font stack (a count and one font property
// record per entry, bottom first), then the step lists under 3..6. Field 0
// has no directory entry: it is the record's first value and is read in
// place, before anything else. The three counts must agree; a record whose
// lists do not is damaged and the whole slot is refused.
#include "encoding/charset.h"
#include "save/archive.h"
#include "save/slot_state.h"

namespace velkora {

namespace {

constexpr int kPagesField = 0;
constexpr int kBlocksField = 1;
constexpr int kFontsField = 2;
constexpr int kFirstStepField = 3;

// The smallest bytes an element can take in the payload: a page record
// holds at least its annotation's length, a block list its count, a font
// stack its count, a font property record its format marker.
constexpr size_t kMinPageBytes = 4;
constexpr size_t kMinListBytes = 4;
constexpr size_t kMinFontBytes = 4;

// The archive as the property records see it. Readers return true when
// the field is absent (or the archive failed).
class CRecordWriter : public CFontProperty::IRecordWriter {
 public:
  explicit CRecordWriter(CArchiveWriter& out) : out_(out) {}
  void write4(int field, uint32_t value) override { out_.writeUInt(field, value); }
  void write1(int field, uint8_t value) override { out_.writeByte(field, value); }
  void writeString(int field, const std::string& value) override { out_.writeString(field, value); }

 private:
  CArchiveWriter& out_;
};

class CRecordReader : public CFontProperty::IRecordReader {
 public:
  explicit CRecordReader(CArchiveReader& in) : in_(in) {}
  bool read4(int field, uint32_t& value) override { return !in_.readUInt(field, value); }
  bool read1(int field, uint8_t& value) override { return !in_.readByte(field, value); }
  bool readString(int field, std::string& value) override { return !in_.readString(field, value); }

 private:
  CArchiveReader& in_;
};

}  // namespace

void writeBacklogRecord(CArchiveWriter& out, const CBackLog& backlog) {
  const size_t count = backlog.pageCount();
  CRecordWriter record(out);
  out.writeCount(kPagesField, count);
  for (size_t i = 0; i < count; ++i) {
    out.beginRecord(0);
    backlog.page(i).writeRecord(record);
    out.endRecord();
  }
  out.writeCount(kBlocksField, count);
  for (size_t i = 0; i < count; ++i) writeBlockList(out, 0, backlog.pageBlocks(i));
  out.writeCount(kFontsField, count);
  for (size_t i = 0; i < count; ++i) {
    const CBackLog::FontStack& fonts = backlog.pageFonts(i);
    out.writeCount(0, fonts.size());
    for (const CFontProperty& font : fonts) {
      out.beginRecord(0);
      font.writeRecord(record);
      out.endRecord();
    }
  }
  for (int i = 0; i < CBackLog::kStepListCount; ++i) {
    const CBackLog::TweenList& steps = backlog.stepList(static_cast<CBackLog::StepList>(i));
    out.writeCount(kFirstStepField + i, steps.size());
    for (const CTextLayer::CTweenInfo& step : steps) out.writeAny(0, step);
  }
}

bool readBacklogRecord(CArchiveReader& in, SBacklogData& data) {
  SBacklogData read;
  CRecordReader record(in);
  uint32_t count = 0;
  if (!in.readCount(kPagesField, count, kMinPageBytes)) return true;
  for (uint32_t i = 0; i < count; ++i) {
    CBackLog::CPage page;
    if (!in.beginRecord(0)) return true;
    page.readRecord(record);
    in.endRecord();
    if (in.failed()) return true;
    read.pages.push_back(std::move(page));
  }
  // A missing list reads as empty pages; a list of another length than the
  // pages' cannot be matched to them.
  uint32_t lists = 0;
  if (in.readCount(kBlocksField, lists, kMinListBytes)) {
    if (lists != count) return true;
    for (uint32_t i = 0; i < lists; ++i) {
      CBackLog::Blocks blocks;
      if (!readBlockList(in, 0, blocks)) return true;
      read.blocks.push_back(std::move(blocks));
    }
  }
  read.blocks.resize(count);
  uint32_t stacks = 0;
  const int charset = engineCharset();
  if (in.readCount(kFontsField, stacks, kMinListBytes)) {
    if (stacks != count) return true;
    for (uint32_t i = 0; i < stacks; ++i) {
      uint32_t size = 0;
      if (!in.readCount(0, size, kMinFontBytes)) return true;
      CBackLog::FontStack fonts;
      for (uint32_t k = 0; k < size; ++k) {
        CFontProperty font(charset);
        if (!in.beginRecord(0)) return true;
        font.readRecord(record);
        in.endRecord();
        if (in.failed()) return true;
        fonts.push_back(std::move(font));
      }
      read.fonts.push_back(std::move(fonts));
    }
  }
  read.fonts.resize(count);
  for (int i = 0; i < CBackLog::kStepListCount; ++i) {
    uint32_t size = 0;
    if (!in.readCount(kFirstStepField + i, size, 1)) continue;
    CBackLog::TweenList& steps = read.steps[static_cast<size_t>(i)];
    for (uint32_t k = 0; k < size; ++k) {
      std::any value;
      if (!in.readAny(0, value)) return true;
      if (const auto* step = std::any_cast<CTextLayer::CTweenInfo>(&value)) steps.push_back(*step);
    }
  }
  if (in.failed()) return true;
  read.present = true;
  data = std::move(read);
  return false;
}

}  // namespace velkora
