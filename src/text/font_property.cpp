/*
 * Converts a text layer's property record between three forms: tag parameters (apply), font tag
 * text (toTagText), and numbered save-record fields (writeRecord / readRecord). Small word tables
 * map layer-mode, alignment and style words to the header's enum values. floatBits and bitsFloat
 * pass floats through the record as raw 4-byte words. apply and readRecord change only the fields
 * whose parameter or record field is present, so both layer over the current values, usually the
 * constructor defaults. Tag text stores alphas times 255 and scales times 100, which matches the
 * divisors apply uses.
 */
#include "text/font_property.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "script/script_block.h"

namespace velkora {

namespace {

// UTF-8 form of the default face name; defaultFace converts it into the engine charset before the
// constructors store it.
const char* const kDefaultFaceUtf8 = "ＭＳ ゴシック";

// Pairs a tag word with its enum value; lookups scan the table from the start, so the first match
// wins.
struct CWord {
  const char* name;
  int value;
};
// screen maps to 4, not 3, so this table alone defines which word goes with which value; toTagText
// leaves out layermode when the stored value has no entry here.
const CWord kLayerModes[] = {{"normal", CFontProperty::LAYER_NORMAL},
                             {"add", CFontProperty::LAYER_ADD},
                             {"multiply", CFontProperty::LAYER_MULTIPLY},
                             {"screen", CFontProperty::LAYER_SCREEN}};
const CWord kAligns[] = {{"left", CFontProperty::ALIGN_LEFT},
                         {"center", CFontProperty::ALIGN_CENTER},
                         {"right", CFontProperty::ALIGN_RIGHT},
                         {"equalize", CFontProperty::ALIGN_EQUALIZE}};
// In text-form order.
const CWord kStyles[] = {{"single", CFontProperty::STYLE_SINGLE},   {"shadow", CFontProperty::STYLE_SHADOW},
                         {"outline", CFontProperty::STYLE_OUTLINE}, {"bold", CFontProperty::STYLE_BOLD},
                         {"italic", CFontProperty::STYLE_ITALIC},   {"underline", CFontProperty::STYLE_UNDERLINE},
                         {"strikeout", CFontProperty::STYLE_STRIKEOUT}};

// Accepts only four-entry tables, so kStyles (seven entries) is scanned directly by parseStyle and
// toTagText instead. A null result means the value has no word, and callers then skip the pair.
const char* wordOf(const CWord (&words)[4], int value) {
  for (const auto& w : words) {
    if (w.value == value) return w.name;
  }
  return nullptr;
}

// Returns true when no word matches, and out is then left untouched, so an unknown word keeps the
// previous value. Matching is exact and case-sensitive.
bool valueOf(const CWord (&words)[4], const std::string& name, int& out) {
  for (const auto& w : words) {
    if (name == w.name) {
      out = w.value;
      return false;
    }
  }
  return true;
}

// Splits at every comma and ORs in the bits of each known word; unknown and empty words add
// nothing. Example: "bold,italic" gives 8 | 0x10 = 0x18, and "outline_shadow" gives 2 | 4 = 6. An
// empty text is one empty word, so the result is 0.
uint32_t parseStyle(const std::string& text) {
  uint32_t bits = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word == "outline_shadow") {
      bits |= CFontProperty::STYLE_SHADOW | CFontProperty::STYLE_OUTLINE;
    } else {
      for (const auto& s : kStyles) {
        if (word == s.name) bits |= static_cast<uint32_t>(s.value);
      }
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return bits;
}

// Base-16 strtoul accepts an optional 0x prefix, so the "0xFFFFFF" that formatHex writes reads
// back as 0xFFFFFF. Text with no hex digits gives 0.
uint32_t parseHex(const std::string& text) {
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// %.9g prints enough significant digits to identify any float exactly, with no trailing zeros: 640
// becomes "640" and 0.5 becomes "0.5".
std::string formatFloat(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  return buffer;
}

// Uppercase hexadecimal with a 0x prefix, for example 0xFF8000 becomes "0xFF8000". Sixteen bytes
// hold "0x", eight digits and the terminator.
std::string formatHex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%" PRIX32, value);
  return buffer;
}

// A value of the tag text form: commas escaped.
std::string escapeValue(const std::string& value) {
  // Puts a backslash before each comma, because unescaped commas separate the name/value pairs;
  // for example "A,B" becomes "A\,B".
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == ',') out += '\\';
    out += c;
  }
  return out;
}

// Copies the float's bytes unchanged rather than converting its value, so a save keeps the exact
// value, including its sign and any fraction; bitsFloat below reverses it.
uint32_t floatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

