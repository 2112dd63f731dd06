/*
 * Sends bytes with the precompiled header to the binary reader; everything else is parsed as text,
 * which never reports failure.
 */
#include "script/parsed_script.h"

#include "script/precompiled_script.h"
#include "script/script_parser.h"

namespace velkora {

bool parseScriptData(const std::string& bytes, int charset, const CIni* tagIni,
                     CParsedScript& out) {
  if (isPrecompiledScript(bytes)) return readPrecompiledScript(bytes, out);
  CVelkoraParser parser(tagIni);
  parser.setCharset(charset);
  // The parser only views bytes, which outlives it because the result is taken before returning.
  parser.borrowText(bytes);
  parser.parseAll();
  out = parser.takeResult();
  return false;
}

}  // namespace velkora
