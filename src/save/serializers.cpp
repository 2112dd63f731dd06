/*
 * Implements the write and read halves of the save records and the map and list helpers that slot,
 * global and system files are built from. Each write emits numbered fields in a fixed order, and
 * its read takes them back in that same order. The helpers and most record reads first build into
 * local containers and move them into the target only after every element has been read, so a
 * short read leaves the target as it was. Caret, glyph and icon reads instead fill the wrapped
 * object field by field. Tween steps held in std::any values go through one static serializer,
 * found by type tag or by type_info.
 */
#include "save/serializers.h"

#include <memory>

#include "engine/text_state.h"
#include "input/key_config.h"
#include "text/text_layer.h"
#include "variables/velkora_variables.h"

namespace velkora {

namespace {

// The smallest element of a string map: two empty strings.
constexpr size_t kMinTextPair = 8;

// Writes the count, then each key and value with field number 0, which is the unnumbered parameter
// map that follows a block's name.
void writeParams(CArchiveWriter& out, const CScriptBlock::Params& params) {
  out.writeCount(0, params.size());
  for (const auto& param : params) {
    out.writeString(0, param.first);
    out.writeString(0, param.second);
  }
}

// Returns false at the first failed read, before params is touched; the pairs go to assign in file
// order.
bool readParams(CArchiveReader& in, CScriptBlock::Params& params) {
  uint32_t count = 0;
  if (!in.readCount(0, count, kMinTextPair)) return false;
  // Of a repeated key the last value stays.
  CScriptBlock::Params::Entries entries;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key, value;
    if (!in.readString(0, key) || !in.readString(0, value)) return false;
    entries.emplace_back(std::move(key), std::move(value));
  }
  params.assign(entries, true);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Script blocks

void CBlockRecord::write(CArchiveWriter& out) const {
  out.writeInt(2, block_.line());
  out.writeString(3, block_.name());
  writeParams(out, block_.params());
}

// Builds into a fresh block and moves it into the wrapped one only at the end. The parameters are
// read only when a name was read.
void CBlockRecord::read(CArchiveReader& in) {
  CScriptBlock read;
  int32_t line = 0;
  if (in.readInt(2, line)) read.setLine(line);
  std::string name;
  if (in.readString(3, name)) {
    CScriptBlock::Params params;
    // The parameters follow the name.
    if (readParams(in, params)) read.params() = std::move(params);
  }
  int32_t layout = -1;
  // Only a tagged archive can carry the older layout. For example, name "Hello" with field 1 = 0
  // becomes a "print" block whose "data" is "Hello".
  if (in.tagged() && in.readInt(1, layout) && layout == 0) {
    read.set("data", name);
    name = "print";
  }
  read.setName(std::move(name));
  block_ = std::move(read);
}

// For each entry, writes the key, then the block as an object record.
void writeBlockMap(CArchiveWriter& out, int field, const std::map<std::string, CScriptBlock>& blocks) {
  out.writeCount(field, blocks.size());
  for (const auto& entry : blocks) {
    out.writeString(0, entry.first);
    out.writeObject(0, CBlockRecord(entry.second));
  }
}

// Reads into a local map, so on failure blocks is unchanged; for a repeated key, the later block
// replaces the earlier one.
bool readBlockMap(CArchiveReader& in, int field, std::map<std::string, CScriptBlock>& blocks) {
  uint32_t count = 0;
  if (!in.readCount(field, count, 5)) return false;
  std::map<std::string, CScriptBlock> read;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key;
    CScriptBlock block;
    // The record wraps the local block, so readObject fills it in place.
    CBlockRecord record(block);
    if (!in.readString(0, key) || !in.readObject(0, record)) return false;
    read[key] = std::move(block);
  }
  blocks = std::move(read);
  return true;
}

void writeBlockList(CArchiveWriter& out, int field, const std::vector<CScriptBlock>& blocks) {
  out.writeCount(field, blocks.size());
  for (const CScriptBlock& block : blocks) out.writeObject(0, CBlockRecord(block));
}

// Keeps file order; on failure, blocks keeps its old contents.
bool readBlockList(CArchiveReader& in, int field, std::vector<CScriptBlock>& blocks) {
  uint32_t count = 0;
  if (!in.readCount(field, count, 1)) return false;
  std::vector<CScriptBlock> read;
  for (uint32_t i = 0; i < count; ++i) {
    CScriptBlock block;
    CBlockRecord record(block);
    if (!in.readObject(0, record)) return false;
    read.push_back(std::move(block));
  }
  blocks = std::move(read);
  return true;
}

void writeBlockListMap(CArchiveWriter& out, int field, const std::map<std::string, std::vector<CScriptBlock>>& lists) {
  out.writeCount(field, lists.size());
  for (const auto& entry : lists) {
    out.writeString(0, entry.first);
    writeBlockList(out, 0, entry.second);
  }
}

// read[key] creates the list that readBlockList then fills. If a key repeats, its later list
// replaces the earlier one. On failure, lists is untouched.
bool readBlockListMap(CArchiveReader& in, int field, std::map<std::string, std::vector<CScriptBlock>>& lists) {
  uint32_t count = 0;
  if (!in.readCount(field, count, kMinTextPair)) return false;
  std::map<std::string, std::vector<CScriptBlock>> read;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key;
    if (!in.readString(0, key) || !readBlockList(in, 0, read[key])) return false;
  }
  lists = std::move(read);
  return true;
}

