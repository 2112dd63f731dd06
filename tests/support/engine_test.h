// A live engine for tag-level tests: a temporary game folder that is the
// current folder, the UTF-8 engine charset, and helpers to run single tags,
// advance frames and read what the engine logged. Derive a fixture from
// CEngineTest, write the files the test needs, then call startEngine() (a
// headless engine with scripted input that boots main.iet) or
// createEngine() (an engine that is never started; tags run directly).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "display/velkora_layer.h"
#include "engine/velkora.h"
#include "platform/input_source_scripted.h"
#include "render/surface.h"
#include "script/script_block.h"
#include "support/test_support.h"

namespace velkora::test {

class CEngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Boots main.iet (write it first) on a width x height stage and runs the
  // first frame. logLevel is the engine's debug level (1: errors only).
  void startEngine(int width, int height, int logLevel = 1);
  // An engine that is not started, for running tags directly.
  void createEngine(int logLevel = 1);

  // A PNG of one colour (0xAARRGGBB) in the game folder.
  void writePng(const std::string& name, int width, int height, uint32_t colour = 0xFF00FF00u,
                int format = ISurface::PIXEL_A8R8G8B8);
  // One frame of the engine, 17 ms after the previous one.
  void frame();
  // Runs one tag; returns what it logged.
  std::string run(const std::string& name, CScriptBlock::Params params = {}, bool restoring = false);
  std::string var(const std::string& name) { return engine_->variables().asString(name); }
  std::shared_ptr<CVelkoraLayer> layer(const std::string& path);
  // Block i of the recorded history of a layer path (which must have one).
  const CScriptBlock& historyAt(const std::string& path, size_t i);
  // How many holders the surface bound to file has (0: not bound).
  int bindings(const std::string& file);

  TempDir dir_;
  std::unique_ptr<CurrentDirScope> scope_;
  std::shared_ptr<CScriptedInputSource> input_;
  std::unique_ptr<CVelkora> engine_;
  uint32_t now_ = 10000;

 private:
  int previousCharset_ = 0;
};

}  // namespace velkora::test
