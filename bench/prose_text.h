// Japanese prose for the text benchmarks: kanji, kana and punctuation, so
// kinsoku and hanging take part in the layout.
#pragma once

#include <cstddef>
#include <string>

#include "encoding/charset.h"

namespace velkora::bench {

// count characters (UTF-8) of the prose, repeated as often as needed.
inline std::string proseText(size_t count) {
  static const char kProse[] =
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
      "ニャーニャー泣いていた事だけは記憶している。「吾輩はここで始めて人間というものを見た」、しかも"
      "あとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。";
  const std::string prose(kProse);
  std::string text;
  size_t pos = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t length = charLength(prose.data() + pos, prose.size() - pos, kCharsetUtf8);
    text.append(prose, pos, length);
    pos += length;
    if (pos >= prose.size()) pos = 0;
  }
  return text;
}

}  // namespace velkora::bench
