// CGpuRenderer drawing on an offscreen context (llvmpipe): the per-pass
// arithmetic of every blend kind, mask kind and filter against a floating
// point reference, render targets with read-back, the programs' compile
// failure, a lost context, power-of-two textures and surfaces filled on
// another thread.
#include "render/gpu_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/dynamic_variables.h"
#include "render/gpu_layer.h"
#include "render/gpu_surface.h"
#include "render/stage.h"
#include "support/gpu_support.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// One pixel as floats 0..1.
struct SColor {
  float r, g, b, a;
};

SColor unpack(uint32_t p) {
  return {((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f, (p >> 24) / 255.0f};
}

std::shared_ptr<ISurface> solid(CGpuRenderer& renderer, int w, int h, int format, uint32_t pixel,
                                uint32_t flags = 0) {
  std::shared_ptr<ISurface> s = renderer.createSurface();
  EXPECT_FALSE(s->create(w, h, format, flags));
  s->lock();
  s->fill(pixel);
  return s;
}

std::shared_ptr<CGpuLayer> layerOf(CGpuRenderer& renderer, const std::shared_ptr<ISurface>& surface) {
  auto layer = std::dynamic_pointer_cast<CGpuLayer>(renderer.createLayer());
  layer->setSurface(surface);
  return layer;
}

// Channel-wise comparison within tolerance units of 255.
void expectNear(const SColor& expected, uint32_t actual, bool withAlpha, int tolerance = 2) {
  const SColor got = unpack(actual);
  const float t = tolerance / 255.0f;
  EXPECT_NEAR(expected.r, got.r, t) << std::hex << actual;
  EXPECT_NEAR(expected.g, got.g, t) << std::hex << actual;
  EXPECT_NEAR(expected.b, got.b, t) << std::hex << actual;
  if (withAlpha) EXPECT_NEAR(expected.a, got.a, t) << std::hex << actual;
}

class GpuRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VELKORA_REQUIRE_GPU();
    renderer_ = std::make_shared<CGpuRenderer>(8, 8);
    ASSERT_FALSE(renderer_->init(nullptr)) << renderer_->failureReason();
  }
  // The screen pixel at (x, y).
  uint32_t screenPixel(int x, int y) {
    CSurface shot;
    EXPECT_FALSE(renderer_->captureScreen(shot));
    return static_cast<uint32_t>(shot.pixel(x, y));
  }
  std::shared_ptr<CGpuRenderer> renderer_;
};

// The per-pass results on the opaque screen, through the fixed-function
// blend states: a background d, then a layer of pixel s at layer alpha la.
TEST_F(GpuRendererTest, BlendKindsOnTheScreen) {
  struct SCase {
    const char* name;
    int mode;
    std::function<float(float s, float d, float a)> channel;  // a = source alpha x layer alpha
  };
  const SCase cases[] = {
      {"normal", 0, [](float s, float d, float a) { return s * a + d * (1 - a); }},
      {"add", 1, [](float s, float d, float a) { return std::min(1.0f, s * a + d); }},
      {"multiply", 2, [](float s, float d, float a) { return d * (s + (1 - s) * (1 - a)); }},
      {"screen", 4, [](float s, float d, float a) { return s * a * (1 - d) + d; }},
  };
  const uint32_t d = 0xFF406080u, s = 0xA0C02010u;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(renderer_->beginFrame());
    renderer_->clear();
    layerOf(*renderer_, solid(*renderer_, 8, 8, ISurface::PIXEL_X8R8G8B8, d))->draw(CMatrix2D(), 1.0f);
    auto top = layerOf(*renderer_, solid(*renderer_, 8, 8, ISurface::PIXEL_A8R8G8B8, s));
    top->setLayerMode(c.mode);
    top->draw(CMatrix2D(), 0.75f);
    renderer_->endFrame();
    const SColor sc = unpack(s), dc = unpack(d);
    const float a = sc.a * 0.75f;
    expectNear({c.channel(sc.r, dc.r, a), c.channel(sc.g, dc.g, a), c.channel(sc.b, dc.b, a), 1}, screenPixel(3, 3),
               false);
  }
}

