// The reference pages docs/reference/tags.md and lua.md are generated from
// the tag table and the Lua method table; the committed pages must be what
// `velkora-check reference` writes now, and the tables must be well formed.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "display/display_object.h"
#include "encoding/charset.h"
#include "display/layer_properties.h"
#include "engine/tag_table.h"
#include "lua/lua_api.h"
#include "script/script_block.h"
#include "support/test_support.h"
#include "text/font_property.h"

namespace velkora {
namespace {

using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;

TEST(ReferencePages, CommittedPagesMatchTheEngineTables) {
  TempDir out;
  // The reference subcommand writes both pages into a temporary folder, which are then compared
  // byte for byte with the committed copies.
  ASSERT_EQ(runCommand(shellQuote(VELKORA_CHECK_EXE) + " reference " + shellQuote(out.path())), 0);
  for (const char* page : {"tags.md", "lua.md"}) {
    const std::string committed = readFile(std::string(VELKORA_SOURCE_DIR) + "/docs/reference/" + page);
    // A committed page that is empty fails here, even if the generated page is empty too.
    EXPECT_FALSE(committed.empty()) << page;
    EXPECT_TRUE(committed == readFile(out.file(page)))
        << "docs/reference/" << page
        << " differs from the engine's tables: run `velkora-check reference docs/reference` and commit the result";
  }
}

// Tags with an empty description are skipped. At least one tag must be described, and an unknown
// tag name yields an empty description rather than failing.
TEST(ReferencePages, DescriptionsAreWellFormed) {
  const CTagTable& table = tagTable();
  size_t described = 0;
  for (const std::string& name : table.names()) {
    const TagDescription& d = table.description(name);
    if (d.empty()) continue;
    ++described;
    EXPECT_FALSE(d.meaning.empty()) << name;
    std::set<std::string> seen;
    for (const TagParam& p : d.params) {
      EXPECT_TRUE(seen.insert(p.name).second) << name << " lists " << p.name << " twice";
      EXPECT_FALSE(p.meaning.empty()) << name << " " << p.name;
      EXPECT_FALSE(p.required && !p.defaultText.empty()) << name << " " << p.name << ": required with a default";
      // Comparing addresses checks that find returns the entry stored in params itself. Because
      // names are unique, that entry is the one with that name.
      EXPECT_EQ(d.find(p.name), &p) << name << " " << p.name;
    }
  }
  EXPECT_GT(described, 0u);
  EXPECT_TRUE(table.description("no such tag").empty());

  std::set<std::string> methods;
  for (const CLuaApiMethod& m : engineApiMethods()) {
    EXPECT_TRUE(methods.insert(m.name).second) << m.name;
    EXPECT_NE(std::string(m.meaning), "") << m.name;
    // compare(0, n, name) == 0 means the arguments text begins with the method's own name.
    EXPECT_EQ(std::string(m.arguments).compare(0, std::string(m.name).size(), m.name), 0) << m.name;
  }
}

// Values that change some property whatever its kind.
const char* const kProbeValues[] = {"7", "1", "0", "add", "center", "bold", "0x123456", "1,2,3,4", "Probe Face"};

// Puts every listed getter of the object into one string, so two states compare with a single
// equality. A property left out of this list cannot count as read in the family test below.
std::string snapshot(const IDisplayObject& o) {
  std::ostringstream out;
  const TRect<float> clip = o.getClip();
  out << o.getLeft() << ' ' << o.getTop() << ' ' << o.getAlpha() << ' ' << o.getAnchorX() << ' ' << o.getAnchorY()
      << ' ' << o.getXScale() << ' ' << o.getYScale() << ' ' << o.getRotate() << ' ' << o.getReverseX() << ' '
      << o.getReverseY() << ' ' << clip.left() << ',' << clip.top() << ',' << clip.width() << ',' << clip.height()
      << ' ' << o.getLayerMode() << ' ' << o.getNegative() << ' ' << o.getGrayscale() << ' ' << o.getColorMultiply()
      << ' ' << o.getVisible();
  return out.str();
}

// The shared families name parameters that their readers really read: each
// one changes a display object or a font record for some value.
TEST(ReferencePages, FamiliesNameWhatTheReadersRead) {
  for (const TagParam& p : tagParamFamily(kLayerProperties)) {
    bool read = false;
    for (const char* value : kProbeValues) {
      // A fresh object for each probe value stops an earlier value's change from hiding whether a
      // later one changes anything.
      CDisplayObject object;
      const std::string before = snapshot(object);
      // Each parameter is applied alone, as a one-parameter lyprop block, so any change comes from
      // that parameter.
      applyDisplayProperties(object, CScriptBlock("lyprop", {{p.name, value}}, 1));
      read = read || snapshot(object) != before;
    }
    EXPECT_TRUE(read) << "layer property " << p.name;
  }
  for (const TagParam& p : tagParamFamily(kFontProperties)) {
    bool read = false;
    for (const char* value : kProbeValues) {
      const CFontProperty before(kCharsetUtf8);
      CFontProperty after = before;
      after.apply({{p.name, value}});
      // The parameter counts as read once any probe value makes the record differ. The check uses
      // only operator==, negated.
      read = read || !(after == before);
    }
    EXPECT_TRUE(read) << "font property " << p.name;
  }
}

}  // namespace
}  // namespace velkora
