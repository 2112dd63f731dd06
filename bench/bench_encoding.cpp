// Shift_JIS -> UTF-8 and UTF-8 -> Shift_JIS throughput of the engine's
// converters beside glibc's iconv(3) between CP932 and UTF-8, on the same
// 10 MB of Japanese text (the UTF-8 side is that text converted).
//
// The text is the prose of the Japanese manual pages (manpages-ja, roff
// request lines left out) converted to Shift_JIS and repeated to 10 MB; where
// those pages are not installed the committed sample
// tests/data/encoding/prose_sjis.txt is repeated instead.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "encoding/encoding.h"

namespace {

constexpr size_t kTextBytes = 10 * 1000 * 1000;

std::string readGzip(const std::string& path) {
  std::string text;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[65536];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  gzclose(file);
  return text;
}

std::string manualPagesProse() {
  std::vector<std::string> paths;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/man/ja", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".gz") paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  std::string prose;
  for (const std::string& path : paths) {
    std::istringstream lines(readGzip(path));
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line[0] != '.' && line[0] != '\'') prose += line + "\n";
    }
  }
  return velkora::utf8ToSjis(prose);
}

const std::string& sjisText() {
  static const std::string text = [] {
    std::string unit = manualPagesProse();
    if (unit.empty()) {
      std::ifstream in(std::string(VELKORA_SOURCE_DIR) + "/tests/data/encoding/prose_sjis.txt", std::ios::binary);
      unit.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string text;
    text.reserve(kTextBytes + unit.size());
    while (!unit.empty() && text.size() < kTextBytes) text += unit;
    text.resize(std::min(text.size(), kTextBytes));
    // Do not end inside a double-byte character.
    const size_t last = velkora::lastCharOffset(text, velkora::kCharsetShiftJis);
    if (last + 1 == text.size() && velkora::isSjisLead(static_cast<unsigned char>(text[last]))) text.pop_back();
    return text;
  }();
  return text;
}

void reportMix(benchmark::State& state, const std::string& text) {
  size_t high = 0;
  for (unsigned char b : text) high += b >= 0x80;
  state.counters["non_ascii_bytes_%"] = 100.0 * static_cast<double>(high) / static_cast<double>(text.size());
}

// The engine's one-shot conversion of text, every iteration.
template <class Convert>
void engineLoop(benchmark::State& state, const std::string& text, Convert convert, const char* outCounter) {
  size_t outBytes = 0;
  for (auto _ : state) {
    std::string out = convert(text);
    outBytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters[outCounter] = static_cast<double>(outBytes);
}

// iconv between the two character sets into a buffer made once.
void iconvLoop(benchmark::State& state, const std::string& text, const char* to, const char* from,
               const char* outCounter) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no CP932");
    return;
  }
  std::string out(text.size() * 3 / 2 + 16, '\0');
  size_t outBytes = 0;
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = &out[0];
    size_t outLeft = out.size();
    // Skip what cannot be converted, as the engine replaces it.
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
      ++in;
      --inLeft;
    }
    outBytes = out.size() - outLeft;
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters[outCounter] = static_cast<double>(outBytes);
}

const std::string& utf8Text() {
  static const std::string text = velkora::sjisToUtf8(sjisText());
  return text;
}

void BM_SjisToUtf8_Velkora(benchmark::State& state) {
  engineLoop(state, sjisText(), [](const std::string& t) { return velkora::sjisToUtf8(t); }, "utf8_bytes");
  reportMix(state, sjisText());
}
BENCHMARK(BM_SjisToUtf8_Velkora)->Unit(benchmark::kMillisecond);

void BM_SjisToUtf8_Iconv(benchmark::State& state) {
  iconvLoop(state, sjisText(), "UTF-8", "CP932", "utf8_bytes");
  reportMix(state, sjisText());
}
BENCHMARK(BM_SjisToUtf8_Iconv)->Unit(benchmark::kMillisecond);

void BM_Utf8ToSjis_Velkora(benchmark::State& state) {
  engineLoop(state, utf8Text(), [](const std::string& t) { return velkora::utf8ToSjis(t); }, "sjis_bytes");
}
BENCHMARK(BM_Utf8ToSjis_Velkora)->Unit(benchmark::kMillisecond);

void BM_Utf8ToSjis_Iconv(benchmark::State& state) { iconvLoop(state, utf8Text(), "CP932", "UTF-8", "sjis_bytes"); }
BENCHMARK(BM_Utf8ToSjis_Iconv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
