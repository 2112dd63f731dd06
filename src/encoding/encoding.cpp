/*
 * Converts text between encoding codes with the babel streaming engines, each run once over the
 * whole input. translate() first checks for a route and returns the text untouched when there is
 * none. Shift_JIS and UTF-8 then use the direct converters, and pairs inside the Japanese family
 * use byte-to-byte engines. Everything else is decoded to UTF-16 and encoded again, with the JIS
 * family passing through EUC-JP on either side. The engine-charset helpers map kCharset values
 * onto these conversions.
 */
#include "encoding/encoding.h"

#include <memory>

#include "encoding/charset.h"
#include "encoding/engines.h"
#include "encoding/sjis_utf8.h"

namespace velkora {

namespace {

using namespace babel;

// Feeds the whole input, flushes, and hands the output over.
template <class In, class Out>
Out runEngine(bbl_translate_engine<In, Out>& engine, const In& input) {
  // Output is taken only after flush has run over the end of the input.
  engine.process(input);
  engine.flush();
  return engine.take_output();
}

template <class Engine, class In>
auto run(const In& input) {
  // A fresh engine per call, so no conversion state carries over between calls.
  Engine engine;
  return runEngine(engine, input);
}

// The engine that decodes `code` to UTF-16, or null for codes without one.
std::unique_ptr<bytes_to_unicode_engine> makeDecoder(int code) {
  // There is no JIS-family case here; translate converts such input to EUC-JP before asking for a
  // decoder.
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
  // The JIS codes get the EUC-JP encoder; translate turns its output into JIS afterwards.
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
  // Only codes from ASCII through UTF-16LE count, so unknown (0) and the UTF-32 codes never have a
  // route.
  auto known = [](int code) { return code >= kEncodingAscii && code <= kEncodingUtf16Le; };
  if (!known(from) || !known(to) || from == to) {
    return false;
  }
  // ASCII text converts only to the two UTF-16 forms.
  if (from == kEncodingAscii && to != kEncodingUtf16Be && to != kEncodingUtf16Le) {
    return false;  // ASCII is already valid text in every other target
  }
  // ISO-2022-JP to JIS is refused, while JIS to ISO-2022-JP is routed below.
  return !(from == kEncodingIso2022Jp && to == kEncodingJis);
}

}  // namespace

std::u16string utf8ToUtf16(const std::string& utf8) { return run<utf8_to_unicode_engine>(utf8); }

std::string utf16ToUtf8(const std::u16string& utf16) { return run<unicode_to_utf8_engine>(utf16); }

std::u16string sjisToUtf16(const std::string& sjis) { return run<sjis_cp932_to_unicode_engine>(sjis); }

std::string utf16ToSjis(const std::u16string& utf16) { return run<unicode_to_sjis_cp932_engine>(utf16); }

// Shift_JIS and UTF-8 meet directly (sjis_utf8.h), with the same bytes as
// the engines through UTF-16.
std::string sjisToUtf8(const std::string& sjis) { return sjisToUtf8Direct(sjis); }

std::string utf8ToSjis(const std::string& utf8) { return utf8ToSjisDirect(utf8); }

std::string translate(const std::string& text, int from, int to) {
  if (!hasRoute(from, to)) {
    return text;
  }
  if (from == kEncodingShiftJis && to == kEncodingUtf8) {
    return sjisToUtf8Direct(text);
  }
  if (from == kEncodingUtf8 && to == kEncodingShiftJis) {
    return utf8ToSjisDirect(text);
  }
  // Direct byte-to-byte routes inside the Japanese family.
  if (from == kEncodingShiftJis && to == kEncodingEucJp) {
    return run<sjis_to_euc_engine>(text);
  }
  if (from == kEncodingEucJp && to == kEncodingShiftJis) {
    return run<euc_to_sjis_engine>(text);
  }
  // JIS and ISO-2022-JP both reach Shift_JIS through the same engine.
  if (isJisFamily(from) && to == kEncodingShiftJis) {
    return run<jis_to_sjis_engine>(text);
  }
  if (isJisFamily(from) && to == kEncodingEucJp) {
    return run<jis_to_euc_engine>(text);
  }
  if (from == kEncodingJis && to == kEncodingIso2022Jp) {
    return run<jis_to_iso2022jp_engine>(text);
  }
  // Shift_JIS or EUC-JP goes to JIS first, with one more step when ISO-2022-JP is the target.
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
  // Every code that passes hasRoute, with the JIS family replaced by EUC-JP, has both a decoder
  // and an encoder, so neither dereference sees null.
  std::u16string unicode = runEngine(*makeDecoder(sourceCode), source);
  std::string encoded = runEngine(*makeEncoder(to), unicode);
  if (!isJisFamily(to)) {
    return encoded;
  }
  // UTF-16 was encoded as EUC-JP; it is now turned into JIS, then into ISO-2022-JP when that is
  // the target.
  std::string jis = run<euc_to_jis_engine>(encoded);
  return to == kEncodingJis ? jis : run<jis_to_iso2022jp_engine>(jis);
}

// UTF-8 and any charset not listed pass through unchanged.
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
