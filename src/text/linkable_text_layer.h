// CLinkableTextLayer: the text layer of every message layer; adds links,
// runs of characters that react to the pointer and run an action when
// clicked (a link tag's scenario block).
//
//   layer.beginLink([&] { engine.fireEvent(block); });
//   layer.printText("はい");
//   layer.endLink();
//   layer.enableLinks();          // the characters take pointer events
//
// Each frame (update pass) every link looks at its characters: a click on
// any of them disables all links and runs the link's action; the pointer
// entering the link makes its characters pulse (their alpha goes down to
// half and back, 500 ms each way, until the pointer leaves; then the pulse
// runs out). A page clear drops every link.
//
// The pointer reaches the characters through their glyph layers' pointer
// handlers (display/layer.h), so a link works wherever its layer takes
// part in the update pass: as a stage message layer or in the layer tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "text/text_layer.h"

namespace velkora {

class CLinkableTextLayer : public CTextLayer {
 public:
  class COneLink;

  class CLinkableOneChar : public COneChar {
   public:
    ~CLinkableOneChar() override;
    float glyphAlpha(float alpha) const override { return alpha * (1.0f - highlightAlpha_); }

    // The three pointer handlers on the glyph layer (click, roll-over,
    // roll-out) that set the flags below.
    void installHandlers();
    void removeHandlers();
    // Starts the endless pulse; lets it run out; stops it at once.
    void startHover();
    void stopRepeating();
    void stopHover();
    float highlightAlpha() const { return highlightAlpha_; }
    void setHighlightAlpha(float value);
    int hoverTween() const { return hoverTween_; }

    bool clicked = false;
    bool hovered = false;
    // The link the character belongs to (null: none, or the link is gone).
    COneLink* link = nullptr;

   private:
    int hoverTween_ = -1;
    float highlightAlpha_ = 0.0f;
  };

  class COneLink {
   public:
    std::vector<CLinkableOneChar*> chars;
    CLinkableTextLayer* layer = nullptr;
    std::function<void()> action;
    bool hovered = false;
  };

  CLinkableTextLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFontRenderer> font, int charset);
  ~CLinkableTextLayer() override;

  std::shared_ptr<IDisplayObject> clone(bool withState) const override;

  // The text layer's pass, then every link checks its characters.
  void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
  // Closes an open link first.
  void arrange() override;
  // Also drops every link.
  void clearPage(const TweenList& steps) override;

  // One byte of state that scripts' helpers may keep with the layer.
  uint8_t getState() const { return state_; }
  void setState(uint8_t state) { state_ = state; }

  // Closes an open link and opens a new one: characters made until
  // endLink() belong to it.
  void beginLink(std::function<void()> action);
  void endLink();
  bool isLinkOpen() const { return open_ != nullptr; }
  void enableLinks();
  void disableLinks();
  const std::vector<std::shared_ptr<COneLink>>& links() const { return links_; }

  // The per-frame link check (called by onUpdate).
  void updateLinks();

 protected:
  std::unique_ptr<COneChar> newChar() override;

 private:
  void dropLinks();

  std::vector<std::shared_ptr<COneLink>> links_;
  COneLink* open_ = nullptr;
  uint8_t state_ = 0;
};

}  // namespace velkora
