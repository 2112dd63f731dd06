#include "script/script_parser.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "app/ini.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "platform/memory_advice.h"

namespace velkora {

namespace {

// Warning texts (UTF-8 here; converted to the parser's charset when issued).
const char kMsgLineTagNoTagIni[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
const char kMsgLineTagUnmapped[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
    "不足しているため、無視されます。";
const char kMsgElseifWithoutIf[] = "elseif に対応する if が見つかりません。";
const char kMsgElseifAfterElse[] = "else の次に elseif がきています。";
const char kMsgElseWithoutIf[] = "else に対応する if が見つかりません。";
const char kMsgElseAfterElse[] = "else の次に else がきています。";
const char kMsgEndifWithoutIf[] = "/if に対応する if が見つかりません。";
const char kMsgEndloopWithoutLoop[] = "/loop に対応する loop が見つかりません。";
const char kMsgScpSupportMode[] = "&scpsupport modeパラメータが不正です。";
const char kMsgUnknownDirectivePre[] = "未知のプリプロセッサ ";
const char kMsgUnknownDirectivePost[] = " が見つかりました。無視されます。";
const char kMsgUnclosedTag[] = "タグが閉じられないままファイルが終わりました。無視されます。";

const std::string kDataParam = "data";
const std::string kPrintName = "print";
const std::string kScriptParam = "script";

bool isAsciiLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// How many bytes of text equal a, b or c: sixteen bytes a step.
size_t countBytes(std::string_view text, char a, char b, char c) {
  size_t count = 0;
  size_t i = 0;
#ifdef __SSE2__
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  while (i + 16 <= text.size()) {
    // A hit is 0xFF (-1) in its lane: subtracting counts per lane, folded
    // into the total before a lane can pass 255.
    __m128i lanes = _mm_setzero_si128();
    for (int step = 0; step < 255 && i + 16 <= text.size(); ++step, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
      lanes = _mm_sub_epi8(lanes, hit);
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < text.size(); ++i) count += (text[i] == a) | (text[i] == b) | (text[i] == c);
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

CScriptParser::CScriptParser(CSyntax syntax, const CIni* tagIni)
    : initial_(syntax), syntax_(std::move(syntax)), tagIni_(tagIni), charset_(kCharsetShiftJis) {
  buildByteTables();
}

void CScriptParser::buildByteTables() {
  auto first = [](bool* table, const std::string& token) {
    if (!token.empty()) table[static_cast<unsigned char>(token[0])] = true;
  };
  for (const auto& token : syntax_.markChars) first(markStart_, token);
  for (const auto& token : syntax_.lineComments) first(commentStart_, token);
  for (const auto& pair : syntax_.blockComments) first(commentStart_, pair.first);

  for (unsigned b = 0; b < 256; ++b) textStop_[b] = markStart_[b] || commentStart_[b];
  textStop_[static_cast<unsigned char>('\n')] = true;
  textStop_[static_cast<unsigned char>('\r')] = true;
  textStop_[static_cast<unsigned char>('\t')] = true;
  textStop_[static_cast<unsigned char>(syntax_.escape)] = true;
  textStop_[static_cast<unsigned char>(syntax_.tagOpen)] = true;

  std::memcpy(wordStop_, textStop_, sizeof wordStop_);
  for (char c : {' ', ',', '=', syntax_.tagClose}) wordStop_[static_cast<unsigned char>(c)] = true;

  stopsNeverLead_ = true;
  for (unsigned b = 0; b < 256; ++b) {
    if (wordStop_[b] && isSjisLead(static_cast<unsigned char>(b))) stopsNeverLead_ = false;
  }
}

size_t CScriptParser::runEnd(const bool* stop) const {
  const size_t size = text_.size();
  size_t i = pos_;
  if (charset_ != kCharsetShiftJis || !stopsNeverLead_) {
    while (i < size && !stop[static_cast<unsigned char>(text_[i])]) {
      const auto b = static_cast<unsigned char>(text_[i]);
      i += b < 0x80 ? 1 : charLength(text_.data() + i, size - i, charset_);
    }
    return i;
  }
  // Shift_JIS: look at stop bytes only. pos_ starts a character, and so does
  // the byte after any byte that cannot lead (it is a character or ends
  // one); the lead bytes between such a point and a stop byte pair up from
  // the left, so the stop byte is a trail exactly when their number is odd.
  // Each backward count ends at the previous stop byte (never a lead), so
  // the scan stays linear.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  for (;;) {
    while (i < size && !stop[bytes[i]]) ++i;
    if (i >= size) return size;
    size_t leads = 0;
    while (i - leads > pos_ && isSjisLead(bytes[i - leads - 1])) ++leads;
    if (leads % 2 == 0) return i;
    ++i;
  }
}

void CScriptParser::setText(const std::string& text) {
  owned_ = text;
  borrowText(owned_);
}

void CScriptParser::borrowText(std::string_view text) {
  const size_t end = text.find('\0');
  text_ = text.substr(0, end == std::string_view::npos ? text.size() : end);
  pos_ = 0;
  line_ = 1;
  lineStart_ = true;
}

void CScriptParser::parseAll() {
  // Regrowing the block vector of a long file costs as much as a third of
  // the parse (every moved map touches its nodes), so reserve a bound that
  // is rarely passed: a block per line, per tag and per mark. The unused
  // part stays untouched address space.
  const std::string_view rest = text_.substr(pos_);
  size_t estimate = 1 + countBytes(rest, '\n', syntax_.tagOpen, '@');
  for (const auto& mark : syntax_.markChars) {
    if (!mark.empty() && mark[0] != '@') estimate += countBytes(rest, mark[0], mark[0], mark[0]);
  }
  result_.blocks.reserve(result_.blocks.size() + estimate);
  // A long file's block vector is tens of megabytes written once from start
  // to end: faulting it in by huge pages saves most of the first-touch cost.
  platform::adviseHugePages(result_.blocks.data() + result_.blocks.size(),
                            (result_.blocks.capacity() - result_.blocks.size()) * sizeof(CScriptBlock));
  run();
}

bool CScriptParser::insertSnippet(const std::string& snippet) {
  if (inSnippet_) return true;
  inSnippet_ = true;
  const std::string_view savedText = text_;
  const size_t savedPos = pos_;
  const int32_t savedLine = line_;
  const bool savedLineStart = lineStart_;

  const size_t end = snippet.find('\0');
  snippet_.assign(snippet, 0, end == std::string::npos ? snippet.size() : end);
  text_ = snippet_;
  pos_ = 0;
  run();

  text_ = savedText;
  pos_ = savedPos;
  line_ = savedLine;
  lineStart_ = savedLineStart;
  inSnippet_ = false;
  return false;
}

// ---------------------------------------------------------------------------
// Character-level helpers. pos_ is always on a character boundary.

size_t CScriptParser::multiByteLen() const {
  // Shift_JIS, the usual scenario charset, without the call.
  if (charset_ == kCharsetShiftJis) {
    return isSjisLead(static_cast<unsigned char>(text_[pos_])) && text_.size() - pos_ >= 2 ? 2 : 1;
  }
  return charLength(text_.data() + pos_, text_.size() - pos_, charset_);
}

bool CScriptParser::matchAt(const std::string& token) const {
  const size_t n = token.size();
  // Most tokens are one byte: no call for the rest.
  return n != 0 && text_.size() - pos_ >= n && text_[pos_] == token[0] &&
         (n == 1 || std::memcmp(text_.data() + pos_ + 1, token.data() + 1, n - 1) == 0);
}

const std::string* CScriptParser::markHere() const {
  if (pos_ >= text_.size() || !markStart_[static_cast<unsigned char>(text_[pos_])]) return nullptr;
  for (const auto& mark : syntax_.markChars) {
    if (matchAt(mark)) return &mark;
  }
  return nullptr;
}

bool CScriptParser::commentHere() const {
  if (pos_ >= text_.size() || !commentStart_[static_cast<unsigned char>(text_[pos_])]) return false;
  for (const auto& opener : syntax_.lineComments) {
    if (matchAt(opener)) return true;
  }
  for (const auto& pair : syntax_.blockComments) {
    if (matchAt(pair.first)) return true;
  }
  return false;
}

void CScriptParser::skipComment() {
  if (pos_ >= text_.size() || !commentStart_[static_cast<unsigned char>(text_[pos_])]) return;
  for (const auto& pair : syntax_.blockComments) {
    if (!matchAt(pair.first)) continue;
    pos_ += pair.first.size();
    while (pos_ < text_.size()) {
      if (matchAt(pair.second)) {
        pos_ += pair.second.size();
        return;
      }
      if (text_[pos_] == '\n') ++line_;
      pos_ += charLen();
    }
    return;
  }
  for (const auto& opener : syntax_.lineComments) {
    if (!matchAt(opener)) continue;
    // The line feed stays: it still ends the line for whoever reads next.
    while (pos_ < text_.size() && text_[pos_] != '\n') pos_ += charLen();
    return;
  }
}

void CScriptParser::skipBlank(bool spaces, bool lineFeeds) {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\t' || c == '\r' || (c == ' ' && spaces)) {
      ++pos_;
    } else if (c == '\n' && lineFeeds) {
      ++pos_;
      ++line_;
    } else if (commentStart_[static_cast<unsigned char>(c)] && commentHere()) {
      skipComment();
    } else {
      break;
    }
  }
}

void CScriptParser::takeChar(std::string& out) {
  if (text_[pos_] == '\n') ++line_;
  const size_t n = charLen();
  out.append(text_.data() + pos_, n);
  pos_ += n;
}

void CScriptParser::consumeLineFeed() {
  ++pos_;
  ++line_;
  lineStart_ = true;
}

// ---------------------------------------------------------------------------
// Main loop

void CScriptParser::run() {
  while (pos_ < text_.size()) {
    skipBlank(false, false);
    if (pos_ >= text_.size()) break;
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (const std::string* mark = markHere()) {
      emit("@", line_);
      pos_ += mark->size();
      lineStart_ = false;
      continue;
    }
    if (c == static_cast<unsigned char>(syntax_.tagOpen)) {
      ++pos_;
      lineStart_ = false;
      readBracketTag();
      continue;
    }
    if (c == '\n') {
      if (lineStart_ && !insertBlankLine_.empty()) insertSnippet(insertBlankLine_);
      consumeLineFeed();
      continue;
    }
    if (lineStart_ && c != static_cast<unsigned char>(syntax_.escape)) {
      bool prefixed = false;
      for (const auto& prefix : syntax_.lineTagPrefixes) {
        if (matchAt(prefix)) {
          pos_ += prefix.size();
          readLineTag(prefix == syntax_.labelPrefix);
          prefixed = true;
          break;
        }
      }
      if (prefixed) continue;
      if (syntax_.lineTagLetters && (isAsciiLetter(c) || c == '&')) {
        readLineTag(false);
        continue;
      }
    }
    readText();
  }
}

// ---------------------------------------------------------------------------
// Text

void CScriptParser::readText() {
  std::string text;
  size_t kept = std::string::npos;  // start of escaped leading blank that must stay
  bool onlySpaces = true;
  bool endedAtLineFeed = false;
  const size_t size = text_.size();

  while (pos_ < size) {
    // Plain characters in one run; a multi-byte character is stepped over
    // whole, so its trail bytes are never compared with syntax.
    const size_t run = pos_;
    pos_ = runEnd(textStop_);
    if (pos_ != run) {
      if (onlySpaces && text_.find_first_not_of(' ', run) < pos_) onlySpaces = false;
      text.append(text_.data() + run, pos_ - run);
      continue;
    }
    const char c = text_[pos_];
    if (c == '\n') {
      endedAtLineFeed = true;
      break;
    }
    if (c == '\t' || c == '\r') {
      ++pos_;
      continue;
    }
    if (c == syntax_.tagOpen || markHere()) break;
    if (commentHere()) {
      skipComment();
      continue;
    }
    if (c == syntax_.escape) {
      ++pos_;
      if (pos_ >= size) break;
      if (text_[pos_] == ' ' && onlySpaces && kept == std::string::npos) kept = text.size();
      if (text_[pos_] != ' ') onlySpaces = false;
      takeChar(text);
      continue;
    }
    // A byte that only starts syntax in some combinations ("/" alone).
    if (c != ' ') onlySpaces = false;
    takeChar(text);
  }

  // Leading spaces go, except from an escaped space on.
  size_t first = text.find_first_not_of(' ');
  if (kept < first) first = kept;
  if (first == std::string::npos) {
    // Blank: no block, and the line still counts as blank for whatever
    // follows (the line feed is left to the main loop).
    return;
  }

  if (lineStart_ && !insertLineHead_.empty()) insertSnippet(insertLineHead_);
  lineStart_ = false;
  const bool insertions = endedAtLineFeed && (!scpSupport_.empty() || !insertLineEnd_.empty());
  const std::string lastChar = insertions ? text.substr(lastCharOffset(text, charset_)) : std::string();
  if (first != 0) text.erase(0, first);
  entries_.emplace_back(kDataParam, std::move(text));
  emit(kPrintName, line_);
  if (endedAtLineFeed) {
    if (insertions) lineEndInsertion(lastChar);
    consumeLineFeed();
  }
}

void CScriptParser::lineEndInsertion(const std::string& lastChar) {
  auto entry = scpSupport_.find(lastChar);
  if (entry == scpSupport_.end()) entry = scpSupport_.find(std::string());
  if (entry != scpSupport_.end() && !entry->second.empty()) insertSnippet(entry->second);
  if (!insertLineEnd_.empty()) insertSnippet(insertLineEnd_);
}

// ---------------------------------------------------------------------------
// Words, bracket tags and line tags

std::string CScriptParser::readWord(unsigned stops) {
  std::string word;
  readWordInto(word, stops);
  return word;
}

void CScriptParser::readWordInto(std::string& word, unsigned stops) {
  const size_t size = text_.size();
  while (pos_ < size) {
    const size_t run = pos_;
    pos_ = runEnd(wordStop_);
    if (pos_ != run) {
      word.append(text_.data() + run, pos_ - run);
      continue;
    }
    const char c = text_[pos_];
    if (c == '\r' && (stops & kStopReturn)) break;
    if (c == '\t' || c == '\r') {
      ++pos_;
      continue;
    }
    if ((c == ' ' && (stops & kStopSpace)) || (c == '\n' && (stops & kStopLineFeed)) ||
        (c == syntax_.tagClose && (stops & kStopClose)) || (c == '=' && (stops & kStopEquals)) ||
        (c == ',' && (stops & kStopComma))) {
      break;
    }
    if (commentHere()) {
      if (!(stops & kCommentJoins)) break;
      skipComment();
      continue;
    }
    if (c == syntax_.escape) {
      ++pos_;
      if (pos_ < text_.size()) takeChar(word);
      continue;
    }
    takeChar(word);
  }
}

bool CScriptParser::readQuoted(std::string& value) {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\t' || c == '\r') {
      ++pos_;
      continue;
    }
    if (c == syntax_.escape) {
      ++pos_;
      if (pos_ < text_.size()) takeChar(value);
      continue;
    }
    takeChar(value);
  }
  return false;
}

void CScriptParser::readBracketTag() {
  const int32_t openLine = line_;
  const size_t size = text_.size();
  auto atClose = [&] { return pos_ < size && text_[pos_] == syntax_.tagClose; };

  skipBlank(true, false);
  const std::string name = readWord(kStopSpace | kStopLineFeed | kStopClose);
  if (atClose()) {
    ++pos_;
    if (!name.empty()) dispatch(name, line_);
    return;
  }

  // Later values of a repeated key replace earlier ones.
  CScriptBlock::Params::Entries& entries = entries_;
  int positional = 0;
  // Words are read straight into the entry they become (no further copy);
  // a word without "=" is a positional value, named by its number.
  auto positionalOrDrop = [&] {
    auto& entry = entries.back();
    if (entry.first.empty()) {
      entries.pop_back();
      return;
    }
    entry.second = std::move(entry.first);
    entry.first = std::to_string(positional++);
  };
  while (pos_ < size) {
    skipBlank(true, true);
    entries.emplace_back();
    readWordInto(entries.back().first, kStopSpace | kStopLineFeed | kStopEquals | kStopClose);
    if (pos_ >= size) {
      entries.pop_back();
      break;
    }
    if (atClose()) {
      positionalOrDrop();
      break;
    }
    skipBlank(true, true);
    if (pos_ < size && text_[pos_] == '=') {
      ++pos_;
      skipBlank(true, true);
      std::string& value = entries.back().second;
      if (pos_ < size && text_[pos_] == '"') {
        ++pos_;
        if (!readQuoted(value)) {  // unclosed quote runs to the end
          entries.pop_back();
          break;
        }
        continue;
      }
      readWordInto(value, kStopSpace | kStopLineFeed | kStopClose);
      if (atClose()) break;
      continue;
    }
    positionalOrDrop();
  }

  if (!atClose()) {
    entries.clear();
    warn(openLine, kMsgUnclosedTag);
    return;
  }
  ++pos_;
  dispatch(name, line_);
}

void CScriptParser::readLineTag(bool isLabel) {
  const int32_t tagLine = line_;
  lineStart_ = false;
  const std::string name = readWord(kStopSpace | kStopLineFeed);

  // Blank (or a comment) after the name up to the line feed means no
  // arguments, like a line feed right after the name. The arguments wait in
  // entries_ with their names still empty.
  auto& args = entries_;
  bool hasArgs = false;
  skipBlank(true, false);
  if (pos_ < text_.size() && text_[pos_] == '\n') {
    consumeLineFeed();
  } else if (pos_ < text_.size()) {
    hasArgs = true;
    while (true) {
      args.emplace_back(std::string(), readWord(kStopComma | kStopReturn | kStopLineFeed | kCommentJoins));
      if (pos_ >= text_.size()) break;
      const char end = text_[pos_];
      if (end == '\n') {
        consumeLineFeed();
      } else {
        ++pos_;
      }
      if (end != ',') break;
    }
  }

  if (isLabel) {
    args.clear();
    result_.labels[name] = static_cast<int32_t>(result_.blocks.size());
    return;
  }

  if (hasArgs) {
    if (!tagIni_) {
      args.clear();
      warn(tagLine, kMsgLineTagNoTagIni);
      return;
    }
    const auto section = tagIni_->sections().find(name);
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string* paramName = nullptr;
      if (section != tagIni_->sections().end()) {
        const auto key = section->second.find(std::to_string(i));
        if (key != section->second.end() && !key->second.empty()) paramName = &key->second;
      }
      if (!paramName) {
        args.clear();
        warn(tagLine, kMsgLineTagUnmapped);
        return;
      }
      args[i].first = *paramName;
    }
  }
  dispatch(name, tagLine);
}

