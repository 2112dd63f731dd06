#include "file/game_file.h"

#include "file/pack_cache.h"
#include "file/velkora_pack_file.h"

namespace velkora {

bool readGameFile(const std::string& name, std::string& out) {
  CVelkoraPackFile file;
  if (file.open(name)) return true;
  return readRemaining(file, out);
}

// The file layer consults its failed names only after a plain file and the
// main archive, so a name remembered here never hides a plain file from
// other opens.
bool isRememberedMissing(const std::string& name) { return pack_cache::isFailedName(name); }

void rememberMissing(const std::string& name) { pack_cache::addFailedName(name); }

}  // namespace velkora
