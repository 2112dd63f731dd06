// CBackLog: the pages of text the player has already read, kept as the
// scenario blocks that produced them, and the two ways of showing them
// again.
//
// A page is written when a message layer's page ends (`rp`): its blocks
// (print, rt, font, ruby, voice ...), the font stack the page started with
// and the bounds of what the message layer showed. No glyph image is kept:
// showing a page replays its blocks into a text layer, so a page costs a
// few hundred bytes and a saved game only keeps blocks.
//
//   CBackLog backlog(charset);
//   backlog.setVoicePlayer([&](const CScriptBlock& voice) { ...play it... });
//   backlog.writePage(startFonts, blocks, includeFont, annotation, layer);
//   backlog.replayPage(0, someTextLayer);        // page 0 is the oldest
//
// Page mode (the engine's backlog state) replays one page at a time into a
// message layer:
//   if (!backlog.enterPageMode(layer)) { ... flipPage(true) older,
//   flipPage(false) newer (true: past the newest, leave) ... leavePageMode(); }
//
// The scrolling view: the backlog is itself a display object. Bound into
// the layer tree as the content of a layer, it stacks every page
// vertically (margin top, the pages with margin middle between them,
// margin bottom) and scripts scroll it by moving that layer between
// scrollMax() (the newest page at the bottom of the visible area, where
// the view starts) and 0 (the oldest page at the top). Only the pages that
// meet the visible area have a text layer; a page that leaves it frees its
// text layer at once, so scrolling over 101 long pages lays out and draws
// only what shows.
//
// Save data enumerate the pages through pageCount(), page(), pageBlocks()
// and pageFonts() and rebuild them with clearPages() and restorePage(); the
// four step lists are stepList(). Margins, the displayed range, the scroll
// maximum and the views are not saved: views are rebuilt on demand.
//
// Threading: the engine thread only.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "display/rect.h"
#include "script/script_block.h"
#include "text/font_property.h"
#include "text/linkable_text_layer.h"

namespace velkora {

class CBackLog : public CDisplayObject {
 public:
  // Bottom entry first, as the page records keep them.
  using FontStack = std::vector<CFontProperty>;
  using Blocks = std::vector<CScriptBlock>;
  using TweenList = CTextLayer::TweenList;
  // Plays a recorded `voice` block again.
  using VoicePlayer = std::function<void(const CScriptBlock& voice)>;
  // The part of the screen the view can show, in screen coordinates (what
  // the view's world matrix maps to).
  using ScreenArea = std::function<TRect<float>()>;

  // The window: a 102nd page drops the oldest.
  static constexpr size_t kMaxPages = 101;

  // The four step lists, in their save order.
  enum StepList : int { DOWN_IN = 0, DOWN_OUT = 1, UP_IN = 2, UP_OUT = 3, kStepListCount = 4 };

  class CPage {
   public:
    // The message layer's content bounds when the page was written, in the
    // layer's own coordinates (left <= right, top <= bottom).
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    std::string annotation;

    // Height the page takes in the scrolling view: bottom - top + 1.
    float height() const { return bottom - top + 1.0f; }

    // The save record: fields 0..3 the area (float bits), 4 the annotation.
    void writeRecord(CFontProperty::IRecordWriter& out) const;
    // Fields that are absent keep their values.
    void readRecord(CFontProperty::IRecordReader& in);

    // Not saved: the page's place and text layer in the scrolling view.
    TRect<float> viewArea;
    float offset = 0;
    std::shared_ptr<CLinkableTextLayer> view;
  };

  // charset is the engine charset of the recorded texts (kCharset*).
  explicit CBackLog(int charset);
  ~CBackLog() override;
  CBackLog(const CBackLog&) = delete;
  CBackLog& operator=(const CBackLog&) = delete;

  // The backlog is one per engine: a clone is a fresh, empty display object.
  std::shared_ptr<IDisplayObject> clone(bool withState) const override;

  // ---- wiring -------------------------------------------------------------
  void setVoicePlayer(VoicePlayer player) { voicePlayer_ = std::move(player); }
  // The text layer the scrolling view clones for each page it shows (its
  // record, kinsoku settings and font; its text is ignored).
  void setTemplate(std::shared_ptr<CLinkableTextLayer> layer) { template_ = std::move(layer); }
  const std::shared_ptr<CLinkableTextLayer>& templateLayer() const { return template_; }
  void setScreenArea(ScreenArea area) { screenArea_ = std::move(area); }

  // ---- pages ----------------------------------------------------------------
  // Writes a page from a message layer's page record: the font stack at the
  // page's start (bottom first), the page's blocks, include-font, the
  // annotation and the layer that shows the page (for its bounds). A page
  // without a `print` block is not written. Returns true when nothing was
  // written.
  bool writePage(const FontStack& startFonts, const Blocks& blocks, bool includeFont, const std::string& annotation,
                 CTextLayer& messageLayer);
  // Deletes every page (and leaves the scrolling view and page mode on an
  // empty backlog).
  void clearPages();
  size_t pageCount() const { return pages_.size(); }
  // Index 0 is the oldest page. Indices must be below pageCount().
  const CPage& page(size_t index) const { return pages_[index]; }
  const Blocks& pageBlocks(size_t index) const { return blocks_[index]; }
  const FontStack& pageFonts(size_t index) const { return fonts_[index]; }
  // Appends a page as save data kept it (area and annotation of page, its
  // blocks and font stack as written); the window applies.
  void restorePage(const CPage& page, Blocks blocks, FontStack fonts);
  // The bytes the pages hold (blocks, font stacks, records), without the
  // views: what the window of pages costs.
  size_t heldBytes() const;

