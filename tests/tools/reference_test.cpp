// The reference pages docs/reference/tags.md and lua.md are generated from
// the tag table and the Lua method table; the committed pages must be what
// `velkora-check reference` writes now, and the tables must be well formed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/tag_table.h"
#include "lua/lua_api.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;

TEST(ReferencePages, CommittedPagesMatchTheEngineTables) {
  TempDir out;
  ASSERT_EQ(runCommand(shellQuote(VELKORA_CHECK_EXE) + " reference " + shellQuote(out.path())), 0);
  for (const char* page : {"tags.md", "lua.md"}) {
    const std::string committed = readFile(std::string(VELKORA_SOURCE_DIR) + "/docs/reference/" + page);
    EXPECT_FALSE(committed.empty()) << page;
    EXPECT_TRUE(committed == readFile(out.file(page)))
        << "docs/reference/" << page
        << " differs from the engine's tables: run `velkora-check reference docs/reference` and commit the result";
  }
}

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
      EXPECT_EQ(d.find(p.name), &p) << name << " " << p.name;
    }
  }
  EXPECT_GT(described, 0u);
  EXPECT_TRUE(table.description("no such tag").empty());

  std::set<std::string> methods;
  for (const CLuaApiMethod& m : engineApiMethods()) {
    EXPECT_TRUE(methods.insert(m.name).second) << m.name;
    EXPECT_NE(std::string(m.meaning), "") << m.name;
    EXPECT_EQ(std::string(m.arguments).compare(0, std::string(m.name).size(), m.name), 0) << m.name;
  }
}

}  // namespace
}  // namespace velkora
