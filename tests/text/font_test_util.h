// Helpers shared by the font and glyph cache tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "render/memory_renderer.h"
#include "text/font.h"

namespace velkora::test {

// A file factory over named byte blobs, standing for a game's files.
class CMemoryFileFactory : public CFileFactory {
 public:
  std::shared_ptr<CFile> create() override;
  void add(const std::string& name, std::string bytes) { (*files_)[name] = std::move(bytes); }
  void remove(const std::string& name) { files_->erase(name); }
  // How many times open() was asked for each name.
  int opens(const std::string& name) const;

 private:
  std::shared_ptr<std::map<std::string, std::string>> files_ = std::make_shared<std::map<std::string, std::string>>();
  std::shared_ptr<std::map<std::string, int>> opens_ = std::make_shared<std::map<std::string, int>>();
};

// The installed IPAGothic and IPAMincho files (the suite relies on the
// fonts-ipafont packages).
std::string ipaGothicPath();
std::string ipaMinchoPath();

// A memory renderer for glyph pages.
std::shared_ptr<CMemoryRenderer> makeRenderer();

// A glyph source that hands out a fixed bitmap, for exact pixel tests.
class CFixedFont : public CFont {
 public:
  // A cell of cellWidth x cellHeight with a bitmap at (x, y).
  CFixedFont(int cellWidth, int cellHeight, int x, int y, int width, int height, std::vector<uint8_t> bits);
  bool select(const std::string& face, int charsetCode, int size, bool bold, bool italic, bool monochrome) override;
  bool render(uint32_t code, CGlyph& out) override;
  void setMetrics(int strikeoutSize, int strikeoutPosition, int underlineSize, int underlinePosition);

  int renders = 0;
  std::string acceptedFace = "fixed";

 private:
  CGlyph glyph_;
  std::vector<uint8_t> bits_;
};

// Reads one 32-bit pixel (0xAARRGGBB) of a surface.
uint32_t pixelAt(const ISurface& surface, int x, int y);

// Runs the velkora-rft tool; returns its exit status.
int runRftTool(const std::string& arguments);

}  // namespace velkora::test