std::string CScriptParser::readLuaSection() {
  const std::string closer = std::string(1, syntax_.tagOpen) + "/lua" + syntax_.tagClose;
  const size_t start = pos_;
  while (pos_ < text_.size()) {
    if (matchAt(closer)) {
      std::string script(text_.substr(start, pos_ - start));
      pos_ += closer.size();
      return script;
    }
    if (text_[pos_] == '\n') ++line_;
    pos_ += charLen();
  }
  return std::string(text_.substr(start));
}

// ---------------------------------------------------------------------------
// Dispatch

size_t CScriptParser::emitWith(const std::string& name, int32_t line, CScriptBlock::Params::Entries& entries,
                               size_t spare) {
  if (!result_.arena) result_.arena = std::make_unique<CBlockArena>();
  result_.blocks.emplace_back(name, line);
  // Later values of a repeated key replace earlier ones.
  result_.blocks.back().params().assign(entries, true, result_.arena.get(), spare);
  return result_.blocks.size() - 1;
}

size_t CScriptParser::emit(const std::string& name, int32_t line, size_t spare) {
  return emitWith(name, line, entries_, spare);
}

size_t CScriptParser::emitJump() {
  // Generated: no parameters but the index it gets later.
  CScriptBlock::Params::Entries none;
  return emitWith(kGotoTagName, 0, none, 1);
}

