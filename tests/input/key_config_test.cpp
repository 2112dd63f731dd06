// Roles: the default table, role questions with the wheel, Alt+Enter, the
// keyconfig tag and the override words.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input/input_tags.h"
#include "input/velkora_key_config.h"
#include "input_rig.h"

namespace velkora {
namespace {

using test::InputRig;
using Keys = CVelkoraKeyConfig;

CScriptBlock block(const std::string& name, CScriptBlock::Params params) {
  // Every block in these tests is built with 1 as its last argument.
  return CScriptBlock(name, std::move(params), 1);
}

TEST(KeyConfigTest, DefaultRoleTable) {
  // These 17 codes make up the any-key set used by roles 4, 10 and 13.
  const std::set<int32_t> anyKey = {1,  13, 2,   27,  32,  38,  40,  65, 16,
                                    17, 139, 154, 151, 153, 143, 152, 140};
  // Role 11 uses the same set with 1 and 13 removed.
  std::set<int32_t> anyButDecide = anyKey;
  anyButDecide.erase(1);
  anyButDecide.erase(13);
  struct Row {
    int32_t role;
    std::set<int32_t> keys;
    bool forward, backward;
  };
  // Each row gives a role, its key set and its two wheel flags. Roles 15 and 16 start empty.
  // Because of the size check below, adding a default role means adding a row here.
  const std::vector<Row> rows = {
      {0, {1, 13}, false, true},       {1, {2, 27, 139}, false, false},
      {2, {2, 27, 139}, false, false}, {3, {32, 154}, false, false},
      {4, anyKey, true, true},         {5, {38, 151}, true, false},
      {6, {2, 27, 139}, false, false}, {7, {38, 151}, true, false},
      {8, {40, 153}, false, true},     {9, {65, 143}, false, false},
      {10, anyKey, true, true},        {11, anyButDecide, true, false},
      {12, {16, 152}, false, false},   {13, anyKey, true, true},
      {14, {17, 140}, false, false},   {15, {}, false, false},
      {16, {}, false, false},
  };
  CVelkoraKeyConfig config(nullptr);
  ASSERT_EQ(config.roles().size(), rows.size());
  for (const Row& row : rows) {
    ASSERT_TRUE(config.roles().count(row.role)) << "role " << row.role;
    EXPECT_EQ(config.roles().at(row.role), row.keys) << "role " << row.role;
    // A role missing from a wheel map reads false, the same as an entry set to false.
    auto flag = [&](const CKeyConfig::WheelMap& map) {
      auto it = map.find(row.role);
      return it != map.end() && it->second;
    };
    EXPECT_EQ(flag(config.wheelForward()), row.forward) << "role " << row.role;
    EXPECT_EQ(flag(config.wheelBackward()), row.backward) << "role " << row.role;
  }
  EXPECT_EQ(anyKey.size(), 17u);
}

TEST(KeyConfigTest, RolesAnswerThroughTheirKeysAndWheel) {
  InputRig rig;
  CVelkoraKeyConfig config(&rig.input);
  // scheduleKey presses Enter for one frame only.
  rig.source->scheduleKey(1, kVkReturn);
  rig.step();
  EXPECT_TRUE(config.isRoleDecided(Keys::kRoleDecide));
  EXPECT_TRUE(config.isRoleTriggered(Keys::kRoleDecide));
  EXPECT_TRUE(config.isRoleDown(Keys::kRoleDecide));
  EXPECT_FALSE(config.isRoleDecided(Keys::kRoleBacklog));
  rig.step();
  // One step later the tap has ended, so the role is no longer decided.
  EXPECT_FALSE(config.isRoleDecided(Keys::kRoleDecide));

  // One backward notch: the first role that asks for it gets it.
  rig.source->scheduleWheel(rig.frame + 1, false);
  rig.step();
  EXPECT_FALSE(config.isRoleDecided(Keys::kRoleBacklog));  // forward only
  // Decide takes the backward notch, which is why the later backlog-newer question below finds
  // none left.
  EXPECT_TRUE(config.isRoleTriggered(Keys::kRoleDecide));
  EXPECT_FALSE(config.isRoleDecided(Keys::kRoleBacklogNewer));

  // Control skip is a held role.
  rig.setKey(kVkControl, true);
  rig.step();
  // Two steps carry Control past the frame it was pressed on, so it is held steadily; a held role
  // answers down but never decided.
  rig.step();
  EXPECT_TRUE(config.isRoleDown(Keys::kRoleControlSkip));
  EXPECT_FALSE(config.isRoleDecided(Keys::kRoleControlSkip));
}

TEST(KeyConfigTest, AltEnterNeverTriggersARoleWithEnter) {
  struct Row {
    std::string what;
    std::vector<int32_t> keys;  // pressed on the same frame
    int32_t role;
    bool decided, triggered;
  };
  const std::vector<Row> rows = {
      {"Enter", {kVkReturn}, Keys::kRoleDecide, true, true},
      {"Alt+Enter", {kVkAlt, kVkReturn}, Keys::kRoleDecide, true, false},
      {"right Alt+Enter", {kVkRightAlt, kVkReturn}, Keys::kRoleDecide, true, false},
      {"Alt+Enter with a click", {kVkAlt, kVkReturn, kVkLeftButton}, Keys::kRoleDecide, true, false},
      {"Alt+click", {kVkAlt, kVkLeftButton}, Keys::kRoleDecide, true, true},
      {"Alt+Esc (role without Enter)", {kVkAlt, kVkEscape}, Keys::kRoleRightClick, true, true},
      {"Alt+Enter, role without Enter", {kVkAlt, kVkReturn}, Keys::kRoleRightClick, false, false},
  };
  // Each row gets its own rig, so nothing held from one row carries over into the next.
  for (const Row& row : rows) {
    InputRig rig;
    CVelkoraKeyConfig config(&rig.input);
    rig.source->scheduleMove(1, 10, 10);
    for (int32_t key : row.keys) {
      if (key == kVkLeftButton) {
        rig.source->scheduleButton(1, 1, true);
      } else if (key == kVkRightAlt) {
        rig.setKey(kVkRightAlt, true);
        rig.setKey(kVkAlt, true);  // what a keyboard reports with it
      } else {
        rig.setKey(key, true);
      }
    }
    // All keys in a row are set for the same frame, so the role sees them pressed together.
    rig.step();
    EXPECT_EQ(config.isRoleDecided(row.role), row.decided) << row.what;
    // With Alt down, Enter still decides, but it never triggers a role that contains Enter; a
    // click alongside does not bring the trigger back.
    EXPECT_EQ(config.isRoleTriggered(row.role), row.triggered) << row.what;
  }
}

TEST(KeyConfigTest, UnboundInputAnswersNothing) {
  CVelkoraKeyConfig config(nullptr);
  EXPECT_FALSE(config.isRoleDown(Keys::kRoleDecide));
  EXPECT_FALSE(config.isRoleDecided(Keys::kRoleDecide));
  EXPECT_FALSE(config.isRoleTriggered(Keys::kRoleDecide));
  // With no input bound, every question answers false, even for a role that does not exist.
  EXPECT_FALSE(config.isRoleDecided(99));
}

TEST(KeyConfigTest, BindsToTheFirstInputByDefault) {
  // This needs no input to be alive when the test starts, because current() is expected to be
  // null.
  ASSERT_EQ(CInputBase::current(), nullptr);
  {
    InputRig first;
    InputRig second;
    // The second rig does not replace the first one as current.
    EXPECT_EQ(CInputBase::current(), &first.input);
    CVelkoraKeyConfig config;
    // A config built with no argument binds to whatever input is current at that moment.
    EXPECT_EQ(config.input(), &first.input);
  }
  // Once both rigs go out of scope, current() is null again.
  EXPECT_EQ(CInputBase::current(), nullptr);
}

TEST(KeyConfigTest, KeyConfigTag) {
  struct Row {
    std::string what;
    CScriptBlock::Params params;
    int32_t role;
    std::set<int32_t> keys;
    bool forward, backward;
  };
  // A role given without keys is cleared, and this also drops the wheel flags that role 4 has by
  // default. In the keys list, 136 sets wheel forward and 137 sets wheel backward, and neither
  // becomes a key. Blanks and empty items are skipped. An unknown role, such as 20, is created,
  // and 300 is taken as it is.
  const std::vector<Row> rows = {
      {"role 3 without keys", {{"role", "3"}}, 3, {}, false, false},
      {"role 4 without keys drops the wheel", {{"role", "4"}}, 4, {}, false, false},
      {"keys and a wheel", {{"role", "3"}, {"keys", "1,13,137"}}, 3, {1, 13}, false, true},
      {"both wheels", {{"role", "0"}, {"keys", "136,137"}}, 0, {}, true, true},
      {"blanks and empty items", {{"role", "9"}, {"keys", " 65, ,66,,"}}, 9, {65, 66}, false, false},
      {"empty keys", {{"role", "0"}, {"keys", ""}}, 0, {}, false, false},
      {"a new role", {{"role", "20"}, {"keys", "300"}}, 20, {300}, false, false},
  };
  for (const Row& row : rows) {
    CVelkoraKeyConfig config(nullptr);
    std::vector<std::string> reports;
    runKeyConfigTag(config, block("keyconfig", row.params),
                    [&](const std::string& m) { reports.push_back(m); });
    // A valid tag produces no report.
    EXPECT_TRUE(reports.empty()) << row.what;
    ASSERT_TRUE(config.roles().count(row.role)) << row.what;
    EXPECT_EQ(config.roles().at(row.role), row.keys) << row.what;
    auto flag = [&](const CKeyConfig::WheelMap& map) {
      auto it = map.find(row.role);
      return it != map.end() && it->second;
    };
    EXPECT_EQ(flag(config.wheelForward()), row.forward) << row.what;
    EXPECT_EQ(flag(config.wheelBackward()), row.backward) << row.what;
  }
}

TEST(KeyConfigTest, KeyConfigTagWithoutRoleChangesNothing) {
  CVelkoraKeyConfig config(nullptr);
  CVelkoraKeyConfig defaults(nullptr);
  std::vector<std::string> reports;
  runKeyConfigTag(config, block("keyconfig", {{"keys", "65"}}),
                  [&](const std::string& m) { reports.push_back(m); });
  // Without role the tag reports exactly one message and leaves all three maps equal to a fresh
  // config's.
  EXPECT_EQ(reports, std::vector<std::string>{"roleパラメータが必要です。"});
  EXPECT_EQ(config.roles(), defaults.roles());
  EXPECT_EQ(config.wheelForward(), defaults.wheelForward());
  EXPECT_EQ(config.wheelBackward(), defaults.wheelBackward());
}

TEST(KeyConfigTest, MapsRoundTripThroughAssign) {
  CVelkoraKeyConfig config(nullptr);
  config.addKey(30, 7);
  CVelkoraKeyConfig restored(nullptr);
  // Clearing role 0 first makes restored differ from the defaults, so the equality below can only
  // come from assign.
  restored.clearRole(0);
  restored.assign(config.roles(), config.wheelForward(), config.wheelBackward());
  EXPECT_EQ(restored.roles(), config.roles());
  EXPECT_EQ(restored.wheelBackward(), config.wheelBackward());
}

// Override words, as Lua's overrideKey sets them.
TEST(KeyConfigTest, OverrideWords) {
  struct Row {
    std::string what;
    std::optional<int32_t> status;
    bool push, down, downEdge, upEdge, decide;
  };
  // The status is a bit word: 2 is push, 4 down, 8 down edge, 16 up edge and 32 decided, and 63
  // sets them all. Bits above 32 are dropped. A missing status removes the override, and Enter's
  // real state shows again: just pressed, so not on an up edge.
  const std::vector<Row> rows = {
      {"status 0 reads as released", 0, false, false, false, false, false},
      {"push", 2, true, false, false, false, false},
      {"down", 4, false, true, false, false, false},
      {"down edge", 8, false, false, true, false, false},
      {"up edge", 16, false, false, false, true, false},
      {"decided", 32, false, false, false, false, true},
      {"all", 63, true, true, true, true, true},
      {"bits above 5 are dropped", 64 | 4, false, true, false, false, false},
      {"no status removes it", std::nullopt, true, true, true, false, true},
  };
  for (const Row& row : rows) {
    InputRig rig;
    rig.setKey(kVkReturn, true);
    rig.step();  // Enter: down edge
    // Overriding with 0 first shows that each row's status replaces an earlier override, and that
    // nullopt undoes it.
    EXPECT_FALSE(rig.input.overrideKey(kVkReturn, 0));
    EXPECT_FALSE(rig.input.overrideKey(kVkReturn, row.status));
    EXPECT_EQ(rig.input.isPush(kVkReturn), row.push) << row.what;
    EXPECT_EQ(rig.input.isDown(kVkReturn), row.down) << row.what;
    EXPECT_EQ(rig.input.isDownEdge(kVkReturn), row.downEdge) << row.what;
    EXPECT_EQ(rig.input.isUpEdge(kVkReturn), row.upEdge) << row.what;
    EXPECT_EQ(rig.input.isDecide(kVkReturn), row.decide) << row.what;
  }
}

TEST(KeyConfigTest, OverridesLastOneFrameAndDriveRoles) {
  InputRig rig;
  CVelkoraKeyConfig config(&rig.input);
  rig.step();
  // A missing key means every key is overridden.
  EXPECT_FALSE(rig.input.overrideKey(std::nullopt, 32));  // every key decided
  // Storing 32 reads back as 33, so the stored word carries bit 1 on top of the status.
  EXPECT_EQ(rig.input.getOverride(319), 33u);
  EXPECT_TRUE(config.isRoleTriggered(Keys::kRoleHide));
  // The override answers even in the background and does not consume the
  // wheel notch underneath.
  rig.input.onMouseWheel(120);
  rig.source->setForeground(false);
  EXPECT_TRUE(rig.input.isDecide(kKeyWheelForward));
  EXPECT_EQ(rig.input.getKeyState(kKeyWheelForward), kKeyStateDownEdge);
  rig.source->setForeground(true);

  rig.step();
  // After one more step the override is gone, and space reads 0 again.
  EXPECT_EQ(rig.input.getOverride(kVkSpace), 0u);
  EXPECT_FALSE(config.isRoleTriggered(Keys::kRoleHide));
  // The notch delivered before the step is still decided, since the override did not consume it.
  EXPECT_TRUE(rig.input.isDecide(kKeyWheelForward));

  // Key 320 and key -1 are refused (true), and nothing is stored for 320.
  EXPECT_TRUE(rig.input.overrideKey(320, 1));
  EXPECT_TRUE(rig.input.overrideKey(-1, std::nullopt));
  EXPECT_EQ(rig.input.getOverride(320), 0u);
}

}  // namespace
}  // namespace velkora
