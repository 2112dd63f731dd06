// CTextLayer: a message layer's text area. Receives text in small pieces,
// breaks it into blocks (a word, one character, or a base text with its
// ruby), lays the blocks out into lines by the rules of Japanese typesetting
// and keeps every character as its own display object, so that text
// transitions can move, fade, scale and turn characters and blocks one by
// one.
//
//   auto font = std::make_shared<CFontRenderer>(renderer, files, engineCharset());
//   CTextLayer layer(renderer, font, engineCharset());
//   layer.setProperty(record);                  // the font tag's record
//   size_t rest = 0;
//   int rc = layer.printText(text, &rest);      // >= 0 done, -1 too wide, -2 page full
//   layer.showText(inSteps, true);              // at a click wait
//   ... stage passes: update(), draw() ...
//   layer.clearPage(outSteps);                  // end of page
//
// The tree under the layer: lines (COneLine) placed at the text area's
// left and top, stacked downward; blocks (COneBlock) placed in their line
// and sitting on its bottom; characters (COneChar) placed in their block,
// each drawing its glyph image through a renderer layer. Block-level
// ("entire") alpha, scale and rotation and the 90-degree turn of vertical
// lines all pivot about one point, the entire anchor, so that a vertical
// page is the horizontal layout turned as a whole: rows become columns
// running right to left.
//
// Layout rules (what printBlock/addBlock do):
//   - A block that does not fit the rest of the line wraps. Foot-prohibited
//     blocks at the end of the line (opening brackets) go down with it.
//   - A head-prohibited block (closing punctuation) that would start a line
//     hangs past the right edge of the previous line when hanging is on;
//     otherwise the previous line's last block comes down with it.
//   - The character after a forced break is never treated as prohibited.
//   - After an indent opener (e.g. 「) wrapped lines start where the text
//     after the opener began, until its closer.
//   - A block wider than the whole line is refused (-1); a block that does
//     not fit below the last line is refused (-2) and the page is left as
//     it was: the caller continues on a new page.
// Positions are recomputed lazily (arrange(), at most once per frame, from
// the update or draw pass); alignment, anchors, the height of empty lines
// and vertical turning are read from the property record at that moment,
// everything else is copied into blocks and characters when they are made.
//
// Transitions: showText() and clearPage() start one tween per character
// (or per block, for "entire" steps) in the engine's tween registry. The
// layer stops every tween it started before it deletes what the tween
// moves.
//
// Threading: the engine thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "display/display_object.h"
#include "text/font_property.h"
#include "text/font_renderer.h"

namespace velkora {

class IGraphicsRenderer;
class ILayer;

class CTextLayer : public CDisplayObject {
 public:
  // One step of a text transition, as scetween builds it.
  class CTweenInfo {
   public:
    enum Property : int { LEFT = 0, TOP = 1, ALPHA = 2, XSCALE = 3, YSCALE = 4, ROTATE = 5 };
    // The easing code for "no curve given" (evaluated as linear).
    static constexpr int kNoEase = 31;

    // A property index outside 0..5 makes a step that does nothing.
    int property = -1;
    // Applies to blocks instead of characters.
    bool entire = false;
    int ease = kNoEase;
    // Added to the current value: pixels, degrees, alpha 0..1, scale factor.
    float difference = 0.0f;
    int duration = 0;  // ms
    int delay = 0;     // ms per element index
    bool randomOrder = false;
    // In steps start at current + difference and return; out steps go from
    // the current value to current + difference.
    bool isOut = false;

    bool operator==(const CTweenInfo& o) const {
      return property == o.property && entire == o.entire && ease == o.ease && difference == o.difference &&
             duration == o.duration && delay == o.delay && randomOrder == o.randomOrder && isOut == o.isOut;
    }
  };
  using TweenList = std::vector<CTweenInfo>;
  using CharSet = std::unordered_set<std::string>;

  class COneLine : public CDisplayObject {
   public:
    class COneBlock : public CDisplayObject {
     public:
      class COneChar : public CDisplayObject {
       public:
        COneChar() = default;
        ~COneChar() override;

        // The glyph image shown by a renderer layer (null: no image).
        void setGlyph(std::shared_ptr<ILayer> layer, float width, float height);
        const std::shared_ptr<ILayer>& glyphLayer() const { return glyph_; }
        bool hasGlyph() const { return glyph_ != nullptr; }
        float getWidth() const override { return glyphWidth_; }
        float getHeight() const override { return glyphHeight_; }
        float getRight() const override { return glyph_ ? getLeft() + glyphWidth_ - 1 : 0.0f; }
        float getBottom() const override { return glyph_ ? getTop() + glyphHeight_ - 1 : 0.0f; }

