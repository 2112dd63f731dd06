// The INI reader and the configuration keys it feeds.
#include <gtest/gtest.h>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "app/ini.h"

namespace velkora {
namespace {

TEST(IniTest, SyntaxRules) {
  CIni ini;
  // The second argument is false here and for the Shift_JIS text below, and true for the UTF-8
  // text.
  ini.parse(
      "top=level\r\n"
      "; a comment line\n"
      "[WINDOWS]\n"
      "  WIDTH = 1024 \r\n"
      "HEIGHT=\t768\n"
      "ke\\=y=va;lue with = signs\n"
      "[sec\\]tion]\n"
      "a=1\n"
      "[WINDOWS]\n"
      "EXTRA=x\n"
      "last=no newline",
      false);
  // Keys that come before the first section header are stored under the section named by the empty
  // string.
  EXPECT_EQ(ini.get("", "top"), "level");
  // Spaces around both key and value are trimmed, and so is the carriage return of a CRLF line
  // end.
  EXPECT_EQ(ini.get("WINDOWS", "WIDTH"), "1024");
  EXPECT_EQ(ini.get("WINDOWS", "HEIGHT"), "768");
  // In a key, a backslash makes the following '=' literal, so the first unescaped '=' splits key
  // from value.
  EXPECT_EQ(ini.get("WINDOWS", "ke=y"), "va;lue with = signs");  // no comments or escapes in values
  // A backslash also keeps ']' inside a section name instead of closing the header.
  EXPECT_EQ(ini.get("sec]tion", "a"), "1");
  EXPECT_EQ(ini.get("WINDOWS", "EXTRA"), "x");  // a repeated section adds to the first
  EXPECT_EQ(ini.get("WINDOWS", "last"), "no newline");
  EXPECT_EQ(ini.get("windows", "WIDTH"), "");  // case-sensitive
  // A missing section or key reads as the empty string, the same result an empty value gives.
  EXPECT_EQ(ini.get("NOPE", "x"), "");
}

TEST(IniTest, MultiByteCharactersNeverActAsSyntax) {
  // 0x83 0x5D is a Shift_JIS character whose trail byte is ']'; 0x95 0x5C
  // ends in '\'.
  CIni sjis;
  // Parsed with false, each two-byte character stays whole: the header does not close at its trail
  // byte, and the key's trail byte does not escape the '=' after it.
  sjis.parse("[\x83\x5D]\nkey\x95\x5C=v\n", false);
  EXPECT_EQ(sjis.get("\x83\x5D", "key\x95\x5C"), "v");

  CIni utf8;
  // With true, the three-byte UTF-8 characters pass through unchanged as section, key and value.
  utf8.parse("[\xE3\x81\x82]\n\xE3\x81\x84=\xE3\x81\x86\n", true);
  EXPECT_EQ(utf8.get("\xE3\x81\x82", "\xE3\x81\x84"), "\xE3\x81\x86");
}

// Only keys in the WINDOWS section feed the variables. A missing or empty key leaves the default
// (800, -1, main.iet, SHIFT_JIS); any other value is converted, so a Bool key is true for any
// non-zero number.
TEST(IniTest, ConfigurationKeysDefaultsAndConversions) {
  enum Kind { Int, Bool, Str };
  struct Case {
    const char* text;
    const char* variable;
    Kind kind;
    int expectInt;
    const char* expectString;
  } cases[] = {
      {"", "ini.Width", Int, 800, nullptr},
      {"[WINDOWS]\nWIDTH=\n", "ini.Width", Int, 800, nullptr},       // empty keeps the default
      {"[WINDOWS]\nWIDTH=abc\n", "ini.Width", Int, 0, nullptr},      // letters only give 0
      {"[WINDOWS]\nWIDTH=640px\n", "ini.Width", Int, 640, nullptr},  // leading digits count
      {"[windows]\nWIDTH=640\n", "ini.Width", Int, 800, nullptr},    // wrong section ignored
      {"WIDTH=640\n", "ini.Width", Int, 800, nullptr},               // outside any section
      {"[WINDOWS]\nSAVEPATH_CSIDL=\n", "ini.SavePathCSIDL", Int, -1, nullptr},
      {"[WINDOWS]\nNO_SAVE=2\n", "ini.NoSave", Bool, 1, nullptr},
      {"[WINDOWS]\nRESIZABLE=0\n", "ini.Resizable", Bool, 0, nullptr},
      {"", "ini.Boot", Str, 0, "main.iet"},
      {"", "ini.Charset", Str, 0, "SHIFT_JIS"},
      {"[WINDOWS]\nCHARSET=utf-8\n", "ini.Charset", Str, 0, "utf-8"},
      {"[WINDOWS]\nBOOT=start.iet\n", "ini.Boot", Str, 0, "start.iet"},
  };
  for (const Case& c : cases) {
    CIni ini;
    ini.parse(c.text, true);
    // Destroying the singleton first gives each case an empty variable store, so a value stored by
    // an earlier case cannot satisfy a later one.
    CDynamicVariables::destroy();
    storeIniSettings(ini);
    CDynamicVariables& vars = CDynamicVariables::instance();
    switch (c.kind) {
      case Int: EXPECT_EQ(vars.getInt(c.variable), c.expectInt) << c.text; break;
      // Bool cases reuse expectInt: NO_SAVE=2 is expected to read as true.
      case Bool: EXPECT_EQ(vars.getBool(c.variable), c.expectInt != 0) << c.text; break;
      case Str: EXPECT_EQ(vars.getString(c.variable), c.expectString) << c.text; break;
    }
  }
  // The store is destroyed again so that later tests do not see these variables.
  CDynamicVariables::destroy();
}

TEST(DynamicVariablesTest, TypedEntries) {
  CDynamicVariables::destroy();
  CDynamicVariables& vars = CDynamicVariables::instance();
  // Absent names read as zero, false, an empty string or an empty map rather than failing.
  EXPECT_EQ(vars.getInt("absent"), 0);
  EXPECT_FALSE(vars.getBool("absent"));
  EXPECT_EQ(vars.getString("absent"), "");
  EXPECT_TRUE(vars.getStringMap("absent").empty());
  std::string out = "unchanged";
  // getStringInto returns true when the name is absent and leaves the output untouched. It returns
  // false when the name is found and the output is written.
  EXPECT_TRUE(vars.getStringInto("absent", out));
  EXPECT_EQ(out, "unchanged");

  vars.setString("name", "value");
  EXPECT_FALSE(vars.getStringInto("name", out));
  EXPECT_EQ(out, "value");
  // Setting an int under a string's name replaces both the value and the type of the entry.
  vars.setInt("name", 5);  // replaces value and type
  EXPECT_EQ(vars.getInt("name"), 5);
  CDynamicVariables::destroy();
}

}  // namespace
}  // namespace velkora
