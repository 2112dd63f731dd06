// The tag table: every built-in name, in registration order.
#include <gtest/gtest.h>

#include "engine/tag_table.h"

namespace velkora {
namespace {

TEST(TagTableTest, HoldsEveryBuiltInTagInRegistrationOrder) {
  const std::vector<std::string>& names = tagTable().names();
  ASSERT_EQ(names.size(), 149u);
  const std::vector<std::string> head = {"\vgoto", "tag", "stop", "jump", "call", "return", "exit", "lua", "calllua"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + head.size()), head);
  const std::vector<std::string> tail = {"file", "httpget", "httppost", "trophy", "macroadd", "macrodel"};
  EXPECT_EQ(std::vector<std::string>(names.end() - tail.size(), names.end()), tail);
  // Spot checks in the middle of the table.
  auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_EQ(at("@") + 1, at("wait"));
  EXPECT_EQ(at("setondragout") + 2, at("setonpush"));
  EXPECT_EQ(at("delondirchg") + 1, at("setonvideofinish"));
  EXPECT_EQ(at("var") + 1, at("if"));
  // Parser-only words never reach the table.
  for (const char* word : {"else", "/if", "/loop", "/lua"}) EXPECT_EQ(tagTable().find(word), nullptr) << word;
}

}  // namespace
}  // namespace velkora
