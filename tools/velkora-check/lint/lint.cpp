#include "lint.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "app/ini.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/tag_table.h"
#include "file/game_file.h"
#include "lint_files.h"
#include "script/parsed_script.h"
#include "script/precompiled_script.h"
#include "sound/sound.h"
#include "variables/tag_text.h"

namespace velkora::check {

namespace {

// How much of a file the encoding detector looks at: enough for any
// scenario's text to show, bounded so that huge files stay fast.
constexpr size_t kDetectLimit = 64 * 1024;

struct Script {
  std::string name;     // engine charset, "\" separators, as opened
  std::string display;  // UTF-8, "/" separators
  CParsedScript parsed;
  std::string bytes;               // the text, for finding label lines
  std::vector<size_t> lineStarts;  // offsets of each line, made on first need
  bool precompiled = false;
  bool linted = false;
};

bool dynamic(const std::string& value) { return value.find('$') != std::string::npos; }

// The number the engine reads must be all of the text: leading blanks and a
// sign are fine, anything after the digits is not.
bool readsAsNumber(const std::string& value, ParamType type) {
  if (value.empty()) return false;
  const char* start = value.c_str();
  char* end = nullptr;
  if (type == ParamType::kInt) {
    std::strtoll(start, &end, 10);
  } else {
    std::strtod(start, &end);
  }
  return end != start && *end == '\0';
}

// Edit distance, for "did you mean" hints on misspelt parameter names.
size_t distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string closestParam(const TagDescription& description, const std::string& name) {
  std::string best;
  size_t bestDistance = 3;  // hints only for near misses
  auto consider = [&](const std::vector<TagParam>& params) {
    for (const TagParam& param : params) {
      const size_t d = distance(name, param.name);
      if (d < bestDistance) {
        bestDistance = d;
        best = param.name;
      }
    }
  };
  consider(description.params);
  for (TagParamFamily family : {kLayerProperties, kFontProperties, kEventAction}) {
    if (description.families & family) consider(tagParamFamily(family));
  }
  return best;
}

int expectedEncoding(int charset) {
  switch (charset) {
    case kCharsetUtf8:
      return kEncodingUtf8;
    case kCharsetEucJp:
      return kEncodingEucJp;
    default:
      return kEncodingShiftJis;
  }
}

const char* encodingName(int encoding) {
  switch (encoding) {
    case kEncodingShiftJis:
      return "Shift_JIS";
    case kEncodingEucJp:
      return "EUC-JP";
    case kEncodingJis:
    case kEncodingIso2022Jp:
      return "JIS (ISO-2022-JP)";
    case kEncodingUtf8:
      return "UTF-8";
    case kEncodingUtf16Be:
    case kEncodingUtf16Le:
      return "UTF-16";
    case kEncodingUtf32Be:
    case kEncodingUtf32Le:
      return "UTF-32";
    default:
      return nullptr;  // ASCII or undecided: compatible with every charset
  }
}

class CLinter {
 public:
  CLinter(CLintFiles& files, LintResult& result) : files_(files), result_(result) {}

  void run();

 private:
  // ignoringCase (optional) tells whether only the letter-case fallback
  // found the file.
  Script* load(const std::string& name, bool* ignoringCase = nullptr);
  void collectMacros();
  void lintScript(Script& script);
  void checkBlock(Script& script, const CScriptBlock& block);
  void checkParams(Script& script, const CScriptBlock& block, const TagDescription& description);
  void checkValue(Script& script, const CScriptBlock& block, const TagParam& param, const std::string& value);
  void checkTarget(Script& script, const CScriptBlock& block, const std::string& file, const std::string& label);
  void checkFile(Script& script, const CScriptBlock& block, const TagParam& param, const std::string& value);
  void checkLua(Script& script, const CScriptBlock& block);
  void checkTagData(Script& script, const CScriptBlock& block);
  void checkEncoding(Script& script, const std::string& bytes);
  const CIni* tagIni();
  void checkFunctions();
  void checkMacroBodies();
  void checkLabels();
  void noteWords(const std::string& text);
  int labelLine(Script& script, const std::string& label, int32_t index);

