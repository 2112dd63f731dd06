// CAnimationLayer: frames at their times, loops and loop counts, the start
// at the first pass, missed intervals, replacing frames, and what the
// frames are given to draw with.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/animation_layer.h"
#include "display/layer.h"
#include "render/surface.h"

namespace velkora {
namespace {

std::shared_ptr<CLayer> frameOfWidth(int width) {
  auto surface = std::make_shared<CSurface>();
  EXPECT_FALSE(surface->create(width, 4, ISurface::PIXEL_A8R8G8B8));
  auto layer = std::make_shared<CLayer>();
  layer->setSurface(surface);
  return layer;
}

class AnimationLayerTest : public ::testing::Test {
 protected:
  // Frames at 0, 100 and 200 ms (widths 1, 2, 3) and the end at 300.
  std::shared_ptr<CAnimationLayer> threeFrames() {
    auto anim = std::make_shared<CAnimationLayer>([this] { return now; });
    anim->reset(frameOfWidth(1));
    anim->addFrame(frameOfWidth(2), 100);
    anim->addFrame(frameOfWidth(3), 200);
    anim->addFrame(nullptr, 300);
    return anim;
  }
  // The current frame's time after a pass at start + t.
  uint32_t at(CAnimationLayer& anim, uint32_t t) {
    now = kStart + t;
    anim.update(CMatrix2D(), 1.0f);
    return anim.currentTime();
  }

