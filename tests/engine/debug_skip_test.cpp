// The debug skip on a live engine: a target given by index, line or label
// passes the waits before it and ends at the first wait at or after it,
// also when that wait comes from a macro.
#include <gtest/gtest.h>

#include <string>

#include "engine/velkora.h"
#include "support/engine_test.h"

namespace velkora {
namespace {

class DebugSkipTest : public test::CEngineTest {};

TEST_F(DebugSkipTest, EndsAtTheFirstWaitAtOrAfterTheTarget) {
  // Blocks: 0 lua, 1 calllua, 2 @, 3 var passed, 4 @ (just before the
  // target), 5 var reached (label target, line 13), 6 the macro w whose
  // click wait ends the skip, 7 var after, 8 stop.
  const std::string script =
      "[lua]\nfunction go(e)\n e:setEventHandler{onDebugSkipOut='out'}\n e:debugSkip{%s}\nend\n"
      "function out(e) e:tag{'var', name='out', data=e:var('reached')} end\n[/lua]\n"
      "[calllua function=go]\n@\n[var name=passed data=1]\n@\n*target\n[var name=reached data=1]\n[w]\n"
      "[var name=after data=1]\n[stop]\n";
  for (const char* target : {"label='target'", "line=13", "index=5"}) {
    SCOPED_TRACE(target);
    std::string text = script;
    text.replace(text.find("%s"), 2, target);
    test::writeFile(dir_.file("main.iet"), text);
    test::writeFile(dir_.file("macro.iet"), "*w\n@\n[return]\n");
    startEngine(64, 64);
    EXPECT_FALSE(engine_->isDebugSkipping());
    EXPECT_EQ(var("passed"), "1");
    EXPECT_EQ(var("reached"), "1");
    EXPECT_EQ(var("after"), "");
    EXPECT_TRUE(engine_->isStatus(CVelkora::STATUS::CLICK_WAIT));
    EXPECT_EQ(engine_->caret().file, "macro.iet");
    // onDebugSkipOut ran once the state was restored.
    EXPECT_EQ(var("out"), "1");
    // From here the game waits for the player as usual.
    frame();
    EXPECT_EQ(var("after"), "");
    engine_.reset();
  }
}

}  // namespace
}  // namespace velkora