// Into a render target with alpha the programs composite with the target
// read back before the draw (kinds 4 to 7).
TEST_F(GpuRendererTest, BlendKindsIntoATargetWithAlpha) {
  struct SCase {
    const char* name;
    int mode;
    std::function<float(float s, float d)> blend;
  };
  const SCase cases[] = {
      {"normal", 0, [](float s, float) { return s; }},
      {"add", 1, [](float s, float d) { return std::min(1.0f, s + d); }},
      {"multiply", 2, [](float s, float d) { return s * d; }},
      {"screen", 4, [](float s, float d) { return 1 - (1 - s) * (1 - d); }},
  };
  const uint32_t d = 0x80406080u, s = 0xC0C02010u;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = solid(*renderer_, 8, 8, ISurface::PIXEL_A8R8G8B8, 0, ISurface::FLAG_RENDER_TARGET);
    ASSERT_FALSE(renderer_->beginFrame());
    renderer_->setRenderTarget(target);
    renderer_->setClearPending(1);
    // Onto the cleared target the normal kind copies the pixel with its
    // alpha.
    layerOf(*renderer_, solid(*renderer_, 8, 8, ISurface::PIXEL_A8R8G8B8, d))->draw(CMatrix2D(), 1.0f);
    EXPECT_EQ(72, renderer_->lastPass());
    auto top = layerOf(*renderer_, solid(*renderer_, 8, 8, ISurface::PIXEL_A8R8G8B8, s));
    top->setLayerMode(c.mode);
    top->draw(CMatrix2D(), 0.5f);
    renderer_->setRenderTarget(nullptr);
    renderer_->endFrame();
    const SColor sc = unpack(s), dc = unpack(d);
    const float fa = sc.a * 0.5f, ba = dc.a;
    const float a = ba * (1 - fa) + fa;
    auto channel = [&](float fs, float bd) {
      const float mixed = c.mode == 0 ? bd * ba * (1 - fa) + fs * fa
                                      : c.blend(fs, bd) * ba * fa + bd * ba * (1 - fa) + fs * fa * (1 - ba);
      return mixed / a;
    };
    target->lock();  // reads the drawn picture back
    expectNear({channel(sc.r, dc.r), channel(sc.g, dc.g), channel(sc.b, dc.b), a},
               static_cast<uint32_t>(target->pixel(2, 5)), true);
  }
}

TEST_F(GpuRendererTest, FiltersMasksAndTheirPasses) {
  const uint32_t d = 0xFF000000u, s = 0xFFC08040u;
  auto drawOne = [&](const std::function<void(CGpuLayer&)>& setUp) {
    EXPECT_FALSE(renderer_->beginFrame());
    renderer_->clear();
    layerOf(*renderer_, solid(*renderer_, 8, 8, ISurface::PIXEL_X8R8G8B8, d))->draw(CMatrix2D(), 1.0f);
    auto top = layerOf(*renderer_, solid(*renderer_, 8, 8, ISurface::PIXEL_A8R8G8B8, s));
    setUp(*top);
    top->draw(CMatrix2D(), 1.0f);
    renderer_->endFrame();
    return screenPixel(4, 4);
  };
  const SColor sc = unpack(s);
  const float gray = 0.298912f * sc.r + 0.586611f * sc.g + 0.114478f * sc.b;
  // Grayscale, then negative, then the colour multiply (0x804020).
  uint32_t p = drawOne([](CGpuLayer& l) {
    l.setGrayscale(true);
    l.setNegative(true);
    l.setColorMultiply(0x804020);
  });
  EXPECT_EQ(7, renderer_->lastPass());
  expectNear({(1 - gray) * 128 / 255.0f, (1 - gray) * 64 / 255.0f, (1 - gray) * 32 / 255.0f, 1}, p, false);
  // An alpha mask (kind 1): the mask's alpha multiplies the layer's.
  auto mask = solid(*renderer_, 8, 8, ISurface::PIXEL_A8, 0x40);
  p = drawOne([&](CGpuLayer& l) { l.setMaskSurface(mask); });
  EXPECT_EQ(8, renderer_->lastPass());
  const float ma = 0x40 / 255.0f;
  expectNear({sc.r * ma, sc.g * ma, sc.b * ma, 1}, p, false);
  // A rule edge (kind 2): saturate((step + vague - m) / (2 vague)).
  p = drawOne([&](CGpuLayer& l) {
    l.setMaskSurface(mask);
    l.setMaskPair(32, 48);
  });
  EXPECT_EQ(16, renderer_->lastPass());
  const float edge = std::clamp((48 + 32 - 0x40) / 64.0f, 0.0f, 1.0f);
  expectNear({sc.r * edge, sc.g * edge, sc.b * edge, 1}, p, false);
  // A hard edge (vague 0) is a threshold, not a division by zero.
  p = drawOne([&](CGpuLayer& l) {
    l.setMaskSurface(mask);
    l.setMaskPair(0, 0x40);
  });
  expectNear(sc, p, false);
  p = drawOne([&](CGpuLayer& l) {
    l.setMaskSurface(mask);
    l.setMaskPair(0, 0x3F);
  });
  expectNear(unpack(d), p, false);
}

