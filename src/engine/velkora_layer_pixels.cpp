// lyedit and lysave: the pixels of a layer's surfaces.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/layer.h"
#include "display/layer_history.h"
#include "display/velkora_layer.h"
#include "engine/velkora.h"
#include "file/file_helpers.h"
#include "image/png.h"
#include "render/pixel_ops.h"
#include "render/stage.h"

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

// Writes bytes to name in the save-data folder, whole or not at all.
// Returns true on failure.
bool writeToSaveFolder(const std::string& name, const std::vector<uint8_t>& bytes) {
  return writeFileCreatingFolders(saveFolderPath(name), bytes.data(), bytes.size());
}

}  // namespace

void CVelkora::tagLyedit(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  std::shared_ptr<ILayer> target = stage_->root()->find(id);
  auto* layer = dynamic_cast<CVelkoraLayer*>(target.get());
  if (!layer) {
    tagMessage(1, b, kLayerNotFound);
    return;
  }
  SPixelOperation op;
  op.mode = b.get("mode");
  op.color = b.get("color");
  op.file = b.get("file");
  op.left = b.getInt("left");
  op.top = b.getInt("top");
  const std::string message = layer->runPixelOperation(op);
  if (!message.empty()) tagMessage(1, b, message);
  // A failed edit is kept only while a debug skip passes it: the state
  // rebuilt when the skip ends replays it on the loaded images.
  if (!restoring && (message.empty() || isDebugSkipping())) layerHistory_->append(id, b);
}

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
