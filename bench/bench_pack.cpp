// Opening and reading many small entries of one archive, against reading
// the same files from a plain folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "file/pack_file.h"
#include "file/pack_writer.h"
#include "file/velkora_pack_file.h"
#include "platform/fs.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

// Each of the 10000 entries sits in one of 50 folders, chosen by i % 50.
constexpr int kEntries = 10000;

// Writes the plain files and two archives built from the same sources once, and deletes the whole
// folder on destruction.
struct Fixture {
  std::string root;
  std::vector<std::string> names;
  size_t totalBytes = 0;

  Fixture() {
    root = (fs::temp_directory_path() / ("velkora-bench-pack-" + std::to_string(::getpid()))).string();
    fs::create_directories(root + "/files");
    std::vector<PackSource> sources;
    for (int i = 0; i < kEntries; ++i) {
      // The archive name uses a backslash and the disk path a slash; sizes run 200 to 1999 bytes,
      // so i = 1 gives 237 bytes of 'b'.
      std::string name = "dir" + std::to_string(i % 50) + "\\file" + std::to_string(i) + ".txt";
      std::string rel = "dir" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".txt";
      fs::create_directories(root + "/files/dir" + std::to_string(i % 50));
      std::ofstream(root + "/files/" + rel) << std::string(200 + (i * 37) % 1800, static_cast<char>('a' + i % 26));
      // Must match the bytes written, since it feeds the bytes-per-second figure.
      totalBytes += 200 + (i * 37) % 1800;
      names.push_back(name);
      sources.push_back({name, root + "/files/" + rel});
    }
    std::string error;
    for (int version : {2, 8}) {
      writePackArchive(root + "/v" + std::to_string(version) + ".pfs", version, sources, error);
    }
    setEngineCharset(kCharsetUtf8);
  }
  ~Fixture() { fs::remove_all(root); }
};

// A function-local static, so the fixture is built on first use and shared by every benchmark.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void readAll(benchmark::State& state, const std::string& packPathValue, const std::string& cwd) {
  Fixture& f = fixture();
  platform::setCurrentDirectory(cwd);
  // Starts each benchmark with cleared caches, so a previous run's state does not carry over.
  CPackFile::clearCaches();
  setPackPath(packPathValue);
  // 4096 bytes is more than the largest entry (1999), so each read takes the whole entry.
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& name : f.names) {
      CVelkoraPackFile file;
      if (file.open(name)) state.SkipWithError("entry missing");
      bytes += file.read(buffer.data(), buffer.size());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.totalBytes));
}

// Archive entries: the plain-file probe fails for each name first, then
// the index lookup finds it.
void BM_ArchiveEntries_v2(benchmark::State& state) { readAll(state, fixture().root + "/v2.pfs", fixture().root); }
void BM_ArchiveEntries_v8_scrambled(benchmark::State& state) {
  readAll(state, fixture().root + "/v8.pfs", fixture().root);
}
// With an empty pack path and the files folder as working directory, every name is read as a plain
// file.
void BM_PlainFiles(benchmark::State& state) { readAll(state, "", fixture().root + "/files"); }

BENCHMARK(BM_ArchiveEntries_v2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveEntries_v8_scrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
