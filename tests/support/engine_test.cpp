#include "support/engine_test.h"

#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "display/layer_history.h"
#include "display/tween_registry.h"
#include "encoding/charset.h"
#include "file/pack_file.h"
#include "image/png.h"
#include "platform/fs.h"
#include "render/stage.h"
#include "render/surface_manager.h"
#include "text/glyph_cache.h"

namespace velkora::test {

// Sets up and tears down a live engine around each test and wraps its calls for tag-level checks.
// SetUp saves the charset and enters a temporary game folder. startEngine or createEngine then
// builds engine_, and TearDown destroys it before leaving the folder and clearing process-wide
// caches. frame, run and the lookup helpers all use engine_, so one of the two start calls must
// come first.
void CEngineTest::SetUp() {
  previousCharset_ = engineCharset();
  setEngineCharset(kCharsetUtf8);
  scope_ = std::make_unique<CurrentDirScope>(dir_.path());
  CDynamicVariables::instance().setInt("ini.SurfaceCacheSize", 1 << 20);
}

void CEngineTest::TearDown() {
  // The engine is destroyed while the game folder is still the current directory.
  engine_.reset();
  scope_.reset();
  // Process-wide state that outlives an engine.
  CTweenRegistry::instance().clear();
  CPackFile::clearCaches();
  clearFontCache();
  setEngineCharset(previousCharset_);
}

void CEngineTest::startEngine(int width, int height, int logLevel) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  settings.setInt("ini.Width", width);
  settings.setInt("ini.Height", height);
  settings.setString("ini.Boot", "main.iet");
  settings.setString(kGameDataPathOs, dir_.path());
  settings.setString(kSaveDataPathOs, dir_.file("save"));
  platform::makeDirectory(dir_.file("save"));
  input_ = std::make_shared<CScriptedInputSource>();
  input_->setClientSize(width, height);
  engine_ = std::make_unique<CVelkora>(nullptr, input_);
  // start() returns false on success.
  ASSERT_FALSE(engine_->start());
  engine_->logger().setDebug(2, logLevel);
  frame();
}

void CEngineTest::createEngine(int logLevel) {
  engine_ = std::make_unique<CVelkora>();
  engine_->logger().setDebug(2, logLevel);
}

void CEngineTest::writePng(const std::string& name, int width, int height, uint32_t colour, int format) {
  CSurface surface;
  ASSERT_FALSE(surface.create(width, height, format));
  surface.fill(colour);
  std::vector<uint8_t> png;
  ASSERT_FALSE(CPng::encode(surface, png));
  writeFile(dir_.file(name), std::string(png.begin(), png.end()));
}

// The clock advances before the update: from 10000, the first frame sees 10017 and the second
// 10034.
void CEngineTest::frame() { engine_->update(now_ += 17); }

std::string CEngineTest::run(const std::string& name, CScriptBlock::Params params, bool restoring) {
  // Throws away earlier text, so the result holds only what this tag logged.
  engine_->logger().takeDebuggerText();
  engine_->executeTag(CScriptBlock(name, std::move(params), 1), restoring);
  return engine_->logger().takeDebuggerText();
}

std::shared_ptr<CVelkoraLayer> CEngineTest::layer(const std::string& path) {
  // Null when the node at path is not a CVelkoraLayer.
  return std::dynamic_pointer_cast<CVelkoraLayer>(engine_->stage().root()->find(path));
}

const CScriptBlock& CEngineTest::historyAt(const std::string& path, size_t i) {
  return engine_->layerHistory().find(path)->at(i);
}

int CEngineTest::bindings(const std::string& file) {
  auto bound = engine_->stage().surfaces().boundMap();
  auto it = bound.find(file);
  // A file missing from the bound map counts as 0 holders.
  return it == bound.end() ? 0 : engine_->stage().surfaces().referenceCount(it->second);
}

}  // namespace velkora::test
