/*
 * Tracks each manager's loaded sounds by handle; each CSoundObject pairs a player with its source
 * and a table of gain factors. Volume changes go through applyVolume, which multiplies the master
 * volume by every gain factor and is skipped while muted. Fades and pans are registry tweens whose
 * setters hold only weak pointers and check the object's manager, which removal and destruction
 * set to null. Stopped sounds are swept from every manager at the start of each load, and
 * updateAll drives the players from a snapshot.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "display/tween.h"
#include "display/tween_registry.h"
#include "sound/sound.h"
#include "sound/sound_loader.h"
#include "sound/sound_player.h"

namespace velkora {

namespace {

// Fades and pans: linear int tweens in the engine's registry, so they advance
// with every other tween once per frame.
int startTween(int from, int to, int ms, std::function<void(int)> setter, std::function<void()> done) {
  // Returns the registry's id, which callers keep in the object's tweens map so cancelTween can
  // stop it.
  return CTweenRegistry::instance().add(
      std::make_unique<TTween<int>>(from, to, static_cast<unsigned int>(ms), std::move(setter), std::move(done)));
}

// Every live manager, for the clean-up at the start of load().
std::set<CSoundManager*>& allManagers() {
  // A function-local static is created on first use, so it exists before any manager's constructor
  // inserts into it.
  static std::set<CSoundManager*> managers;
  return managers;
}

}  // namespace

int CSoundManager::CSoundObject::gain(int key) const {
  const auto it = gains.find(key);
  // The default of 1000 is the per-mille identity factor.
  return it == gains.end() ? 1000 : it->second;
}

int CSoundManager::CSoundObject::effectiveVolume() const {
  float v = static_cast<float>(manager->masterVolume());
  // Keys are read in ascending map order: master 1000, fade (-1) 250 and tag (0) 500 give 250,
  // then 125.
  for (const auto& entry : gains) v = v * static_cast<float>(entry.second) / 1000.0f;
  return static_cast<int>(std::floor(v + 0.5f));
}

void CSoundManager::CSoundObject::applyVolume() {
  // While muted the player stays at volume 0; setMute(false) sends the value later.
  if (!manager->muted()) player->setVolume(effectiveVolume());
}

CSoundManager::CSoundManager(std::shared_ptr<ISoundPlayerFactory> players, std::shared_ptr<ISoundLoader> loaders)
    : players_(std::move(players)), loaders_(std::move(loaders)) {
  allManagers().insert(this);
}

CSoundManager::~CSoundManager() {
  allManagers().erase(this);
  for (auto& entry : sounds_) {
    // Tween steps still registered find no manager behind a closed sound.
    entry.second->manager = nullptr;
    entry.second->player->close();
  }
}

std::shared_ptr<CSoundManager::CSoundObject> CSoundManager::sound(int handle) const {
  const auto it = sounds_.find(handle);
  return it == sounds_.end() ? nullptr : it->second;
}

void CSoundManager::removeStopped() {
  for (auto it = sounds_.begin(); it != sounds_.end();) {
    if (it->second->player->getState() == 0) {
      std::shared_ptr<CSoundObject> gone = it->second;
      // The entry is erased before close, and gone keeps the object alive while its player closes.
      it = sounds_.erase(it);
      gone->player->close();
      // With a null manager, any pending tween setter for this object does nothing.
      gone->manager = nullptr;
    } else {
      ++it;
    }
  }
}

void CSoundManager::remove(int handle) {
  const auto it = sounds_.find(handle);
  if (it == sounds_.end()) return;
  std::shared_ptr<CSoundObject> gone = it->second;
  sounds_.erase(it);
  gone->player->close();
  gone->manager = nullptr;
}

int CSoundManager::load(const std::string& file) {
  // A copy: a manager never goes away during the pass, but the set is
  // walked while sounds (and what their handlers capture) are released.
  const std::set<CSoundManager*> managers = allManagers();
  for (CSoundManager* manager : managers) {
    if (allManagers().count(manager)) manager->removeStopped();
  }
  // Handles stop at INT_MAX so nextHandle_ never overflows; load then returns 0.
  if (!loaders_ || !players_ || nextHandle_ == INT_MAX) return 0;
  std::shared_ptr<ISound> source;
  // loadByName reports failure as true; a null source is treated as failure too.
  if (loaders_->loadByName(source, file) || !source) return 0;
  std::shared_ptr<ISoundPlayer> player = players_->create();
  // open also returns true on failure, and no handle is used up unless the player opens.
  if (!player || player->open(source, false)) return 0;
  const int handle = nextHandle_++;
  sounds_[handle] = std::make_shared<CSoundObject>(this, std::move(player), std::move(source));
  return handle;
}

void CSoundManager::cancelTween(CSoundObject& sound, int key) {
  const auto it = sound.tweens.find(key);
  if (it == sound.tweens.end()) return;
  const int id = it->second;
  sound.tweens.erase(it);
  // The entry is erased first, so the map no longer names the stopped id.
  CTweenRegistry::instance().stop(id);
}

void CSoundManager::tweenGain(const std::shared_ptr<CSoundObject>& sound, int key, int from, int to, int ms,
                              std::function<void()> done) {
  // The setter holds a weak pointer, so a pending tween does not keep a removed sound alive.
  std::weak_ptr<CSoundObject> weak = sound;
  auto setter = [weak, key](int value) {
    std::shared_ptr<CSoundObject> target = weak.lock();
    if (!target || !target->manager) return;
    target->gains[key] = value;
    target->applyVolume();
  };
  sound->tweens[key] = startTween(from, to, ms, std::move(setter), std::move(done));
}

void CSoundManager::play(int handle, int fadeMs, bool loop) {
  std::shared_ptr<CSoundObject> target = sound(handle);
  if (!target) return;
  // Any running fade is cancelled first, so two tweens never write kFadeGain at once.
  cancelTween(*target, kFadeGain);
  if (fadeMs != 0) {
    // Silence is applied before play starts, so the first samples are not heard at the old level.
    target->gains[kFadeGain] = 0;
    target->applyVolume();
    tweenGain(target, kFadeGain, 0, 1000, fadeMs, nullptr);
  } else {
    // Without a fade, the fade factor keeps its last value.
    target->applyVolume();
  }
  target->player->play(loop);
}

void CSoundManager::stop(int handle, int fadeMs) {
  std::shared_ptr<CSoundObject> target = sound(handle);
  if (!target) return;
  cancelTween(*target, kFadeGain);
  if (fadeMs == 0) {
    // An immediate stop removes and closes the sound; its handle becomes unknown.
    remove(handle);
    return;
  }
  std::weak_ptr<CSoundObject> weak = target;
  auto done = [weak] {
    // Only the player is stopped; the object stays in the table until a later load's sweep.
    if (std::shared_ptr<CSoundObject> faded = weak.lock()) faded->player->stop();
  };
  // The fade starts from the current fade level, so stopping during a fade-in goes down from where
  // it is.
  tweenGain(target, kFadeGain, target->gain(kFadeGain), 0, fadeMs, std::move(done));
}

void CSoundManager::setGain(int handle, int key, int gain, int ms) {
  std::shared_ptr<CSoundObject> target = sound(handle);
  if (!target) return;
  // Cancelling first lets a new value or tween replace one in progress.
  cancelTween(*target, key);
  if (ms == 0) {
    target->gains[key] = gain;
    target->applyVolume();
    return;
  }
  tweenGain(target, key, target->gain(key), gain, ms, nullptr);
}

void CSoundManager::setPan(int handle, int pan, int ms) {
  std::shared_ptr<CSoundObject> target = sound(handle);
  if (!target) return;
  cancelTween(*target, kPanTween);
  if (ms == 0) {
    target->player->setPan(pan);
    return;
  }
  std::weak_ptr<CSoundObject> weak = target;
  auto setter = [weak](int value) {
    std::shared_ptr<CSoundObject> panned = weak.lock();
    if (panned && panned->manager) panned->player->setPan(value);
  };
  // The tween starts from the player's current pan, not from any stored target.
  target->tweens[kPanTween] = startTween(target->player->getPan(), pan, ms, std::move(setter), nullptr);
}

void CSoundManager::setMasterVolume(int volume) {
  // An unchanged volume skips the resend to every player.
  if (volume == masterVolume_) return;
  masterVolume_ = volume;
  // While muted only the stored value changes; setMute(false) applies it.
  if (muted_) return;
  for (auto& entry : sounds_) entry.second->applyVolume();
}

void CSoundManager::setMute(bool on) {
  if (on) {
    // Players get 0 directly, while gains and tweens keep updating their stored factors.
    for (auto& entry : sounds_) entry.second->player->setVolume(0);
    muted_ = true;
  } else {
    // muted_ is cleared before applying, because applyVolume does nothing while it is set.
    muted_ = false;
    for (auto& entry : sounds_) entry.second->applyVolume();
  }
}

int CSoundManager::getState(int handle) const {
  std::shared_ptr<CSoundObject> target = sound(handle);
  // An unknown handle reads as stopped.
  return target ? target->player->getState() : 0;
}

int CSoundManager::getGain(int handle, int key) const {
  std::shared_ptr<CSoundObject> target = sound(handle);
  return target ? target->gain(key) : -1;
}

int CSoundManager::getPan(int handle) const {
  std::shared_ptr<CSoundObject> target = sound(handle);
  return target ? target->player->getPan() : 0;
}

void CSoundManager::setFinishHandler(int handle, std::function<void()> handler) {
  if (std::shared_ptr<CSoundObject> target = sound(handle)) target->player->setFinishHandler(std::move(handler));
}

void CSoundManager::clearFinishHandler(int handle) {
  if (std::shared_ptr<CSoundObject> target = sound(handle)) target->player->clearFinishHandler();
}

void CSoundManager::updateAll() {
  // A snapshot: a finish handler may load or remove sounds (its own
  // included) while the pass runs.
  std::vector<std::shared_ptr<CSoundObject>> pass;
  pass.reserve(sounds_.size());
  for (auto& entry : sounds_) pass.push_back(entry.second);
  for (auto& target : pass) {
    // Skips objects removed earlier in this pass, whose manager is null.
    if (target->manager) target->player->update();
  }
}

uint32_t CSoundManager::msUntilUpdate() const {
  uint32_t soonest = ISoundPlayer::kNoUpdateDue;
  // The smallest wait over all players; with no sounds the result stays kNoUpdateDue.
  for (const auto& entry : sounds_) soonest = std::min(soonest, entry.second->player->msUntilUpdate());
  return soonest;
}

}  // namespace velkora