TEST_F(GpuRendererTest, ColourKeyMakesTheKeyTransparent) {
  auto image = solid(*renderer_, 8, 8, ISurface::PIXEL_X8R8G8B8, 0x00FF00FFu);
  image->lock();
  reinterpret_cast<uint32_t*>(image->scanline(0))[0] = 0x00123456u;
  ASSERT_FALSE(renderer_->beginFrame());
  renderer_->clear();
  layerOf(*renderer_, solid(*renderer_, 8, 8, ISurface::PIXEL_X8R8G8B8, 0xFF102030u))->draw(CMatrix2D(), 1.0f);
  auto keyed = layerOf(*renderer_, image);
  keyed->setKeyColor(0xFF00FF);
  keyed->setLayerMode(kLayerModeColorKey);
  keyed->draw(CMatrix2D(), 1.0f);
  renderer_->endFrame();
  EXPECT_EQ(0x102030u, screenPixel(3, 3) & 0xFFFFFFu);
  EXPECT_EQ(0x123456u, screenPixel(0, 0) & 0xFFFFFFu);
}

TEST_F(GpuRendererTest, ALostContextIsMadeAgainAndRenderTargetsRedrawn) {
  auto picture = solid(*renderer_, 8, 8, ISurface::PIXEL_X8R8G8B8, 0xFF336699u);
  auto layer = layerOf(*renderer_, picture);
  ASSERT_FALSE(renderer_->beginFrame());
  layer->draw(CMatrix2D(), 1.0f);
  layer->clearHandledFlags();
  renderer_->endFrame();
  EXPECT_EQ(0x336699u, screenPixel(1, 1) & 0xFFFFFFu);
  EXPECT_EQ(0u, layer->getDirtyFlags());

  renderer_->loseContextForTest();
  EXPECT_TRUE(renderer_->captureScreen(*renderer_->createSurface()));  // nothing to read while lost
  ASSERT_FALSE(renderer_->beginFrame());
  EXPECT_TRUE(renderer_->takeDeviceReset());
  EXPECT_FALSE(renderer_->takeDeviceReset());
  // Layers are told to draw again; the texture comes back from memory.
  EXPECT_NE(0u, layer->getDirtyFlags() & kDirtyContent);
  layer->draw(CMatrix2D(), 1.0f);
  renderer_->endFrame();
  EXPECT_EQ(0x336699u, screenPixel(1, 1) & 0xFFFFFFu);
}

