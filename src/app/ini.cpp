/*
 * Parses INI text into a map from section name to a map of keys and values, scanning the bytes in
 * one pass. Entries gather in a local section and are merged into sections_ when the next '['
 * begins or the text ends. copyChar moves past whole multi-byte characters, so their bytes are
 * never taken for ';', '[', ']', '=' or '\'. get reads the result and returns an empty string for
 * anything missing.
 */
#include "app/ini.h"

#include "encoding/charset.h"
#include "encoding/encoding.h"

namespace velkora {

namespace {

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

std::string trimmed(const std::string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && isBlank(s[begin])) ++begin;
  while (end > begin && isBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

void CIni::parse(const std::string& text, bool utf8) {
  const int charset = utf8 ? kCharsetUtf8 : kCharsetShiftJis;
  sections_.clear();

  std::string sectionName;
  Section entries;
  // Merges rather than replaces, so a section named twice keeps the keys of both, and a later
  // value wins: "[a]x=1 [b] [a]x=2" leaves a.x as "2".
  auto storeSection = [&]() {
    Section& target = sections_[sectionName];
    for (auto& kv : entries) target[kv.first] = std::move(kv.second);
    entries.clear();
  };
  auto storeEntry = [&](const std::string& key, const std::string& value) {
    entries[trimmed(key)] = trimmed(value);
  };

  const size_t n = text.size();
  size_t i = 0;
  // Appends the character at i (whole, when multi-byte) to out and advances.
  auto copyChar = [&](std::string& out) {
    size_t len = charLength(text.data() + i, n - i, charset);
    out.append(text, i, len);
    i += len;
  };

  while (i < n) {
    char c = text[i];
    if (isBlank(c)) {
      ++i;
    } else if (c == ';') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '[') {
      ++i;
      std::string name;
      while (i < n && text[i] != ']') {
        if (text[i] == '\r') {
          ++i;
        } else if (text[i] == '\\' && i + 1 < n) {
          ++i;
          copyChar(name);
        } else {
          copyChar(name);
        }
      }
      // Without a closing ']' the name runs to the end of the text and is still stored.
      if (i < n) ++i;  // ']'
      storeSection();
      sectionName = std::move(name);
    } else {
      // The key loop does not stop at LF, so a line without '=' runs on into the following lines
      // until the next '='.
      std::string key;
      while (i < n && text[i] != '=') {
        if (text[i] == '\r') {
          ++i;
        } else if (text[i] == '\\' && i + 1 < n) {
          ++i;
          copyChar(key);
        } else {
          copyChar(key);
        }
      }
      std::string value;
      // A key at the end of the text with no '=' is stored with an empty value.
      if (i < n) {
        ++i;  // '='
        while (i < n && text[i] != '\n') {
          if (text[i] == '\r') {
            ++i;
          } else {
            copyChar(value);
          }
        }
      }
      storeEntry(key, value);
    }
  }
  storeSection();
}

void CIni::parseDetected(const std::string& text) {
  parse(text, detectEncoding(text, text.size()) == kEncodingUtf8);
}

const std::string& CIni::get(const std::string& section, const std::string& key) const {
  // Returned by reference on a miss, so it is static and lives as long as the program.
  static const std::string kEmpty;
  auto s = sections_.find(section);
  if (s == sections_.end()) return kEmpty;
  auto k = s->second.find(key);
  return k == s->second.end() ? kEmpty : k->second;
}

}  // namespace velkora
