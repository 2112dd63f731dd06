// CIni: the reader for INI texts (system.ini, tag.ini).
//
// Syntax, scanned byte by byte; a multi-byte character (Shift_JIS or UTF-8
// rules, chosen by the caller) is copied whole and never acts as syntax:
//   - between entries blanks (tab, LF, CR, space) are skipped;
//   - ';' starts a comment to the end of the line;
//   - '[' starts a section name that runs to ']' (CR dropped, '\' escapes);
//   - anything else starts a key that runs to '=' (CR dropped, '\' escapes),
//     and its value runs to the end of the line (CR dropped, no escapes);
//   - keys and values are trimmed of blanks.
// Entries before the first section belong to the section "". Lookups are
// exact and case-sensitive; a missing section or key reads as "".
#pragma once

#include <map>
#include <string>

namespace velkora {

class CIni {
 public:
  using Section = std::map<std::string, std::string>;

  CIni() = default;

  // Replaces the contents with the parsed text. utf8 chooses UTF-8 scanning
  // of multi-byte characters; otherwise Shift_JIS rules apply.
  void parse(const std::string& text, bool utf8);

  // Parses text after classifying its encoding with the detector: UTF-8
  // scanning when it is UTF-8, Shift_JIS scanning otherwise.
  void parseDetected(const std::string& text);

  const std::string& get(const std::string& section, const std::string& key) const;
  bool hasSection(const std::string& section) const { return sections_.count(section) != 0; }
  const std::map<std::string, Section>& sections() const { return sections_; }

 private:
  std::map<std::string, Section> sections_;
};

}  // namespace velkora
