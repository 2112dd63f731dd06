// CVelkoraVariables: the engine's variable store.
//
// The first characters of a name choose its lifetime: "s." system (saved in
// system.dat, survives everything but an explicit erase of its name), "g."
// game-wide (saveg.dat), "t." temporary (never saved), anything else belongs
// to the play-through and goes into each save slot. Names mean nothing
// beyond these prefixes; arrays and records are naming conventions
// (list.size, list.0, rec.field).
//
// Local frames: call and return push and pop a frame (itself a
// CVelkoraVariables without frames of its own). Reads look in the top frame
// first and then in the global map; the store's own set and erase operations
// always act on the global map. Writing into a frame is done on the frame
// object (topFrame()->setString(...)), as macro parameters do.
//
// The game-variables-changed flag tells the save code that saveg.dat is out
// of date: set operations raise it only when a "g." variable really changes
// (setting the value it already has does not count), erase raises it when it
// removes a "g." variable, and the save code clears it after writing.
// The system-variables-changed flag does the same for "s." variables, so
// that a changed setting (a volume, say) reaches system.dat even when no
// "g." variable changed; the save code writes the globals when either flag
// is set.
//
// Serialisation (the save archive lives elsewhere): the store hands out and
// takes back name -> text maps and exposes its quote set and frames; values
// always travel as text and come back as strings. A save slot holds the
// quote set, playThroughTexts() and every frame in the same form; restoring
// one is clearPlayThrough(), setQuoteCharacters(), restoreTexts(), then
// setFrames() with frames rebuilt the same way.
//
// Engine thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "variables/compute.h"

namespace velkora {

class CVelkoraVariables : public CCompute {
 public:
  using Frames = std::vector<std::unique_ptr<CVelkoraVariables>>;
  using TextMap = std::map<std::string, std::string>;

  explicit CVelkoraVariables(int charset = engineCharset()) : CCompute(charset) {}
  ~CVelkoraVariables() override = default;

  CVelkoraVariables(const CVelkoraVariables&) = delete;
  CVelkoraVariables& operator=(const CVelkoraVariables&) = delete;

  // Top local frame first, then the global map.
  const CVariant* find(const std::string& name) const override;
  // Global map. Setting an equal value (for setInteger: the variable is a
  // number with that value; for setString: the same text) changes nothing,
  // not even the form the value is held in.
  void setInteger(const std::string& name, int32_t value) override;
  void setString(const std::string& name, std::string value) override;
  // Global map. As CVariables::erase, except that an empty name erases every
  // variable but the "s." ones.
  void erase(const std::string& name) override;
  // Erases every variable whose name starts neither with "g." nor "s."
  // ("t." ones included). Used by reset and before a slot is restored.
  void clearPlayThrough();

  // Local frames.
  void pushFrame();
  // Drops the top frame; nothing happens without one.
  void popFrame();
  // The top frame, or null.
  CVelkoraVariables* topFrame();
  const CVelkoraVariables* topFrame() const;
  // Bottom to top.
  const Frames& frames() const { return frames_; }
  // Replaces every frame (restoring a slot).
  void setFrames(Frames frames) { frames_ = std::move(frames); }

  bool gameVariablesChanged() const { return gameChanged_; }
  void setGameVariablesChanged(bool changed) { gameChanged_ = changed; }
  bool systemVariablesChanged() const { return systemChanged_; }
  void setSystemVariablesChanged(bool changed) { systemChanged_ = changed; }

  // Name -> text of every global variable whose name starts with prefix
  // ("g." for saveg.dat, "s." for system.dat).
  TextMap textsWithPrefix(const std::string& prefix) const;
  // Name -> text of every global variable that belongs in a save slot (no
  // "g.", "s." or "t." prefix).
  TextMap playThroughTexts() const;
  // Sets every entry as a string variable in the global map, replacing
  // existing values and leaving other variables alone. Reading a file back
  // is not a change, so the changed flags are left as they were.
  void restoreTexts(const TextMap& texts);

 private:
  void noteChange(const std::string& name);

  Frames frames_;
  bool gameChanged_ = false;
  bool systemChanged_ = false;
};

// True when name starts with prefix.
inline bool hasNamePrefix(const std::string& name, const char* prefix) {
  return name.rfind(prefix, 0) == 0;
}

}  // namespace velkora
