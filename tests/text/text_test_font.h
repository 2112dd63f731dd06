// A glyph source with known metrics for the text layout tests, and helpers
// that read a laid-out page back as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/memory_renderer.h"
#include "text/font.h"
#include "text/linkable_text_layer.h"

namespace velkora::test {

// Every glyph is a solid box one size high: ASCII characters are size / 2
// wide, all others size wide. Only the face "metric" (and "metric2") is
// accepted.
class CMetricFont : public CFont {
 public:
  bool select(const std::string& face, int charsetCode, int size, bool bold, bool italic, bool monochrome) override;
  bool render(uint32_t code, CGlyph& out) override;

  static int advanceOf(uint32_t code, int size) { return code < 0x80 ? size / 2 : size; }

 private:
  std::vector<uint8_t> bits_;
};

// A UTF-8 text layer over CMetricFont with face "metric", size 20, ruby
// size 10, a text area of width x height at (0, 0) and the other fields at
// their defaults.
struct CMetricLayer {
  CMetricLayer(float width, float height);
  CLinkableTextLayer& operator*() { return *layer; }
  CLinkableTextLayer* operator->() { return layer.get(); }
  // Changes the record with font tag parameters.
  void apply(const std::map<std::string, std::string>& params);

  std::shared_ptr<CMemoryRenderer> renderer;
  std::shared_ptr<CFontRenderer> font;
  std::shared_ptr<CLinkableTextLayer> layer;
};

// The base text of a block (UTF-8, from the characters' codes).
std::string blockText(const CTextLayer::COneBlock& block);
std::string rubyText(const CTextLayer::COneBlock& block);
// Each line of the page as its blocks' texts joined with "|" (the indent
// spacer shows as "_").
std::vector<std::string> pageLines(const CTextLayer& layer);

}  // namespace velkora::test