        void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
        void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;
        void clearHandledFlags() override;

        // The alpha the glyph is drawn with, from the pass's alpha.
        virtual float glyphAlpha(float alpha) const { return alpha; }

        int serial = 0;
        uint32_t code = 0;
        bool isRuby = false;
        // Position in the block and the character's own transform, as laid
        // out; arrange() puts them on the display object.
        float x = 0;
        float y = 0;
        float alpha = 1.0f;
        float xScale = 1.0f;
        float yScale = 1.0f;
        float rotate = 0;
        // Glyph width plus kerning (ruby kerning for ruby characters).
        float advance = 0;

       private:
        std::shared_ptr<ILayer> glyph_;
        float glyphWidth_ = 0;
        float glyphHeight_ = 0;
      };

      enum Flag : int { HEAD_PROHIBITED = 1, FOOT_PROHIBITED = 2, OPENS_INDENT = 4, CLOSES_INDENT = 8 };

      COneBlock() = default;
      ~COneBlock() override;

      void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
      void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;
      void clearHandledFlags() override;
      void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) override;
      void collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) override;

      bool hasCharacters() const { return !base.empty() || !ruby.empty(); }
      // The serial of the first character (base, else ruby); -1 without any.
      int firstSerial() const;

      std::vector<std::unique_ptr<COneChar>> base;
      std::vector<std::unique_ptr<COneChar>> ruby;
      float width = 0;
      float height = 0;
      float x = 0;  // in the line
      float y = 0;
      int flags = 0;
      // The indent spacer that starts a wrapped line inside an open indent.
      bool spacer = false;
      // This block opened the indent on top of the layer's indent stacks.
      bool pushedIndent = false;
      // Copied from the layer's record when the block is made.
      float entireAlpha = 1.0f;
      float entireXScale = 1.0f;
      float entireYScale = 1.0f;
      float entireRotate = 0;
      uint32_t style = 0;
      // The click-wait glyph when it follows this block.
      std::shared_ptr<IDisplayObject> attached;
    };

    COneLine() = default;
    ~COneLine() override;