void writeTextMap(CArchiveWriter& out, int field, const std::map<std::string, std::string>& texts) {
  out.writeCount(field, texts.size());
  for (const auto& entry : texts) {
    out.writeString(0, entry.first);
    out.writeString(0, entry.second);
  }
}

// Same all-or-nothing pattern as readBlockMap; a repeated key keeps the last value.
bool readTextMap(CArchiveReader& in, int field, std::map<std::string, std::string>& texts) {
  uint32_t count = 0;
  if (!in.readCount(field, count, kMinTextPair)) return false;
  std::map<std::string, std::string> read;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key, value;
    if (!in.readString(0, key) || !in.readString(0, value)) return false;
    read[key] = std::move(value);
  }
  texts = std::move(read);
  return true;
}

// ---------------------------------------------------------------------------
// Script positions

void CCaretRecord::write(CArchiveWriter& out) const {
  const CCaret& c = caret_;
  out.writeString(1, c.file);
  out.writeInt(2, c.index);
  out.writeInt(3, c.status);
  out.writeInt(4, c.previousStatus);
  // A targetTime of 0 means no timed wait and is written as -1. Otherwise the remaining ms is
  // stored: targetTime 5000 at now 4200 gives 800. The unsigned difference cast to int32 makes an
  // overdue wait negative (4000 - 4200 gives -200), and it is written as 0.
  const int32_t left = c.targetTime == 0 ? 0 : static_cast<int32_t>(c.targetTime - now_);
  out.writeInt(5, c.targetTime == 0 ? -1 : (left < 0 ? 0 : left));
  out.writeBool(6, c.waitTextShown);
  out.writeBool(7, c.waitTextSecond);
  out.writeBool(8, c.waitSound);
  out.writeString(9, c.seId);
  out.writeBool(10, c.waitVideo);
  out.writeString(11, c.videoName);
  // Each pending call is an element record: 1 function, 2 parameter map.
  out.writeCount(12, c.luaCalls.size());
  for (const CPendingLuaCall& call : c.luaCalls) {
    out.beginRecord(0);
    out.writeString(1, call.function);
    writeTextMap(out, 2, call.params);
    out.endRecord();
  }
  out.writeObject(13, CBlockRecord(c.currentBlock));
  out.writeBool(14, c.autoAdvance);
  out.writeBool(15, c.syncTween != 0);
  // The copy of the block at the index, which the loader compares against the script to repair the
  // position.
  out.writeObject(16, CBlockRecord(atIndex_));
}