float bitsFloat(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

// Delegates with Shift_JIS, so the default face is stored in that charset.
CFontProperty::CFontProperty() : CFontProperty(kCharsetShiftJis) {}

// rubyFace copies face; this works because face is declared before rubyFace and is therefore built
// first.
CFontProperty::CFontProperty(int charset) : face(defaultFace(charset)), rubyFace(face) {}

std::string CFontProperty::defaultFace(int charset) { return utf8ToCharset(kDefaultFaceUtf8, charset); }

// Every reader looks up its parameter and returns without touching the field when it is absent. v
// is shared by all the lambdas and is reassigned by each lookup.
void CFontProperty::apply(const CScriptBlock::Params& params) {
  auto has = [&](const char* name, const std::string*& value) {
    auto it = params.find(name);
    if (it == params.end()) return false;
    value = &it->second;
    return true;
  };
  const std::string* v = nullptr;
  // The divisor turns tag units into stored units: alpha "128" becomes 128 / 255 ≈ 0.502, and
  // xscale "150" becomes 1.5.
  auto readFloat = [&](const char* name, float& field, float divisor) {
    if (has(name, v)) field = static_cast<float>(parseFloat(*v) / divisor);
  };
  auto readBool = [&](const char* name, bool& field) {
    // Any nonzero integer counts as true.
    if (has(name, v)) field = parseInt(*v) != 0;
  };
  auto readByte = [&](const char* name, uint8_t& field) {
    // Clamped before narrowing, so "300" stores 255 and "-4" stores 0 instead of wrapping around.
    if (has(name, v)) field = static_cast<uint8_t>(std::clamp<int32_t>(parseInt(*v), 0, 255));
  };
  auto readColor = [&](const char* name, uint32_t& field) {
    if (has(name, v)) field = parseHex(*v);
  };

  readFloat("left", left, 1);
  readFloat("top", top, 1);
  readFloat("width", width, 1);
  readFloat("height", height, 1);
  readFloat("entireanchorx", entireAnchorX, 1);
  readFloat("entireanchory", entireAnchorY, 1);
  readBool("anchorcenter", anchorCenter);
  readFloat("entirealpha", entireAlpha, 255);
  readFloat("entirexscale", entireXScale, 100);
  readFloat("entireyscale", entireYScale, 100);
  readFloat("entirerotate", entireRotate, 1);
  // The result of valueOf is discarded, so an unknown word leaves layerMode as it was.
  if (has("layermode", v)) valueOf(kLayerModes, *v, layerMode);
  readBool("visible", visible);
  readFloat("alpha", alpha, 255);
  readFloat("xscale", xScale, 100);
  readFloat("yscale", yScale, 100);
  readFloat("rotate", rotate, 1);
  // Face names are stored as given, with no charset conversion.
  if (has("face", v)) face = *v;
  if (has("rubyface", v)) rubyFace = *v;
  readByte("size", size);
  readByte("rubysize", rubySize);
  readFloat("spacetop", spaceTop, 1);
  readFloat("spacemiddle", spaceMiddle, 1);
  readFloat("spacebottom", spaceBottom, 1);
  readFloat("kerning", kerning, 1);
  readFloat("rubykerning", rubyKerning, 1);
  readColor("color", color);
  readColor("shadowcolor", shadowColor);
  readColor("outlinecolor", outlineColor);
  if (has("align", v)) valueOf(kAligns, *v, align);
  // Replaces the whole style set rather than adding to it; "style" with no known words clears
  // every bit.
  if (has("style", v)) style = parseStyle(*v);
  readBool("vertical", vertical);
  readBool("hung", hung);
}

std::string CFontProperty::toTagText() const {
  std::string out = "font";
  auto pair = [&](const char* name, const std::string& value) {
    out += ',';
    out += name;
    out += ',';
    out += value;
  };
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };

  pair("left", formatFloat(left));
  pair("top", formatFloat(top));
  pair("width", formatFloat(width));
  pair("height", formatFloat(height));
  pair("entirealpha", formatFloat(entireAlpha * 255.0f));
  pair("entireanchorx", formatFloat(entireAnchorX));
  pair("entireanchory", formatFloat(entireAnchorY));
  pair("entirerotate", formatFloat(entireRotate));
  pair("alpha", formatFloat(alpha * 255.0f));
  pair("rotate", formatFloat(rotate));
  pair("size", std::to_string(size));
  pair("rubysize", std::to_string(rubySize));
  pair("spacetop", formatFloat(spaceTop));
  pair("spacemiddle", formatFloat(spaceMiddle));
  pair("spacebottom", formatFloat(spaceBottom));
  pair("kerning", formatFloat(kerning));
  pair("rubykerning", formatFloat(rubyKerning));
  pair("entirexscale", formatFloat(entireXScale * 100.0f));
  pair("entireyscale", formatFloat(entireYScale * 100.0f));
  pair("xscale", formatFloat(xScale * 100.0f));
  pair("yscale", formatFloat(yScale * 100.0f));
  pair("color", formatHex(color));
  pair("shadowcolor", formatHex(shadowColor));
  pair("outlinecolor", formatHex(outlineColor));
  pair("face", escapeValue(face));
  pair("rubyface", escapeValue(rubyFace));
  pair("anchorcenter", flag(anchorCenter));
  pair("visible", flag(visible));
  pair("vertical", flag(vertical));
  pair("hung", flag(hung));
  if (const char* mode = wordOf(kLayerModes, layerMode)) pair("layermode", mode);
  // Parsing never stores another value; a record read from a save might,
  // and an unknown word would be ignored when read back anyway.
  if (const char* word = wordOf(kAligns, align)) pair("align", word);
  // Style words follow kStyles order and are joined by an escaped comma so that the set stays one
  // value: 0x18 becomes "bold\,italic". Shadow plus outline is written as two words, never as
  // outline_shadow. With no bits set, the pair ends with an empty value.
  std::string styles;
  for (const auto& s : kStyles) {
    if (!(style & static_cast<uint32_t>(s.value))) continue;
    if (!styles.empty()) styles += "\\,";
    styles += s.name;
  }
  pair("style", styles);
  return out;
}

