/*
 * Lists the Japanese-capable font families through fontconfig. It loads the configuration and
 * lists every face with an empty pattern, asking only for the properties the filters read. Each
 * face must pass the outline, Japanese-coverage and, with monospaceOnly, fixed-spacing tests
 * before familyName picks its name. A std::set drops duplicates and sorts the names bytewise
 * before they are copied out. Every fontconfig object created here is destroyed before returning.
 */
#include "platform/installed_fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <set>

namespace velkora::platform {

namespace {

bool isOutlineFormat(FcPattern* font) {
  FcBool outline = FcFalse;
  // A missing FC_OUTLINE counts as not outline, so bitmap faces are dropped.
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return false;
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* f = reinterpret_cast<const char*>(format);
  // OpenType faces with PostScript outlines report "CFF".
  return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

bool coversJapanese(FcPattern* font) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) return false;
  // Any answer but FcLangDifferentLang is accepted, so a face tagged with a territory variant of
  // Japanese passes as well as one tagged exactly "ja".
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

bool isFixedSpacing(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch) return false;
  return spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
}

std::string familyName(FcPattern* font) {
  FcChar8* first = nullptr;
  FcChar8* family = nullptr;
  FcChar8* lang = nullptr;
  // FC_FAMILY and FC_FAMILYLANG are parallel lists: entry i of the language list labels entry i of
  // the family list. The two-byte prefix test accepts tags such as "ja" and "ja-jp".
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (!first) first = family;
    if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::strncmp(reinterpret_cast<const char*>(lang), "ja", 2) == 0) {
      return reinterpret_cast<const char*>(family);
    }
  }
  return first ? reinterpret_cast<const char*>(first) : std::string();
}

}  // namespace

std::vector<std::string> installedJapaneseFontFamilies(bool monospaceOnly) {
  std::set<std::string> names;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  FcPattern* pattern = FcPatternCreate();
  // The variadic list must end with a null pointer.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_OUTLINE, FC_FONTFORMAT, FC_LANG,
                                          FC_SPACING, static_cast<char*>(nullptr));
  // An empty pattern matches every installed face.
  FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcPattern* font = fonts->fonts[i];
      if (!isOutlineFormat(font) || !coversJapanese(font)) continue;
      if (monospaceOnly && !isFixedSpacing(font)) continue;
      std::string name = familyName(font);
      if (!name.empty()) names.insert(std::move(name));
    }
    FcFontSetDestroy(fonts);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace velkora::platform
