// The server clock's acceptance rules and the lease reply check that leans on it.
#include "services/speed_recovery_journal/speed_server_clock.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "features/best_location/speed_point.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/speed_test_gate/speed_recovery_failure.h"

namespace quelvo {
namespace {

constexpr const char* kClockBase = "https://api.example.test/api";
constexpr const char* kClockDate = "Sun, 06 Nov 1994 08:49:37 GMT";
// This is kClockDate as Unix seconds, so a deadline can be checked by plain addition. The two
// constants must change together.
constexpr int64_t kClockSeconds = 784111777;

// Builds a sample that the clock accepts. Tests change one field at a time, so a refusal can only
// come from that field. No age is set, which counts as uncached.
SpeedClockSample goodSample() {
  SpeedClockSample s;
  s.date = kClockDate;
  s.currentBase = kClockBase;
  s.matchedBase = kClockBase;
  s.elapsed = std::chrono::milliseconds(300);
  s.status = 200;
  s.url = std::string(kClockBase) + "/health";
  return s;
}

// Asks whether the clock holds a usable time for this base. current() throws when it has none, so
// the exception is the answer here. A failure with another code still returns false but also fails
// the test.
bool clockSet(const std::string& base = kClockBase) {
  try {
    (void)SpeedServerClock::instance().current(base);
    return true;
  } catch (const SpeedRecoveryFailure& f) {
    EXPECT_EQ(f.code(), "clock_unavailable");
    return false;
  }
}

// The clock is one shared instance, so it is cleared on both sides of each test; otherwise an
// accepted sample would leak into the next one. Time moves only through clock.advance().
class SpeedServerClockTest : public ::testing::Test {
 protected:
  void SetUp() override { SpeedServerClock::resetForTest(); }
  void TearDown() override { SpeedServerClock::resetForTest(); }
  ScopedFakeScheduler clock;
};

TEST_F(SpeedServerClockTest, TakesOnlyAQuickUncachedCanonicalAnswerOfTheCurrentBase) {
  struct Case {
    const char* name;
    std::function<void(SpeedClockSample&)> change;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"as is", [](SpeedClockSample&) {}, true},
      {"age 0", [](SpeedClockSample& s) { s.age = "0"; }, true},
      {"age 5", [](SpeedClockSample& s) { s.age = "5"; }, false},
      {"age not a number", [](SpeedClockSample& s) { s.age = "x"; }, false},
      {"date not canonical", [](SpeedClockSample& s) { s.date = "Sunday, 06-Nov-94 08:49:37 GMT"; },
       false},
      {"date unparsable", [](SpeedClockSample& s) { s.date = "yesterday"; }, false},
      {"date beyond the clock's end",
       [](SpeedClockSample& s) { s.date = "Fri, 31 Dec 9999 23:59:59 GMT"; }, false},
      {"date on the clock's last second",
       [](SpeedClockSample& s) { s.date = "Fri, 11 Apr 2262 23:47:16 GMT"; }, true},
      {"no date", [](SpeedClockSample& s) { s.date.reset(); }, false},
      {"another base", [](SpeedClockSample& s) { s.matchedBase = "https://b.test/api"; }, false},
      {"unknown base", [](SpeedClockSample& s) { s.matchedBase.reset(); }, false},
      {"status 304", [](SpeedClockSample& s) { s.status = 304; }, false},
      {"slow answer", [](SpeedClockSample& s) { s.elapsed = std::chrono::milliseconds(5001); },
       false},
      {"plain http elsewhere",
       [](SpeedClockSample& s) { s.url = "http://api.example.test/api/health"; }, false},
      {"plain http on loopback",
       [](SpeedClockSample& s) { s.url = "http://127.0.0.1:8080/api/health"; }, true},
  };
  for (const auto& c : cases) {
    // Without this reset, a sample accepted in an earlier row would keep the clock set, and a
    // later refused row would look accepted.
    SpeedServerClock::resetForTest();
    auto sample = goodSample();
    c.change(sample);
    // A refused sample raises nothing here; the refusal shows only when the clock is read.
    SpeedServerClock::instance().observe(sample);
    EXPECT_EQ(clockSet(), c.accepted) << c.name;
  }
}

TEST_F(SpeedServerClockTest, HoldsThirtySecondsForItsOwnBaseAndGivesWholeSecondDeadlines) {
  SpeedServerClock::instance().observe(goodSample());
  clock.advance(std::chrono::milliseconds(1500));
  // 1.5 s after the sample the clock stands at 784111778.5. The fraction is dropped before the 120
  // s are added, which gives 784111898.
  EXPECT_EQ(SpeedServerClock::instance().fixedDeadline(kClockBase), kClockSeconds + 1 + 120);
  EXPECT_FALSE(clockSet("https://other.test/api"));
  // This brings the sample to exactly 30,000 ms, which is still accepted. One millisecond more
  // ends it, so the limit is inclusive.
  clock.advance(std::chrono::milliseconds(28500));
  EXPECT_TRUE(clockSet());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(clockSet());

  // A minute before the clock's end the deadline stops at that end.
  SpeedServerClock::resetForTest();
  auto late = goodSample();
  late.date = "Fri, 11 Apr 2262 23:46:16 GMT";
  SpeedServerClock::instance().observe(late);
  clock.advance(std::chrono::milliseconds(1500));
  // The date is second 9223371976. Adding 1 and 120 would give 9223372097, past the last whole
  // second that signed 64-bit nanoseconds can hold, so the deadline is cut to 9223372036.
  EXPECT_EQ(SpeedServerClock::instance().fixedDeadline(kClockBase), int64_t{9223372036});
}

TEST_F(SpeedServerClockTest, AGrantNeedsAPointAddressTheBudgetAndTimeLeft) {
  MyAPI::resetForTest();
  // Makes the current base the one the sample is observed for, since parse() is given no base of
  // its own.
  MyAPI::hooks().endpoint.currentBase = [] { return std::string(kClockBase); };
  // The lease expires one second after the sample's time, the smallest whole number of seconds
  // still left. The refused rows below use the sample's own second.
  nlohmann::json good = {{"id", std::string(32, 'a')},      {"token", std::string(64, 'b')},
                         {"url", "https://10.1.2.3:19443"}, {"certificate_pem", "pem"},
                         {"max_bytes", 67108864},           {"expires", kClockSeconds + 1}};
  // Must run before the sample is observed. A missing clock is thrown as a failure, while a bad
  // reply comes back as an empty result, and callers have to handle both.
  EXPECT_THROW(SpeedGrant::parse(good), SpeedRecoveryFailure) << "no clock yet";
  SpeedServerClock::instance().observe(goodSample());
  EXPECT_TRUE(SpeedGrant::parse(good).has_value());
  struct Case {
    const char* key;
    nlohmann::json value;
  };
  // Each row replaces one field of the good reply. The string "784111778" is the accepted expiry
  // with the wrong type, so numbers in text are not converted. 67108863 is one byte short of the
  // accepted budget.
  const std::vector<Case> refused = {
      {"url", "https://10.1.2.3:19443/"},
      {"url", "https://point.test:19443"},
      {"url", "https://[::1]:19443"},
      {"url", "https://10.1.2.3:443"},
      {"url", "https://10.1.2.3:19443?a=1"},
      {"url", "https://10.1.2.3:19443#f"},
      {"url", "https://u@10.1.2.3:19443"},
      {"max_bytes", 67108863},
      {"expires", kClockSeconds},
      {"expires", "784111778"},
      {"token", 7},
      {"certificate_pem", nullptr},
  };
  for (const auto& c : refused) {
    auto reply = good;
    reply[c.key] = c.value;
    EXPECT_FALSE(SpeedGrant::parse(reply).has_value()) << c.key << " " << c.value.dump();
  }
  // The fixture resets only the clock, so this test removes its own endpoint hook.
  MyAPI::resetForTest();
}

}  // namespace
}  // namespace quelvo
