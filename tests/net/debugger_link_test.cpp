// The debugger link: a debugger side in this process (its own unique object
// names) and a live engine that the debug tag linked to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/velkora.h"
#include "net/process_communication.h"
#include "support/engine_test.h"

namespace velkora {
namespace {

// Records each message (bytes as sent, zero byte included) and acknowledges
// when asked to serve.
class CRecordingDebugger : public CProcessCommunication {
 public:
  CRecordingDebugger(const std::string& base, size_t size) : CProcessCommunication(kDebugger, base, size) {}
  std::vector<std::string> messages;

 protected:
  void onRequest(uint8_t* bytes, size_t* length, size_t capacity) override {
    messages.emplace_back(reinterpret_cast<const char*>(bytes), *length);
    // A reply that claims more than the area holds: the engine reads no
    // further than the area.
    *length = capacity;
    bytes[0] = 0xFF;
  }
};

std::string uniqueBase() {
  static int serial = 0;
  return "/velkora-test-link-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

class DebuggerLinkTest : public test::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    base_ = uniqueBase();
    setenv("VELKORA_DEBUG_LINK", base_.c_str(), 1);
    test::writeFile(dir_.file("main.iet"), "[stop]\n");
  }
  void TearDown() override {
    CEngineTest::TearDown();
    unsetenv("VELKORA_DEBUG_LINK");
  }
  // Starts the engine and links it (debug tag, mode 2).
  void startLinked() {
    startEngine(64, 64);
    run("debug", {{"mode", "2"}});
  }
  void logLines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) engine_->logger().write(1, line);
  }
  // Serves every message that is waiting; returns how many.
  static int serveAll(CRecordingDebugger& debugger) {
    int served = 0;
    while (debugger.serve(0)) ++served;
    return served;
  }

  std::string base_;
};

TEST_F(DebuggerLinkTest, AFrameSendsItsLinesAsOneMessageAndEndsWithExit) {
  CRecordingDebugger debugger(base_, 4096);
  ASSERT_TRUE(debugger.usable());
  startLinked();
  logLines({"one", "two", "three"});
  frame();
  ASSERT_EQ(serveAll(debugger), 1);
  EXPECT_EQ(debugger.messages[0], std::string("one\ntwo\nthree\n", 14) + '\0');
  frame();  // collects the acknowledgement
  engine_.reset();
  ASSERT_EQ(serveAll(debugger), 1);
  EXPECT_EQ(debugger.messages[1], std::string("EXIT", 5));
}

TEST_F(DebuggerLinkTest, TextWaitsWhileAMessageIsInFlightAndNewTextGoesFirst) {
  CRecordingDebugger debugger(base_, 4096);
  startLinked();
  const auto text = [](const char* t) { return std::string(t) + "\n" + '\0'; };
  for (const char* line : {"a", "b", "c"}) {
    logLines({line});
    frame();
  }
  // Only "a" went out; "b" and "c" wait for its acknowledgement.
  ASSERT_EQ(serveAll(debugger), 1);
  frame();  // the acknowledgement is collected; nothing is sent with it
  EXPECT_EQ(serveAll(debugger), 0);
  logLines({"e"});
  frame();  // this frame's text is written directly, ahead of the queue
  ASSERT_EQ(serveAll(debugger), 1);
  frame();  // acknowledgement
  frame();  // "b"
  serveAll(debugger);
  frame();
  frame();  // "c"
  serveAll(debugger);
  EXPECT_EQ(debugger.messages, (std::vector<std::string>{text("a"), text("e"), text("b"), text("c")}));
}

TEST_F(DebuggerLinkTest, AMessageLargerThanTheAreaGoesInPiecesEachEndingWithAZero) {
  CRecordingDebugger debugger(base_, 4 + 8);
  startLinked();
  logLines({"0123456789abcdef"});
  std::string joined;
  for (int i = 0; i < 10; ++i) {
    frame();
    serveAll(debugger);
  }
  for (const std::string& piece : debugger.messages) {
    ASSERT_LE(piece.size(), 8u);
    ASSERT_EQ(piece.back(), '\0');
    joined += piece.substr(0, piece.size() - 1);
  }
  EXPECT_EQ(joined, "0123456789abcdef\n");
}

TEST_F(DebuggerLinkTest, WithoutADebuggerTheTextIsDroppedAndTheGameRuns) {
  startLinked();
  logLines({"lost"});
  frame();
  EXPECT_EQ(engine_->logger().takeDebuggerText(), "");
  // A debugger started later is not looked for again.
  CRecordingDebugger late(base_, 4096);
  logLines({"still lost"});
  frame();
  EXPECT_EQ(serveAll(late), 0);
  EXPECT_TRUE(engine_->isStatus(CVelkora::STATUS::STOP));
}

TEST_F(DebuggerLinkTest, TheTextKeptWithoutALinkIsBounded) {
  startEngine(64, 64);
  const std::string line(1000, 'x');
  const size_t limit = 1u << 20;  // what the log keeps
  for (size_t i = 0; i < 2 * limit / line.size(); ++i) engine_->logger().write(1, line);
  const std::string kept = engine_->logger().takeDebuggerText();
  EXPECT_LE(kept.size(), limit);
  EXPECT_GT(kept.size(), limit - line.size() - 1);
  EXPECT_EQ(kept.size() % (line.size() + 1), 0u);
}

TEST_F(DebuggerLinkTest, ADebuggerThatNeverAnswersHoldsABoundedQueue) {
  CRecordingDebugger debugger(base_, 4096);
  CProcessCommunication engineSide(CProcessCommunication::kEngine, base_);
  ASSERT_TRUE(engineSide.usable());
  const std::string big(1u << 20, 'y');
  for (int i = 0; i < 20; ++i) {
    engineSide.sendText(big);
    engineSide.poll();
  }
  EXPECT_TRUE(engineSide.inFlight());
  EXPECT_LE(engineSide.pendingCount() * (big.size() + 1), CProcessCommunication::kPendingLimit);
}

}  // namespace
}  // namespace velkora