// FIELD_FORMAT goes first; readRecord looks only at whether it is present, not at its value.
// Floats travel as raw bits, flags and sizes as single bytes, and enums and colours as 4-byte
// words.
void CFontProperty::writeRecord(IRecordWriter& out) const {
  out.write4(FIELD_FORMAT, 1);
  out.write4(FIELD_LEFT, floatBits(left));
  out.write4(FIELD_TOP, floatBits(top));
  out.write4(FIELD_WIDTH, floatBits(width));
  out.write4(FIELD_HEIGHT, floatBits(height));
  out.write4(FIELD_ENTIRE_ALPHA, floatBits(entireAlpha));
  out.write4(FIELD_ENTIRE_ANCHOR_X, floatBits(entireAnchorX));
  out.write4(FIELD_ENTIRE_ANCHOR_Y, floatBits(entireAnchorY));
  out.write1(FIELD_ANCHOR_CENTER, anchorCenter ? 1 : 0);
  out.write4(FIELD_ENTIRE_X_SCALE, floatBits(entireXScale));
  out.write4(FIELD_ENTIRE_Y_SCALE, floatBits(entireYScale));
  out.write4(FIELD_ENTIRE_ROTATE, floatBits(entireRotate));
  out.write4(FIELD_LAYER_MODE, static_cast<uint32_t>(layerMode));
  out.write1(FIELD_VISIBLE, visible ? 1 : 0);
  out.write4(FIELD_ALPHA, floatBits(alpha));
  out.write4(FIELD_X_SCALE, floatBits(xScale));
  out.write4(FIELD_Y_SCALE, floatBits(yScale));
  out.write4(FIELD_ROTATE, floatBits(rotate));
  out.writeString(FIELD_FACE, face);
  out.writeString(FIELD_RUBY_FACE, rubyFace);
  out.write1(FIELD_SIZE, size);
  out.write1(FIELD_RUBY_SIZE, rubySize);
  out.write4(FIELD_SPACE_TOP, floatBits(spaceTop));
  out.write4(FIELD_SPACE_MIDDLE, floatBits(spaceMiddle));
  out.write4(FIELD_SPACE_BOTTOM, floatBits(spaceBottom));
  out.write4(FIELD_KERNING, floatBits(kerning));
  out.write4(FIELD_RUBY_KERNING, floatBits(rubyKerning));
  out.write4(FIELD_COLOR, color);
  out.write4(FIELD_SHADOW_COLOR, shadowColor);
  out.write4(FIELD_OUTLINE_COLOR, outlineColor);
  out.write4(FIELD_ALIGN, static_cast<uint32_t>(align));
  out.write4(FIELD_STYLE, style);
  out.write1(FIELD_VERTICAL, vertical ? 1 : 0);
  out.write1(FIELD_HUNG, hung ? 1 : 0);
}