TEST_F(GpuRendererTest, PowerOfTwoTexturesDrawTheSamePicture) {
  auto draw = [](CGpuRenderer& renderer) {
    std::shared_ptr<ISurface> image = renderer.createSurface();
    EXPECT_FALSE(image->create(3, 5, ISurface::PIXEL_A8R8G8B8));
    image->lock();
    for (int y = 0; y < 5; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(image->scanline(y));
      for (int x = 0; x < 3; ++x) row[x] = 0xFF000000u | (x * 100u << 16) | (y * 60u);
    }
    image->finishLoading();
    EXPECT_FALSE(renderer.beginFrame());
    renderer.clear();
    CMatrix2D scale;
    scale.scale(2.5f, 1.5f);
    layerOf(renderer, image)->draw(scale, 1.0f);
    renderer.endFrame();
    CSurface shot;
    EXPECT_FALSE(renderer.captureScreen(shot));
    return std::make_pair(image->textureWidth() * 100 + image->textureHeight(), std::vector<uint32_t>(
        reinterpret_cast<const uint32_t*>(shot.scanline(0)), reinterpret_cast<const uint32_t*>(shot.scanline(0)) + 64));
  };
  const auto exact = draw(*renderer_);
  CGpuRenderer padded(8, 8);
  padded.setPowerOfTwoForTest(true);
  ASSERT_FALSE(padded.init(nullptr)) << padded.failureReason();
  const auto pow2 = draw(padded);
  EXPECT_EQ(305, exact.first);
  EXPECT_EQ(408, pow2.first);
  for (size_t i = 0; i < exact.second.size(); ++i) {
    const SColor a = unpack(exact.second[i]);
    expectNear(a, pow2.second[i], false, 1);
  }
}

TEST_F(GpuRendererTest, SurfacesFilledOnAnotherThreadAreUploadedWhenDrawn) {
  std::shared_ptr<ISurface> image;
  std::thread loader([&] {
    image = renderer_->createSurface();
    image->create(8, 8, ISurface::PIXEL_X8R8G8B8);
    image->lock();
    image->fill(0xFF0A0B0Cu);
    image->finishLoading();
  });
  loader.join();
  ASSERT_FALSE(renderer_->beginFrame());
  layerOf(*renderer_, image)->draw(CMatrix2D(), 1.0f);
  renderer_->endFrame();
  EXPECT_EQ(0x0A0B0Cu, screenPixel(7, 7) & 0xFFFFFFu);
  // Changed pixels are uploaded again at the next draw.
  image->lock();
  image->fill(0xFF102030u);
  ASSERT_FALSE(renderer_->beginFrame());
  layerOf(*renderer_, image)->draw(CMatrix2D(), 1.0f);
  renderer_->endFrame();
  EXPECT_EQ(0x102030u, screenPixel(7, 7) & 0xFFFFFFu);
}

