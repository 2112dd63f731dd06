// CScriptParser / CVelkoraParser: scenario text -> script blocks, labels and
// warnings (a CParsedScript).
//
//   CVelkoraParser parser(tagIni);     // tagIni: the "tag.ini" table or null
//   parser.setCharset(kCharsetShiftJis);
//   parser.setText(bytes);
//   parser.parseAll();
//   CParsedScript script = parser.takeResult();
//
// Most callers want parseScriptData() (parsed_script.h), which also accepts
// precompiled data.
//
// What the parser settles at load time: comments ("//", ";" to the end of
// the line, "/* */"), tabs and carriage returns (dropped), the escape
// character "\" (the next character is literal), text runs ("print" blocks
// with "data"), click-wait marks ("@" blocks), bracket tags with named,
// quoted and positional parameters, line tags (labels after "*", tags at the
// start of a line, mapped through "tag.ini" when they have arguments), the
// jump structure of if/elseif/else//if and loop//loop ("\vgoto" blocks and
// "\vindex" parameters), raw [lua]...[/lua] sections, and the "&"
// directives with the automatic insertions they configure.
//
// Every scan steps over whole characters of the parser's charset, so a trail
// byte that happens to equal "\", "[", "]" or "@" never acts as syntax.
// The text ends at its first zero byte. Bad input never stops the parser:
// problems become warnings "(" + line + "): " + message, with the message in
// the parser's charset, and the offending construct is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/parsed_script.h"
#include "script/script_block.h"

namespace velkora {

class CIni;

class CScriptParser {
 public:
  // The syntax characters a parser starts with. Each entry of the string
  // lists is one character of the parser's charset (one or more bytes).
  struct CSyntax {
    std::vector<std::string> markChars;     // each emits an "@" block in text
    char tagOpen = '[';
    char tagClose = ']';
    std::string labelPrefix;                // the line-tag prefix that makes labels
    std::vector<std::string> lineTagPrefixes;  // includes labelPrefix
    std::vector<std::string> lineComments;     // skip to the end of the line
    std::vector<std::pair<std::string, std::string>> blockComments;  // opener, closer
    char escape = '\\';
    bool lineTagLetters = true;  // a-z, A-Z or "&" at a line start begins a line tag
  };

  // tagIni is not owned and must outlive the parser; null means the game has
  // no "tag.ini".
  CScriptParser(CSyntax syntax, const CIni* tagIni);
  virtual ~CScriptParser() = default;

  CScriptParser(const CScriptParser&) = delete;
  CScriptParser& operator=(const CScriptParser&) = delete;

  // Starts over on text (up to its first zero byte): position 0, line 1, at
  // a line start. Results and open if/loop constructs are kept.
  void setText(const std::string& text);
  // The same without copying: text must stay alive and unchanged until the
  // parse is done.
  void borrowText(std::string_view text);

  // kCharset* of encoding/charset.h; Shift_JIS until set.
  void setCharset(int charset) { charset_ = charset; }
  int charset() const { return charset_; }

  // Parses from the current position to the end of the text, appending to
  // the results.
  void parseAll();

  // Parses snippet as if it stood at the current point of the output, then
  // resumes the text where it was (position, line and line-start state).
  // Returns true, doing nothing, while another snippet is being parsed.
  bool insertSnippet(const std::string& snippet);

  const CParsedScript& result() const { return result_; }
  CParsedScript takeResult() { return std::move(result_); }

 private:
  struct CIfConstruct {
    size_t condition;            // the block whose "\vindex" is still open
    std::vector<size_t> exits;   // "\vgoto" blocks that jump past /if
    bool inElse;
  };

  enum WordStop : unsigned {
    kStopSpace = 1u << 0,
    kStopLineFeed = 1u << 1,
    kStopClose = 1u << 2,
    kStopEquals = 1u << 3,
    kStopComma = 1u << 4,
    kStopReturn = 1u << 5,    // a carriage return ends the word instead of vanishing
    kCommentJoins = 1u << 6,  // a comment is skipped and the word goes on after it
  };

  void run();
  void buildByteTables();

  size_t charLen() const {
    // ASCII is by far the most common byte, and one byte in every charset.
    const auto b = static_cast<unsigned char>(text_[pos_]);
    return b < 0x80 ? 1 : multiByteLen();
  }
  size_t multiByteLen() const;
  // Where the run of characters from pos_ that stop (a byte table) lets
  // through ends: the first character whose first byte it names, or the end.
  size_t runEnd(const bool* stop) const;
  bool matchAt(const std::string& token) const;
  const std::string* markHere() const;
  bool commentHere() const;
  void skipComment();
  void skipBlank(bool spaces, bool lineFeeds);
  void takeChar(std::string& out);
  void consumeLineFeed();

  void readText();
  void readBracketTag();
  bool readQuoted(std::string& value);
  void readLineTag(bool isLabel);
  std::string readWord(unsigned stops);
  void readWordInto(std::string& word, unsigned stops);  // appends to word
  std::string readLuaSection();

  // The tag's parameters wait in entries_ (source order, repeats allowed).
  void dispatch(const std::string& name, int32_t line);
  void directive(const std::string& name, const CScriptBlock& tag);
  void setIndex(size_t block, size_t target);
  // Appends a block whose parameters are taken from entries_ (or entries),
  // with room for spare more; returns its index.
  size_t emit(const std::string& name, int32_t line, size_t spare = 0);
  size_t emitWith(const std::string& name, int32_t line, CScriptBlock::Params::Entries& entries, size_t spare);
  size_t emitJump();
  void warn(int32_t line, const std::string& utf8Message);
  void warnText(int32_t line, const std::string& message);  // message in charset_
  void lineEndInsertion(const std::string& lastChar);

  const CSyntax initial_;
  CSyntax syntax_;  // changes with &linetag
  const CIni* tagIni_;
  int charset_;

  std::string_view text_;  // the text being parsed (owned_, a snippet or borrowed)
  std::string owned_;      // the text setText copied
  std::string snippet_;    // the snippet being parsed
  size_t pos_ = 0;
  int32_t line_ = 1;
  bool lineStart_ = true;  // only blank space read since the last line feed
  // First bytes of the fixed syntax tokens (the sets &linetag changes are
  // only consulted at line starts).
  bool markStart_[256] = {};
  bool commentStart_[256] = {};
  bool textStop_[256] = {};  // bytes that may begin syntax inside running text
  bool wordStop_[256] = {};  // the same inside words: any byte a word may stop at
  bool stopsNeverLead_ = true;  // no byte of either table leads a Shift_JIS pair

  std::vector<CIfConstruct> ifs_;
  std::vector<size_t> loops_;
  std::map<std::string, std::string> scpSupport_;  // last character -> snippet
  std::string insertBlankLine_;
  std::string insertLineHead_;
  std::string insertLineEnd_;
  bool inSnippet_ = false;
  // The parameters of the tag being read, in source order; empty between
  // tags. Kept for its capacity.
  CScriptBlock::Params::Entries entries_;

  CParsedScript result_;
};

// The engine's parser: "@" marks, "[" "]" tags, "*" labels, "//" ";" and
// "/* */" comments, "\" escapes, letter line tags on.
class CVelkoraParser : public CScriptParser {
 public:
  explicit CVelkoraParser(const CIni* tagIni = nullptr);
  static CSyntax initialSyntax();
};

}  // namespace velkora