  // "backlog_down_in", "backlog_down_out", "backlog_up_in",
  // "backlog_up_out"; null for any other name.
  TweenList* stepList(const std::string& name);
  TweenList& stepList(StepList which) { return steps_[which]; }
  const TweenList& stepList(StepList which) const { return steps_[which]; }

  // ---- replay -----------------------------------------------------------------
  // Shows page index in layer: clears it, takes the page's font record (the
  // top of its stack; a page without one keeps the layer's record), then
  // runs print, rt, font, /font, ruby, /ruby, voice and /voice; text between
  // voice and /voice becomes a link that plays the voice again. Ends with
  // the layer stopped and unarranged, its links enabled.
  void replayPage(size_t index, CLinkableTextLayer& layer) const { replayInto(index, layer, true); }

  // ---- page mode ----------------------------------------------------------------
  // Shows the newest page in layer with the "backlog_down_in" steps.
  // Returns true (and changes nothing) when there are no pages.
  bool enterPageMode(std::shared_ptr<CLinkableTextLayer> layer);
  // One page older or newer, with the down or up steps. Older at page 0
  // does nothing; returns true when asked to go past the newest page (the
  // caller then leaves page mode).
  bool flipPage(bool older);
  // Clears the layer with the "backlog_up_out" steps, gives it its own
  // record back and releases it.
  void leavePageMode();
  bool isPageMode() const { return pageLayer_ != nullptr; }
  // The page shown in page mode (-1 outside page mode).
  int currentPage() const { return pageLayer_ ? currentPage_ : -1; }

  // ---- scrolling view -------------------------------------------------------------
  // A changed margin lays the view out again (from the newest page).
  void setMarginTop(float v) { setMargin(marginTop_, v); }
  void setMarginMiddle(float v) { setMargin(marginMiddle_, v); }
  void setMarginBottom(float v) { setMargin(marginBottom_, v); }
  float marginTop() const { return marginTop_; }
  float marginMiddle() const { return marginMiddle_; }
  float marginBottom() const { return marginBottom_; }
  // -1 while nothing is shown.
  int displayedMin() const { return displayedMin_; }
  int displayedMax() const { return displayedMax_; }
  // Visible height minus the pages' extent: the view's vertical position
  // that shows the newest page at the bottom (0 or less when the pages are
  // taller than the visible area).
  float scrollMax() const { return scrollMax_; }
  // Releases every page view; nothing is displayed until the next update,
  // which lays the pages out again and scrolls to the newest.
  void leaveView();
  // How many pages have a text layer now.
  size_t shownViewCount() const;

  // The pages' extent: width of the widest page, height from the top to
  // the bottom margin (0 before the first display).
  float getWidth() const override { return extentWidth_; }
  float getHeight() const override { return extentHeight_; }
  float getRight() const override { return extentWidth_ > 0 ? getLeft() + extentWidth_ - 1 : 0.0f; }
  float getBottom() const override { return extentHeight_ > 0 ? getTop() + extentHeight_ - 1 : 0.0f; }
  // Also what changed in a shown page (a link's pulse).
  uint32_t getDirtyFlags() const override;

  void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
  void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;
  void clearHandledFlags() override;

 private:
  // Assigns the offsets from the top, the extent and the scroll maximum
  // (visibleBottom, the bottom of the visible area in the parent's
  // coordinates, minus the extent), and moves the view to it.
  void layOut(float visibleBottom);
  // The visible area mapped through the inverse of m (a bounding box).
  TRect<float> visibleIn(const CMatrix2D& m) const;
  // Gives the pages in [first, last] a view and drops every other one.
  void showRange(int first, int last);
  void dropOldest();
  void setMargin(float& margin, float v);
  // The page-mode layer (its page already cleared) shows the current page
  // in its own record, overridden by the page's fonts, with steps.
  void showCurrentPage(const TweenList& steps);
  // replayPage; without clearFirst the layer's page is taken as cleared
  // already, so a page that is still playing its out steps keeps them.
  void replayInto(size_t index, CLinkableTextLayer& layer, bool clearFirst) const;
  // Calls f on the text layer of every page that has one (they all lie in
  // the displayed range).
  template <typename F>
  void forEachShownView(F f) const {
    if (displayedMin_ < 0) return;
    const int count = static_cast<int>(pages_.size());
    for (int i = displayedMin_; i <= displayedMax_ && i < count; ++i) {
      if (const auto& view = pages_[static_cast<size_t>(i)].view) f(*view);
    }
  }

  int charset_;
  VoicePlayer voicePlayer_;
  ScreenArea screenArea_;
  std::shared_ptr<CLinkableTextLayer> template_;
  std::deque<CPage> pages_;
  std::deque<Blocks> blocks_;
  std::deque<FontStack> fonts_;
  float marginTop_ = 0;
  float marginMiddle_ = 0;
  float marginBottom_ = 0;
  int displayedMin_ = -1;
  int displayedMax_ = -1;
  float scrollMax_ = 0;
  float extentWidth_ = 0;
  float extentHeight_ = 0;
  std::shared_ptr<CLinkableTextLayer> pageLayer_;
  CFontProperty pageLayerRecord_;
  int currentPage_ = -1;
  std::array<TweenList, kStepListCount> steps_;
};

}  // namespace velkora
