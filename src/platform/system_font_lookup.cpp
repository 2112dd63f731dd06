#include "platform/system_font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>

namespace velkora::platform {

namespace {

struct Alias {
  const char* name;
  const char* targets[2];
};

// Tried in order after the name itself found nothing.
const Alias kAliases[] = {
    {"ＭＳ ゴシック", {"IPAGothic", nullptr}},
    {"MS Gothic", {"IPAGothic", nullptr}},
    {"ＭＳ 明朝", {"IPAMincho", nullptr}},
    {"MS Mincho", {"IPAMincho", nullptr}},
    {"ＭＳ Ｐゴシック", {"IPAPGothic", "IPAGothic"}},
    {"MS PGothic", {"IPAPGothic", "IPAGothic"}},
    {"MS UI Gothic", {"IPAPGothic", "IPAGothic"}},
    {"ＭＳ Ｐ明朝", {"IPAPMincho", "IPAMincho"}},
    {"MS PMincho", {"IPAPMincho", "IPAMincho"}},
};

struct Candidate {
  std::string path;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  bool scalable = false;
};

// fontconfig's configuration, loaded once and released at exit (part of
// what it allocates is reachable only through the configuration's own
// teardown). Listing is read-only on it, but the library is not documented
// as thread-safe, so every use is serialised.
std::mutex gMutex;

class CConfig {
 public:
  ~CConfig() {
    if (config_) FcConfigDestroy(config_);
  }
  FcConfig* get() {
    if (!tried_) {
      tried_ = true;
      config_ = FcInitLoadConfigAndFonts();
    }
    return config_;
  }

 private:
  FcConfig* config_ = nullptr;
  bool tried_ = false;
};
CConfig gConfig;

FcConfig* config() { return gConfig.get(); }

std::vector<Candidate> listFamily(const std::string& family) {
  std::vector<Candidate> out;
  FcConfig* cfg = config();
  if (!cfg || family.empty()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_SCALABLE, static_cast<char*>(nullptr));
  if (pattern && objects &&
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()))) {
    if (FcFontSet* fonts = FcFontList(cfg, pattern, objects)) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        Candidate c;
        c.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
        FcPatternGetInteger(font, FC_WEIGHT, 0, &c.weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &c.slant);
        FcBool scalable = FcFalse;
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
        c.scalable = scalable != FcFalse;
        out.push_back(std::move(c));
      }
      FcFontSetDestroy(fonts);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  // The same face is often reachable through several paths (packages
  // install compatibility links); sorting makes the choice stable.
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.path, a.index) < std::tie(b.path, b.index);
  });
  return out;
}

// Picks the face closest to the request: scalable before bitmap, then the
// right slant, then the weight nearest to bold or regular.
bool choose(const std::vector<Candidate>& faces, bool bold, bool italic, SystemFontFile& out) {
  if (faces.empty()) return true;
  const int wantWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  const Candidate* best = nullptr;
  auto score = [&](const Candidate& c) {
    const bool slanted = c.slant != FC_SLANT_ROMAN;
    return std::make_tuple(c.scalable ? 0 : 1, slanted == italic ? 0 : 1, std::abs(c.weight - wantWeight));
  };
  for (const auto& c : faces) {
    if (!best || score(c) < score(*best)) best = &c;
  }
  out.path = best->path;
  out.faceIndex = best->index;
  out.syntheticBold = bold && best->weight < FC_WEIGHT_DEMIBOLD;
  out.syntheticItalic = italic && best->slant == FC_SLANT_ROMAN;
  return false;
}

bool resolve(const std::string& family, bool bold, bool italic, SystemFontFile& out) {
  if (!choose(listFamily(family), bold, italic, out)) return false;
  for (const auto& alias : kAliases) {
    if (family != alias.name) continue;
    for (const char* target : alias.targets) {
      if (target && !choose(listFamily(target), bold, italic, out)) return false;
    }
  }
  return true;
}

}  // namespace

bool findSystemFont(const std::string& familyUtf8, bool bold, bool italic, SystemFontFile& out) {
  using Key = std::tuple<std::string, bool, bool>;
  static std::map<Key, std::pair<bool, SystemFontFile>> cache;
  std::lock_guard<std::mutex> lock(gMutex);
  const Key key(familyUtf8, bold, italic);
  auto it = cache.find(key);
  if (it == cache.end()) {
    SystemFontFile found;
    const bool failed = resolve(familyUtf8, bold, italic, found);
    it = cache.emplace(key, std::make_pair(failed, found)).first;
  }
  if (it->second.first) return true;
  out = it->second.second;
  return false;
}

bool readSystemFontFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return true;
  // One read of the known size: a face file is megabytes, and growing the
  // buffer character by character was most of the engine's start-up.
  const std::streamoff size = in.tellg();
  if (size < 0) return true;
  out.resize(static_cast<size_t>(size));
  in.seekg(0);
  return size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size);
}

}  // namespace velkora::platform
