// Files the headless runner writes for its caller are replaced whole or not
// at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/test_support.h"

namespace velkora {
namespace {

TEST(RunnerFilesTest, AVariableDumpThatCannotBeWrittenLeavesTheOldOne) {
  test::TempDir game;
  test::TempDir out;
  test::writeFile(game.file("system.ini"), "[WINDOWS]\nCHARSET=UTF-8\n");
  test::writeFile(game.file("main.iet"), "[var name=started data=yes]\n[exit]\n");
  const std::string vars = out.file("vars.json");
  test::writeFile(vars, "old");
  // No file may grow at all (a full disk); the signal that would end the
  // engine for it is ignored, so the writes fail instead.
  const std::string command = "trap '' XFSZ; ulimit -f 0; exec " + test::shellQuote(VELKORA_ENGINE_EXE) +
                              " --headless --frames 5 --dump-vars " + test::shellQuote(vars) + " " +
                              test::shellQuote(game.path());
  std::string output;
  test::runCommand("sh -c " + test::shellQuote(command), &output, true);
  EXPECT_EQ(test::readFile(vars), "old") << output;
  EXPECT_NE(output.find("cannot write"), std::string::npos) << output;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"vars.json"});

  // Without the limit the dump replaces it.
  test::runCommand(test::shellQuote(VELKORA_ENGINE_EXE) + " --headless --frames 5 --dump-vars " +
                   test::shellQuote(vars) + " " + test::shellQuote(game.path()));
  EXPECT_NE(test::readFile(vars).find("\"started\":\"yes\""), std::string::npos);
}

}  // namespace
}  // namespace velkora