void CScriptParser::setIndex(size_t block, size_t target) {
  result_.blocks[block].set(kIndexParam, std::to_string(target));
}

void CScriptParser::warn(int32_t line, const std::string& utf8Message) {
  warnText(line, utf8ToCharset(utf8Message, charset_));
}

void CScriptParser::warnText(int32_t line, const std::string& message) {
  result_.warnings.push_back("(" + std::to_string(line) + "): " + message);
}

void CScriptParser::dispatch(const std::string& name, int32_t line) {
  // entries_ holds the tag's parameters; whatever path is taken, it is
  // empty again afterwards.
  struct CClearEntries {
    CScriptBlock::Params::Entries& entries;
    ~CClearEntries() { entries.clear(); }
  } clearEntries{entries_};
  auto& blocks = result_.blocks;
  if (!name.empty() && name[0] == '&') {
    CScriptBlock tag(name, line);
    tag.params().assign(entries_, true);
    directive(name, tag);
    return;
  }
  // Only these few names are the parser's: every other tag is emitted as it
  // is, without comparing it against each of them.
  const bool structural = name.size() >= 2 && name.size() <= 6 &&
                          (name[0] == 'i' || name[0] == 'e' || name[0] == '/' || name[0] == 'l');
  if (!structural) {
    emit(name, line);
    return;
  }
  if (name == "if") {
    ifs_.push_back({blocks.size(), {}, false});
    emit(name, line, 1);  // room for the index
    return;
  }
  if (name == "elseif") {
    if (ifs_.empty()) {
      warn(line, kMsgElseifWithoutIf);
      return;
    }
    CIfConstruct& open = ifs_.back();
    if (open.inElse) {
      warn(line, kMsgElseifAfterElse);
      return;
    }
    open.exits.push_back(emitJump());
    setIndex(open.condition, blocks.size());
    open.condition = emit(name, line, 1);
    return;
  }
  if (name == "else") {
    if (ifs_.empty()) {
      warn(line, kMsgElseWithoutIf);
      return;
    }
    CIfConstruct& open = ifs_.back();
    if (open.inElse) {
      warn(line, kMsgElseAfterElse);
      return;
    }
    open.exits.push_back(emitJump());
    setIndex(open.condition, blocks.size());
    open.inElse = true;
    return;
  }
  if (name == "/if") {
    if (ifs_.empty()) {
      warn(line, kMsgEndifWithoutIf);
      return;
    }
    const CIfConstruct& open = ifs_.back();
    if (!open.inElse) setIndex(open.condition, blocks.size());
    for (size_t exit : open.exits) setIndex(exit, blocks.size());
    ifs_.pop_back();
    return;
  }
  if (name == "loop") {
    loops_.push_back(emit(name, line, 1));
    return;
  }
  if (name == "/loop") {
    if (loops_.empty()) {
      warn(line, kMsgEndloopWithoutLoop);
      return;
    }
    const size_t loopBlock = loops_.back();
    loops_.pop_back();
    const size_t jump = emitJump();
    setIndex(jump, loopBlock);
    setIndex(loopBlock, jump + 1);
    return;
  }
  if (name == "lua") {
    entries_.emplace_back(kScriptParam, readLuaSection());
    emit(name, line);
    return;
  }
  emit(name, line);
}

