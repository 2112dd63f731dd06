// The save tags: save and load. The automatic saves are savePoint() and
// finalSave() (engine/velkora.cpp); the files themselves are the save-data
// component's (save/save_data.h).
#include "engine/velkora.h"
#include "save/save_data.h"

namespace velkora {

void CVelkora::tagSave(const CScriptBlock& b, bool) { saveData_->save(true, true, b.get("file")); }

void CVelkora::tagLoad(const CScriptBlock& b, bool) {
  // With a transition the loaded scene waits in the back page for it.
  const bool transition = b.has("type");
  if (saveData_->load(true, b.get("file"), !transition)) return;
  if (transition) tagTrans(b, false);
}

}  // namespace velkora
