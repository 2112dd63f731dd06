/*
 * Builds a sound file's extension and its "_a" to "_b" continuation name, ignoring dots inside
 * folder names, and opens a continuation by chaining that name, a clone of the file and a source
 * from make(), returning null at the first step that fails.
 */
#include "sound/sound.h"

#include "file/file.h"

namespace velkora {

namespace {

// Start of the last path component: game scripts separate folders with "\"
// or "/".
size_t lastComponentStart(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string soundFileExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a folder, so "x.d\bgm" has no extension.
  if (dot == std::string::npos || dot < lastComponentStart(name)) return std::string();
  return name.substr(dot + 1);
}

std::string soundContinuationName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const bool hasDot = dot != std::string::npos && dot >= lastComponentStart(name);
  const std::string base = hasDot ? name.substr(0, dot) : name;
  const std::string extension = hasDot ? name.substr(dot + 1) : std::string();
  // "bgm01_a.ogg" gives "bgm01_b.ogg"; a name without an extension gives one ending in "_b.".
  if (base.size() < 2 || base.compare(base.size() - 2, 2, "_a") != 0) return std::string();
  return base.substr(0, base.size() - 2) + "_b." + extension;
}

std::shared_ptr<ISound> openSoundContinuation(const CFile& file,
                                              const std::function<std::shared_ptr<ISound>()>& make) {
  const std::string name = soundContinuationName(file.name());
  if (name.empty()) return nullptr;
  std::shared_ptr<CFile> next = file.clone(false);
  // A true result from open counts as failure here, as it does for ISound::open.
  if (!next || next->open(name)) return nullptr;
  std::shared_ptr<ISound> source = make();
  if (source->open(next)) return nullptr;
  return source;
}

}  // namespace velkora