// read4 returns true when the field is absent, so current means the format marker was found. The
// marker's value is never examined.
void CFontProperty::readRecord(IRecordReader& in) {
  uint32_t marker = 0;
  const bool current = !in.read4(FIELD_FORMAT, marker);

  // Older records store these kinds of values differently.
  enum Kind { FLOAT, INT, ALPHA, SCALE };
  // With the marker present, every float is read as raw bits. Without it, the older encodings
  // apply: INT reads 0xFFFFFFF6 as -10.0, ALPHA reads 128 as 128 / 255 ≈ 0.502, and SCALE reads
  // the 16.16 fixed-point value 0x00018000 as 98304 / 65536 = 1.5. FLOAT means the field was
  // already stored as bits in the older form, as with kerning.
  auto number = [&](int field, float& target, Kind older) {
    uint32_t v;
    if (in.read4(field, v)) return;
    if (current) {
      target = bitsFloat(v);
      return;
    }
    // Reinterpreted as signed so that negative older positions and rotations come back negative.
    const auto i = static_cast<int32_t>(v);
    switch (older) {
      case FLOAT: target = bitsFloat(v); break;
      case INT: target = static_cast<float>(i); break;
      case ALPHA: target = static_cast<float>(i) / 255.0f; break;
      case SCALE: target = static_cast<float>(static_cast<double>(i) / 65536.0); break;
    }
  };
  auto word = [&](int field, uint32_t& target) {
    uint32_t v;
    if (!in.read4(field, v)) target = v;
  };
  // layerMode and align were written as uint32 casts; the int32 cast restores negative values.
  auto integer = [&](int field, int& target) {
    uint32_t v;
    if (!in.read4(field, v)) target = static_cast<int32_t>(v);
  };
  auto byte = [&](int field, uint8_t& target) {
    uint8_t v;
    if (!in.read1(field, v)) target = v;
  };
  auto flag = [&](int field, bool& target) {
    uint8_t v;
    if (!in.read1(field, v)) target = v != 0;
  };

  number(FIELD_LEFT, left, INT);
  number(FIELD_TOP, top, INT);
  number(FIELD_WIDTH, width, INT);
  number(FIELD_HEIGHT, height, INT);
  number(FIELD_ENTIRE_ALPHA, entireAlpha, ALPHA);
  number(FIELD_ENTIRE_ANCHOR_X, entireAnchorX, INT);
  number(FIELD_ENTIRE_ANCHOR_Y, entireAnchorY, INT);
  flag(FIELD_ANCHOR_CENTER, anchorCenter);
  number(FIELD_ENTIRE_X_SCALE, entireXScale, SCALE);
  number(FIELD_ENTIRE_Y_SCALE, entireYScale, SCALE);
  number(FIELD_ENTIRE_ROTATE, entireRotate, INT);
  integer(FIELD_LAYER_MODE, layerMode);
  flag(FIELD_VISIBLE, visible);
  number(FIELD_ALPHA, alpha, ALPHA);
  number(FIELD_X_SCALE, xScale, SCALE);
  number(FIELD_Y_SCALE, yScale, SCALE);
  number(FIELD_ROTATE, rotate, INT);
  in.readString(FIELD_FACE, face);
  in.readString(FIELD_RUBY_FACE, rubyFace);
  byte(FIELD_SIZE, size);
  byte(FIELD_RUBY_SIZE, rubySize);
  number(FIELD_SPACE_TOP, spaceTop, INT);
  number(FIELD_SPACE_MIDDLE, spaceMiddle, INT);
  number(FIELD_SPACE_BOTTOM, spaceBottom, INT);
  number(FIELD_KERNING, kerning, FLOAT);
  number(FIELD_RUBY_KERNING, rubyKerning, FLOAT);
  word(FIELD_COLOR, color);
  word(FIELD_SHADOW_COLOR, shadowColor);
  word(FIELD_OUTLINE_COLOR, outlineColor);
  integer(FIELD_ALIGN, align);
  word(FIELD_STYLE, style);
  flag(FIELD_VERTICAL, vertical);
  flag(FIELD_HUNG, hung);
}

// Compares every field with ==; floats compare by value, so 0 and -0 count as equal even though
// writeRecord would store different bits for them.
bool CFontProperty::operator==(const CFontProperty& o) const {
  return left == o.left && top == o.top && width == o.width && height == o.height &&
         entireAnchorX == o.entireAnchorX && entireAnchorY == o.entireAnchorY && anchorCenter == o.anchorCenter &&
         entireAlpha == o.entireAlpha && entireXScale == o.entireXScale && entireYScale == o.entireYScale &&
         entireRotate == o.entireRotate && layerMode == o.layerMode && visible == o.visible && alpha == o.alpha &&
         xScale == o.xScale && yScale == o.yScale && rotate == o.rotate && face == o.face &&
         rubyFace == o.rubyFace && size == o.size && rubySize == o.rubySize && spaceTop == o.spaceTop &&
         spaceMiddle == o.spaceMiddle && spaceBottom == o.spaceBottom && kerning == o.kerning &&
         rubyKerning == o.rubyKerning && color == o.color && shadowColor == o.shadowColor &&
         outlineColor == o.outlineColor && align == o.align && style == o.style && vertical == o.vertical &&
         hung == o.hung;
}

}  // namespace velkora
