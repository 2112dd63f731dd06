/*
 * Builds a notice's text layer with its own UTF-8 font renderer and sets it as the stage's
 * overlay; the destructor removes that overlay. Each '\n'-separated line of the caption and text
 * is printed on its own line. The text is shown in one step, without tweens.
 */
#include "app/notice.h"

#include "encoding/charset.h"
#include "file/velkora_pack_file.h"
#include "render/stage.h"
#include "text/font_renderer.h"
#include "text/text_layer.h"

namespace velkora {

namespace {

constexpr float kMargin = 16.0f;
constexpr int kTextSize = 20;

}  // namespace

CNotice::CNotice(CStage& stage, uint32_t now) : stage_(stage), shownAt_(now) {}

CNotice::~CNotice() {
  // text_ is set only by show(), so a notice that was never shown leaves whatever overlay the
  // stage has untouched.
  if (!text_) return;
  stage_.setOverlay(nullptr);
  stage_.requestRedraw();
}

void CNotice::show(const std::string& caption, const std::string& text) {
  const std::shared_ptr<IGraphicsRenderer>& renderer = stage_.rendererPtr();
  auto font = std::make_shared<CFontRenderer>(renderer, std::make_shared<CVelkoraPackFileFactory>(), kCharsetUtf8);
  text_ = std::make_shared<CTextLayer>(renderer, font, kCharsetUtf8);
  CFontProperty property(kCharsetUtf8);
  property.left = kMargin;
  property.top = kMargin;
  property.width = static_cast<float>(stage_.stageWidth()) - 2 * kMargin;
  property.height = static_cast<float>(stage_.stageHeight()) - 2 * kMargin;
  property.size = kTextSize;
  property.rubySize = kTextSize / 2;
  property.color = 0xFFFFFF;
  property.outlineColor = 0x000000;
  property.style = CFontProperty::STYLE_OUTLINE;
  text_->setProperty(property);
  // An empty caption drops the bracketed header line, so only the text is printed.
  const std::string all = caption.empty() ? text : "[" + caption + "]\n" + text;
  size_t start = 0;
  // The <= bound lets the last piece after the final '\n' be printed. With "a\nb": end=1 prints
  // "a", start=2; then find gives npos, which is clamped to 3, so "b" is printed and start=4 ends
  // the loop. An empty line (end==start) only adds a line break.
  while (start <= all.size()) {
    const size_t end = std::min(all.find('\n', start), all.size());
    // A line too wide or a page too full is cut: the rest is on stderr.
    if (end > start && text_->printText(all.substr(start, end - start)) < 0) break;
    text_->newLine(false);
    start = end + 1;
  }
  text_->showText(CTextLayer::TweenList(), false);
  stage_.setOverlay(text_);
  stage_.requestRedraw();
}

}  // namespace velkora