void CScriptParser::directive(const std::string& name, const CScriptBlock& tag) {
  if (name == "&linetag") {
    const std::string& prefix = tag.get("prefix");
    const bool allow = tag.getInt("allow") != 0;
    if (allow && !prefix.empty()) {
      // Added to the prefixes in force; the letter rule would otherwise
      // swallow every text line that starts with a letter.
      const size_t n = charLength(prefix.data(), prefix.size(), charset_);
      syntax_.lineTagPrefixes.push_back(prefix.substr(0, n));
      syntax_.lineTagLetters = false;
    } else {
      syntax_.lineTagPrefixes = initial_.lineTagPrefixes;
      syntax_.lineTagLetters = allow;
    }
    return;
  }
  if (name == "&scpsupport") {
    if (tag.params().empty()) {
      scpSupport_.clear();
      return;
    }
    const std::string& mode = tag.get("mode");
    if (mode == "init") {
      scpSupport_.clear();
    } else if (mode == "add" || mode == "addsp") {
      const std::string& command = tag.get("command");
      scpSupport_[tag.get("char")] +=
          (!command.empty() && command[0] == '@') ? std::string("@") : "[" + command + "]";
    } else {
      warn(tag.line(), kMsgScpSupportMode);
    }
    return;
  }
  if (name == "&autoinsert") {
    const std::string& target = tag.get("target");
    if (target == "blankline") {
      insertBlankLine_ = tag.get("command");
    } else if (target == "linehead") {
      insertLineHead_ = tag.get("command");
    } else if (target == "lineend") {
      insertLineEnd_ = tag.get("command");
    }
    return;
  }
  // The name is script text, already in the parser's charset.
  warnText(tag.line(), utf8ToCharset(kMsgUnknownDirectivePre, charset_) + name +
                           utf8ToCharset(kMsgUnknownDirectivePost, charset_));
}

// ---------------------------------------------------------------------------

CVelkoraParser::CVelkoraParser(const CIni* tagIni) : CScriptParser(initialSyntax(), tagIni) {}

CScriptParser::CSyntax CVelkoraParser::initialSyntax() {
  CSyntax syntax;
  syntax.markChars = {"@"};
  syntax.tagOpen = '[';
  syntax.tagClose = ']';
  syntax.labelPrefix = "*";
  syntax.lineTagPrefixes = {"*"};
  syntax.lineComments = {"//", ";"};
  syntax.blockComments = {{"/*", "*/"}};
  syntax.escape = '\\';
  syntax.lineTagLetters = true;
  return syntax;
}

}  // namespace velkora