// Any field that is missing leaves the caret's current value.
void CCaretRecord::read(CArchiveReader& in) {
  CCaret& c = caret_;
  in.readString(1, c.file);
  in.readInt(2, c.index);
  in.readInt(3, c.status);
  in.readInt(4, c.previousStatus);
  int32_t left = -1;
  if (in.readInt(5, left)) {
    // A negative value means no wait (0). Otherwise the deadline is now_ + left. If that wraps to
    // exactly 0, for example now_ = 4294967000 with left = 296, it becomes 1, because 0 would mean
    // no wait.
    c.targetTime = left < 0 ? 0 : now_ + static_cast<uint32_t>(left);
    if (left >= 0 && c.targetTime == 0) c.targetTime = 1;
  }
  in.readBool(6, c.waitTextShown);
  in.readBool(7, c.waitTextSecond);
  in.readBool(8, c.waitSound);
  in.readString(9, c.seId);
  in.readBool(10, c.waitVideo);
  in.readString(11, c.videoName);
  uint32_t calls = 0;
  // luaCalls is cleared only once a count was read. The loop stops at a failed reader or a missing
  // element record, and the calls read so far stay.
  if (in.readCount(12, calls, 1)) {
    c.luaCalls.clear();
    for (uint32_t i = 0; i < calls && !in.failed(); ++i) {
      if (!in.beginRecord(0)) break;
      CPendingLuaCall call;
      in.readString(1, call.function);
      readTextMap(in, 2, call.params);
      in.endRecord();
      c.luaCalls.push_back(std::move(call));
    }
  }
  CBlockRecord current(c.currentBlock);
  in.readObject(13, current);
  in.readBool(14, c.autoAdvance);
  // Field 15 goes to waitedForTween_, not to the caret.
  in.readBool(15, waitedForTween_);
  CBlockRecord atIndex(atIndex_);
  in.readObject(16, atIndex);
  // The caret's own tween sync and glyph flags always start cleared after a read. The saved wait
  // is reported only through waitedForTween().
  c.syncTween = 0;
  c.glyphShown = false;
}

// ---------------------------------------------------------------------------
// Glyph and icon settings

void CGlyphInfoRecord::write(CArchiveWriter& out) const {
  out.writeBool(1, info_.homing);
  out.writeBool(2, info_.hasGlyph);
  out.writeBool(3, info_.hasPageGlyph);
  out.writeString(4, info_.glyphLayer);
  out.writeString(5, info_.pageGlyphLayer);
  out.writeInt(6, info_.glyphPosition.x);
  out.writeInt(7, info_.glyphPosition.y);
  out.writeInt(8, info_.pageGlyphPosition.x);
  out.writeInt(9, info_.pageGlyphPosition.y);
}

void CGlyphInfoRecord::read(CArchiveReader& in) {
  // Reads straight into the wrapped settings; absent fields keep their values.
  in.readBool(1, info_.homing);
  in.readBool(2, info_.hasGlyph);
  in.readBool(3, info_.hasPageGlyph);
  in.readString(4, info_.glyphLayer);
  in.readString(5, info_.pageGlyphLayer);
  in.readInt(6, info_.glyphPosition.x);
  in.readInt(7, info_.glyphPosition.y);
  in.readInt(8, info_.pageGlyphPosition.x);
  in.readInt(9, info_.pageGlyphPosition.y);
}

void CIconInfoRecord::write(CArchiveWriter& out) const {
  out.writeBool(1, info_.hasLayer);
  out.writeString(2, info_.layer);
}

void CIconInfoRecord::read(CArchiveReader& in) {
  in.readBool(1, info_.hasLayer);
  in.readString(2, info_.layer);
}

// ---------------------------------------------------------------------------
// Key configuration