// Sets or unsets an environment variable for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(had_ ? old_.c_str() : nullptr); }
  void set(const char* value) {
    if (value) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A program that does not compile stops the GPU renderer; the stage then
// draws in software and one line says why.
TEST(GpuSelectionTest, AProgramThatDoesNotCompileFallsBackToSoftware) {
  VELKORA_REQUIRE_GPU();
  const SGpuPass broken = gpuPassOf(37);
  CGpuRenderer::setBrokenPassForTest(37, "#version 120\nvoid main() { gl_FragColor = nothing; }\n");
  CGpuRenderer renderer(8, 8);
  EXPECT_TRUE(renderer.init(nullptr));
  EXPECT_NE(std::string::npos, renderer.failureReason().find(gpuPassName(broken))) << renderer.failureReason();

  CDynamicVariables& settings = CDynamicVariables::instance();
  const auto savedArguments = settings.getStringMap("ApplicationArguments");
  settings.setInt("ini.Width", 16);
  settings.setInt("ini.Height", 8);
  settings.setStringMap("ApplicationArguments", {{"-renderer", "gpu"}});
  testing::internal::CaptureStderr();
  std::unique_ptr<CStage> stage = CStage::createFromSettings(nullptr, nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  CGpuRenderer::setBrokenPassForTest(37, "");
  EXPECT_TRUE(stage->isSoftwareRendered());
  EXPECT_NE(std::string::npos, said.find("the GPU renderer cannot start")) << said;
  EXPECT_NE(std::string::npos, said.find(gpuPassName(broken))) << said;
  EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;

  // Without the broken program the same settings draw on the GPU; "fsr"
  // and "software" keep the software renderer.
  stage = CStage::createFromSettings(nullptr, nullptr);
  EXPECT_FALSE(stage->isSoftwareRendered());
  EXPECT_NE(nullptr, dynamic_cast<CGpuRenderer*>(&stage->renderer()));
  settings.setStringMap("ApplicationArguments", {{"-renderer", "software"}});
  EXPECT_TRUE(CStage::createFromSettings(nullptr, nullptr)->isSoftwareRendered());
  settings.setStringMap("ApplicationArguments", {{"fsr", ""}});
  EXPECT_FALSE(CStage::wantsGpuRenderer(false));
  settings.setStringMap("ApplicationArguments", {});
  const test::TempDir devices;
  std::filesystem::create_directories(devices.file("dri"));
  std::ofstream(devices.file("dri/renderD128")).put('\0');
  CStage::setDeviceRootForTest(devices.path());
  ScopedEnv hardware("LIBGL_ALWAYS_SOFTWARE", nullptr);
  EXPECT_TRUE(CStage::wantsGpuRenderer(false));
  EXPECT_FALSE(CStage::wantsGpuRenderer(true));  // headless: software unless asked
  settings.setBool("ini.ForceSoftwareRender", true);
  EXPECT_FALSE(CStage::wantsGpuRenderer(false));
  settings.setBool("ini.ForceSoftwareRender", false);
  CStage::setDeviceRootForTest("/dev");
  settings.setStringMap("ApplicationArguments", savedArguments);
}

// Without a device node a GPU driver could draw on, OpenGL would only
// rasterise on the CPU: the window is made for software drawing and the
// driver is never loaded.
TEST(GpuSelectionTest, AMachineWithoutAGpuDeviceDrawsInSoftware) {
  struct SCase {
    std::vector<std::string> nodes;
    const char* libglAlwaysSoftware;
    bool gpu;
  };
  const SCase cases[] = {
      {{}, nullptr, false},
      {{"dri/"}, nullptr, false},  // an empty dri folder
      {{"dri/renderD128"}, nullptr, true},
      {{"dri/card0"}, nullptr, true},
      {{"dri/by-path/"}, nullptr, false},
      {{"nvidia0"}, nullptr, true},
      {{"nvidiactl"}, nullptr, false},
      {{"dri/renderD128"}, "1", false},
      {{"dri/renderD128"}, "true", false},
      {{"dri/renderD128"}, "0", true},
      {{"dri/renderD128"}, "", true},
  };
  ScopedEnv environment("LIBGL_ALWAYS_SOFTWARE", nullptr);
  for (const SCase& c : cases) {
    const test::TempDir devices;
    for (const std::string& node : c.nodes) {
      const std::filesystem::path path = devices.file(node);
      if (node.back() == '/') {
        std::filesystem::create_directories(path);
      } else {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path).put('\0');
      }
    }
    environment.set(c.libglAlwaysSoftware);
    EXPECT_EQ(c.gpu, CStage::hasGpuDevice(devices.path()))
        << (c.nodes.empty() ? "(none)" : c.nodes.front()) << " LIBGL_ALWAYS_SOFTWARE="
        << (c.libglAlwaysSoftware ? c.libglAlwaysSoftware : "(unset)");
  }
}

// A driver that rasterises on the CPU is passed over unless the GPU
// renderer is asked for by name (the case above draws on llvmpipe).
TEST(GpuSelectionTest, DriversThatRasteriseOnTheCpuAreNamed) {
  const std::pair<const char*, bool> cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6, llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"3.3 Mesa 22.3.6, softpipe", true},
      {"2.1 Mesa 10.0, Software Rasterizer", true},
      {"2.1 Mesa 7.0, Mesa X11 swrast", true},
      {"3.0 SwiftShader 4.1.0", true},
      {"4.6 (Compatibility Profile) Mesa 22.3.6, AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"4.6.0 NVIDIA 525.147.05, NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
      {"4.6 (Core Profile) Mesa 22.3.6, Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
  };
  for (const auto& [description, software] : cases) {
    EXPECT_EQ(software, CStage::isSoftwareRasteriser(description)) << description;
  }
}

}  // namespace
}  // namespace velkora
