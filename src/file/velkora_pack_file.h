// CVelkoraPackFile: the game's file class. Adds magic paths to CPackFile:
// a name ":voice\a.ogg" opens "a.ogg" under the folder or archive that Lua
// registered for "voice" with setMagicPath. Unregistered or empty magic
// names fail. Other names behave exactly as in CPackFile.
//
// CVelkoraPackFileFactory makes these objects; it is the factory handed to
// the image, sound and font loaders.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "file/pack_file.h"

namespace velkora {

class CVelkoraPackFile : public CPackFile {
 public:
  std::shared_ptr<CFile> clone(bool copyState) const override;
  bool open(const std::string& name) override;
};

class CVelkoraPackFileFactory : public CFileFactory {
 public:
  std::shared_ptr<CFile> create() override;
};

// The magic path table. A non-empty path maps the name; an empty path
// removes it.
void setMagicPath(const std::string& name, const std::string& path);
// The mapped path; returns true on failure (name not mapped).
bool magicPath(const std::string& name, std::string& out);
std::map<std::string, std::string> magicPaths();

}  // namespace velkora
