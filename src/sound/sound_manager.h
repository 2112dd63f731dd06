// CSoundManager: the sounds of one kind (the engine has two: background
// music, and effects with voice). A manager loads sounds by file name, names
// each by a small integer handle, combines its volume factors and runs fades
// and pans as tweens of the engine's tween registry (display/tween_registry.h,
// advanced once per frame before the managers' updates); a player
// (sound/sound_player.h) plays each sound.
//
// Use (engine thread only):
//   CSoundManager bgm(players, loaders);
//   int h = bgm.load("bgm01");          // 0: missing or undecodable
//   bgm.setGain(h, CSoundManager::kTagGain, 500, 0);
//   bgm.play(h, 1000, true);            // fade in over 1 s, looping
//   per frame: bgm.updateAll();         // streaming, natural ends
//   bgm.stop(h, 2000);                  // fade out, then stop
//
// Units: volumes and gains per mille (0..1000), pans -1000..1000, times in
// milliseconds (0 = at once). The player's volume is
// floor(master x gain1 / 1000 x gain2 / 1000 ... + 0.5) over the gain keys in
// ascending order, in single precision, or nothing while muted.
//
// Lifetime: a sound lives from load() until stop() with time 0, or until the
// clean-up at the start of any later load() (in any manager) finds its player
// stopped (after a fade-out or its natural end). Handles start at 1 and are
// never reused; 0 means no sound. Operations on unknown handles do nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velkora {

class ISound;
class ISoundLoader;
class ISoundPlayer;
class ISoundPlayerFactory;

class CSoundManager {
 public:
  // Gain keys. An absent key counts as 1000.
  static constexpr int kFadeGain = -1;     // written only by fades
  static constexpr int kTagGain = 0;       // the tags' gain parameter
  static constexpr int kVariableGain = 1;  // the s.segain.<id> variable
  // Tween keys besides the gain keys.
  static constexpr int kPanTween = -2;

  // One loaded sound.
  class CSoundObject {
   public:
    CSoundObject(CSoundManager* manager, std::shared_ptr<ISoundPlayer> player, std::shared_ptr<ISound> source)
        : manager(manager), player(std::move(player)), source(std::move(source)) {}

    // Master volume x every gain factor, rounded: what the player receives.
    int effectiveVolume() const;
    // Sends effectiveVolume() to the player unless the manager is muted.
    void applyVolume();
    // The factor of a gain key, 1000 when unset.
    int gain(int key) const;

    CSoundManager* manager;  // not owned; the manager owns this object
    std::shared_ptr<ISoundPlayer> player;
    std::shared_ptr<ISound> source;
    std::map<int, int> gains;   // gain key -> factor 0..1000
    std::map<int, int> tweens;  // gain key or kPanTween -> id of the tween animating it
  };

  CSoundManager(std::shared_ptr<ISoundPlayerFactory> players, std::shared_ptr<ISoundLoader> loaders);
  ~CSoundManager();
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // Removes every stopped sound of every manager, then decodes file and
  // opens a streaming player on it. Returns the new handle, 0 on failure.
  int load(const std::string& file);
  // Plays from the start (a fade-in from silence when fadeMs is not 0).
  void play(int handle, int fadeMs, bool loop);
  // fadeMs 0: removes the sound at once. Otherwise fades it out from its
  // current fade level and then stops its player.
  void stop(int handle, int fadeMs);
  // Sets (ms 0) or tweens a gain factor.
  void setGain(int handle, int key, int gain, int ms);
  // Sets (ms 0) or tweens the pan from the player's current pan.
  void setPan(int handle, int pan, int ms);
  void setMasterVolume(int volume);
  // On: every player's volume goes to 0 while fades go on silently. Off: the
  // computed volumes come back.
  void setMute(bool on);

  // 0 stopped (or unknown handle), 1 playing once, 2 playing looped.
  int getState(int handle) const;
  // The tag gain (key 0); 1000 when unset, -1 for an unknown handle.
  int getGain(int handle) const { return getGain(handle, kTagGain); }
  // Any gain key; 1000 when unset, -1 for an unknown handle.
  int getGain(int handle, int key) const;
  // The player's pan; 0 for an unknown handle.
  int getPan(int handle) const;
  // The handler runs once, from updateAll(), when a sound that plays once
  // ends by itself (not when it is stopped). It may load, play and stop
  // sounds, this one included.
  void setFinishHandler(int handle, std::function<void()> handler);
  void clearFinishHandler(int handle);
  // The periodic step of every player (once per engine frame).
  void updateAll();
  // The soonest any player needs updateAll() again, in ms of play
  // (ISoundPlayer::msUntilUpdate; kNoUpdateDue without sounds that need it).
  uint32_t msUntilUpdate() const;

  bool contains(int handle) const { return sounds_.count(handle) != 0; }
  size_t size() const { return sounds_.size(); }
  int masterVolume() const { return masterVolume_; }
  bool muted() const { return muted_; }
  // The sound of a handle, or null.
  std::shared_ptr<CSoundObject> sound(int handle) const;

 private:
  // Removes this manager's sounds whose players have stopped.
  void removeStopped();
  void remove(int handle);
  // Stops the tween animating key, if any.
  void cancelTween(CSoundObject& sound, int key);
  // Tweens a gain key from -> to; done (may be empty) runs at the end.
  void tweenGain(const std::shared_ptr<CSoundObject>& sound, int key, int from, int to, int ms,
                 std::function<void()> done);

  std::shared_ptr<ISoundPlayerFactory> players_;
  std::shared_ptr<ISoundLoader> loaders_;
  // Shared so that a sound stays valid while its own player is updating or a
  // tween step is running, even if that removes it from the table.
  std::map<int, std::shared_ptr<CSoundObject>> sounds_;
  int nextHandle_ = 1;
  int masterVolume_ = 1000;
  bool muted_ = false;
};

}  // namespace velkora
