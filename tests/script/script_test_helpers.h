// Compact, readable forms of parse results for table-driven parser tests.
#pragma once

#include <string>

#include "app/ini.h"
#include "encoding/charset.h"
#include "script/parsed_script.h"

namespace velkora::test {

// One block as "LINE:name(key=value,...)" ("LINE:name" without parameters);
// a vertical tab shows as "^" and a line feed as "\n", so that "\vgoto" with
// "\vindex" 7 reads "0:^goto(^index=7)".
std::string describeBlock(const CScriptBlock& block);

// Every block, separated by " | ".
std::string describeBlocks(const CParsedScript& script);

// Every label as "name=index", separated by " ".
std::string describeLabels(const CParsedScript& script);

// Parses text (never precompiled) with the given charset and tag.ini text
// (null: no tag.ini).
CParsedScript parseText(const std::string& text, int charset = kCharsetUtf8,
                        const char* tagIni = nullptr);

}  // namespace velkora::test
