// The script engine on a live engine: what the mode tags allow, command
// skip started by exec, conditions left open at the end of a file, the Lua
// API's failures, and the bounds that keep hostile scripts (tags nesting
// without end, endless calls and macros, loops that never wait) from
// crashing or freezing the game.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/velkora.h"
#include "support/engine_test.h"

namespace velkora {
namespace {

using test::writeFile;

constexpr int kVkShift = 16;
constexpr int kVkSpace = 32;
constexpr int kVkA = 65;
constexpr int kVkB = 66;

class ScriptFlowTest : public test::CEngineTest {
 public:
  void boot(const std::string& script) {
    writeFile(dir_.file("main.iet"), script);
    startEngine(320, 240, 2);
  }
  void press(int vk) {
    input_->setKey(vk, true);
    frame();
    input_->setKey(vk, false);
    frame();
  }
  void click(int button = 1) {
    input_->setButton(button, true);
    frame();
    input_->setButton(button, false);
    frame();
  }
  std::string log() { return engine_->logger().takeDebuggerText(); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }
};

// A mode tag without "allow" allows its mode again ("allow" is false only
// when it is "0"); the avoid tag sets its file every time, so one without
// a file turns the avoid keys off.
TEST_F(ScriptFlowTest, ModeTagsAllowUnlessAllowIsZero) {
  writeFile(dir_.file("menu.iet"), "@\n");
  struct Case {
    const char* tags;
    std::function<void(ScriptFlowTest&)> input;
    std::function<bool(CVelkora&)> on;
    bool expected;
  };
  auto key = [](int vk) { return [vk](ScriptFlowTest& t) { t.press(vk); }; };
  auto rightButton = [](ScriptFlowTest& t) { t.click(2); };
  auto autoOn = [](CVelkora& e) { return e.isAutoMode(); };
  auto skipOn = [](CVelkora& e) { return e.isCommandSkip(); };
  auto hidden = [](CVelkora& e) { return e.isStatus(STATUS::HIDE); };
  auto menu = [](CVelkora& e) { return e.isRightClickMode(); };
  auto avoiding = [](CVelkora& e) { return e.variables().asInteger("s.status.avoid") == 1; };
  const Case cases[] = {
      {"[automode allow=0]", key(kVkA), autoOn, false},
      {"[automode allow=0][automode stopbyclick=1]", key(kVkA), autoOn, true},
      {"[skip allow=0]", key(kVkShift), skipOn, false},
      {"[skip allow=0][skip unread=1]", key(kVkShift), skipOn, true},
      {"[hide allow=0]", key(kVkSpace), hidden, false},
      {"[hide allow=0][hide window=msg]", key(kVkSpace), hidden, true},
      {"[rclick allow=0]", rightButton, menu, false},
      {"[rclick allow=0][rclick file=menu.iet]", rightButton, menu, true},
      {"[keyconfig role=15 keys=66][avoid file=boss.png]", key(kVkB), avoiding, true},
      {"[keyconfig role=15 keys=66][avoid file=boss.png][avoid windowbutton=1]", key(kVkB), avoiding, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    boot(std::string(c.tags) + "\n@\n@\n");
    c.input(*this);
    EXPECT_EQ(c.on(*engine_), c.expected);
  }
}

// exec starts command skip even where skipping is not allowed, and then it
// skips: the click waits pass without a click.
TEST_F(ScriptFlowTest, CommandSkipFromExecSkipsWhereSkippingIsNotAllowed) {
  boot("[skip allow=0 unread=1]\n[exec command=skip]\n@\n[var name=a data=1]\n@\n[var name=b data=1]\n@\n@\n");
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(var("s.status.commandskip"), "1");
  EXPECT_EQ(var("a"), "1");
  EXPECT_EQ(var("b"), "1");
}

// A false condition without a closing tag goes back to block 0 of its file.
TEST_F(ScriptFlowTest, AnOpenFalseConditionContinuesAtTheFirstBlock) {
  boot("[calllua function=inc]\n[if estimate=$done]\n[var name=after data=$n]\n"
       "[lua]\nfunction inc(e)\n  local n = (tonumber(e:var('n')) or 0) + 1\n"
       "  e:tag{'var', name='n', data=tostring(n)}\n"
       "  e:tag{'var', name='done', data=(n >= 3) and '1' or '0'}\nend\n[/lua]\n");
  EXPECT_EQ(var("n"), "3");
  EXPECT_EQ(var("after"), "3");
  EXPECT_TRUE(engine_->isExiting());
}

// Every API call that fails gives exactly one nil.
TEST_F(ScriptFlowTest, FailingLuaCallsReturnOneNil) {
  boot("[calllua function=probe]\n"
       "[lua]\nfunction probe(e)\n"
       "  local out = {}\n"
       "  local function note(...) out[#out + 1] = select('#', ...) .. tostring((...)) end\n"
       "  note(e:file('missing.txt'))\n"
       "  note(e:file(1))\n"
       "  note(e:var({}))\n"
       "  note(e:convertEncoding{source='x'})\n"
       "  note(e:convertEncoding(1))\n"
       "  note(e:getScriptBlock{file='main.iet', index=999})\n"
       "  note(e:getScriptBlock(1))\n"
       "  note(e:include('missing.lua'))\n"
       "  note(e:tag(1))\n"
       "  note(e:setScriptStatus('x'))\n"
       "  note(e:isPush('x'))\n"
       "  note(e:debugSkip{label='nowhere'})\n"
       "  note(e:restoreFontCache(1))\n"
       "  e:tag{'var', name='results', data=table.concat(out, ',')}\n"
       "end\n[/lua]\n");
  EXPECT_EQ(var("results"), "1nil,1nil,1nil,1nil,1nil,1nil,1nil,1nil,1nil,1nil,1nil,1nil,1nil");
}

// Hostile scripts end with a message and the game goes on.
TEST_F(ScriptFlowTest, TagsNestingWithoutEndAreRefused) {
  boot("[var name=t data=\"tag,data,$t\"]\n[tag data=$t]\n"
       "[calllua function=again]\n[var name=after data=1]\n"
       "[lua]\nfunction again(e) e:tag{'calllua', ['function']='again'} end\n[/lua]\n");
  EXPECT_EQ(var("after"), "1");
  EXPECT_GE(count(log(), "タグの入れ子が深すぎるため、このタグは実行されません。"), 1);
}

TEST_F(ScriptFlowTest, EndlessCallsAndMacrosStopAtTheCallStackLimit) {
  const char kTooDeep[] = "呼び出しの入れ子が深すぎるため、これ以上呼び出せません。";
  writeFile(dir_.file("macro.iet"), "*again\n[again]\n[return]\n");
  boot("[again]\n[var name=macro data=1]\n[call label=down]\n[var name=call data=1]\n@\n"
       "*down\n[call label=down]\n[return]\n");
  EXPECT_EQ(var("macro"), "1");
  EXPECT_EQ(var("call"), "1");
  EXPECT_EQ(engine_->callStack().size(), 0u);
  EXPECT_EQ(count(log(), kTooDeep), 2);  // once for each climb
}

// A script that never waits gives the frame back after a bounded number of
// steps, warns once and goes on at the next frame.
TEST_F(ScriptFlowTest, ALoopThatNeverWaitsEndsEachFrame) {
  const char kRunaway[] = "スクリプトが待たずに実行され続けているため";
  for (const char* script : {"*top\n[jump label=top]\n", "[if estimate=0]\n[var name=x data=1]\n", "[jump]\n"}) {
    SCOPED_TRACE(script);
    boot(script);
    frame();
    frame();
    EXPECT_TRUE(engine_->isStatus(STATUS::RUN));
    EXPECT_EQ(count(log(), kRunaway), 1);
  }
}

// A missing macro file is looked for once, like any name that failed, until
// the file caches are emptied.
TEST_F(ScriptFlowTest, AMissingMacroFileIsRemembered) {
  boot("[greet]\n@\n[greet]\n[var name=second data=$hits]\n[file command=clear_cache]\n[greet]\n@\n");
  writeFile(dir_.file("macro.iet"), "*greet\n[var name=hits data=1]\n[return]\n");
  click();
  EXPECT_EQ(var("second"), "");
  EXPECT_EQ(var("hits"), "1");
}

}  // namespace
}  // namespace velkora
