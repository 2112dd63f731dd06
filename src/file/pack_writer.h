// Writing pack archives (the packing tool's side of the format).
//
// Versions 0, 1, 2, 4, 6 and 8 are written (3, 5, 7 and 9 read exactly like
// the even version below them); 4 and 8 scramble the entry bytes.
#pragma once

#include <string>
#include <vector>

namespace velkora {

struct PackSource {
  std::string name;    // entry name as stored: engine-charset bytes, "\" separators
  std::string osPath;  // where to read the bytes from (UTF-8 OS path)
};

// Writes an archive of the given version to outPath (an OS path). Entries
// are stored in the order given. Returns true on failure and fills error.
bool writePackArchive(const std::string& outPath, int version, const std::vector<PackSource>& sources,
                      std::string& error);

}  // namespace velkora
