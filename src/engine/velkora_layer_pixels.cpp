// lysave (and lyedit): the pixels of a layer's surface.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/layer.h"
#include "engine/velkora.h"
#include "file/file_helpers.h"
#include "image/png.h"

namespace velkora {

namespace {

const char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";
const char kNoSurface[] = "このレイヤーにはサーフェイスがありません。";

// The file lysave writes: ".png" is appended unless the name ends with it
// (in any case).
std::string pngFileName(const std::string& file) {
  if (file.size() >= 4) {
    std::string tail = file.substr(file.size() - 4);
    for (char& c : tail) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (tail == ".png") return file;
  }
  return file + ".png";
}

// Writes bytes to name in the save-data folder. Returns true on failure.
bool writeToSaveFolder(const std::string& name, const std::vector<uint8_t>& bytes) {
  SaveDirectoryScope inSaveFolder;
  FilePtr out(nullptr, &std::fclose);
  if (openForWriting(name, &out)) return true;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
  const bool closed = std::fclose(out.release()) == 0;
  return !written || !closed;
}

}  // namespace

void CVelkora::tagLysave(const CScriptBlock& b, bool) {
  std::shared_ptr<IDisplayObject> target = findDisplayTarget(b.get("id"));
  if (!target) {
    tagMessage(1, b, kLayerNotFound);
    return;
  }
  const auto* layer = dynamic_cast<const ILayer*>(target.get());
  std::shared_ptr<ISurface> surface = layer ? layer->getSurface() : nullptr;
  if (!surface) {
    tagMessage(1, b, kNoSurface);
    return;
  }
  surface->lock();
  std::vector<uint8_t> png;
  const std::string name = pngFileName(b.get("file"));
  if (CPng::encode(*surface, png) || writeToSaveFolder(name, png)) {
    log(2, "lysave: %s could not be written", name.c_str());
  }
}

}  // namespace velkora
