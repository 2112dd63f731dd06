/*
 * Supplies a font whose glyphs are solid boxes with fixed widths, a fixture that puts a UTF-8 text
 * layer over it, and helpers that read a page back as strings. CMetricLayer builds the renderer,
 * font renderer and layer, then sets size 20 and ruby size 10 on the layer; apply later reads,
 * edits and writes back that same property record.
 */
#include "text/text_test_font.h"

#include "encoding/charset.h"
#include "encoding/encoding.h"

namespace velkora::test {

bool CMetricFont::select(const std::string& face, int, int size, bool, bool, bool) {
  // Any other face returns true and leaves the stored size unchanged.
  if (face != "metric" && face != "metric2") return true;
  size_ = size;
  return false;
}

bool CMetricFont::render(uint32_t code, CGlyph& out) {
  // Returns true until a face has been selected with a positive size.
  if (size_ <= 0) return true;
  const int width = advanceOf(code, size_);
  // The glyph points into this reused buffer, so its bits hold only until the next render; at size
  // 20, "A" gives 10 x 20 = 200 bytes of 255.
  bits_.assign(static_cast<size_t>(width) * size_, 255);
  out = CGlyph();
  out.bits = bits_.data();
  out.cellWidth = width;
  out.cellHeight = size_;
  out.width = width;
  out.height = size_;
  out.bytesPerPixel = 1;
  out.pitch = width;
  return false;
}

CMetricLayer::CMetricLayer(float width, float height) {
  renderer = std::make_shared<CMemoryRenderer>(640, 480);
  renderer->init(nullptr);
  font = std::make_shared<CFontRenderer>(renderer, std::vector<std::shared_ptr<CFont>>{std::make_shared<CMetricFont>()},
                                         kCharsetUtf8);
  layer = std::make_shared<CLinkableTextLayer>(renderer, font, kCharsetUtf8);
  CFontProperty prop(kCharsetUtf8);
  prop.face = "metric";
  prop.rubyFace = "metric";
  prop.size = 20;
  prop.rubySize = 10;
  prop.width = width;
  prop.height = height;
  layer->setProperty(prop);
}

void CMetricLayer::apply(const std::map<std::string, std::string>& params) {
  CFontProperty prop = layer->getProperty();
  prop.apply(params);
  layer->setProperty(prop);
}

namespace {

std::string textOf(const std::vector<std::unique_ptr<CTextLayer::COneChar>>& chars) {
  std::u16string units;
  // Each code becomes one UTF-16 unit before conversion.
  for (const auto& c : chars) units.push_back(static_cast<char16_t>(c->code));
  return utf16ToUtf8(units);
}

}  // namespace

std::string blockText(const CTextLayer::COneBlock& block) { return textOf(block.base); }

std::string rubyText(const CTextLayer::COneBlock& block) { return textOf(block.ruby); }

std::vector<std::string> pageLines(const CTextLayer& layer) {
  std::vector<std::string> out;
  for (const auto& line : layer.lines()) {
    std::string text;
    for (const auto& block : line->blocks) {
      // The separator goes only between blocks, so a line without blocks reads as "".
      if (!text.empty()) text += "|";
      text += block->spacer ? "_" : blockText(*block);
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace velkora::test
