// The installed font families that can render Japanese text, for scripts
// that offer a font choice (var system=get_font).
//
// A family is listed when one of its faces is an outline font (TrueType or
// OpenType) covering the Japanese language; with monospaceOnly, only faces
// of fixed spacing count (fontconfig's "mono", "dual" and "charcell": CJK
// monospace faces such as IPAGothic are "dual", full-width kanji beside
// half-width Latin). These are this platform's counterpart of TrueType faces
// with the Shift_JIS character set and fixed pitch.
//
// Each family is named once, by its Japanese name when the face carries one
// (what a Japanese desktop shows, e.g. "IPAゴシック"), else by its first
// family name. Names are UTF-8, sorted bytewise, without duplicates.
#pragma once

#include <string>
#include <vector>

namespace velkora::platform {

std::vector<std::string> installedJapaneseFontFamilies(bool monospaceOnly);

}  // namespace velkora::platform
