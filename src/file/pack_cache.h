// Process-wide caches of the file layer (internal to file/): archive
// indexes by path and names that failed the archive-prefix search. Every
// function takes fileCacheMutex() itself.
#pragma once

#include <memory>
#include <string>

#include "file/pack_file.h"

namespace velkora::pack_cache {

// The cached index of an archive path, or null when it has not been loaded
// (or is known not to be an archive).
std::shared_ptr<const CPackFile::CPackFileInfo> cachedIndex(const std::string& path);

bool isFailedName(const std::string& name);
void addFailedName(const std::string& name);

}  // namespace velkora::pack_cache
