// The archive records of the engine's serialisable objects: script blocks,
// script positions, click-wait glyph settings, layer-companion settings,
// the key configuration and the variable store, plus the serializer of
// text-transition steps held in type-erased values.
//
// Each record class wraps the object it writes or fills (it does not own
// it). Field numbers:
//   CScriptBlock   2 line, 3 name, then the parameter map without a number
//                  (count, key, value ...). A record whose field 1 holds 0
//                  is the older layout whose text is in the name: it is
//                  read as a "print" block with the name as "data".
//   CCaret         1 file, 2 index, 3 status, 4 previous status, 5 the time
//                  left of a timed wait (ms), 6 wait for the text, 7 wait for
//                  the second completion, 8 wait for an effect, 9 its channel,
//                  10 wait for a video, 11 its name, 12 pending Lua calls
//                  (element records: 1 function, 2 parameter map), 13 the
//                  block last taken, 14 the timed wait is automatic mode's,
//                  15 the position waits for a tween or transition, 16 the
//                  copy of the block at the index (the self-repair key).
//   CGlyphInfo     1 homing, 2 has glyph, 3 has page glyph, 4 glyph layer,
//                  5 page glyph layer, 6/7 glyph position, 8/9 page glyph
//                  position.
//   CIconInfo      1 has a layer, 2 its name.
//   key config     1 roles (map role -> set of key codes), 2 wheel forward,
//                  3 wheel backward (maps role -> flag).
//   variables      1 quote characters (count, one byte each, ascending),
//                  2 play-through variables (name -> text), 3 local frames
//                  bottom to top (element records of this same form, all
//                  their variables).
//   tween step     (CTweenInfoSerializer, type tag 1) 10 the type tag; then
//                  8 property, 4 entire, 3 ease, 7 difference (float bits),
//                  6 duration, 9 delay, 2 random order, 1 a reserved integer
//                  (0), and the out flag as a last byte without a number;
//                  field 5 is a second entry at the first of them.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/caret.h"
#include "input/key_config.h"
#include "save/archive.h"
#include "script/script_block.h"

namespace velkora {

class CVelkoraVariables;
struct CGlyphInfo;

class CBlockRecord : public ISerializable {
 public:
  explicit CBlockRecord(const CScriptBlock& block) : block_(const_cast<CScriptBlock&>(block)) {}
  void write(CArchiveWriter& out) const override;
  void read(CArchiveReader& in) override;

 private:
  CScriptBlock& block_;
};

// A script position. Times are kept relative: a timed wait is saved as the
// time it still had to run at `now` and restored against the reader's now.
class CCaretRecord : public ISerializable {
 public:
  CCaretRecord(const CCaret& caret, uint32_t now, const CScriptBlock& blockAtIndex = CScriptBlock())
      : caret_(const_cast<CCaret&>(caret)), now_(now), atIndex_(const_cast<CScriptBlock&>(blockAtIndex)) {}
  CCaretRecord(CCaret& caret, uint32_t now, CScriptBlock& blockAtIndex)
      : caret_(caret), now_(now), atIndex_(blockAtIndex) {}
  void write(CArchiveWriter& out) const override;
  void read(CArchiveReader& in) override;
  // Whether the saved position waited for a tween or a transition.
  bool waitedForTween() const { return waitedForTween_; }

 private:
  CCaret& caret_;
  uint32_t now_;
  CScriptBlock& atIndex_;
  bool waitedForTween_ = false;
};

class CGlyphInfoRecord : public ISerializable {
 public:
  explicit CGlyphInfoRecord(const CGlyphInfo& info) : info_(const_cast<CGlyphInfo&>(info)) {}
  void write(CArchiveWriter& out) const override;
  void read(CArchiveReader& in) override;

 private:
  CGlyphInfo& info_;
};

// The auto-mode indicator and the backlog companion of a message layer.
struct CIconInfo {
  bool hasLayer = false;
  std::string layer;
  bool operator==(const CIconInfo& o) const { return hasLayer == o.hasLayer && layer == o.layer; }
};

class CIconInfoRecord : public ISerializable {
 public:
  explicit CIconInfoRecord(const CIconInfo& info) : info_(const_cast<CIconInfo&>(info)) {}
  void write(CArchiveWriter& out) const override;
  void read(CArchiveReader& in) override;

 private:
  CIconInfo& info_;
};

// The key configuration's three maps.
struct SKeyConfigData {
  CKeyConfig::RoleTable roles;
  CKeyConfig::WheelMap wheelForward;
  CKeyConfig::WheelMap wheelBackward;
  bool present = false;  // read from a record

  static SKeyConfigData of(const CKeyConfig& keys) {
    return SKeyConfigData{keys.roles(), keys.wheelForward(), keys.wheelBackward(), true};
  }
};

class CKeyConfigRecord : public ISerializable {
 public:
  explicit CKeyConfigRecord(const SKeyConfigData& keys) : keys_(const_cast<SKeyConfigData&>(keys)) {}
  void write(CArchiveWriter& out) const override;
  // Takes the maps only when the record is complete.
  void read(CArchiveReader& in) override;

 private:
  SKeyConfigData& keys_;
};

// The play-through part of the variable store as plain data, so that a
// damaged file can be refused before the store changes.
struct SVariablesRecordData {
  std::set<unsigned char> quotes{'\''};
  std::map<std::string, std::string> texts;
  std::vector<std::map<std::string, std::string>> frames;
  std::vector<std::set<unsigned char>> frameQuotes;

  // From the store (play-through variables and every frame).
  static SVariablesRecordData of(const CVelkoraVariables& store);
  // Clears the store's play-through variables ("t." too) and frames and
  // puts these in.
  void applyTo(CVelkoraVariables& store) const;
};

class CVariablesRecord : public ISerializable {
 public:
  explicit CVariablesRecord(const SVariablesRecordData& data) : data_(const_cast<SVariablesRecordData&>(data)) {}
  void write(CArchiveWriter& out) const override;
  void read(CArchiveReader& in) override;

 private:
  SVariablesRecordData& data_;
};

// Text-transition steps (CTextLayer::CTweenInfo) in type-erased values.
class CTweenInfoSerializer : public ISerializerExtension {
 public:
  static constexpr int32_t kTypeTag = 1;
  int32_t typeTag() const override { return kTypeTag; }
  const std::type_info& type() const override;
  void write(CArchiveWriter& out, const std::any& value) const override;
  std::any read(CArchiveReader& in) const override;
};

// Helpers for the maps and lists the save records are made of.
void writeBlockMap(CArchiveWriter& out, int field, const std::map<std::string, CScriptBlock>& blocks);
bool readBlockMap(CArchiveReader& in, int field, std::map<std::string, CScriptBlock>& blocks);
void writeBlockList(CArchiveWriter& out, int field, const std::vector<CScriptBlock>& blocks);
bool readBlockList(CArchiveReader& in, int field, std::vector<CScriptBlock>& blocks);
void writeBlockListMap(CArchiveWriter& out, int field, const std::map<std::string, std::vector<CScriptBlock>>& lists);
bool readBlockListMap(CArchiveReader& in, int field, std::map<std::string, std::vector<CScriptBlock>>& lists);
void writeTextMap(CArchiveWriter& out, int field, const std::map<std::string, std::string>& texts);
bool readTextMap(CArchiveReader& in, int field, std::map<std::string, std::string>& texts);

}  // namespace velkora
