#include "encoding/encoding.h"

#include <memory>

#include "encoding/charset.h"
#include "encoding/engines.h"

namespace velkora {

namespace {

using namespace babel;

// Feeds the whole input, flushes, and hands the output over.
template <class In, class Out>
Out runEngine(bbl_translate_engine<In, Out>& engine, const In& input) {
  engine.process(input);
  engine.flush();
  return engine.take_output();
}

template <class Engine, class In>
auto run(const In& input) {
  Engine engine;
  return runEngine(engine, input);
}

// The engine that decodes `code` to UTF-16, or null for codes without one.
std::unique_ptr<bytes_to_unicode_engine> makeDecoder(int code) {
  switch (code) {
    case kEncodingShiftJis:
      return std::make_unique<sjis_cp932_to_unicode_engine>();
    case kEncodingEucJp:
      return std::make_unique<euc_to_unicode_engine>();
    case kEncodingUtf8:
      return std::make_unique<utf8_to_unicode_engine>();
    case kEncodingUtf16Be:
      return std::make_unique<cross_WORD_to_unicode_engine>();
    case kEncodingUtf16Le:
      return std::make_unique<WORD_to_unicode_engine>();
    case kEncodingAscii:
      return std::make_unique<ansi_to_unicode_engine>();
    default:
      return nullptr;
  }
}

// The engine that encodes UTF-16 as `code` (EUC-JP for the JIS family,
// which is reached from there), or null.
std::unique_ptr<unicode_to_bytes_engine> makeEncoder(int code) {
  switch (code) {
    case kEncodingShiftJis:
      return std::make_unique<unicode_to_sjis_cp932_engine>();
    case kEncodingEucJp:
    case kEncodingJis:
    case kEncodingIso2022Jp:
      return std::make_unique<unicode_to_euc_engine>();
    case kEncodingUtf8:
      return std::make_unique<unicode_to_utf8_engine>();
    case kEncodingUtf16Be:
      return std::make_unique<unicode_to_cross_WORD_engine>();
    case kEncodingUtf16Le:
      return std::make_unique<unicode_to_WORD_engine>();
    case kEncodingAscii:
      return std::make_unique<unicode_to_ansi_engine>();
    default:
      return nullptr;
  }
}

bool isJisFamily(int code) { return code == kEncodingJis || code == kEncodingIso2022Jp; }

bool hasRoute(int from, int to) {
  auto known = [](int code) { return code >= kEncodingAscii && code <= kEncodingUtf16Le; };
  if (!known(from) || !known(to) || from == to) {
    return false;
  }
  if (from == kEncodingAscii && to != kEncodingUtf16Be && to != kEncodingUtf16Le) {
    return false;  // ASCII is already valid text in every other target
  }
  return !(from == kEncodingIso2022Jp && to == kEncodingJis);
}

}  // namespace

std::u16string utf8ToUtf16(const std::string& utf8) { return run<utf8_to_unicode_engine>(utf8); }

std::string utf16ToUtf8(const std::u16string& utf16) { return run<unicode_to_utf8_engine>(utf16); }

std::u16string sjisToUtf16(const std::string& sjis) { return run<sjis_cp932_to_unicode_engine>(sjis); }

std::string utf16ToSjis(const std::u16string& utf16) { return run<unicode_to_sjis_cp932_engine>(utf16); }

namespace {

// Two engines in a row, fed in slices so that the UTF-16 between them stays
// small and in cache instead of being built for the whole text. maxGrowth
// bounds output bytes per input byte; reserving that much address space up
// front costs nothing for pages never written and saves every regrowth copy.
template <class Decoder, class Encoder, size_t maxGrowth>
std::string pipe(const std::string& input) {
  constexpr size_t kSlice = 16384;
  Decoder decoder;
  Encoder encoder;
  encoder.reserve_output(input.size() * maxGrowth);
  for (size_t pos = 0; pos < input.size(); pos += kSlice) {
    decoder.process(input.substr(pos, kSlice));
    encoder.process(decoder.take_output());
  }
  decoder.flush();
  encoder.process(decoder.take_output());
  encoder.flush();
  return encoder.take_output();
}

}  // namespace

// A half-width katakana byte becomes three UTF-8 bytes; nothing grows more.
std::string sjisToUtf8(const std::string& sjis) {
  return pipe<sjis_cp932_to_unicode_engine, unicode_to_utf8_engine, 3>(sjis);
}

// No UTF-8 sequence gives more Shift_JIS bytes than it has.
std::string utf8ToSjis(const std::string& utf8) {
  return pipe<utf8_to_unicode_engine, unicode_to_sjis_cp932_engine, 1>(utf8);
}

std::string translate(const std::string& text, int from, int to) {
  if (!hasRoute(from, to)) {
    return text;
  }
  // Direct byte-to-byte routes inside the Japanese family.
  if (from == kEncodingShiftJis && to == kEncodingEucJp) {
    return run<sjis_to_euc_engine>(text);
  }
  if (from == kEncodingEucJp && to == kEncodingShiftJis) {
    return run<euc_to_sjis_engine>(text);
  }
  if (isJisFamily(from) && to == kEncodingShiftJis) {
    return run<jis_to_sjis_engine>(text);
  }
  if (isJisFamily(from) && to == kEncodingEucJp) {
    return run<jis_to_euc_engine>(text);
  }
  if (from == kEncodingJis && to == kEncodingIso2022Jp) {
    return run<jis_to_iso2022jp_engine>(text);
  }
  if (isJisFamily(to) && (from == kEncodingShiftJis || from == kEncodingEucJp)) {
    std::string jis = from == kEncodingShiftJis ? run<sjis_to_jis_engine>(text) : run<euc_to_jis_engine>(text);
    return to == kEncodingJis ? jis : run<jis_to_iso2022jp_engine>(jis);
  }

  // Everything else goes through UTF-16; the JIS family through EUC-JP.
  std::string source = text;
  int sourceCode = from;
  if (isJisFamily(from)) {
    source = run<jis_to_euc_engine>(text);
    sourceCode = kEncodingEucJp;
  }
  std::u16string unicode = runEngine(*makeDecoder(sourceCode), source);
  std::string encoded = runEngine(*makeEncoder(to), unicode);
  if (!isJisFamily(to)) {
    return encoded;
  }
  std::string jis = run<euc_to_jis_engine>(encoded);
  return to == kEncodingJis ? jis : run<jis_to_iso2022jp_engine>(jis);
}

std::string charsetToUtf8(const std::string& text, int charset) {
  switch (charset) {
    case kCharsetShiftJis:
      return sjisToUtf8(text);
    case kCharsetEucJp:
      return translate(text, kEncodingEucJp, kEncodingUtf8);
    default:
      return text;
  }
}

std::string utf8ToCharset(const std::string& utf8, int charset) {
  switch (charset) {
    case kCharsetShiftJis:
      return utf8ToSjis(utf8);
    case kCharsetEucJp:
      return translate(utf8, kEncodingUtf8, kEncodingEucJp);
    default:
      return utf8;
  }
}

}  // namespace velkora
