// CFontProperty: tag parameters, the font tag text form and the save record.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "text/font_property.h"

namespace velkora {
namespace {

using Params = std::map<std::string, std::string>;

// The tag text form read back: name, then comma-separated pairs with "\,"
// standing for a comma inside a value.
Params parseTagText(const std::string& text, std::string& name) {
  // Tests CFontProperty's three ways in and out: apply, which sets fields from tag parameters;
  // toTagText, which writes every field as a font tag; and writeRecord and readRecord, which move
  // fields through an abstract writer and reader. parseTagText turns tag text back into parameters
  // so a property can be rebuilt with apply and compared. CRecord keeps each written field with
  // its byte size, so tests can check order and widths and then feed the same list back to
  // readRecord.
  std::vector<std::string> items(1);
  // items starts with one empty string so the name has a slot, and a trailing comma leaves an
  // empty last item, as when style is empty.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ',') {
      items.back() += ',';
      ++i;
    } else if (text[i] == ',') {
      items.emplace_back();
    } else {
      items.back() += text[i];
    }
  }
  name = items[0];
  Params params;
  // Pairs the items after the name; a last item without a value is dropped. For
  // "font,size,24,style," this gives size=24 and style="".
  for (size_t i = 1; i + 1 < items.size(); i += 2) params[items[i]] = items[i + 1];
  return params;
}

// A save-archive stand-in: fields in write order, with their sizes.
class CRecord : public CFontProperty::IRecordWriter, public CFontProperty::IRecordReader {
 public:
  // Each write appends, so fields stay in write order and a repeated number is kept twice.
  void write4(int field, uint32_t value) override { fields.push_back({field, 4, value, {}}); }
  void write1(int field, uint8_t value) override { fields.push_back({field, 1, value, {}}); }
  void writeString(int field, const std::string& value) override { fields.push_back({field, 0, 0, value}); }
  bool read4(int field, uint32_t& value) override {
    const Field* f = find(field, 4);
    if (f) value = f->value;
    return !f;
  }
  bool read1(int field, uint8_t& value) override {
    const Field* f = find(field, 1);
    if (f) value = static_cast<uint8_t>(f->value);
    return !f;
  }
  bool readString(int field, std::string& value) override {
    const Field* f = find(field, 0);
    if (f) value = f->text;
    return !f;
  }

  struct Field {
    int number;
    int bytes;  // 0 for a string
    uint32_t value;
    std::string text;
  };
  std::vector<Field> fields;

 private:
  // Looks only at the first field with this number; if its size differs from the one asked for,
  // the read counts as absent.
  const Field* find(int number, int bytes) const {
    for (const auto& f : fields) {
      if (f.number == number) return f.bytes == bytes ? &f : nullptr;
    }
    return nullptr;
  }
};

