// CCompute: a CVariables with the settings its string operations need: the
// charset its texts are in, and the set of quote characters (initially the
// apostrophe). Both travel with the store into save slots.
#pragma once

#include <set>

#include "encoding/charset.h"
#include "variables/variables.h"

namespace velkora {

class CCompute : public CVariables {
 public:
  using QuoteSet = std::set<unsigned char>;  // ascending byte order

  explicit CCompute(int charset = engineCharset()) : charset_(charset) {}

  int charset() const { return charset_; }
  void setCharset(int charset) { charset_ = charset; }

  const QuoteSet& quoteCharacters() const { return quotes_; }
  void setQuoteCharacters(QuoteSet quotes) { quotes_ = std::move(quotes); }

 private:
  int charset_;
  QuoteSet quotes_{'\''};
};

}  // namespace velkora