namespace {

// Each entry is a role integer and a flag, both with field 0.
void writeWheel(CArchiveWriter& out, int field, const CKeyConfig::WheelMap& wheel) {
  out.writeCount(field, wheel.size());
  for (const auto& entry : wheel) {
    out.writeInt(0, entry.first);
    out.writeBool(0, entry.second);
  }
}

// Merges into the given map without clearing it, and a repeated role takes the later flag. Returns
// false at the first failed read.
bool readWheel(CArchiveReader& in, int field, CKeyConfig::WheelMap& wheel) {
  uint32_t count = 0;
  if (!in.readCount(field, count, 5)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t role = 0;
    bool on = false;
    if (!in.readInt(0, role) || !in.readBool(0, on)) return false;
    wheel[role] = on;
  }
  return true;
}

}  // namespace

// Field 1 holds the role count, then for each role its key count and key codes.
void CKeyConfigRecord::write(CArchiveWriter& out) const {
  out.writeCount(1, keys_.roles.size());
  for (const auto& role : keys_.roles) {
    out.writeInt(0, role.first);
    out.writeCount(0, role.second.size());
    for (int32_t key : role.second) out.writeInt(0, key);
  }
  writeWheel(out, 2, keys_.wheelForward);
  writeWheel(out, 3, keys_.wheelBackward);
}

// Everything is built in locals; any failed read returns with keys_ unchanged.
void CKeyConfigRecord::read(CArchiveReader& in) {
  CKeyConfig::RoleTable roles;
  CKeyConfig::WheelMap forward, backward;
  uint32_t count = 0;
  if (!in.readCount(1, count, 8)) return;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t role = 0;
    uint32_t keys = 0;
    if (!in.readInt(0, role) || !in.readCount(0, keys, 4)) return;
    std::set<int32_t>& set = roles[role];
    for (uint32_t k = 0; k < keys; ++k) {
      int32_t key = 0;
      if (!in.readInt(0, key)) return;
      set.insert(key);
    }
  }
  readWheel(in, 2, forward);
  readWheel(in, 3, backward);
  // The results of the wheel reads are not checked on their own; the reader's failed state decides
  // whether the maps are taken.
  if (in.failed()) return;
  // Sets present to true, which tells the slot restore to assign these maps to the engine.
  keys_ = SKeyConfigData{std::move(roles), std::move(forward), std::move(backward), true};
}

// ---------------------------------------------------------------------------
// Variables

SVariablesRecordData SVariablesRecordData::of(const CVelkoraVariables& store) {
  SVariablesRecordData data;
  data.quotes = store.quoteCharacters();
  data.texts = store.playThroughTexts();
  // One text map and one quote set per frame, in the order frames() yields them.
  for (const auto& frame : store.frames()) {
    data.frames.push_back(frame->textsWithPrefix(""));
    data.frameQuotes.push_back(frame->quoteCharacters());
  }
  return data;
}

void SVariablesRecordData::applyTo(CVelkoraVariables& store) const {
  // The play-through variables are cleared before anything is put back, so names missing from the
  // record do not survive.
  store.clearPlayThrough();
  store.setQuoteCharacters(quotes);
  store.restoreTexts(texts);
  CVelkoraVariables::Frames built;
  for (size_t i = 0; i < frames.size(); ++i) {
    auto frame = std::make_unique<CVelkoraVariables>(store.charset());
    // When frameQuotes is shorter than frames, that frame keeps its new store's default quotes.
    if (i < frameQuotes.size()) frame->setQuoteCharacters(frameQuotes[i]);
    frame->restoreTexts(frames[i]);
    built.push_back(std::move(frame));
  }
  store.setFrames(std::move(built));
}

namespace {

// A std::set iterates in ascending order, so the bytes are written sorted.
void writeQuotes(CArchiveWriter& out, const std::set<unsigned char>& quotes) {
  out.writeCount(1, quotes.size());
  for (unsigned char c : quotes) out.writeByte(0, c);
}

// Builds a local set and replaces quotes only after every byte was read.
void readQuotes(CArchiveReader& in, std::set<unsigned char>& quotes) {
  uint32_t count = 0;
  if (!in.readCount(1, count, 1)) return;
  std::set<unsigned char> read;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t c = 0;
    if (!in.readByte(0, c)) return;
    read.insert(c);
  }
  quotes = std::move(read);
}

}  // namespace