    void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
    void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;
    void clearHandledFlags() override;
    void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) override;
    void collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) override;

    // No blocks, or only the indent spacer.
    bool isBlank() const;
    void append(std::unique_ptr<COneBlock> block);
    std::unique_ptr<COneBlock> takeLast();

    std::vector<std::unique_ptr<COneBlock>> blocks;
    float width = 0;      // sum of the block widths
    float height = 0;     // the tallest block (empty lines: set by arrangement)
    int baseCount = 0;    // base characters
    float y = 0;          // in the text area, set by arrangement
    std::shared_ptr<IDisplayObject> attached;
  };
  using COneBlock = COneLine::COneBlock;
  using COneChar = COneBlock::COneChar;

  // renderer makes the glyph layers; font draws the glyphs (a message layer
  // owns one; clones share it). charset is the engine charset (kCharset*).
  CTextLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFontRenderer> font, int charset);
  ~CTextLayer() override;
  CTextLayer(const CTextLayer&) = delete;
  CTextLayer& operator=(const CTextLayer&) = delete;

  // A new layer with this one's display properties, record, charset and
  // kinsoku, indent and word-part settings, and an empty page. The font is
  // shared.
  std::shared_ptr<IDisplayObject> clone(bool withState) const override;

  // While hidden (the engine's hide state) the layer takes part in no pass.
  void update(const CMatrix2D& parent, float parentAlpha) override;
  void draw(const CMatrix2D& parent, float parentAlpha) override;
  void setHiddenByEngine(bool hidden) { hiddenByEngine_ = hidden; }
  bool hiddenByEngine() const { return hiddenByEngine_; }

  // Arrange if needed, then the previous page's lines and the lines.
  void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
  void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;
  void clearHandledFlags() override;
  // The characters' glyph images (arranged first).
  void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) override;
  void collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) override;

  // What changed among the lines, blocks, characters and the attached
  // click-wait glyph since the pieces were last drawn (their dirty flags;
  // the layer's own flags are the caller's to read):
  //   kPiecesSame     nothing;
  //   kPiecesInPlace  only how pieces look (alpha, blending), not where they
  //                   lie: rect has grown by their bounds under parent;
  //   kPiecesMoved    anything else (a piece moved, scaled, came, went or
  //                   changed its image, or the glyph is about to appear or
  //                   hide): only the whole text area is safe.
  // Call after extendBounds() (which arranges the page).
  enum PieceChange : int { kPiecesSame = 0, kPiecesInPlace = 1, kPiecesMoved = 2 };
  PieceChange pieceChanges(TRect<float>& rect, const CMatrix2D& parent);

  // ---- the property record -------------------------------------------
  const CFontProperty& getProperty() const { return prop_; }
  // Applies to blocks made afterwards; alignment, anchors, empty-line
  // height and vertical turning take effect at the next arrangement.
  void setProperty(const CFontProperty& prop);

  // The widest line so far; the y of the current line plus its height.
  float getTextWidth() const;
  float getTextHeight() const;

  int getCharset() const { return charset_; }
  // Also sets the font's charset and restores the default kinsoku sets.
  void setCharset(int charset);

  // Empty sets stand for the defaults of the charset.
  void setProhibit(const CharSet& head, const CharSet& foot);
  void resetProhibit();
  const CharSet& headProhibited() const { return head_; }
  const CharSet& footProhibited() const { return foot_; }
  // Opener -> closer; range 0 = no limit, else the opener must be among the
  // first `range` characters of its line; nest lets indents open inside
  // open ones.
  void setIndent(const std::map<std::string, std::string>& pairs, int range, bool nest);
  void setWordParts(const CharSet& parts);
  bool indentOpen() const { return !indentPositions_.empty(); }
  float indentPosition() const { return indentPositions_.empty() ? 0.0f : indentPositions_.back(); }

  // ---- printing -----------------------------------------------------------
  // Prints text piece by piece. Returns the character counter when all of
  // it went in; -1 when a piece is wider than the text area, -2 when the
  // page is full. On -1 and -2 the failed piece and what follows were not
  // printed and *rest receives the failed piece's byte offset.
  int printText(const std::string& text, size_t* rest);
  int printText(const std::string& text) { return printText(text, nullptr); }
  // One block of base text with ruby (empty: none). "\n" alone is a forced
  // break. Same results as printText.
  virtual int printBlock(const std::string& base, const std::string& ruby);
  // Length in bytes of the piece printText would take at text[pos].
  size_t pieceLength(const std::string& text, size_t pos) const;
  // Adds a made block to the current line, wrapping with the kinsoku rules.
  // Returns true when the page is full: the block is then destroyed and the
  // page is as it was.
  bool addBlock(std::unique_ptr<COneBlock> block);
  // A forced break; with omitIfEmpty nothing happens on a blank line.
  void newLine(bool omitIfEmpty);
  // Attaches the click-wait glyph after the last text (null: none). The
  // object is placed at the attachment point and drawn with the block or
  // line it follows.
  void attachGlyph(std::shared_ptr<IDisplayObject> glyph);

  // ---- pages and transitions ------------------------------------------------
  // Stops the show tweens; with steps the page plays them and stays as the
  // previous page until the next clear, without it goes at once. The new
  // page starts empty (an open indent stays open).
  virtual void clearPage(const TweenList& steps);
  void clearPageNow() { clearPage(TweenList()); }
  // Plays steps on the page (onlyNew: only what was printed since the last
  // show). Afterwards everything printed so far counts as shown.
  void showText(const TweenList& steps, bool onlyNew);
  // Stops the show tweens where they stand.
  void stopTweens();
  // Stops the show tweens and makes the next arrangement put every block
  // and character back to its laid-out values.
  void stopAndUnarrange();
  // Jumps every show tween to its end.
  void finishShow();
  bool isShowDone() const { return showTweens_.empty(); }
  // Jumps the tweens of the previous page to their end.
  void finishClear();
  bool isClearDone() const { return clearTweens_.empty(); }

  // Positions everything, when the arranged flag is clear.
  virtual void arrange();
  // The element indices of a show over the blocks whose first character's
  // serial is at least firstSerial: characters 0, 1, ... over their base
  // characters; for each block's ruby, start + k * (base count / ruby count)
  // from its first base character's index; and for each block the number of
  // base characters shown before it.
  void collectDelayIndices(int firstSerial, std::vector<float>& chars, std::vector<float>& ruby,
                           std::vector<float>& blocks) const;

  // Where transitions take their random order (0 ... 65535); by default a
  // fixed-seed generator. The engine hands in its own.
  void setRandomSource(std::function<uint32_t()> source) { random_ = std::move(source); }

  // ---- inspection ---------------------------------------------------------
  const std::vector<std::unique_ptr<COneLine>>& lines() const { return lines_; }
  const std::vector<std::unique_ptr<COneLine>>& previousLines() const { return previousLines_; }
  size_t currentLineIndex() const { return current_; }
  float yOffset() const { return yOffset_; }
  int characterCounter() const { return counter_; }
  int firstUnshown() const { return firstUnshown_; }
  bool isArranged() const { return arranged_; }
  const std::shared_ptr<CFontRenderer>& font() const { return font_; }
  const std::shared_ptr<IGraphicsRenderer>& renderer() const { return renderer_; }

  // The default kinsoku sets of a charset.
  static CharSet defaultHeadProhibited(int charset);
  static CharSet defaultFootProhibited(int charset);

 protected:
  // Factories; the linkable layer makes linkable characters.
  virtual std::unique_ptr<COneLine> createLine();
  virtual std::unique_ptr<COneBlock> createBlock(const std::string& base, const std::string& ruby);
  virtual std::unique_ptr<COneChar> createChar(uint32_t code, bool isRuby);
  virtual std::unique_ptr<COneChar> newChar() { return std::make_unique<COneChar>(); }

  // The line's alignment, empty-line height and vertical turn.
  void arrangeLine(COneLine& line);
  // Copies the settings (not the text) into another layer.
  void copySettingsTo(CTextLayer& other) const;
  // The renderer layer that shows a glyph image.
  std::shared_ptr<ILayer> makeGlyphLayer(const CFontRenderer::CClippedSurface& glyph) const;

  COneLine& currentLine() { return *lines_[current_]; }
  void forEachBlock(const std::function<void(COneBlock&)>& visit);

 private:
  // Starts a new current line (with the indent spacer when one is open).
  void startLine();
  void addSpacer(COneLine& line);
  // The y offset as the sum of the heights of the lines above the current.
  void recomputeYOffset();
  void recomputeLine(COneLine& line);
  // The height of a line without text: size, ruby size, the spaces and the
  // shadow and outline margins.
  float emptyLineHeight() const;
  bool selectFontFor(const std::string& face, int size) const;
  // Plays steps on the lines, taking part from firstSerial on; tween ids go
  // to ids.
  // Returns how long the longest step runs, delays included (ms); every
  // step starts `wait` ms later than its own delay says.
  unsigned int playSteps(const TweenList& steps, int firstSerial, std::vector<std::unique_ptr<COneLine>>& lines,
                          std::set<int>& ids, unsigned int wait = 0);
  // Returns when the tween ends, counted from its start (ms).
  unsigned int startTween(CDisplayObject& target, const CTweenInfo& step, float index, std::set<int>& ids,
                          unsigned int wait);
  void stopAll(std::set<int>& ids);
  void dropPreviousPage();
  void shuffle(std::vector<float>& list);

  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CFontRenderer> font_;
  CFontProperty prop_;
  int charset_;
  CharSet head_;
  CharSet foot_;
  CharSet wordParts_;
  std::map<std::string, std::string> indentPairs_;
  int indentRange_ = 0;
  bool indentNest_ = false;
  std::vector<std::string> indentClosers_;
  std::vector<float> indentPositions_;

  std::vector<std::unique_ptr<COneLine>> lines_;
  std::vector<std::unique_ptr<COneLine>> previousLines_;
  size_t current_ = 0;
  float yOffset_ = 0;
  float maxWidth_ = 0;
  bool arranged_ = false;
  bool skipKinsokuOnce_ = false;
  bool justPulled_ = false;
  // Blocks the running printText has added so far: an opening bracket among
  // them that ends a full page can go to the next page with its text.
  int movableBlocks_ = 0;
  // Set by addBlock when it refuses a block: how many opening brackets it
  // took off the end of the page, and the counter before the first of them.
  int takenOff_ = 0;
  int counterBeforeTakenOff_ = 0;
  int counter_ = 0;
  int firstUnshown_ = 0;
  // Tween ids; each tween's completion removes its id.
  std::set<int> showTweens_;
  std::set<int> clearTweens_;
  // How long the running clear lasts from its start (ms): a show that
  // starts while the old page still fades waits that long, so the two
  // pages never overlap.
  unsigned int clearLength_ = 0;
  // The click-wait glyph attached to the text: drawn only once the show
  // has finished, so it never comes before the text it follows.
  std::shared_ptr<IDisplayObject> waitGlyph_;
  std::function<uint32_t()> random_;
  bool hiddenByEngine_ = false;
};

}  // namespace velkora
