// Fuzzes the encoding converters and the detector with arbitrary bytes.
// Input: byte 0 picks the source and target codes of translate(), byte 1 the
// piece size for the streaming check, the rest is the text. Besides not
// crashing, every streaming engine must give the same output whether the
// text arrives whole or in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoding/encoding.h"
#include "encoding/engines.h"

namespace {

using namespace velkora::babel;

template <class Engine, class In>
void checkPieces(const In& input, size_t piece) {
  Engine whole;
  whole.process(input);
  whole.flush();
  Engine pieces;
  for (size_t i = 0; i < input.size(); i += piece) {
    pieces.process(input.substr(i, piece));
  }
  pieces.flush();
  if (whole.output() != pieces.output() || !pieces.pending().empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const int from = data[0] % 12;
  const int to = (data[0] / 12) % 12;
  const size_t piece = 1 + data[1] % 7;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  (void)velkora::translate(text, from, to);
  const int code = velkora::detectEncoding(text, 8192);
  if (code < 0 || code > 11 || code == 1) {
    std::abort();
  }

  checkPieces<sjis_cp932_to_unicode_engine>(text, piece);
  checkPieces<euc_to_unicode_engine>(text, piece);
  checkPieces<utf8_to_unicode_engine>(text, piece);
  checkPieces<WORD_to_unicode_engine>(text, piece);
  checkPieces<sjis_to_euc_engine>(text, piece);
  checkPieces<euc_to_sjis_engine>(text, piece);
  checkPieces<sjis_to_jis_engine>(text, piece);
  checkPieces<euc_to_jis_engine>(text, piece);
  checkPieces<jis_to_sjis_engine>(text, piece);
  checkPieces<jis_to_euc_engine>(text, piece);
  checkPieces<jis_to_iso2022jp_engine>(text, piece);
  const std::u16string units = velkora::utf8ToUtf16(text) + std::u16string(u"\xD800");
  checkPieces<unicode_to_utf8_engine>(units, piece);
  checkPieces<unicode_to_sjis_cp932_engine>(units, piece);
  checkPieces<unicode_to_euc_engine>(units, piece);
  return 0;
}
