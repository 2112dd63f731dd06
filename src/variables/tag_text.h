// The tag text form of a script block and the list splitter that reads it
// back.
//
// Tag text: the tag name, then for every parameter in ascending key order
// "," key "," value, with each "," inside a value written "\,". Keys are
// written as they are. The `tag` tag replays such a text, and the var tag,
// message layers and the backlog hand lists of them to scripts.
//
// splitList() splits a text at a delimiter, honouring escape characters and
// never splitting a multi-byte character of the given charset:
//   splitList("a\\,b,c", ",", "\\", kCharsetShiftJis) -> {"a,b", "c"}
//   splitList("", ",", "\\", ...)                     -> {""}
// The result always has at least one item. Escape characters are dropped and
// take the character after them literally (an escape before a line feed is
// simply dropped). An empty delimiter never matches, so the text stays one
// item.
#pragma once

#include <string>
#include <vector>

#include "script/script_block.h"
#include "variables/variables.h"

namespace velkora {

std::string blockToTagText(const CScriptBlock& block);

// The "$" references of every parameter value, replaced as the engine does
// before it runs a block: "$name" takes the value of the variable name,
// "$$name" the value of the variable named by that value, and so on; a
// missing variable reads as "". Values without a leading "$" stay.
void expandVariableReferences(CScriptBlock& block, const CVariables& variables);

// escape: every byte of it is an escape character (may be empty).
// charset: kCharset* of encoding/charset.h.
std::vector<std::string> splitList(const std::string& text, const std::string& delimiter,
                                   const std::string& escape, int charset);

}  // namespace velkora
