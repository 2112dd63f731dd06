// CGlyphHolder: carries a homing click-wait glyph. The engine takes the
// glyph's layer out of the layer tree, puts it in the holder and attaches
// the holder to the message layer (CTextLayer::attachGlyph), so the glyph
// follows the end of the text and moves, fades and scales with the block
// it follows. The layer keeps its own position inside the holder (the
// glyph offset).
//
//   auto holder = std::make_shared<CGlyphHolder>();
//   holder->setContent(glyphLayer);      // taken out of the tree
//   textLayer->attachGlyph(holder);
//   ...
//   textLayer->attachGlyph(nullptr);
//   holder->setContent(nullptr);         // back into the tree by the caller
#pragma once

#include <memory>

#include "display/display_object.h"
#include "display/layer.h"

namespace velkora {

class CGlyphHolder : public CDisplayObject {
 public:
  void setContent(std::shared_ptr<ILayer> layer) { content_ = std::move(layer); }
  const std::shared_ptr<ILayer>& content() const { return content_; }

  // The glyph's size, which decides where the text layer places it.
  float getWidth() const override { return content_ ? content_->getWidth() : 0.0f; }
  float getHeight() const override { return content_ ? content_->getHeight() : 0.0f; }

  void onUpdate(const CMatrix2D& world, float alpha, uint32_t) override {
    if (content_) content_->update(world, alpha);
  }
  void onDraw(const CMatrix2D& world, float alpha, uint32_t) override {
    if (content_) content_->draw(world, alpha);
  }
  void clearHandledFlags() override {
    CDisplayObject::clearHandledFlags();
    if (content_) content_->clearHandledFlags();
  }
  void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) override {
    CMatrix2D m = matrix;
    if (!skipLocal) applyLocalTransform(m);
    if (content_) content_->extendBounds(rect, m, false);
  }

 private:
  std::shared_ptr<ILayer> content_;
};

}  // namespace velkora
