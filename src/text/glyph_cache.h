// The process-wide glyph cache behind every CFontRenderer, and its dump
// folder.
//
// Entries map a key to a glyph image region (CFontRenderer::CClippedSurface):
//   face     the face name as selected (kept as an interned id)
//   colour, shadow colour, outline colour   0xRRGGBB as given
//   key      style << 24 | size << 16 | code   (style byte of CFontRenderer;
//            for plain glyphs this is size x 65536 + code)
// Atlases are kept per size / 8, with a counter of the bytes their pages
// hold (width x height x 4 per page). Nothing is evicted while the process
// runs; clearFontCache() drops everything (tests, and an engine that is
// about to destroy the renderer the pages belong to).
//
// The dump folder ("_font_cache/" when the debug server asks):
//   <folder>0.png, 1.png, ...  every surface a cache entry refers to,
//                              numbered in cache order
//   <folder>index.dat          a tagged stream of the save-data kind with
//                              every value under field 0: the entry count,
//                              then per entry the face name (u32 length and
//                              bytes), colour, shadow colour, outline colour,
//                              key, page number (u32 each) and the region's
//                              left, top, right, bottom (floats, inclusive
//                              edges); then the stream's directory.
// Loading reads pages 0, 1, ... until one is missing or undecodable, then
// the index; entries replace existing ones. Restored pages never receive
// new glyphs.
//
// Threading: the engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/font_renderer.h"

namespace velkora {

class CFileFactory;
class IGraphicsRenderer;

class CGlyphCache {
 public:
  struct CKey {
    uint32_t face = 0;
    uint32_t color = 0;
    uint32_t shadowColor = 0;
    uint32_t outlineColor = 0;
    uint32_t key = 0;
    bool operator==(const CKey& o) const {
      return face == o.face && color == o.color && shadowColor == o.shadowColor &&
             outlineColor == o.outlineColor && key == o.key;
    }
  };
  using Entry = std::pair<CKey, CFontRenderer::CClippedSurface>;

  static CGlyphCache& instance();

  static uint32_t makeKey(uint8_t style, uint8_t size, uint32_t code) {
    return static_cast<uint32_t>(style) << 24 | static_cast<uint32_t>(size) << 16 | (code & 0xFFFF);
  }

  // The id of a face name, made on first use; names are never forgotten.
  uint32_t faceId(const std::string& name);
  const std::string& faceName(uint32_t id) const;

  // The cached region, or null.
  const CFontRenderer::CClippedSurface* find(const CKey& key) const;
  // Adds or replaces an entry.
  void insert(const CKey& key, const CFontRenderer::CClippedSurface& glyph);
  size_t size() const { return entries_.size(); }
  // Every entry in cache order.
  void forEach(const std::function<void(const CKey&, const CFontRenderer::CClippedSurface&)>& visit) const;

  // The atlas of a size group, made with renderer when missing.
  std::shared_ptr<CFontRenderer::CAtlas> atlas(int group, const std::shared_ptr<IGraphicsRenderer>& renderer);
  size_t atlasCount() const { return atlases_.size(); }

  // Bytes held by atlas pages made so far.
  size_t pageBytes() const { return pageBytes_; }
  void addPageBytes(size_t bytes) { pageBytes_ += bytes; }
  // 0 (the default) means no limit. When a limit is set and exceeds the
  // page bytes by less than kLimitHeadroom, new glyph images get surfaces of
  // their own instead of atlas space.
  size_t byteLimit() const { return byteLimit_; }
  void setByteLimit(size_t bytes) { byteLimit_ = bytes; }
  bool nearByteLimit() const { return byteLimit_ != 0 && byteLimit_ < pageBytes_ + kLimitHeadroom; }
  static constexpr size_t kLimitHeadroom = 0x100000;

  // Drops every entry, atlas and the byte counter (face ids stay).
  void clear();

 private:
  struct CKeyHash {
    size_t operator()(const CKey& k) const;
  };

  CGlyphCache() = default;

  std::unordered_map<CKey, CFontRenderer::CClippedSurface, CKeyHash> entries_;
  std::map<int, std::shared_ptr<CFontRenderer::CAtlas>> atlases_;
  std::unordered_map<std::string, uint32_t> faceIds_;
  std::vector<std::string> faceNames_;
  size_t pageBytes_ = 0;
  size_t byteLimit_ = 0;
};

// Writes the cache to folder (a game path ending in a separator, such as
// "_font_cache/"), creating it. Returns true when a file could not be
// written.
bool dumpFontCache(const std::string& folder);

// Reads a dump back through files, decoding pages into surfaces of
// renderer. Returns true when the index is missing or malformed; nothing is
// added then. Entries whose page is missing or whose region does not lie
// inside its page are skipped.
bool loadFontCache(const std::string& folder, IGraphicsRenderer& renderer, CFileFactory& files);

// What the script function restoreFontCache reports when its argument is
// not a string (UTF-8).
extern const char* const kLoadFontCacheBadArgument;

// clear() of the process-wide cache.
void clearFontCache();

// The byte counter of the process-wide cache (the debug server's memory
// view).
size_t fontCachePageBytes();

}  // namespace velkora