  static constexpr uint32_t kStart = 50000;
  uint32_t now = 0;
};

TEST_F(AnimationLayerTest, LoopCountOnePlaysTwiceThenKeepsTheLastFrame) {
  auto anim = threeFrames();
  anim->setLoopCount(1);
  const struct {
    uint32_t t;
    uint32_t frame;
  } timeline[] = {{0, 0},     {99, 0},    {100, 100}, {199, 100}, {200, 200}, {299, 200}, {300, 0},
                  {399, 0},   {400, 100}, {500, 200}, {599, 200}, {600, 200}, {900, 200}, {100000, 200}};
  for (const auto& step : timeline) EXPECT_EQ(at(*anim, step.t), step.frame) << "t " << step.t;
  EXPECT_EQ(anim->loopCount(), 0);
  EXPECT_FALSE(anim->isRunning());
  EXPECT_EQ(anim->getWidth(), 3);  // the size shown is the current frame's
}

TEST_F(AnimationLayerTest, ClockStartsAtTheFirstPass) {
  auto anim = threeFrames();
  now = 1000;  // built long before it is shown
  EXPECT_EQ(anim->startTime(), 0u);
  EXPECT_EQ(at(*anim, 0), 0u);
  EXPECT_EQ(anim->startTime(), kStart);
  EXPECT_EQ(at(*anim, 150), 100u);
}

TEST_F(AnimationLayerTest, MissedIntervalsSkipToTheFrameWhoseTimeHasCome) {
  auto anim = threeFrames();
  anim->setLoopCount(0);  // plays once
  EXPECT_EQ(at(*anim, 0), 0u);
  EXPECT_EQ(at(*anim, 250), 200u);  // a slow frame of 250 ms
  EXPECT_EQ(at(*anim, 310), 200u);  // the end: stays

  // Endless: each cycle restarts exactly at the marker, however late.
  auto endless = threeFrames();
  EXPECT_EQ(at(*endless, 0), 0u);
  EXPECT_EQ(at(*endless, 350), 0u);
  EXPECT_EQ(endless->startTime(), kStart + 300);
  EXPECT_EQ(at(*endless, 420), 100u);
  EXPECT_EQ(at(*endless, 300u * 100000u + 250u), 200u);
  EXPECT_EQ(endless->startTime(), kStart + 300u * 100000u);
  EXPECT_EQ(endless->loopCount(), -1);
}

TEST_F(AnimationLayerTest, PositiveLoopCountsCountWholeCyclesEvenWhenSkipped) {
  auto anim = threeFrames();
  anim->setLoopCount(3);
  EXPECT_EQ(at(*anim, 0), 0u);
  EXPECT_EQ(at(*anim, 750), 100u);  // two cycles passed in one go
  EXPECT_EQ(anim->loopCount(), 1);
  EXPECT_EQ(at(*anim, 5000), 200u);  // the last cycle, then the end
  EXPECT_EQ(anim->loopCount(), 0);
  EXPECT_EQ(anim->startTime(), kStart + 900);
}

TEST_F(AnimationLayerTest, WithoutAnEndMarkerItStopsOnTheLastFrame) {
  auto anim = std::make_shared<CAnimationLayer>([this] { return now; });
  anim->reset(frameOfWidth(1));
  anim->addFrame(frameOfWidth(2), 100);
  EXPECT_TRUE(anim->isRunning());
  EXPECT_EQ(at(*anim, 0), 0u);
  EXPECT_EQ(at(*anim, 5000), 100u);
  EXPECT_FALSE(anim->isRunning());
}

TEST_F(AnimationLayerTest, AddingReplacesAFrameAndIgnoresTimeZero) {
  auto anim = threeFrames();
  auto first = anim->frames().at(0);
  auto replacement = frameOfWidth(7);
  anim->addFrame(replacement, 100);
  anim->addFrame(frameOfWidth(9), 0);
  anim->addFrame(nullptr, 0);
  EXPECT_EQ(anim->frames().size(), 4u);
  EXPECT_EQ(anim->frames().at(0), first);
  EXPECT_EQ(anim->frames().at(100), replacement);
  EXPECT_EQ(at(*anim, 0), 0u);
  EXPECT_EQ(at(*anim, 100), 100u);
  EXPECT_EQ(anim->getWidth(), 7);
  // An end marker may replace a frame, and a frame an end marker.
  anim->addFrame(nullptr, 200);
  anim->addFrame(frameOfWidth(4), 300);
  EXPECT_EQ(at(*anim, 210), 0u);  // looped at 200
}

TEST_F(AnimationLayerTest, ResetStartsOverWithOneFrame) {
  auto anim = threeFrames();
  anim->setLoopCount(2);
  at(*anim, 150);
  anim->clearHandledFlags();
  anim->reset(frameOfWidth(5));
  EXPECT_EQ(anim->frames().size(), 1u);
  EXPECT_EQ(anim->startTime(), 0u);
  EXPECT_EQ(anim->currentTime(), 0u);
  EXPECT_EQ(anim->loopCount(), -1);
  EXPECT_NE(anim->rawDirtyFlags() & kDirtyContent, 0u);
}

TEST_F(AnimationLayerTest, FramesDrawWithTheAnimationsTransformModeAndFilters) {
  auto anim = threeFrames();
  auto frame = std::dynamic_pointer_cast<CLayer>(anim->frames().at(0));
  frame->setLeft(3);
  anim->setLeft(10);
  anim->setLayerMode(kLayerModeAdd);
  anim->setGrayscale(true);
  now = kStart;
  anim->draw(CMatrix2D(), 0.5f);
  // The frame is placed inside the animation.
  EXPECT_EQ(frame->worldMatrix().tx(), 13);
  EXPECT_EQ(frame->getLayerMode(), kLayerModeAdd);
  EXPECT_TRUE(frame->getGrayscale());
  anim->setLayerMode(kLayerModeNormal);
  anim->setGrayscale(false);
  anim->draw(CMatrix2D(), 0.5f);
  EXPECT_EQ(frame->getLayerMode(), kLayerModeNormal);
  EXPECT_FALSE(frame->getGrayscale());

  // Bounds are the current frame's under the animation's transform.
  TRect<float> bounds;
  anim->extendBounds(bounds, CMatrix2D(), false);
  EXPECT_EQ(bounds, TRect<float>::fromSize(13, 0, 1, 4));
}

TEST_F(AnimationLayerTest, ClonesShareTheFramesAndTheirResources) {
  auto anim = threeFrames();
  auto resources = std::make_shared<CSurfaceBindings>(std::weak_ptr<CSurfaceManager>());
  anim->addFrame(frameOfWidth(8), 250, resources);
  auto copy = std::dynamic_pointer_cast<CAnimationLayer>(anim->clone(true));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->frames(), anim->frames());
  EXPECT_EQ(copy->frameResources(250), resources);
  anim->addFrame(frameOfWidth(9), 250);
  EXPECT_EQ(anim->frameResources(250), nullptr);
  EXPECT_EQ(copy->frameResources(250), resources);
  auto fresh = std::dynamic_pointer_cast<CAnimationLayer>(anim->clone(false));
  EXPECT_TRUE(fresh->frames().empty());
}

}  // namespace
}  // namespace velkora
