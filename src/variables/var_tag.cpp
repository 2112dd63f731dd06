/*
 * Carries out the var tag: run() reads the block's "name", "data", "system" and "source"
 * parameters and dispatches on the system word to a helper that writes the result into variables_
 * under name. Text work comes from the string, tag text and codec helpers. host_ answers window
 * state and the engine state queries and shows error messages, and random_ supplies random
 * numbers. On the failures checked here, a message goes through host_.tagMessage and the variable
 * is left as it was.
 */
#include "variables/var_tag.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "encoding/encoding_names.h"
#include "platform/calendar.h"
#include "platform/process.h"
#include "variables/string_functions.h"
#include "variables/tag_text.h"
#include "variables/text_codecs.h"

namespace velkora {

namespace {

// The detector never needs more to tell the Japanese encodings apart.
constexpr size_t kDetectLimit = 8192;

const char kNegativeSubstrMessage[] =
    "positionパラメータまたはlengthパラメータに負の値が設定されています。";
const char kSubstrBeyondEndMessage[] =
    "positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。";
// implode: sizes up to this many elements are joined by looking each one up;
// above it only the elements that exist are looked at (a script may claim
// any size), and the result may not outgrow kMaxImplodeBytes.
constexpr int32_t kImplodeLookups = 1 << 16;
// 64 << 20 = 67,108,864 bytes.
constexpr uint64_t kMaxImplodeBytes = 64u << 20;
const char kImplodeTooLargeMessage[] = "結合した結果が大きすぎる(64MiBを超える)ため、implodeを実行しません。";
const char kNoTargetEncodingMessage[] = "変換先文字コード(to)の指定がありません。";
const char kNoSourceMessage[] = "変換元(source)の指定がありません。";
const char kBadTargetEncodingMessage[] = "変換先文字コード(to)の指定が不正です。";

// A flag parameter is on when present and not exactly "0".
bool flagOn(const CScriptBlock& block, const char* key) { return block.has(key) && block.get(key) != "0"; }

}  // namespace

// The system words handed to host_.queryEngineState, which receives the whole block rather than
// name.
bool CVarTag::isEngineStateQuery(const std::string& system) {
  return system == "get_message_layer_width" || system == "get_message_layer_height" ||
         system == "get_message_tags" || system == "get_backlog_size" || system == "get_backlog_tags" ||
         system == "get_layer_info" || system == "get_sound_info";
}

void CVarTag::run(const CScriptBlock& block) {
  const std::string& name = block.get("name");
  // "data" is checked first, so a block with both "data" and "system" only stores the string.
  if (block.has("data")) {
    variables_.setString(name, block.get("data"));
    return;
  }
  const std::string& system = block.get("system");
  const std::string& source = block.get("source");
  if (system == "var_exist") {
    varExist(block, name);
  } else if (system == "delete") {
    variables_.erase(name);
  } else if (system == "array") {
    variables_.setInteger(name + ".size", 0);
  } else if (system == "random") {
    random(block, name);
  } else if (system == "length") {
    length(block, name);
  } else if (system == "find") {
    // Byte offset of the match, or -1 when absent; an empty "string" parameter gives 0.
    const size_t at = findOnCharBoundary(source, block.get("string"), engineCharset());
    variables_.setInteger(name, at == std::string::npos ? -1 : static_cast<int32_t>(at));
  } else if (system == "substr") {
    substr(block, name);
  } else if (system == "implode") {
    implode(block, name);
  } else if (system == "explode") {
    explode(block, name);
  } else if (system == "convert_encoding") {
    convertEncoding(block, name);
  } else if (system == "to_utf8") {
    variables_.setString(name, sjisToUtf8(source));
  } else if (system == "to_sjis") {
    variables_.setString(name, utf8ToSjis(source));
  } else if (system == "character_reference_to_utf8") {
    variables_.setString(name, characterReferenceToUtf8(source, engineCharset()));
  } else if (system == "url_encode") {
    variables_.setString(name, urlEncode(source));
  } else if (system == "url_decode") {
    variables_.setString(name, urlDecode(source));
  } else if (system == "base64_encode") {
    variables_.setString(name, base64Encode(source));
  } else if (system == "hmac_sha1_base64") {
    variables_.setString(name, base64Encode(hmacSha1(block.get("key"), block.get("message"))));
  } else if (system == "date") {
    date(block, name);
  } else if (system == "unixtime") {
    // Seconds since 1970, narrowed to 32 bits.
    variables_.setInteger(name, static_cast<int32_t>(platform::currentUnixTime()));
  } else if (system == "os") {
    // Games test for "windows" to mean the desktop build; "platform" tells
    // the real one.
    variables_.setString(name, "windows");
  } else if (system == "platform") {
    variables_.setString(name, platform::platformName());
  } else if (system == "screen_width") {
    // Read from the dynamic variable "ini.Width" rather than asked of host_.
    variables_.setInteger(name, CDynamicVariables::instance().getInt("ini.Width"));
  } else if (system == "screen_height") {
    variables_.setInteger(name, CDynamicVariables::instance().getInt("ini.Height"));
  } else if (system == "fullscreen") {
    variables_.setInteger(name, host_.isFullscreen() ? 1 : 0);
  } else if (system == "minimize") {
    variables_.setInteger(name, host_.isMinimized() ? 1 : 0);
  } else if (system == "file_exists" || system == "file_exist") {
    fileExists(block, name);
  } else if (system == "file_update_time") {
    fileUpdateTime(block, name);
  } else if (system == "file_crc") {
    fileCrc(block, name);
  } else if (system == "get_exe_parameter") {
    exeParameters(name);
  } else if (system == "get_font") {
    fonts(block, name);
  } else if (isEngineStateQuery(system)) {
    host_.queryEngineState(system, block);
  }
  // Any other system word (or none) does nothing, silently.
}

void CVarTag::varExist(const CScriptBlock& block, const std::string& name) {
  const std::string& target = block.get("target");
  bool exists = false;
  // With "local" on, only the top frame's own table is searched through the base-class
  // CVariables::find; with no frame the answer is 0.
  if (flagOn(block, "local")) {
    const CVelkoraVariables* frame = variables_.topFrame();
    exists = frame && frame->CVariables::find(target) != nullptr;
  } else {
    exists = variables_.find(target) != nullptr;
  }
  variables_.setInteger(name, exists ? 1 : 0);
}

void CVarTag::random(const CScriptBlock& block, const std::string& name) {
  const int32_t r = random_.next();
  const bool hasMin = block.has("min");
  const bool hasMax = block.has("max");
  if (!hasMin && !hasMax) {
    variables_.setInteger(name, r);
    return;
  }
  // One bound alone: the missing minimum is 0, the missing maximum lies the
  // generator's whole range above the minimum. Reversed bounds are swapped.
  int64_t low = hasMin ? block.getInt("min") : 0;
  // For example, min 1 and max 6 give span 6 and 1 + r % 6, from 1 to 6; max 5 alone gives 0 to 5;
  // min 10 alone gives 10 to 65545.
  int64_t high = hasMax ? block.getInt("max") : low + CRandomGenerator::kMax;
  if (high < low) std::swap(low, high);
  const int64_t span = high - low + 1;  // 1 ... 2^32, never 0
  variables_.setInteger(name, static_cast<int32_t>(low + r % span));
}

void CVarTag::length(const CScriptBlock& block, const std::string& name) {
  const std::string& mode = block.get("mode");
  const std::string& source = block.get("source");
  // Only an absent mode or "0" counts bytes: a mode given empty is "any
  // other mode", which does nothing.
  if (!block.has("mode") || mode == "0") {
    variables_.setInteger(name, static_cast<int32_t>(source.size()));
  } else if (mode == "1") {
    // Mode "1" counts characters of the engine charset rather than bytes.
    variables_.setInteger(name, static_cast<int32_t>(countChars(source, engineCharset())));
  }
}

void CVarTag::substr(const CScriptBlock& block, const std::string& name) {
  const std::string& source = block.get("source");
  const int64_t position = block.getInt("position");
  const int64_t count = block.getInt("length");
  if (position < 0 || count < 0) {
    host_.tagMessage(block, kNegativeSubstrMessage);
    return;
  }
  // Summed in 64 bits: "abcdef" with position 2 and length 3 gives "cde", while position 4 and
  // length 3 reaches 7 and is refused.
  if (position + count > static_cast<int64_t>(source.size())) {
    host_.tagMessage(block, kSubstrBeyondEndMessage);
    return;
  }
  variables_.setString(name, source.substr(static_cast<size_t>(position), static_cast<size_t>(count)));
}

void CVarTag::implode(const CScriptBlock& block, const std::string& name) {
  if (!block.has("source")) return;
  const std::string& array = block.get("source");
  // The default "," applies only when the parameter is absent; a given empty delimiter joins with
  // nothing.
  const std::string delimiter = block.has("delimiter") ? block.get("delimiter") : ",";
  const int32_t size = variables_.asInteger(array + ".size");
  std::string joined;
  // Refused before any lookup when the delimiters alone would pass the limit, for example two
  // elements joined by a delimiter longer than 64 MiB.
  if (size > 1 && static_cast<uint64_t>(size - 1) * delimiter.size() > kMaxImplodeBytes) {
    host_.tagMessage(block, kImplodeTooLargeMessage);
    return;
  }
  // Up to 65,536 elements, each index from 0 to size - 1 is looked up in turn, so "a", "b", "c"
  // with "," give "a,b,c"; a size of 0 or below stores an empty string.
  if (size <= kImplodeLookups) {
    for (int32_t i = 0; i < size; ++i) {
      if (i > 0) joined += delimiter;
      joined += variables_.asString(array + "." + std::to_string(i));
    }
    variables_.setString(name, std::move(joined));
    return;
  }
  // The elements that exist, by index: the global ones, then the top local
  // frame's over them (the order in which a lookup finds a name).
  const std::string prefix = array + ".";
  std::map<int32_t, std::string> elements;
  auto collect = [&](const CVelkoraVariables& store) {
    for (auto& [element, text] : store.textsWithPrefix(prefix)) {
      const std::string digits = element.substr(prefix.size());
      // Only the names a lookup of index i would use: decimal, no sign, no
      // leading zero.
      if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0') ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      // At most 10 digits, so stoll cannot overflow, and only indexes below size are kept.
      const int64_t index = std::stoll(digits);
      if (index < size) elements[static_cast<int32_t>(index)] = std::move(text);
    }
  };
  // The frame is collected second, so its texts replace global ones with the same index.
  collect(variables_);
  if (const CVelkoraVariables* frame = variables_.topFrame()) collect(*frame);
  // Absent elements add no bytes, only the delimiters around them.
  uint64_t bytes = static_cast<uint64_t>(size - 1) * delimiter.size();
  for (const auto& entry : elements) bytes += entry.second.size();
  if (bytes > kMaxImplodeBytes) {
    host_.tagMessage(block, kImplodeTooLargeMessage);
    return;
  }
  joined.reserve(static_cast<size_t>(bytes));
  // Element i follows i delimiters; written counts those so far.
  int64_t written = 0;
  auto delimitersUpTo = [&](int64_t total) {
    for (; written < total; ++written) joined += delimiter;
  };
  // With nothing to insert, marking every delimiter as written skips loops that could run about
  // two billion times.
  if (delimiter.empty()) written = size;
  // The map is ordered by index, so size 70000 with element 0 = "a" and element 2 = "c" gives
  // "a,,c" followed by 69,997 more commas.
  for (const auto& [index, text] : elements) {
    delimitersUpTo(index);
    joined += text;
  }
  delimitersUpTo(static_cast<int64_t>(size) - 1);
  variables_.setString(name, std::move(joined));
}

void CVarTag::explode(const CScriptBlock& block, const std::string& name) {
  if (!block.has("source")) return;
  // Defaults apply only when absent, so a given empty delimiter never splits and a given empty
  // escape turns escaping off.
  const std::string delimiter = block.has("delimiter") ? block.get("delimiter") : ",";
  const std::string escape = block.has("escape") ? block.get("escape") : "\\";
  std::vector<std::string> items = splitList(block.get("source"), delimiter, escape, engineCharset());
  // Stores name.size, then name.0, name.1 and so on in order; splitList always returns at least
  // one item, so the size is at least 1.
  variables_.setInteger(name + ".size", static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    variables_.setString(name + "." + std::to_string(i), std::move(items[i]));
  }
}

void CVarTag::convertEncoding(const CScriptBlock& block, const std::string& name) {
  // "to" is checked before "source", so a block missing both reports the missing target.
  if (!block.has("to")) {
    host_.tagMessage(block, kNoTargetEncodingMessage);
    return;
  }
  if (!block.has("source")) {
    host_.tagMessage(block, kNoSourceMessage);
    return;
  }
  const std::string& source = block.get("source");
  int from = encodingCodeForScriptName(block.get("from"));
  // An absent or unrecognised "from" falls back to detecting the source's encoding, with
  // kDetectLimit as the byte limit.
  if (from == kEncodingUnknown) from = detectEncoding(source, kDetectLimit);
  const int to = encodingCodeForScriptName(block.get("to"));
  if (to == kEncodingUnknown) {
    host_.tagMessage(block, kBadTargetEncodingMessage);
    return;
  }
  variables_.setString(name, translate(source, from, to));
}

}  // namespace velkora