void CVariablesRecord::write(CArchiveWriter& out) const {
  writeQuotes(out, data_.quotes);
  writeTextMap(out, 2, data_.texts);
  out.writeCount(3, data_.frames.size());
  for (size_t i = 0; i < data_.frames.size(); ++i) {
    out.beginRecord(0);
    // A frame with no quote set of its own is written with the store's set.
    writeQuotes(out, i < data_.frameQuotes.size() ? data_.frameQuotes[i] : data_.quotes);
    writeTextMap(out, 2, data_.frames[i]);
    // Frames hold no frames, so the nested count is always 0.
    out.writeCount(3, 0);
    out.endRecord();
  }
}

// The top-level quotes and texts are read in place. The frames are cleared only after their count
// was read.
void CVariablesRecord::read(CArchiveReader& in) {
  readQuotes(in, data_.quotes);
  readTextMap(in, 2, data_.texts);
  uint32_t count = 0;
  if (!in.readCount(3, count, 1)) return;
  data_.frames.clear();
  data_.frameQuotes.clear();
  for (uint32_t i = 0; i < count && !in.failed(); ++i) {
    if (!in.beginRecord(0)) return;
    // A frame whose quote field is missing inherits the top-level set just read.
    std::set<unsigned char> quotes = data_.quotes;
    readQuotes(in, quotes);
    std::map<std::string, std::string> texts;
    readTextMap(in, 2, texts);
    // Frames hold no frames of their own; the count is read past.
    uint32_t nested = 0;
    in.readCount(3, nested, 1);
    in.endRecord();
    data_.frames.push_back(std::move(texts));
    data_.frameQuotes.push_back(std::move(quotes));
  }
}

// ---------------------------------------------------------------------------
// Text-transition steps

const std::type_info& CTweenInfoSerializer::type() const { return typeid(CTextLayer::CTweenInfo); }

void CTweenInfoSerializer::write(CArchiveWriter& out, const std::any& value) const {
  const auto* step = std::any_cast<CTextLayer::CTweenInfo>(&value);
  // A value that does not hold a CTweenInfo writes nothing.
  if (!step) return;
  // Adds field 5 as a second entry at the current write offset, where the first step field starts.
  out.addEntry(5, out.size());
  out.writeInt(8, step->property);
  out.writeBool(4, step->entire);
  out.writeInt(3, step->ease);
  out.writeFloat(7, step->difference);
  out.writeInt(6, step->duration);
  out.writeInt(9, step->delay);
  out.writeBool(2, step->randomOrder);
  out.writeInt(1, 0);
  out.writeBool(0, step->isOut);
}

std::any CTweenInfoSerializer::read(CArchiveReader& in) const {
  CTextLayer::CTweenInfo step;
  in.readInt(8, step.property);
  in.readBool(4, step.entire);
  in.readInt(3, step.ease);
  in.readFloat(7, step.difference);
  in.readInt(6, step.duration);
  in.readInt(9, step.delay);
  in.readBool(2, step.randomOrder);
  int32_t reserved = 0;
  // The out flag is the byte after the reserved integer.
  if (in.readInt(1, reserved)) in.readBool(0, step.isOut);
  return step;
}

const ISerializerExtension* serializerExtensionForTag(int32_t tag) {
  // A single static instance; any tag other than kTypeTag gives nullptr.
  static const CTweenInfoSerializer tweens;
  return tag == CTweenInfoSerializer::kTypeTag ? &tweens : nullptr;
}

const ISerializerExtension* serializerExtensionFor(const std::type_info& type) {
  const ISerializerExtension* tweens = serializerExtensionForTag(CTweenInfoSerializer::kTypeTag);
  // Matches only the exact type_info of CTweenInfo; any other type gives nullptr.
  return type == tweens->type() ? tweens : nullptr;
}

}  // namespace velkora
