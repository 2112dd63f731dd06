// CTextLayer: showing and clearing pages with transition steps.
#include <cmath>
#include <limits>

#include "display/tween.h"
#include "display/tween_registry.h"
#include "text/text_layer.h"

namespace velkora {

namespace {

// Any index other than 0 to 4 reads the rotation; playSteps drops steps outside 0..5 before any
// tween is made, so only ROTATE really lands here.
float readProperty(const CDisplayObject& target, int property) {
  switch (property) {
    case CTextLayer::CTweenInfo::LEFT:
      return target.getLeft();
    case CTextLayer::CTweenInfo::TOP:
      return target.getTop();
    case CTextLayer::CTweenInfo::ALPHA:
      return target.getAlpha();
    case CTextLayer::CTweenInfo::XSCALE:
      return target.getXScale();
    case CTextLayer::CTweenInfo::YSCALE:
      return target.getYScale();
    default:
      return target.getRotate();
  }
}

// Must stay the mirror of readProperty, since a tween writes back the same property it read its
// start value from.
void writeProperty(CDisplayObject& target, int property, float value) {
  switch (property) {
    case CTextLayer::CTweenInfo::LEFT:
      target.setLeft(value);
      break;
    case CTextLayer::CTweenInfo::TOP:
      target.setTop(value);
      break;
    case CTextLayer::CTweenInfo::ALPHA:
      target.setAlpha(value);
      break;
    case CTextLayer::CTweenInfo::XSCALE:
      target.setXScale(value);
      break;
    case CTextLayer::CTweenInfo::YSCALE:
      target.setYScale(value);
      break;
    default:
      target.setRotate(value);
      break;
  }
}

bool validProperty(int property) {
  return property >= CTextLayer::CTweenInfo::LEFT && property <= CTextLayer::CTweenInfo::ROTATE;
}

// The element indices of a show over lines (see collectDelayIndices).
void collectIndices(const std::vector<std::unique_ptr<CTextLayer::COneLine>>& lines, int firstSerial,
                    std::vector<float>& chars, std::vector<float>& ruby, std::vector<float>& blocks) {
  // The vectors are cleared, so results from a previous call do not carry over.
  chars.clear();
  ruby.clear();
  blocks.clear();
  float next = 0;
  for (const auto& line : lines) {
    for (const auto& block : line->blocks) {
      const int serial = block->firstSerial();
      // Blocks without characters (firstSerial() is -1) and blocks before firstSerial take no
      // index; playSteps skips exactly the same blocks, so its three counters stay in step with
      // these lists.
      if (serial < 0 || serial < firstSerial) continue;
      // Example: a block with 4 base and 2 ruby characters reached at next = 6 gives chars 6..9,
      // ruby 6 and 8, block 6, and leaves next at 10.
      const float start = next;
      blocks.push_back(start);
      for (size_t i = 0; i < block->base.size(); ++i) chars.push_back(next++);
      if (!block->ruby.empty()) {
        const float step = static_cast<float>(block->base.size()) / static_cast<float>(block->ruby.size());
        for (size_t k = 0; k < block->ruby.size(); ++k) ruby.push_back(start + static_cast<float>(k) * step);
      }
    }
  }
}

}  // namespace

void CTextLayer::collectDelayIndices(int firstSerial, std::vector<float>& chars, std::vector<float>& ruby,
                                     std::vector<float>& blocks) const {
  collectIndices(lines_, firstSerial, chars, ruby, blocks);
}

// Walks from the end and swaps each slot with one at or before it, chosen by random_; the values
// stay the same and only their order changes.
void CTextLayer::shuffle(std::vector<float>& list) {
  for (size_t i = list.size(); i > 1; --i) {
    const size_t j = random_() % i;
    std::swap(list[i - 1], list[j]);
  }
}

unsigned int CTextLayer::startTween(CDisplayObject& target, const CTweenInfo& step, float index, std::set<int>& ids,
                                    unsigned int wait) {
  const int property = step.property;
  const float current = readProperty(target, property);
  // In: alpha at 1 with difference -1 runs from 0 back to 1; out: it runs from 1 to 0.
  const float from = step.isOut ? current : current + step.difference;
  const float to = step.isOut ? current + step.difference : current;
  // An in element is set to its start value at once, so it does not show its final state during
  // its delay.
  if (!step.isOut) writeProperty(target, property, from);
  CDisplayObject* object = &target;
  auto tween = std::make_unique<TTween<float>>(
      from, to, static_cast<unsigned int>(std::max(step.duration, 0)),
      [object, property](float value) { writeProperty(*object, property, value); });
  tween->setEase(step.ease);
  // The delay is capped at a quarter of the unsigned range, so the returned delay plus a duration
  // of at most INT_MAX cannot overflow.
  const double limit = static_cast<double>(std::numeric_limits<unsigned int>::max() / 4);
  // Example: delay 50 ms, index 3, wait 200 ms gives 350 ms.
  const double delay = std::min(std::trunc(static_cast<double>(step.delay) * index) + wait, limit);
  if (delay > 0) tween->setDelay(static_cast<unsigned int>(delay));
  // The layer stops every tween before it deletes what the tween moves, so
  // the target and the id set outlive any call of the setter or completion.
  auto id = std::make_shared<int>(-1);
  std::set<int>* set = &ids;
  // The id is not known until the registry returns it, so the completion reads it through the
  // shared int that is filled in on the next line.
  tween->setCompletion([set, id] { set->erase(*id); });
  *id = CTweenRegistry::instance().add(std::move(tween));
  ids.insert(*id);
  // Returns the end of this tween counted from now, so callers can take the maximum over all
  // tweens.
  return static_cast<unsigned int>(std::max(delay, 0.0)) + static_cast<unsigned int>(std::max(step.duration, 0));
}

unsigned int CTextLayer::playSteps(const TweenList& steps, int firstSerial,
                                   std::vector<std::unique_ptr<COneLine>>& lines, std::set<int>& ids,
                                   unsigned int wait) {
  unsigned int length = 0;
  if (steps.empty()) return length;
  std::vector<float> chars;
  std::vector<float> ruby;
  std::vector<float> blocks;
  collectIndices(lines, firstSerial, chars, ruby, blocks);
  for (const CTweenInfo& step : steps) {
    // Each step works on its own copy of the indices, so one step's random order does not change
    // another's.
    if (!validProperty(step.property)) continue;
    std::vector<float> charOrder = chars;
    std::vector<float> rubyOrder = ruby;
    std::vector<float> blockOrder = blocks;
    if (step.randomOrder) {
      shuffle(charOrder);
      shuffle(rubyOrder);
      shuffle(blockOrder);
    }
    size_t ci = 0;
    size_t ri = 0;
    size_t bi = 0;
    for (auto& line : lines) {
      for (auto& block : line->blocks) {
        const int serial = block->firstSerial();
        if (serial < 0 || serial < firstSerial) continue;
        if (step.entire) {
          // An entire step moves the block as a whole, so its characters get no tween from this
          // step.
          length = std::max(length, startTween(*block, step, blockOrder[bi++], ids, wait));
          continue;
        }
        for (auto& c : block->base) {
          const float index = charOrder[ci++];
          // A character without a glyph still takes up its index, so the timing of the others is
          // the same as if it had one.
          if (c->hasGlyph()) length = std::max(length, startTween(*c, step, index, ids, wait));
        }
        for (auto& c : block->ruby) {
          const float index = rubyOrder[ri++];
          if (c->hasGlyph()) length = std::max(length, startTween(*c, step, index, ids, wait));
        }
      }
    }
  }
  return length;
}

void CTextLayer::stopAll(std::set<int>& ids) {
  std::set<int> running;
  // The swap empties ids before any stop runs, so a completion that erases from ids cannot change
  // the set being walked.
  running.swap(ids);
  CTweenRegistry& registry = CTweenRegistry::instance();
  for (int id : running) registry.stop(id);
}

void CTextLayer::stopTweens() { stopAll(showTweens_); }

void CTextLayer::stopAndUnarrange() {
  stopTweens();
  // Clearing the flag makes the next arrange() put every block and character back to its laid-out
  // values.
  arranged_ = false;
}

void CTextLayer::finishShow() {
  // Any fading old page is ended first, so the new text never shows over it.
  finishClear();
  // Walks a copy, because a finished tween's completion erases its id from showTweens_.
  const std::set<int> running = showTweens_;
  CTweenRegistry& registry = CTweenRegistry::instance();
  for (int id : running) registry.finish(id);
  showTweens_.clear();
}

void CTextLayer::showText(const TweenList& steps, bool onlyNew) {
  // Arranging first gives the tweens laid-out positions to start from.
  arrange();
  if (!onlyNew) firstUnshown_ = 0;
  // While the old page still has clear tweens, every step waits clearLength_ so the two pages do
  // not overlap.
  playSteps(steps, firstUnshown_, lines_, showTweens_, clearTweens_.empty() ? 0 : clearLength_);
  firstUnshown_ = counter_;
}

void CTextLayer::finishClear() {
  const std::set<int> running = clearTweens_;
  CTweenRegistry& registry = CTweenRegistry::instance();
  for (int id : running) registry.finish(id);
  clearTweens_.clear();
}

void CTextLayer::dropPreviousPage() {
  stopAll(clearTweens_);
  previousLines_.clear();
}

void CTextLayer::clearPage(const TweenList& steps) {
  stopTweens();
  // The old previous page's tweens are stopped before its lines are deleted.
  dropPreviousPage();
  if (!steps.empty()) {
    arrange();
    clearLength_ = playSteps(steps, 0, lines_, clearTweens_);
    // The lines move only after their tweens have started, and the tweens keep pointers to the
    // objects, not to the vector.
    previousLines_ = std::move(lines_);
  }
  lines_.clear();
  current_ = 0;
  yOffset_ = 0;
  counter_ = 0;
  firstUnshown_ = 0;
  arranged_ = false;
  justPulled_ = false;
  skipKinsokuOnce_ = false;
  // The page always keeps one line, so currentLine() stays valid.
  lines_.push_back(createLine());
  // An open indent carries over: the new page starts at its position.
  if (indentOpen()) addSpacer(currentLine());
}

}  // namespace velkora
