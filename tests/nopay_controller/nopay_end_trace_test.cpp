// The end-trace ledger across restarts and the post-end network check's passes and report.
#include "features/nopay/state/nopay_end_trace.h"

#include <gtest/gtest.h>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/state/nopay_clock.h"
#include "services/prefs/prefs.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using std::chrono::milliseconds;

class NopayEndTraceTest : public ::testing::Test {
 protected:
  // Prefs is shared by the whole process, so marks left by one test would make a later test's
  // claims fail.
  NopayEndTraceTest() { Prefs::resetForTest(); }

  bool claim(NopayEndTraceLedger& ledger, int64_t trial, NopayEndMark mark) {
    Task<bool> claiming = ledger.claim(trial, mark);
    // A claim finishes through the scheduler, so the fake clock has to run until idle before the
    // result can be read.
    clock.runUntilIdle();
    EXPECT_TRUE(claiming.done());
    return claiming.get();
  }

  // Claims and the waits of the network check run on this fake scheduler, so seconds of pause cost
  // no real time.
  ScopedFakeScheduler clock;
};

class NopayEndTraceSink : public NopayEventSink {
 public:
  void log(std::string name, NopayJson props) override { events.emplace_back(name, props); }
  std::vector<std::pair<std::string, NopayJson>> events;
};

TEST_F(NopayEndTraceTest, AMarkIsGrantedOncePerTrialAcrossRestarts) {
  NopayEndTraceLedger ledger;
  EXPECT_TRUE(claim(ledger, 7, NopayEndMark::postEndNet));
  EXPECT_FALSE(claim(ledger, 7, NopayEndMark::postEndNet));
  EXPECT_TRUE(claim(ledger, 7, NopayEndMark::selfStopped));
  // A new ledger over the same Prefs stands for a restart: it must find the marks the first one
  // saved.
  NopayEndTraceLedger restarted;
  EXPECT_FALSE(claim(restarted, 7, NopayEndMark::postEndNet));
  // Only one trial's marks are kept. Claiming for trial 8 displaces those of trial 7, which is why
  // 7 is granted once more below.
  EXPECT_TRUE(claim(restarted, 8, NopayEndMark::postEndNet));
  NopayEndTraceLedger again;
  EXPECT_TRUE(claim(again, 7, NopayEndMark::postEndNet));
}

TEST_F(NopayEndTraceTest, AStoredTrialAsAFloatCountsAndForeignRecordsAreIgnored) {
  // The id 7.0 has to match the integer 7, and the 3 among the marks is skipped without losing the
  // valid mark beside it.
  Prefs::resetForTest({{std::string(kNopayEndTraceKey),
                        PrefValue(std::string(R"({"trial": 7.0, "marks": ["postEndNet", 3]})"))}});
  NopayEndTraceLedger ledger;
  EXPECT_FALSE(claim(ledger, 7, NopayEndMark::postEndNet));
  EXPECT_TRUE(claim(ledger, 7, NopayEndMark::selfStopped));

  // An unreadable record counts as empty, so the claim is granted instead of failing.
  Prefs::resetForTest({{std::string(kNopayEndTraceKey), PrefValue(std::string("[not json"))}});
  NopayEndTraceLedger fresh;
  EXPECT_TRUE(claim(fresh, 7, NopayEndMark::postEndNet));
}

TEST_F(NopayEndTraceTest, SelfStoppersAreTheTunnelsOwnSide) {
  for (const char* by : {"extension", "service", "daemon"}) EXPECT_TRUE(nopaySelfStopBy(by)) << by;
  for (const char* by : {"user", "app", ""}) EXPECT_FALSE(nopaySelfStopBy(by)) << by;
  EXPECT_FALSE(nopaySelfStopBy(std::nullopt));
}

TEST_F(NopayEndTraceTest, APostEndPassFailingFastIsRepeatedOnceAfterThePause) {
  struct Case {
    const char* name;
    std::vector<NopayScriptedHead::Answer> answers;
    size_t probes;
    NopayJson props;
  };
  // A pass sends two probes side by side and lasts as long as the slower one. In the first case
  // 200 ms, a pause of 2000 ms and 60 ms make 2260. One success is enough, and when both fail the
  // first probe's code is reported, or "other" if there is none.
  const Case cases[] = {
      {"quick failure, then a fine second pass",
       {{false, 200, "dns"}, {false, 200, "timeout"}, {true, 50, {}}, {false, 60, "reset"}},
       4,
       {{"ok", true}, {"ms", 2260}}},
      {"slow failure: no second pass",
       {{false, 3000, "timeout"}, {false, 3000, "dns"}},
       2,
       {{"ok", false}, {"ms", 3000}, {"err_code", "timeout"}}},
      {"both fail twice without a code",
       {{false, 100, {}}, {false, 100, {}}, {false, 100, {}}, {false, 100, {}}},
       4,
       {{"ok", false}, {"ms", 2200}, {"err_code", "other"}}},
      {"one of two answers",
       {{false, 40, "refused"}, {true, 80, {}}},
       2,
       {{"ok", true}, {"ms", 80}}},
  };
  for (const Case& tc : cases) {
    auto head = std::make_shared<NopayScriptedHead>();
    head->queued = tc.answers;
    NopayEndTraceSink sink;
    NopayClock nopayClock;
    NopayPostEndNet check(head, sink, nopayClock);
    Task<bool> running = check.run();
    // Ten seconds exceed the longest case, 3000 ms, so each check is finished by then.
    clock.advance(milliseconds(10000));
    ASSERT_TRUE(running.done()) << tc.name;
    EXPECT_EQ(running.get(), tc.props["ok"].get<bool>()) << tc.name;
    EXPECT_EQ(head->probes(), tc.probes) << tc.name;
    // Two passes still give one report, sent after the last of them.
    ASSERT_EQ(sink.events.size(), 1u) << tc.name;
    EXPECT_EQ(sink.events[0].first, "nopay_post_end_net");
    EXPECT_EQ(sink.events[0].second, tc.props) << tc.name;
  }
}

}  // namespace
}  // namespace quelvo::testing
