// velkora-pack: makes and inspects pack archives.
//
//   velkora-pack create [-v VERSION] OUT.pfs DIR
//   velkora-pack list ARCHIVE
//   velkora-pack cat ARCHIVE NAME
//
// list and cat read through the engine's own file layer, so they show
// exactly what the engine sees, patches beside the archive included.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ini.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/os_path.h"
#include "file/pack_file.h"
#include "file/pack_writer.h"
#include "platform/fs.h"

namespace {

using namespace velkora;

// Exit code 2 marks a usage error; 1 marks a failure.
int usage() {
  std::fprintf(stderr,
               "usage: velkora-pack create [-v VERSION] OUT.pfs DIR\n"
               "       velkora-pack list ARCHIVE\n"
               "       velkora-pack cat ARCHIVE NAME\n"
               "VERSION is 0, 1, 2, 4, 6 or 8 (default 8; 4 and 8 scramble the contents)\n");
  return 2;
}

// Entry names must be in the game's own charset, because scripts name files
// in it and archive lookups compare bytes. The game's system.ini says which.
int gameCharset(const std::string& dir) {
  // With no system.ini, names are packed as Shift_JIS.
  std::FILE* f = platform::openFile(dir + "/system.ini", "rb");
  if (!f) return kCharsetShiftJis;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  CIni ini;
  ini.parseDetected(text);
  // Only the exact value "UTF-8" of CHARSET in section WINDOWS selects UTF-8.
  return ini.get("WINDOWS", "CHARSET") == "UTF-8" ? kCharsetUtf8 : kCharsetShiftJis;
}

// argc and argv start after the word "create".
int create(int argc, char** argv) {
  int version = 8;
  int i = 0;
  // -v is recognized only as the first argument.
  if (i < argc && std::string(argv[i]) == "-v") {
    if (i + 1 >= argc) return usage();
    // atoi turns a non-number into 0, which is then passed on as version 0.
    version = std::atoi(argv[i + 1]);
    i += 2;
  }
  // Exactly OUT and DIR must follow.
  if (argc - i != 2) return usage();
  std::string out = argv[i];
  std::string dir = argv[i + 1];
  if (!platform::isDirectory(dir)) {
    std::fprintf(stderr, "velkora-pack: %s is not a folder\n", dir.c_str());
    return 1;
  }
  const int charset = gameCharset(dir);
  std::vector<std::string> files = platform::listFilesRecursive(dir);
  std::vector<PackSource> sources;
  for (const std::string& relative : files) {
    std::string name = relative;
    std::replace(name.begin(), name.end(), '/', '\\');
    if (charset != kCharsetUtf8) {
      name = utf8ToCharset(name, charset);
      // Converting the name back to UTF-8 shows whether the conversion lost characters. Such a
      // file is still packed, under the converted name.
      if (slashesToOs(charsetToUtf8(name, charset), kCharsetUtf8) != relative) {
        std::fprintf(stderr, "velkora-pack: warning: %s has no exact Shift_JIS name\n", relative.c_str());
      }
    }
    // The source path keeps the system's UTF-8 spelling so the file can still be opened.
    sources.push_back({name, dir + "/" + relative});
  }
  // Entries are ordered by the bytes of their name in the game's charset.
  std::sort(sources.begin(), sources.end(),
            [](const PackSource& a, const PackSource& b) { return a.name < b.name; });
  std::string error;
  // writePackArchive returns true on failure and fills error.
  if (writePackArchive(out, version, sources, error)) {
    std::fprintf(stderr, "velkora-pack: %s\n", error.c_str());
    return 1;
  }
  // The summary goes to stderr, like every other message of this tool.
  std::fprintf(stderr, "velkora-pack: %zu files packed into %s (version %d)\n", sources.size(), out.c_str(),
               version);
  return 0;
}

int list(const std::string& archive) {
  // index gives no record when the archive cannot be read.
  auto record = CPackFile::index(archive);
  if (!record) {
    std::fprintf(stderr, "velkora-pack: %s is not a readable archive\n", archive.c_str());
    return 1;
  }
  std::vector<std::pair<std::string, uint32_t>> rows;
  for (const auto& entry : record->entries) rows.emplace_back(entry.first, entry.second.size);
  // Pairs sort by name first, then by size.
  std::sort(rows.begin(), rows.end());
  for (const auto& row : rows) {
    // Names are written as raw bytes in the archive's charset, without conversion.
    std::fwrite(row.first.data(), 1, row.first.size(), stdout);
    std::printf("\t%u\n", row.second);
  }
  return 0;
}

int cat(const std::string& archive, const std::string& name) {
  CPackFile file;
  // openInArchive returns true when the entry is missing.
  if (file.openInArchive(archive, name)) {
    std::fprintf(stderr, "velkora-pack: %s has no entry %s\n", archive.c_str(), name.c_str());
    return 1;
  }
  char buffer[65536];
  size_t n;
  while ((n = file.read(buffer, sizeof buffer)) > 0) {
    // A failed write to stdout ends with exit code 1.
    if (std::fwrite(buffer, 1, n, stdout) != n) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "create") return create(argc - 2, argv + 2);
  // The argument counts must match exactly; otherwise the usage text is shown.
  if (command == "list" && argc == 3) return list(argv[2]);
  if (command == "cat" && argc == 4) return cat(argv[2], argv[3]);
  return usage();
}
