// Block parameters (flat sorted array, heap or the script's arena) behave
// like the std::map they replace, and blocks taken out of a parsed script do
// not depend on it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encoding/charset.h"
#include "script/parsed_script.h"
#include "script/script_block.h"

namespace velkora {
namespace {

using Map = std::map<std::string, std::string>;

Map asMap(const CBlockParams& params) {
  Map out;
  std::string previous;
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (it != params.begin()) {
      EXPECT_LT(previous, it->first) << "keys out of order";
    }
    previous = it->first;
    out.emplace(it->first, it->second);
  }
  EXPECT_EQ(out.size(), params.size());
  return out;
}

// Every operation on a random sequence, against std::map, with the
// parameters starting on the heap or in an arena with and without room.
TEST(BlockParams, MatchesStdMapOperationByOperation) {
  const char* keys[] = {"a", "b", "\vindex", "data", "file", "0", "1", "storage", "zz",
                        "a long key that does not fit in place"};
  for (int start = 0; start < 3; ++start) {
    std::mt19937 random(7 + start);
    CBlockArena arena;
    CBlockParams params;
    CBlockParams reused = {{"zzz", "stale"}, {"a", std::string(50, 'o')}, {"q", "1"}, {"r", "2"}};
    Map model;
    if (start > 0) {
      CBlockParams::Entries entries = {{"file", "x"}, {"a", "1"}};
      params.assign(entries, true, &arena, start == 2 ? 3 : 0);
      model = {{"file", "x"}, {"a", "1"}};
    }
    for (int step = 0; step < 2000; ++step) {
      const std::string key = keys[random() % 10];
      const std::string value = std::to_string(random() % 1000) + (random() % 4 ? "" : std::string(40, 'v'));
      switch (random() % 7) {
        case 0: {
          const bool added = params.emplace(key, value).second;
          EXPECT_EQ(model.emplace(key, value).second, added);
          break;
        }
        case 1: {
          const bool added = params.insert_or_assign(key, value).second;
          EXPECT_EQ(model.insert_or_assign(key, value).second, added);
          break;
        }
        case 2:
          params[key] += value;
          model[key] += value;
          break;
        case 3:
          EXPECT_EQ(model.erase(key), params.erase(key));
          break;
        case 4: {
          CBlockParams copy(params);
          EXPECT_EQ(copy, params);
          params = std::move(copy);
          // Copy assignment over parameters of another shape (reusing their
          // strings), and back over the original, heap or arena.
          reused = params;
          EXPECT_EQ(asMap(reused), model);
          params = reused;
          EXPECT_EQ(asMap(params), model);
          break;
        }
        case 5: {
          const auto it = params.find(key);
          ASSERT_EQ(model.count(key), params.count(key));
          if (it != params.end()) {
            EXPECT_EQ(model.at(key), it->second);
          }
          break;
        }
        default:
          if (random() % 50 == 0) {
            params.clear();
            model.clear();
          }
          break;
      }
      ASSERT_EQ(model, asMap(params)) << "step " << step;
    }
  }
}

TEST(BlockParams, AssignSortsAndKeepsTheLastOrFirstOfRepeatedKeys) {
  // Short lists are sorted in place, long ones (hostile tags) by a stable
  // sort: both keep list order among equal keys.
  for (size_t count : {3u, 15u, 16u, 17u, 500u}) {
    CBlockParams::Entries list;
    for (size_t i = 0; i < count; ++i) list.emplace_back("k" + std::to_string((i * 7) % 5), std::to_string(i));
    CBlockParams::Entries copy = list;
    for (bool lastWins : {true, false}) {
      CBlockParams::Entries entries = copy;
      Map model;
      for (const auto& entry : copy) {
        if (lastWins) {
          model[entry.first] = entry.second;
        } else {
          model.emplace(entry.first, entry.second);
        }
      }
      CBlockArena arena;
      CBlockParams params;
      params.assign(entries, lastWins, count % 2 ? &arena : nullptr);
      EXPECT_TRUE(entries.empty());
      EXPECT_EQ(model, asMap(params)) << count << " " << lastWins;
    }
  }
  CBlockParams fromList = {{"b", "1"}, {"a", "2"}, {"b", "3"}};  // first stays, as a map's
  EXPECT_EQ((Map{{"a", "2"}, {"b", "1"}}), asMap(fromList));
  const CBlockParams fromMap = Map{{"x", "1"}, {"y", "2"}};
  EXPECT_EQ((Map{{"x", "1"}, {"y", "2"}}), asMap(fromMap));
}

// Blocks copied or moved out of a script, and the script's own vector
// regrowing, keep their parameters after the script (and its arena) is gone.
TEST(BlockParams, BlocksOutliveTheScriptTheyCameFrom) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "[tag" + std::to_string(i) + " storage=\"file" + std::to_string(i) + "\" a long value=\"" +
            std::string(30, static_cast<char>('a' + i % 26)) + "\"]\n";
  }
  text += "[if exp=1]\n[elseif exp=2]\n[/if]\n";
  std::vector<CScriptBlock> taken;
  CScriptBlock moved;
  CParsedScript copied;
  {
    auto script = std::make_unique<CParsedScript>();
    ASSERT_FALSE(parseScriptData(text, kCharsetUtf8, nullptr, *script));
    ASSERT_GT(script->blocks.size(), 200u);
    const CParsedScript reference = *script;
    // Regrowing moves every block (arrays leave the arena).
    script->blocks.reserve(script->blocks.capacity() * 2);
    EXPECT_EQ(reference.blocks, script->blocks);
    taken.assign(script->blocks.begin(), script->blocks.end());
    moved = std::move(script->blocks[5]);
    copied = *script;
    *script = CParsedScript();
  }
  ASSERT_EQ(taken.size(), copied.blocks.size());
  EXPECT_EQ("file5", moved.get("storage"));
  EXPECT_EQ(std::string(30, 'f'), moved.get("value"));
  EXPECT_EQ("file7", taken[7].get("storage"));
  EXPECT_EQ("file9", copied.blocks[9].get("storage"));
  EXPECT_EQ("1", taken[200].get("exp"));
  EXPECT_FALSE(taken[200].get("\vindex").empty());
  EXPECT_EQ(taken[199], copied.blocks[199]);
}

}  // namespace
}  // namespace velkora
