// The video tag: movies in layers (MJA and Ogg Theora) and full-screen
// movies, with their waits and finish events.
#include <memory>
#include <string>

#include "display/layer_history.h"
#include "encoding/charset.h"
#include "display/velkora_layer.h"
#include "engine/engine_sound.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
#include "input/velkora_key_config.h"
#include "render/graphics_renderer.h"
#include "render/stage.h"
#include "render/surface.h"
#include "sound/sound_output.h"
#include "video/mja.h"
#include "video/theora.h"
#include "video/video.h"

namespace velkora {

namespace {

const char kNotFound[] = "指定されたファイルは見つかりません。";
const char kUnsupported[] = "指定されたファイルは非対応形式です。";

// The first of name + each suffix that opens, or null.
std::shared_ptr<CFile> openFirst(const std::string& name, std::initializer_list<const char*> suffixes, int charset) {
  CVelkoraPackFileFactory files;
  for (const char* suffix : suffixes) {
    std::shared_ptr<CFile> file = files.create();
    file->setCharset(charset);
    if (!file->open(name + suffix)) return file;
  }
  return nullptr;
}

// The video player attached to the layer at path (null when none).
std::shared_ptr<IVideoLayer> videoAt(CStage& stage, const std::string& path) {
  auto* layer = dynamic_cast<CVelkoraLayer*>(stage.root()->find(path).get());
  if (!layer) return nullptr;
  return std::dynamic_pointer_cast<IVideoLayer>(layer->attachedPlayer());
}

}  // namespace

void CVelkora::tagVideo(const CScriptBlock& b, bool restoring) {
  CStage& stage = *stage_;
  const std::string& file = b.get("file");
  if (!b.has("id")) {
    // A movie shows and sounds and blocks: none of that while restoring a
    // scene or passing the script by a debug skip.
    if (restoring || isDebugSkipping()) return;
    videoSkip_ = b.has("skip") ? b.getInt("skip") : 1;
    std::shared_ptr<CFile> movie = openFirst(file, {"", ".ogv", ".webm", ".mp4"}, engineCharset());
    if (!movie) {
      tagMessage(1, b, kNotFound);
      return;
    }
    auto video = std::make_unique<CVideo>([this] { return now_; });
    const int attenuation = CVideo::attenuationFromVolume(variables_.asInteger("s.videovol"));
    if (video->open(movie, stage.renderer(), stage.stageWidth(), stage.stageHeight(),
                    sound_->output ? sound_->output->mixer() : nullptr, attenuation)) {
      tagMessage(1, b, kUnsupported);
      return;
    }
    if (video_) endFullScreenVideo();
    video_ = std::move(video);
    stage.setOverlay(video_->overlay());
    video_->update();
    setStatus(STATUS::VIDEO_WAIT);
    return;
  }

  const std::string& id = b.get("id");
  std::shared_ptr<CFile> movie = openFirst(file, {"", ".mja", ".ogv"}, engineCharset());
  if (!movie) {
    tagMessage(1, b, kNotFound);
    return;
  }
  std::shared_ptr<ISurface> surface = stage.renderer().createSurface();
  if (!surface) {
    tagMessage(1, b, kUnsupported);
    return;
  }
  const bool loop = b.has("loop") && b.get("loop") != "0";
  // Movies run on the frame clock, like every other timed effect.
  std::shared_ptr<IVideoLayer> player = std::make_shared<CMja>([this] { return now_; });
  if (player->open(surface, movie, loop)) {
    player = std::make_shared<CTheora>([this] { return now_; }, std::make_shared<CVelkoraPackFileFactory>());
    if (player->open(surface, movie, loop)) {
      tagMessage(1, b, kUnsupported);
      return;
    }
  }
  if (b.has("delaymargin")) player->setDelayMargin(b.getInt("delaymargin"));

  auto layer =
      std::make_shared<CVelkoraLayer>(stage.rendererPtr(), stage.surfacesPtr(), CLayerSet::KIND_IMAGE, nullptr, this);
  layer->setSurface(surface);
  layer->setAnchorX(static_cast<float>(surface->width()) * 0.5f);
  layer->setAnchorY(static_cast<float>(surface->height()) * 0.5f);
  layer->setAttachedPlayer(player);
  removeLayer(id, restoring);
  if (stage.root()->setChildAtPath(id, layer)) return;
  const auto event = events_.videoFinish.find(id);
  if (event != events_.videoFinish.end()) {
    const CScriptBlock block = event->second;
    player->setCompletionHandler([this, block] { defer([this, block] { fireFinishEvent(block); }); });
  }
  if (!restoring) layerHistory_->replace(id, b);
}

void CVelkora::serveVideoWait() {
  if (!video_) {
    leaveSpecialStatus();
    return;
  }
  using K = CVelkoraKeyConfig;
  if (videoSkip_ != 0 &&
      (keys_->isRoleTriggered(K::kRoleDecide) || keys_->isRoleTriggered(K::kRoleRightClickCancel))) {
    video_->stop();
    variables_.setInteger("s.clickskip", 1);
  } else {
    video_->update();
  }
  if (video_->isPlaying()) return;
  endFullScreenVideo();
  leaveSpecialStatus();
}

void CVelkora::endFullScreenVideo() {
  if (!video_) return;
  video_->stop();
  if (stage_) {
    stage_->setOverlay(nullptr);
    // The game shows again in full, whatever power saving skipped.
    stage_->requestRedraw();
  }
  video_.reset();
}

// The finish event of the video layer at id: kept by id, so a movie made
// later at the same path reports to it too.
void CVelkora::tagSetOnVideoFinish(const CScriptBlock& b, bool) {
  const std::string& id = b.get("id");
  events_.videoFinish[id] = b;
  if (std::shared_ptr<IVideoLayer> player = videoAt(*stage_, id)) {
    const CScriptBlock block = b;
    player->setCompletionHandler([this, block] { defer([this, block] { fireFinishEvent(block); }); });
  }
}

void CVelkora::tagDelOnVideoFinish(const CScriptBlock& b, bool) {
  const std::string& id = b.get("id");
  events_.videoFinish.erase(id);
  if (std::shared_ptr<IVideoLayer> player = videoAt(*stage_, id)) player->setCompletionHandler(nullptr);
}

bool CVelkora::videoEnded(const std::string& path) const {
  std::shared_ptr<IVideoLayer> player = videoAt(*stage_, path);
  return !player || !player->isPlaying();
}

}  // namespace velkora