// The float's bit pattern, to compare with a field written as four bytes.
uint32_t bitsOf(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

TEST(FontPropertyTest, DefaultsAndTheirTextForm) {
  const CFontProperty p;
  // The default constructor stores the face in Shift_JIS; with kCharsetUtf8 the same face stays
  // UTF-8.
  EXPECT_EQ(utf8ToSjis("ＭＳ ゴシック"), p.face);
  EXPECT_EQ(p.face, p.rubyFace);
  EXPECT_EQ("ＭＳ ゴシック", CFontProperty(kCharsetUtf8).face);
  // Every field is written in a fixed order: scales as percentages, alphas as 0 to 255, colours in
  // hex, flags as 0 or 1, and an empty style when no bit is set.
  EXPECT_EQ(
      "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,entirerotate,0,"
      "alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,"
      "entirexscale,100,entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,outlinecolor,0x0,"
      "face,ＭＳ ゴシック,rubyface,ＭＳ ゴシック,anchorcenter,1,visible,1,vertical,0,hung,1,layermode,normal,"
      "align,left,style,",
      CFontProperty(kCharsetUtf8).toTagText());
}

TEST(FontPropertyTest, ParametersChangeOnlyTheirFields) {
  CFontProperty p(kCharsetUtf8);
  p.apply({{"left", "12.5"},
           {"entirealpha", "51"},
           {"entirexscale", "150"},
           {"alpha", "127.5"},
           {"yscale", "50"},
           {"rotate", "-30"},
           {"size", "30"},
           {"rubysize", "300"},
           {"color", "0x80FF00"},
           {"shadowcolor", "ff"},
           {"layermode", "screen"},
           {"align", "equalize"},
           {"style", "bold,italic"},
           {"vertical", "2"},
           {"hung", "0"},
           {"anchorcenter", "0"},
           {"face", "IPAGothic"}});
  EXPECT_FLOAT_EQ(12.5f, p.left);
  // Fields without a parameter keep their defaults, such as top 0 and width 640.
  EXPECT_EQ(0, p.top);
  EXPECT_EQ(640, p.width);
  // Alphas are stored as fractions of 255 and scales as fractions of 100: 51 gives 0.2, 127.5
  // gives 0.5, 150 gives 1.5.
  EXPECT_FLOAT_EQ(0.2f, p.entireAlpha);
  EXPECT_FLOAT_EQ(1.5f, p.entireXScale);
  EXPECT_FLOAT_EQ(1.0f, p.entireYScale);
  EXPECT_FLOAT_EQ(0.5f, p.alpha);
  EXPECT_FLOAT_EQ(0.5f, p.yScale);
  EXPECT_FLOAT_EQ(-30, p.rotate);
  EXPECT_EQ(30, p.size);
  // rubysize 300 is stored as 255.
  EXPECT_EQ(255, p.rubySize);
  EXPECT_EQ(0x80FF00u, p.color);
  // ff without a prefix still reads as hex 0xFF.
  EXPECT_EQ(0xFFu, p.shadowColor);
  EXPECT_EQ(CFontProperty::LAYER_SCREEN, p.layerMode);
  EXPECT_EQ(CFontProperty::ALIGN_EQUALIZE, p.align);
  EXPECT_EQ(CFontProperty::STYLE_BOLD | CFontProperty::STYLE_ITALIC, p.style);
  // vertical 2 counts as true.
  EXPECT_TRUE(p.vertical);
  EXPECT_FALSE(p.hung);
  EXPECT_FALSE(p.anchorCenter);
  EXPECT_EQ("IPAGothic", p.face);
  // Setting face leaves rubyface at its default.
  EXPECT_EQ("ＭＳ ゴシック", p.rubyFace);
}

TEST(FontPropertyTest, StyleReplacesTheSetAndUnknownWordsChangeNothing) {
  CFontProperty p;
  p.apply({{"style", "shadow,underline"}});
  EXPECT_EQ(CFontProperty::STYLE_SHADOW | CFontProperty::STYLE_UNDERLINE, p.style);
  p.apply({{"style", "outline_shadow,wavy"}});
  // A new list replaces the old bits: outline_shadow sets shadow and outline, and the unknown wavy
  // sets nothing.
  EXPECT_EQ(CFontProperty::STYLE_SHADOW | CFontProperty::STYLE_OUTLINE, p.style);
  p.apply({{"style", ""}});
  EXPECT_EQ(0u, p.style);

  p.apply({{"layermode", "multiply"}, {"align", "right"}});
  // The unknown overlay and justify leave multiply and right in place.
  p.apply({{"layermode", "overlay"}, {"align", "justify"}});
  EXPECT_EQ(CFontProperty::LAYER_MULTIPLY, p.layerMode);
  EXPECT_EQ(CFontProperty::ALIGN_RIGHT, p.align);

  // A layer mode that is none of the four known ones writes no pair.
  p.layerMode = 3;
  EXPECT_EQ(std::string::npos, p.toTagText().find("layermode"));
}

TEST(FontPropertyTest, TextFormReadsBackToTheSameRecord) {
  CFontProperty p(kCharsetUtf8);
  p.apply({{"left", "10.25"},  {"top", "-3"},          {"entirealpha", "128"}, {"entireanchorx", "7"},
           {"rotate", "33.3"}, {"kerning", "1.5"},     {"xscale", "125"},      {"color", "0x00ABCDEF"},
           {"outlinecolor", "0x1"}, {"face", "a,b"}, {"style", "single,outline,strikeout"},
           {"layermode", "add"}, {"align", "center"}, {"vertical", "1"}});
  const std::string text = p.toTagText();
  // Commas inside values are escaped as \, so the style list and the face a,b survive parsing.
  EXPECT_NE(std::string::npos, text.find(",style,single\\,outline\\,strikeout"));
  EXPECT_NE(std::string::npos, text.find(",face,a\\,b,"));
  // The colour 0x00ABCDEF is written without leading zeros.
  EXPECT_NE(std::string::npos, text.find(",color,0xABCDEF,"));
  EXPECT_NE(std::string::npos, text.find(",entirealpha,128,"));
  std::string name;
  const Params params = parseTagText(text, name);
  EXPECT_EQ("font", name);
  CFontProperty back(kCharsetShiftJis);
  // Applying the parsed pairs to a fresh property must give one equal to p.
  back.apply(params);
  EXPECT_EQ(p, back);
}

TEST(FontPropertyTest, SaveRecordFieldsInOrderAndBack) {
  CFontProperty p(kCharsetUtf8);
  p.apply({{"left", "5.5"}, {"entirealpha", "51"}, {"size", "30"}, {"style", "bold"}, {"hung", "0"},
           {"kerning", "2"}});
  CRecord record;
  p.writeRecord(record);
  // The record's write order, not numeric order; 34 fields in all.
  const int order[] = {35, 3, 4, 5, 6, 10, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2,
                       20, 21, 22, 23, 24, 33, 34, 25, 26, 27, 28, 29, 30, 31};
  ASSERT_EQ(std::size(order), record.fields.size());
  for (size_t i = 0; i < record.fields.size(); ++i) {
    const auto& f = record.fields[i];
    EXPECT_EQ(order[i], f.number) << i;
    // Six fields are single bytes and fields 1 and 2 are strings; every other field takes four
    // bytes.
    const bool oneByte = f.number == 9 || f.number == 15 || f.number == 20 || f.number == 21 || f.number == 30 ||
                         f.number == 31;
    const bool text = f.number == 1 || f.number == 2;
    EXPECT_EQ(text ? 0 : oneByte ? 1 : 4, f.bytes) << f.number;
  }
  // The second field written holds left as float bits, so 5.5 is kept exactly.
  EXPECT_EQ(bitsOf(5.5f), record.fields[1].value);

  CFontProperty back(kCharsetShiftJis);
  back.readRecord(record);
  EXPECT_EQ(p, back);
}

TEST(FontPropertyTest, OlderRecordsStoreIntegersAndFixedPoint) {
  CRecord record;
  // An older record has only some fields, with integers where newer records store floats.
  record.write4(CFontProperty::FIELD_LEFT, static_cast<uint32_t>(-12));
  record.write4(CFontProperty::FIELD_WIDTH, 800);
  record.write4(CFontProperty::FIELD_SPACE_TOP, 3);
  // 51 of 255 gives 0.2, as with tag parameters.
  record.write4(CFontProperty::FIELD_ENTIRE_ALPHA, 51);
  record.write4(CFontProperty::FIELD_ALPHA, 255);
  record.write4(CFontProperty::FIELD_X_SCALE, 0x18000);  // 1.5
  // Scales are 16.16 fixed point, so 0x8000 reads as 0.5.
  record.write4(CFontProperty::FIELD_ENTIRE_Y_SCALE, 0x8000);
  record.write4(CFontProperty::FIELD_ROTATE, 90);
  // Size is a single byte in this record.
  record.write1(CFontProperty::FIELD_SIZE, 18);
  CFontProperty p;
  p.readRecord(record);
  EXPECT_EQ(-12, p.left);
  EXPECT_EQ(800, p.width);
  EXPECT_EQ(480, p.height);  // absent: unchanged
  EXPECT_EQ(3, p.spaceTop);
  EXPECT_FLOAT_EQ(0.2f, p.entireAlpha);
  EXPECT_FLOAT_EQ(1.0f, p.alpha);
  EXPECT_FLOAT_EQ(1.5f, p.xScale);
  EXPECT_FLOAT_EQ(0.5f, p.entireYScale);
  EXPECT_EQ(90, p.rotate);
  EXPECT_EQ(18, p.size);
}

}  // namespace
}  // namespace velkora
