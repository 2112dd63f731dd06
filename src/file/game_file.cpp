#include "file/game_file.h"

#include "file/velkora_pack_file.h"

namespace velkora {

bool readGameFile(const std::string& name, std::string& out) {
  CVelkoraPackFile file;
  if (file.open(name)) return true;
  return readRemaining(file, out);
}

}  // namespace velkora