  void report(const Script& script, int line, bool error, std::string message) {
    result_.problems.push_back(LintProblem{script.display, line, error, std::move(message)});
  }
  void reportCase(const Script& script, const CScriptBlock& block, const std::string& param, const std::string& value,
                  const std::string& spelled) {
    report(script, block.line(), false,
           tagText(block) + " " + param + "=\"" + text(value) + "\": found only by ignoring letter case, as \"" +
               spelled + "\" (archives and other systems need the exact name)");
  }
  std::string text(const std::string& engine) const { return charsetToUtf8(engine, files_.charset()); }
  std::string tagText(const CScriptBlock& block) const { return "[" + text(block.name()) + "]"; }

  CLintFiles& files_;
  LintResult& result_;
  // Scripts by the name they were opened with; aliases_ maps every name a
  // scenario used to that key ("" when nothing was found) and whether only
  // the letter-case fallback found it.
  std::map<std::string, std::unique_ptr<Script>> scripts_;
  std::map<std::string, std::pair<std::string, bool>> aliases_;
  std::vector<Script*> queue_;
  // Macro name -> the macro file whose label it is (the last file added
  // wins, as in the engine's search from the end of the list).
  std::map<std::string, std::string> macros_;
  std::set<std::string> macroFiles_;
  std::set<std::pair<std::string, std::string>> reached_;  // (script key, label)
  std::set<std::string> anyLabelReached_;                   // scripts jumped into by a "$" label
  bool anyFileReached_ = false;                             // a "$" file: every label may be reached
  std::set<std::string> words_;  // words of Lua code and tag texts (possible targets)
  struct FunctionUse {
    const Script* script;
    int line;
    std::string where;  // the tag and parameter, for the message
    std::string name;   // engine charset
  };
  std::vector<FunctionUse> functions_;  // checked once every Lua section is known
  // Lookups already made: (kind of lookup, name) -> (result, name opened).
  std::map<std::pair<int, std::string>, std::pair<Found, std::string>> fileCache_;
  lua_State* lua_ = nullptr;
  std::unique_ptr<CIni> tagIni_;  // "tag.ini", read once as the engine does
  bool tagIniRead_ = false;
};

const CIni* CLinter::tagIni() {
  if (!tagIniRead_) {
    tagIniRead_ = true;
    std::string text;
    if (!readGameFile("tag.ini", text)) {
      tagIni_ = std::make_unique<CIni>();
      tagIni_->parseDetected(text);
    }
  }
  return tagIni_.get();
}

Script* CLinter::load(const std::string& requested, bool* ignoringCase) {
  std::string name = requested;
  std::replace(name.begin(), name.end(), '/', '\\');
  auto alias = aliases_.find(name);
  if (alias != aliases_.end()) {
    if (ignoringCase) *ignoringCase = alias->second.second;
    return alias->second.first.empty() ? nullptr : scripts_[alias->second.first].get();
  }

  // The engine's lookup: the name, then the name with ".iet".
  std::string opened = name;
  Found found = files_.find(opened);
  if (found == Found::kNo) {
    opened = name + ".iet";
    found = files_.find(opened);
  }
  if (found == Found::kNo) {
    aliases_[name] = {std::string(), false};
    return nullptr;
  }
  // A file reached by ignoring letter case is the same file as its exact
  // spelling: lint it once, under the name the folder gives it.
  std::string key = opened;
  if (found == Found::kIgnoringCase) {
    key = utf8ToCharset(files_.spelledOnDisk(opened), files_.charset());
    std::replace(key.begin(), key.end(), '/', '\\');
  }
  aliases_[name] = {key, found == Found::kIgnoringCase};
  if (ignoringCase) *ignoringCase = found == Found::kIgnoringCase;
  auto& slot = scripts_[key];
  if (slot) return slot.get();
  slot = std::make_unique<Script>();
  Script& script = *slot;
  script.name = key;
  script.display = displayName(key, files_.charset());
  std::string& bytes = script.bytes;
  if (readGameFile(key, bytes)) {
    report(script, 0, true, "cannot be read");
    return slot.get();
  }
  script.precompiled = isPrecompiledScript(bytes);
  if (parseScriptData(bytes, files_.charset(), tagIni(), script.parsed)) {
    report(script, 0, true, "precompiled script data is truncated");
  }
  if (!script.precompiled) checkEncoding(script, bytes);
  for (const CScriptBlock& block : script.parsed.blocks) {
    if (block.name() == "lua") noteWords(block.get("script"));
  }
  result_.blocks += script.parsed.blocks.size();
  queue_.push_back(&script);
  return slot.get();
}

void CLinter::checkEncoding(Script& script, const std::string& bytes) {
  const int detected = detectEncoding(bytes, kDetectLimit);
  const char* name = encodingName(detected);
  const int expected = expectedEncoding(files_.charset());
  if (!name || detected == expected) return;
  report(script, 1, false,
         std::string("the file looks like ") + name + ", but the game's charset (system.ini CHARSET) is " +
             encodingName(expected));
}

void CLinter::run() {
  lua_ = luaL_newstate();
  for (const std::string& name : files_.scenarioNames()) load(name);
  Script* boot = load(files_.bootScript());
  if (!boot) {
    result_.problems.push_back(LintProblem{"system.ini", 0, true,
                                           "the boot script " + text(files_.bootScript()) + " is not found"});
  } else {
    reached_.insert({boot->name, std::string()});
  }
  if (Script* rclick = load("rclick.iet")) reached_.insert({rclick->name, "leave"});
  collectMacros();
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (!queue_[i]->linted) lintScript(*queue_[i]);
  }
  checkFunctions();
  checkMacroBodies();
  checkLabels();
  lua_close(lua_);
  result_.scenarioFiles = scripts_.size();
  std::stable_sort(result_.problems.begin(), result_.problems.end(), [](const LintProblem& a, const LintProblem& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
}

// The macro files are macro.iet and every file a macroadd names; a tag
// that is not registered runs the label of that name in one of them.
void CLinter::collectMacros() {
  std::vector<std::string> files = {"macro.iet"};
  for (size_t i = 0; i < queue_.size(); ++i) {
    for (const CScriptBlock& block : queue_[i]->parsed.blocks) {
      if (block.name() == "macroadd" && block.has("file") && !dynamic(block.get("file"))) {
        files.push_back(block.get("file"));
      }
    }
  }
  for (const std::string& file : files) {
    Script* script = load(file);
    if (!script) continue;
    macroFiles_.insert(script->name);
    for (const auto& label : script->parsed.labels) macros_[label.first] = script->name;
  }
}

void CLinter::lintScript(Script& script) {
  script.linted = true;
  for (const std::string& warning : script.parsed.warnings) {
    // "(" + line + "): " + message
    const int line = std::atoi(warning.c_str() + 1);
    const size_t colon = warning.find("): ");
    report(script, line, true, text(colon == std::string::npos ? warning : warning.substr(colon + 3)));
  }
  for (const CScriptBlock& block : script.parsed.blocks) checkBlock(script, block);
}

void CLinter::checkBlock(Script& script, const CScriptBlock& block) {
  const std::string& name = block.name();
  if (name == "print" || name == "@" || name == kGotoTagName) return;
  if ((name == "if" || name == "loop") && !block.has(kIndexParam)) {
    report(script, block.line(), true, tagText(block) + " is never closed by [/" + name + "]");
  }
  if (name == "lua") checkLua(script, block);
  if (name == "tag") checkTagData(script, block);

  if (!tagTable().find(name)) {
    auto macro = macros_.find(name);
    if (macro == macros_.end()) {
      // A Lua tag filter may take tags of its own: a name its code uses is
      // only suspicious.
      const bool filtered = words_.count("setTagFilter") != 0 && words_.count(name) != 0;
      report(script, block.line(), !filtered,
             "unknown tag or undefined macro " + tagText(block) +
                 (filtered ? " (unless the game's Lua tag filter takes it)" : ""));
    } else {
      reached_.insert({macro->second, name});
    }
    return;
  }
  const TagDescription& description = tagTable().description(name);
  if (description.empty()) return;  // known by name only
  checkParams(script, block, description);

  const bool isJump = name == "jump" || name == "call";
  const bool hasAction = (description.families & kEventAction) && (block.has("file") || block.has("label"));
  if (isJump || hasAction) checkTarget(script, block, block.get("file"), block.get("label"));
}

void CLinter::checkParams(Script& script, const CScriptBlock& block, const TagDescription& description) {
  const bool anyName = (description.families & kAnyParams) ||
                       ((description.families & kEventAction) && block.has("handler"));
  for (const auto& entry : block.params()) {
    if (!entry.first.empty() && entry.first[0] == '\v') continue;  // the parser's own
    const TagParam* param = description.find(entry.first);
    if (!param) {
      if (anyName) continue;
      const bool positional = !entry.first.empty() && entry.first.find_first_not_of("0123456789") == std::string::npos;
      const std::string shown = positional ? entry.second : entry.first;
      std::string message = tagText(block) + " does not read the parameter \"" + text(shown) + "\"";
      if (positional) message += " (a word without \"=\")";
      const std::string hint = closestParam(description, shown);
      if (!hint.empty()) message += "; did you mean \"" + hint + "\"?";
      report(script, block.line(), false, message);
      continue;
    }
    checkValue(script, block, *param, entry.second);
  }
  for (const TagParam& param : description.params) {
    if (param.required && !block.has(param.name)) {
      report(script, block.line(), true, tagText(block) + " needs the parameter \"" + param.name + "\"");
    }
  }
}

void CLinter::checkValue(Script& script, const CScriptBlock& block, const TagParam& param, const std::string& value) {
  if (dynamic(value)) return;
  if (isNumberParam(param.type)) {
    if (!readsAsNumber(value, param.type)) {
      const std::string read = param.type == ParamType::kInt ? std::to_string(parseInt(value))
                                                             : std::to_string(parseFloat(value));
      report(script, block.line(), true,
             tagText(block) + " " + param.name + "=\"" + text(value) + "\" is not " +
                 (param.type == ParamType::kInt ? "an integer" : "a number") + " (the engine reads " + read + ")");
    }
    return;
  }
  if (param.type == ParamType::kLabel) return;  // checked with its file by checkTarget
  if (param.type == ParamType::kScenario) {
    const bool target = block.name() == "jump" || block.name() == "call" ||
                        (tagTable().description(block.name()).families & kEventAction);
    if (target) return;  // checked with its label by checkTarget
  }
  if (param.type == ParamType::kFont) {
    if (!files_.findFont(value)) {
      report(script, block.line(), false,
             tagText(block) + " " + param.name + "=\"" + text(value) +
                 "\": no game font file, pre-rendered font or installed font has this face here");
    }
    return;
  }
  if (param.type == ParamType::kFunction && !value.empty()) {
    functions_.push_back({&script, block.line(), tagText(block) + " " + param.name + "=\"" + text(value) + "\"", value});
  }
  if (isFileParam(param.type)) checkFile(script, block, param, value);
}

void CLinter::checkTarget(Script& script, const CScriptBlock& block, const std::string& file,
                          const std::string& label) {
  if (dynamic(file)) {
    anyFileReached_ = true;
    return;
  }
  bool ignoringCase = false;
  Script* target = file.empty() ? &script : load(file, &ignoringCase);
  if (!target) {
    report(script, block.line(), true, tagText(block) + " scenario file \"" + text(file) + "\" is not found");
    return;
  }
  if (ignoringCase) reportCase(script, block, "file", file, target->display);
  if (dynamic(label)) {
    anyLabelReached_.insert(target->name);
    return;
  }
  reached_.insert({target->name, label});
  if (!label.empty() && target->parsed.labels.count(label) == 0) {
    report(script, block.line(), true,
           tagText(block) + " label \"" + text(label) + "\" is not in " + target->display);
  }
}

void CLinter::checkFile(Script& script, const CScriptBlock& block, const TagParam& param, const std::string& value) {
  if (value.empty()) return;  // the tag's "none"
  if (value[0] == ':') return;  // magic paths exist only once Lua has set them
  if (param.type == ParamType::kScenario) {
    bool ignoringCase = false;
    Script* target = load(value, &ignoringCase);
    if (!target) {
      report(script, block.line(), true, tagText(block) + " scenario file \"" + text(value) + "\" is not found");
    } else if (ignoringCase) {
      reportCase(script, block, param.name, value, target->display);
    }
    return;
  }
  const std::string where = tagText(block) + " " + param.name + "=\"" + text(value) + "\"";
  // The lookup differs by kind: sounds and videos guess extensions, and a
  // video in a layer guesses others than a full-screen one.
  const bool sound = param.type == ParamType::kSound;
  const int kind = sound ? 1 : param.type == ParamType::kVideo ? (block.has("id") ? 2 : 3) : 0;
  auto cached = fileCache_.find({kind, value});
  if (cached == fileCache_.end()) {
    std::string name = value;
    const Found result = kind == 1   ? files_.findSound(value, name)
                         : kind >= 2 ? files_.findVideo(value, kind == 2, name)
                                     : files_.find(value);
    cached = fileCache_.emplace(std::make_pair(kind, value), std::make_pair(result, name)).first;
  }
  const Found found = cached->second.first;
  const std::string& opened = cached->second.second;
  if (found == Found::kNo) {
    report(script, block.line(), true, where + ": " + paramTypeName(param.type) + " not found");
    return;
  }
  if (found == Found::kIgnoringCase) reportCase(script, block, param.name, value, files_.spelledOnDisk(opened));
  if (param.type == ParamType::kSound) {
    // An intro "x_a" continues with its loop "x_b".
    const std::string next = soundContinuationName(opened);
    if (!next.empty() && files_.find(next) == Found::kNo) {
      report(script, block.line(), false, where + ": the loop part \"" + text(next) + "\" is not found");
    }
  }
}

void CLinter::checkLua(Script& script, const CScriptBlock& block) {
  const std::string& code = block.get("script");
  if (luaL_loadbuffer(lua_, code.data(), code.size(), "=lua") == 0) {
    lua_pop(lua_, 1);
    return;
  }
  std::string message = lua_tostring(lua_, -1) ? lua_tostring(lua_, -1) : "cannot compile";
  lua_pop(lua_, 1);
  // "lua:LINE: message"; the code starts on the line of [lua].
  int line = block.line();
  if (message.compare(0, 4, "lua:") == 0) {
    const int codeLine = std::atoi(message.c_str() + 4);
    const size_t colon = message.find(": ");
    if (codeLine > 0) line += codeLine - 1;
    if (colon != std::string::npos) message = message.substr(colon + 2);
  }
  report(script, line, true, "Lua: " + text(message));
}

// [tag data="name,param,value,..."] runs the tag it spells: that tag is
// checked like one written in the scenario.
void CLinter::checkTagData(Script& script, const CScriptBlock& block) {
  const std::string& data = block.get("data");
  if (dynamic(data)) {
    noteWords(data);  // it may name labels only known at run time
    return;
  }
  const std::vector<std::string> items = splitList(data, ",", "\\", files_.charset());
  if (items.size() % 2 == 0) {
    report(script, block.line(), true,
           tagText(block) + " data=\"" + text(data) + "\" needs a tag name and then name,value pairs");
    return;
  }
  CScriptBlock built(items[0], block.line());
  for (size_t i = 1; i + 1 < items.size(); i += 2) built.set(items[i], items[i + 1]);
  checkBlock(script, built);
}

// Words that Lua code or a tag text may use as labels or macro names:
// every run of name characters.
void CLinter::noteWords(const std::string& code) {
  size_t start = std::string::npos;
  for (size_t i = 0; i <= code.size(); ++i) {
    const unsigned char c = i < code.size() ? static_cast<unsigned char>(code[i]) : 0;
    const bool word = c == '_' || c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    if (word && start == std::string::npos) start = i;
    if (!word && start != std::string::npos) {
      words_.insert(code.substr(start, i - start));
      start = std::string::npos;
    }
  }
}

// The parser keeps a label as the index of the block after it; its line is
// found in the text between the blocks around it ("*name" at a line start).
int CLinter::labelLine(Script& script, const std::string& label, int32_t index) {
  const auto& blocks = script.parsed.blocks;
  const int after = index < static_cast<int32_t>(blocks.size()) ? blocks[static_cast<size_t>(index)].line() : 0;
  if (script.precompiled) return after;
  if (script.lineStarts.empty()) {
    script.lineStarts.push_back(0);
    for (size_t i = 0; i < script.bytes.size(); ++i) {
      if (script.bytes[i] == '\n') script.lineStarts.push_back(i + 1);
    }
  }
  const int before = index > 0 && index <= static_cast<int32_t>(blocks.size())
                         ? std::max(1, blocks[static_cast<size_t>(index - 1)].line())
                         : 1;
  const int last = after > 0 ? after : static_cast<int>(script.lineStarts.size());
  const std::string mark = "*" + label;
  for (int line = before; line <= last && line <= static_cast<int>(script.lineStarts.size()); ++line) {
    size_t at = script.lineStarts[static_cast<size_t>(line - 1)];
    while (at < script.bytes.size() && (script.bytes[at] == ' ' || script.bytes[at] == '\t')) ++at;
    if (script.bytes.compare(at, mark.size(), mark) != 0) continue;
    const size_t end = at + mark.size();
    if (end >= script.bytes.size() || std::string(" \t\r\n,").find(script.bytes[end]) != std::string::npos) {
      return line;
    }
  }
  return after;
}

// A Lua function that a tag calls must be named somewhere in the game's Lua
// sections (a table field "t.f" by its table). Code that includes other Lua
// files may define anything, so then nothing is reported.
void CLinter::checkFunctions() {
  if (words_.count("include")) return;
  for (const FunctionUse& use : functions_) {
    const std::string first = use.name.substr(0, use.name.find_first_of(".:"));
    if (words_.count(first) == 0) {
      report(*use.script, use.line, false, use.where + ": no [lua] section of the game defines this function");
    }
  }
}

// A macro runs from its label to a return; one that runs into the next
// label or off the end of its file was left open.
void CLinter::checkMacroBodies() {
  for (const std::string& key : macroFiles_) {
    Script& script = *scripts_[key];
    const auto& blocks = script.parsed.blocks;
    std::set<int32_t> starts;
    for (const auto& label : script.parsed.labels) starts.insert(label.second);
    for (const auto& label : script.parsed.labels) {
      int32_t i = label.second;
      bool closed = false;
      for (; i < static_cast<int32_t>(blocks.size()); ++i) {
        if (i != label.second && starts.count(i)) break;
        const std::string& name = blocks[static_cast<size_t>(i)].name();
        if (name == "return" || name == "jump" || name == "exit") {
          closed = true;
          break;
        }
      }
      if (closed) continue;
      report(script, labelLine(script, label.first, label.second), true,
             "the macro \"" + text(label.first) + "\" has no [return] before " +
                 (i < static_cast<int32_t>(blocks.size()) ? "the next label" : "the end of the file"));
    }
  }
}

// A label is reached by a jump, call, event or macro call naming it, by the
// script running into it, or possibly by Lua code that names it.
void CLinter::checkLabels() {
  if (anyFileReached_) return;
  for (const auto& entry : scripts_) {
    Script& script = *entry.second;
    if (anyLabelReached_.count(script.name)) continue;
    const auto& blocks = script.parsed.blocks;
    for (const auto& label : script.parsed.labels) {
      if (reached_.count({script.name, label.first}) || words_.count(label.first)) continue;
      const int32_t index = label.second;
      const bool macroFile = macroFiles_.count(script.name) != 0;
      if (!macroFile && index == 0) continue;  // the start of the file
      if (!macroFile && index > 0 && index <= static_cast<int32_t>(blocks.size())) {
        const std::string& before = blocks[static_cast<size_t>(index - 1)].name();
        if (before != "jump" && before != "return" && before != "exit") continue;
      }
      report(script, labelLine(script, label.first, index), false,
             std::string(macroFile ? "the macro" : "the label") + " \"" + text(label.first) + "\" is never reached");
    }
  }
}

}  // namespace

LintResult lintGame(const std::string& path) {
  LintResult result;
  CLintFiles files;
  if (files.open(path)) return result;
  result.opened = true;
  CLinter linter(files, result);
  linter.run();
  return result;
}

}  // namespace velkora::check
