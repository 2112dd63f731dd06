/*
 * Keeps the process-wide glyph cache and saves it to, or restores it from, a dump folder. Entries
 * are keyed by an interned face id, three colours and a packed key. dumpFontCache writes each
 * distinct surface once as a numbered PNG, then an index listing, per entry, the face name, key
 * words, page number and region edges. loadFontCache decodes pages in order, parses the whole
 * index, and only then inserts the entries whose region fits inside its page. CIndexWriter and
 * CIndexReader share a little-endian word format, with values read back in the order they were
 * written.
 */
#include "text/glyph_cache.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "file/file.h"
#include "file/file_helpers.h"
#include "file/os_path.h"
#include "image/png.h"
#include "render/graphics_renderer.h"

namespace velkora {

namespace {

// The index is a tagged stream whose values all carry field number 0; the
// reader takes them in write order, as the field numbers cannot tell them
// apart.
class CIndexWriter {
 public:
  void u32(uint32_t v) {
    mark();
    put(v);
  }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void string(const std::string& s) {
    mark();
    put(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  // Appends the directory: one table (the root, key 0) listing every value
  // under field 0, then the directory's offset as the last 4 bytes.
  const std::vector<uint8_t>& finish() {
    // Values end where the directory starts. After a single u32 value the directory is at 4, and
    // the file is 4 + 12 + 8 + 4 = 28 bytes, ending in the word 4.
    const auto directory = static_cast<uint32_t>(bytes_.size());
    put(1);
    put(0);
    put(static_cast<uint32_t>(offsets_.size()));
    for (uint32_t offset : offsets_) {
      put(0);
      put(offset);
    }
    put(directory);
    return bytes_;
  }

 private:
  // Called before each value's bytes are appended, so the directory points at the value's first
  // byte.
  void mark() { offsets_.push_back(static_cast<uint32_t>(bytes_.size())); }
  void put(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> offsets_;
};

class CIndexReader {
 public:
  // Keeps a reference to bytes, which must outlive the reader; end stops reading before the
  // directory.
  CIndexReader(const std::string& bytes, size_t end) : bytes_(bytes), end_(end) {}
  bool u32(uint32_t& out) {
    // Returns true on failure, like the file's other readers. pos_ never passes end_, so the
    // subtraction cannot wrap.
    if (end_ - pos_ < 4) return true;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data() + pos_);
    out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
          static_cast<uint32_t>(p[3]) << 24;
    pos_ += 4;
    return false;
  }
  bool f32(float& out) {
    uint32_t bits;
    if (u32(bits)) return true;
    std::memcpy(&out, &bits, 4);
    return false;
  }
  bool string(std::string& out) {
    uint32_t length;
    // The length is checked against the bytes left before end_, so assign never reads into the
    // directory or past the buffer.
    if (u32(length) || length > end_ - pos_) return true;
    out.assign(bytes_, pos_, length);
    pos_ += length;
    return false;
  }
  size_t remaining() const { return end_ - pos_; }

 private:
  const std::string& bytes_;
  size_t end_;
  size_t pos_ = 0;
};

// Smallest entry: empty face name, 5 words, 4 floats.
constexpr size_t kMinEntryBytes = 4 + 5 * 4 + 4 * 4;

// Each file is replaced whole or not at all.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return writeFileCreatingFolders(toOsPath(path, engineCharset()), bytes.data(), bytes.size());
}

}  // namespace

const char* const kLoadFontCacheBadArgument = "loadFontCacheの引数が不正です";

// Mixes the five fields by multiply-add with a fixed odd 64-bit multiplier, then folds the high
// bits into the low ones so a 32-bit size_t still depends on every field.
size_t CGlyphCache::CKeyHash::operator()(const CKey& k) const {
  uint64_t h = k.face;
  h = h * 0x9E3779B97F4A7C15ull + k.color;
  h = h * 0x9E3779B97F4A7C15ull + k.shadowColor;
  h = h * 0x9E3779B97F4A7C15ull + k.outlineColor;
  h = h * 0x9E3779B97F4A7C15ull + k.key;
  return static_cast<size_t>(h ^ (h >> 29));
}

CGlyphCache& CGlyphCache::instance() {
  // Built on the first call; the constructor is private, so this is the only instance.
  static CGlyphCache cache;
  return cache;
}

uint32_t CGlyphCache::faceId(const std::string& name) {
  auto it = faceIds_.find(name);
  if (it != faceIds_.end()) return it->second;
  // Ids are dense indices into faceNames_: the first name gets 0, the next 1, and faceName is a
  // plain index.
  const auto id = static_cast<uint32_t>(faceNames_.size());
  faceNames_.push_back(name);
  faceIds_.emplace(name, id);
  return id;
}

const std::string& CGlyphCache::faceName(uint32_t id) const {
  // An unknown id yields this empty name instead of failing.
  static const std::string none;
  return id < faceNames_.size() ? faceNames_[id] : none;
}

const CFontRenderer::CClippedSurface* CGlyphCache::find(const CKey& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

// operator[] replaces any glyph already stored under the same key.
void CGlyphCache::insert(const CKey& key, const CFontRenderer::CClippedSurface& glyph) { entries_[key] = glyph; }

void CGlyphCache::forEach(
    const std::function<void(const CKey&, const CFontRenderer::CClippedSurface&)>& visit) const {
  for (const auto& [key, glyph] : entries_) visit(key, glyph);
}

std::shared_ptr<CFontRenderer::CAtlas> CGlyphCache::atlas(int group,
                                                         const std::shared_ptr<IGraphicsRenderer>& renderer) {
  // A missing group default-constructs a null slot, so renderer is only used the first time a
  // group is asked for.
  auto& slot = atlases_[group];
  if (!slot) slot = std::make_shared<CFontRenderer::CAtlas>(renderer);
  return slot;
}

// faceIds_ and faceNames_ are kept, so face ids in later keys keep their meaning.
void CGlyphCache::clear() {
  entries_.clear();
  atlases_.clear();
  pageBytes_ = 0;
}

void clearFontCache() { CGlyphCache::instance().clear(); }

size_t fontCachePageBytes() { return CGlyphCache::instance().pageBytes(); }

bool dumpFontCache(const std::string& folder) {
  const CGlyphCache& cache = CGlyphCache::instance();
  std::unordered_map<const ISurface*, uint32_t> numbers;
  std::vector<ISurface*> pages;
  cache.forEach([&](const CGlyphCache::CKey&, const CFontRenderer::CClippedSurface& glyph) {
    // emplace fails for a surface already numbered, so a page shared by many entries gets one
    // number, in first-seen order.
    if (glyph.surface && numbers.emplace(glyph.surface.get(), static_cast<uint32_t>(pages.size())).second) {
      pages.push_back(glyph.surface.get());
    }
  });

  bool failed = false;
  std::vector<uint8_t> png;
  for (size_t n = 0; n < pages.size(); ++n) {
    // A failed page marks the dump as failed but does not stop the remaining pages from being
    // written.
    if (CPng::encode(*pages[n], png) || writeWholeFile(folder + std::to_string(n) + ".png", png)) failed = true;
  }

  CIndexWriter index;
  // The loader bounds this count by the remaining bytes before allocating.
  index.u32(static_cast<uint32_t>(cache.size()));
  cache.forEach([&](const CGlyphCache::CKey& key, const CFontRenderer::CClippedSurface& glyph) {
    index.string(cache.faceName(key.face));
    index.u32(key.color);
    index.u32(key.shadowColor);
    index.u32(key.outlineColor);
    index.u32(key.key);
    // Entries without a surface get an out-of-range page number, which loadFontCache skips.
    index.u32(glyph.surface ? numbers[glyph.surface.get()] : 0xFFFFFFFFu);
    index.f32(glyph.rect.left());
    index.f32(glyph.rect.top());
    index.f32(glyph.rect.right());
    index.f32(glyph.rect.bottom());
  });
  // The index goes last and only over complete pages. When a page could not
  // be written, an older index would pair old and new pages: it is removed,
  // so that a reader finds no cache rather than a mixed one.
  const std::string indexName = folder + "index.dat";
  if (failed) {
    removeGameFile(indexName);
  } else if (writeWholeFile(indexName, index.finish())) {
    failed = true;
  }
  return failed;
}

bool loadFontCache(const std::string& folder, IGraphicsRenderer& renderer, CFileFactory& files) {
  std::vector<std::shared_ptr<ISurface>> pages;
  CPng png;
  for (;;) {
    std::shared_ptr<CFile> file = files.create();
    // Stops at the first page that cannot be opened or decoded; later pages are not read, even if
    // they exist.
    if (!file || file->open(folder + std::to_string(pages.size()) + ".png")) break;
    std::shared_ptr<ISurface> page = renderer.createSurface();
    if (!page || png.load(*page, *file)) break;
    pages.push_back(std::move(page));
  }

  std::shared_ptr<CFile> file = files.create();
  std::string bytes;
  if (!file || file->open(folder + "index.dat") || readRemaining(*file, bytes)) return true;
  // The last 4 bytes locate the directory; the values end where it starts.
  if (bytes.size() < 8) return true;
  const auto* tail = reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - 4);
  const uint32_t directory = static_cast<uint32_t>(tail[0]) | static_cast<uint32_t>(tail[1]) << 8 |
                             static_cast<uint32_t>(tail[2]) << 16 | static_cast<uint32_t>(tail[3]) << 24;
  // The directory must start before the 4-byte trailer. A 28-byte file with directory 4 leaves
  // value bytes 0 to 3.
  if (directory > bytes.size() - 4) return true;
  const size_t end = directory;

  struct CLoaded {
    std::string face;
    CGlyphCache::CKey key;
    uint32_t page;
    float edges[4];
  };
  CIndexReader in(bytes, end);
  uint32_t count = 0;
  // Each entry takes at least kMinEntryBytes (40), so a corrupt count cannot cause a huge
  // allocation: 80 remaining bytes allow at most 2 entries.
  if (in.u32(count) || count > in.remaining() / kMinEntryBytes) return true;
  std::vector<CLoaded> loaded(count);
  // Every entry is parsed before any is inserted, so a truncated index leaves the cache untouched.
  for (CLoaded& e : loaded) {
    if (in.string(e.face) || in.u32(e.key.color) || in.u32(e.key.shadowColor) || in.u32(e.key.outlineColor) ||
        in.u32(e.key.key) || in.u32(e.page) || in.f32(e.edges[0]) || in.f32(e.edges[1]) || in.f32(e.edges[2]) ||
        in.f32(e.edges[3])) {
      return true;
    }
  }

  CGlyphCache& cache = CGlyphCache::instance();
  for (CLoaded& e : loaded) {
    if (e.page >= pages.size()) continue;
    const ISurface& page = *pages[e.page];
    const float left = e.edges[0];
    const float top = e.edges[1];
    // Edges are inclusive: left 2 and right 9 give a width of 8.
    const float width = e.edges[2] - left + 1;
    const float height = e.edges[3] - top + 1;
    // A region must lie inside its page, or the layer showing it would read
    // outside the pixels.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height) ||
        left < 0 || top < 0 || width < 0 || height < 0 || left + width > static_cast<float>(page.width()) ||
        top + height > static_cast<float>(page.height())) {
      continue;
    }
    // The name is interned again, since ids in the writing process can differ from this one's.
    e.key.face = cache.faceId(e.face);
    // Each entry holds a shared pointer to its page, so the page stays alive after pages goes out
    // of scope.
    cache.insert(e.key, CFontRenderer::CClippedSurface(pages[e.page], TRect<float>::fromSize(left, top, width, height)));
  }
  return false;
}

}  // namespace velkora
