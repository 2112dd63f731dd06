// CFontProperty: the property record of a text layer. Where the text area
// lies, how the whole text block ("entire") and each character are
// transformed, which faces, sizes, colours and styles the glyphs use, how
// lines are aligned, and whether text runs vertically.
//
// The font tag family fills it from tag parameters (apply), the backlog
// writes it as a font tag (toTagText), save data store it as a record
// (writeRecord / readRecord through the archive's adapter).
//
//   CFontProperty p(engineCharset());     // defaults, face in that charset
//   p.apply(block.params());              // only the parameters present
//   std::string tag = p.toTagText();      // "font,left,0,top,0,width,640,..."
//
// Units: positions, sizes and spacing in pixels; rotations in degrees;
// alphas 0..1 (tags give 0..255); scales as factors (tags give percent);
// colours 0xRRGGBB; face names in the engine charset.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "script/script_block.h"

namespace velkora {

class CFontProperty {
 public:
  // Bits of style.
  enum : uint32_t {
    STYLE_SINGLE = 1,
    STYLE_SHADOW = 2,
    STYLE_OUTLINE = 4,
    STYLE_BOLD = 8,
    STYLE_ITALIC = 0x10,
    STYLE_UNDERLINE = 0x20,
    STYLE_STRIKEOUT = 0x40,
  };
  // Values of layerMode (the display tree's blend modes) and align.
  enum : int { LAYER_NORMAL = 0, LAYER_ADD = 1, LAYER_MULTIPLY = 2, LAYER_SCREEN = 4 };
  enum : int { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2, ALIGN_EQUALIZE = 3 };

  // Field numbers of the save record.
  enum : int {
    FIELD_FACE = 1,
    FIELD_RUBY_FACE = 2,
    FIELD_LEFT = 3,
    FIELD_TOP = 4,
    FIELD_WIDTH = 5,
    FIELD_HEIGHT = 6,
    FIELD_ENTIRE_ANCHOR_X = 7,
    FIELD_ENTIRE_ANCHOR_Y = 8,
    FIELD_ANCHOR_CENTER = 9,
    FIELD_ENTIRE_ALPHA = 10,
    FIELD_ENTIRE_X_SCALE = 11,
    FIELD_ENTIRE_Y_SCALE = 12,
    FIELD_ENTIRE_ROTATE = 13,
    FIELD_LAYER_MODE = 14,
    FIELD_VISIBLE = 15,
    FIELD_ALPHA = 16,
    FIELD_X_SCALE = 17,
    FIELD_Y_SCALE = 18,
    FIELD_ROTATE = 19,
    FIELD_SIZE = 20,
    FIELD_RUBY_SIZE = 21,
    FIELD_SPACE_TOP = 22,
    FIELD_SPACE_MIDDLE = 23,
    FIELD_SPACE_BOTTOM = 24,
    FIELD_COLOR = 25,
    FIELD_SHADOW_COLOR = 26,
    FIELD_OUTLINE_COLOR = 27,
    FIELD_ALIGN = 28,
    FIELD_STYLE = 29,
    FIELD_VERTICAL = 30,
    FIELD_HUNG = 31,
    FIELD_KERNING = 33,
    FIELD_RUBY_KERNING = 34,
    FIELD_FORMAT = 35,  // written first; a record without it is the older form
  };

  // What the save archive offers a record: values under field numbers, 4
  // bytes (integers, floats as their bits), 1 byte (flags and sizes) or a
  // string. Readers return true when the field is absent.
  class IRecordWriter {
   public:
    virtual ~IRecordWriter() = default;
    virtual void write4(int field, uint32_t value) = 0;
    virtual void write1(int field, uint8_t value) = 0;
    virtual void writeString(int field, const std::string& value) = 0;
  };
  class IRecordReader {
   public:
    virtual ~IRecordReader() = default;
    virtual bool read4(int field, uint32_t& value) = 0;
    virtual bool read1(int field, uint8_t& value) = 0;
    virtual bool readString(int field, std::string& value) = 0;
  };

  // Defaults, with the default face "ＭＳ ゴシック" in Shift_JIS.
  CFontProperty();
  // Defaults with the default face in the given engine charset (kCharset*).
  explicit CFontProperty(int charset);

  // The default face in an engine charset.
  static std::string defaultFace(int charset);

  // Changes the fields whose tag parameter is present (see the field list
  // below for names and conversions). Unknown layermode and align words and
  // unknown style words are ignored.
  void apply(const CScriptBlock::Params& params);

  // The record as a font tag in tag text form: "font" and the name/value
  // pairs in the fixed order of the backlog.
  std::string toTagText() const;

  // The save record: field 35 first, then the fields in the save order.
  void writeRecord(IRecordWriter& out) const;
  // Reads the fields present; without field 35 the older encoding applies
  // (positions, anchors and spaces as integers, alphas 0..255, scales 16.16
  // fixed point, rotations integers).
  void readRecord(IRecordReader& in);

  bool hasStyle(uint32_t bits) const { return (style & bits) != 0; }

  bool operator==(const CFontProperty& o) const;
  bool operator!=(const CFontProperty& o) const { return !(*this == o); }

  // Fields in declaration order, which is also the save order.
  float left = 0;                // "left": x of the text area
  float top = 0;                 // "top"
  float width = 640;             // "width": line length
  float height = 480;            // "height"
  float entireAnchorX = 0;       // "entireanchorx": pivot of the block effects, from left
  float entireAnchorY = 0;       // "entireanchory"
  bool anchorCenter = true;      // "anchorcenter": compute the entire anchor
  float entireAlpha = 1.0f;      // "entirealpha" / 255
  float entireXScale = 1.0f;     // "entirexscale" / 100
  float entireYScale = 1.0f;     // "entireyscale" / 100
  float entireRotate = 0;        // "entirerotate", degrees
  int layerMode = LAYER_NORMAL;  // "layermode": normal, add, multiply, screen
  bool visible = true;           // "visible"
  float alpha = 1.0f;            // "alpha" / 255, per character
  float xScale = 1.0f;           // "xscale" / 100, per character
  float yScale = 1.0f;           // "yscale" / 100
  float rotate = 0;              // "rotate", degrees, per character
  std::string face;              // "face"
  std::string rubyFace;          // "rubyface"
  uint8_t size = 24;             // "size"
  uint8_t rubySize = 8;          // "rubysize"
  float spaceTop = 0;            // "spacetop": above the ruby band
  float spaceMiddle = 0;         // "spacemiddle": between ruby and base text
  float spaceBottom = 0;         // "spacebottom": below the base text
  float kerning = 0;             // "kerning": extra advance per base character
  float rubyKerning = 0;         // "rubykerning"
  uint32_t color = 0xFFFFFF;     // "color", hexadecimal
  uint32_t shadowColor = 0;      // "shadowcolor"
  uint32_t outlineColor = 0;     // "outlinecolor"
  int align = ALIGN_LEFT;        // "align": left, center, right, equalize
  uint32_t style = 0;            // "style": comma-separated words, replaces the set
  bool vertical = false;         // "vertical"
  bool hung = true;              // "hung": hanging punctuation allowed
};

}  // namespace velkora
