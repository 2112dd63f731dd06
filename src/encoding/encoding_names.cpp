/*
 * Maps a script's encoding name to an encoding code by exact, case-sensitive match; any other
 * text, including an empty name, gives kEncodingUnknown.
 */
#include "encoding/encoding_names.h"

#include "encoding/encoding.h"

namespace velkora {

int encodingCodeForScriptName(const std::string& name) {
  if (name == "sjis") return kEncodingShiftJis;
  if (name == "euc") return kEncodingEucJp;
  if (name == "jis") return kEncodingJis;
  if (name == "utf8") return kEncodingUtf8;
  return kEncodingUnknown;
}

}  // namespace velkora
