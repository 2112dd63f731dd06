/*
 * Layers the engine's lifetime rules over CVariables. Set and erase act on the global map and send
 * each real change through noteChange, which raises the game or system flag by prefix. find
 * consults the top frame first, and the save helpers copy values out and back as text.
 */
#include "variables/velkora_variables.h"

namespace velkora {

namespace {

constexpr char kSystemPrefix[] = "s.";
constexpr char kGamePrefix[] = "g.";
constexpr char kTemporaryPrefix[] = "t.";

}  // namespace

const CVariant* CVelkoraVariables::find(const std::string& name) const {
  if (!frames_.empty()) {
    // Only the top frame is searched; frames below it are never consulted.
    if (const CVariant* local = frames_.back()->CVariables::find(name)) return local;
  }
  return CVariables::find(name);
}

void CVelkoraVariables::setInteger(const std::string& name, int32_t value) {
  auto it = map_.find(name);
  // Equality is by value, not form: a variable holding the text "5" equals 5, so setInteger(name,
  // 5) leaves it a string and raises no flag.
  if (it != map_.end() && it->second.equals(value)) return;
  CVariables::setInteger(name, value);
  noteChange(name);
}

void CVelkoraVariables::setString(const std::string& name, std::string value) {
  auto it = map_.find(name);
  if (it != map_.end() && it->second.asString() == value) return;
  CVariables::setString(name, std::move(value));
  noteChange(name);
}

void CVelkoraVariables::erase(const std::string& name) {
  auto erased = [this](const std::string& n) { noteChange(n); };
  if (name.empty()) {
    // The callback flags every removed "g." name, so an empty-name erase marks saveg.dat out of
    // date whenever one existed.
    eraseWhere([](const std::string& n) { return !hasNamePrefix(n, kSystemPrefix); }, erased);
  } else {
    eraseByRule(name, erased);
  }
}

void CVelkoraVariables::clearPlayThrough() {
  eraseWhere(
      [](const std::string& n) { return !hasNamePrefix(n, kGamePrefix) && !hasNamePrefix(n, kSystemPrefix); },
      nullptr);
}

void CVelkoraVariables::pushFrame() { frames_.push_back(std::make_unique<CVelkoraVariables>(charset())); }

void CVelkoraVariables::popFrame() {
  if (!frames_.empty()) frames_.pop_back();
}

CVelkoraVariables* CVelkoraVariables::topFrame() { return frames_.empty() ? nullptr : frames_.back().get(); }

const CVelkoraVariables* CVelkoraVariables::topFrame() const {
  return frames_.empty() ? nullptr : frames_.back().get();
}

CVelkoraVariables::TextMap CVelkoraVariables::textsWithPrefix(const std::string& prefix) const {
  TextMap out;
  for (const auto& [name, value] : map_) {
    if (hasNamePrefix(name, prefix.c_str())) out.emplace(name, value.asString());
  }
  return out;
}

CVelkoraVariables::TextMap CVelkoraVariables::playThroughTexts() const {
  TextMap out;
  for (const auto& [name, value] : map_) {
    if (!hasNamePrefix(name, kGamePrefix) && !hasNamePrefix(name, kSystemPrefix) &&
        !hasNamePrefix(name, kTemporaryPrefix)) {
      out.emplace(name, value.asString());
    }
  }
  return out;
}

void CVelkoraVariables::restoreTexts(const TextMap& texts) {
  // Writes through the base map directly, bypassing setString, so noteChange never runs.
  for (const auto& [name, text] : texts) map_[name].setString(text);
}

void CVelkoraVariables::noteChange(const std::string& name) {
  if (hasNamePrefix(name, kGamePrefix)) {
    gameChanged_ = true;
  } else if (hasNamePrefix(name, kSystemPrefix)) {
    systemChanged_ = true;
  }
}

}  // namespace velkora
