/*
 * Checks how log lines are formatted, scrubbed, throttled and filtered by level, reading them back
 * through a LogCapture that each test sets up first. The tests that depend on throttling also
 * install a clock that moves only when told to, so no test waits for real time. Clock and level
 * are set through free functions and outlast a test unless put back.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// A hand-moved clock for the throttle.
class ManualLogClock {
 public:
  ManualLogClock() {
    // The installed function keeps a pointer to this object, so the object must stay where it is
    // until the destructor takes the function out again.
    previous_ = setLogClock([this] { return now_; });
  }
  ~ManualLogClock() { setLogClock(std::move(previous_)); }
  void advance(std::chrono::steady_clock::duration d) { now_ += d; }

 private:
  // Starts at the clock's zero and moves only through advance().
  std::chrono::steady_clock::time_point now_{};
  LogClock previous_;
};

// A bare tag gets brackets, one that already has them is left alone, and a sign goes in front of
// the tag. Scrubbing sees the finished line: "s3cr3t" is recognised only by the "token=" that the
// format string puts before it.
TEST(Logger, FormatsTagSignAndScrubsTheText) {
  LogCapture capture;
  constexpr Logger kApi("API");
  constexpr Logger kDaemon("[daemon]");
  kApi.debug("GET {} -> {}", "/account/info", 200);
  kApi.sign("❌").warn("auth network failure: {}", "timeout");
  kDaemon.info("reply for {} token={}", "a@b.io", "s3cr3t");
  logLine(LogLevel::error, "[STARTUP] gate failed: Bearer abc");
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "[API] GET /account/info -> 200",
                                 "❌ [API] auth network failure: timeout",
                                 "[daemon] reply for <email> token=<redacted>",
                                 "[STARTUP] gate failed: Bearer <redacted>",
                             }));
}

TEST(Logger, ThrottlesIdenticalLinesAndCountsWhatItHeldBack) {
  LogCapture capture;
  ManualLogClock clock;
  constexpr Logger kLog("VPN");

  kLog.debug("poll failed");
  kLog.debug("poll failed");
  kLog.debug("poll failed");
  kLog.debug("poll ok");     // a different line is not held back
  kLog.warn("poll failed");  // nor the same text at another level
  // One millisecond short of the window, so the next line is still held back. It is the third one
  // held, after the two repeats above.
  clock.advance(kLogRepeatWindow - 1ms);
  kLog.debug("poll failed");
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"[VPN] poll failed", "[VPN] poll ok", "[VPN] poll failed"}));

  // Completes the window counted from the first written line; held lines do not restart it. The
  // next line is written and reports the 3 held ones, and the repeat after it opens a new count of
  // 1.
  clock.advance(1ms);
  kLog.debug("poll failed");
  kLog.debug("poll failed");
  clock.advance(kLogRepeatWindow);
  kLog.debug("poll failed");
  ASSERT_EQ(capture.lines().size(), 5u);
  EXPECT_EQ(capture.lines()[3], "[VPN] poll failed (repeated 3 more times)");
  EXPECT_EQ(capture.lines()[4], "[VPN] poll failed (repeated 1 more times)");

  // Nothing was held back in this window, so the line carries no count.
  clock.advance(kLogRepeatWindow);
  kLog.debug("poll failed");
  EXPECT_EQ(capture.lines().back(), "[VPN] poll failed");
}

TEST(Logger, ForgetsOldLinesBeyondItsMemoryAndFiltersByLevel) {
  LogCapture capture;
  ManualLogClock clock;
  constexpr Logger kLog("x");
  kLog.debug("first");
  // The clock stands still here, so only the limit on remembered lines can explain why "first" is
  // written again.
  for (size_t i = 0; i < kLogThrottleMemory; ++i) kLog.debug("line {}", i);
  kLog.debug("first");  // pushed out of the memory: written again rather than counted
  EXPECT_EQ(capture.lines().back(), "[x] first");

  setLogLevel(LogLevel::warn);
  capture.clear();
  kLog.debug("quiet");
  kLog.info("quiet");
  kLog.error("loud");
  // Put back before the check, so that the later tests do not inherit the higher level.
  setLogLevel(LogLevel::debug);
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"[x] loud"});
}

}  // namespace
}  // namespace quelvo
