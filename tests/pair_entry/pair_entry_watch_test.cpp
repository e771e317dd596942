// The watch on the fake clock: which exits are fetched and how often, a refresh during a fetch,
// the account change, the notices with their dismissals, and the switch confirmation.
#include "features/pair_entry/pair_entry_watch.h"

#include <gtest/gtest.h>

#include <ctime>

#include "fakes/iso_time.h"
#include "pair_entry/pair_entry_backend.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// Exit 12 is held on the backend with a trial running to 2026-01-20, and the shared watch is reset
// before each test, so every cache, fetch age and dismissal seen here was made by the test itself.
class PairEntryWatchTest : public PairEntryBackendTest {
 protected:
  void SetUp() override {
    PairEntryBackendTest::SetUp();
    PairEntryWatch::resetForTest();
    holdOptions("12", fakes::pairEntrySampleOptions(12, "2026-01-20 10:00:00"));
  }
  PairEntryWatch& watch() { return PairEntryWatch::instance(); }
  // Entry 30 names exit 12 as its pair. That naming, not the exit's own presence in the list, is
  // what makes check fetch the exit.
  ActiveServiceList pair() { return {entryNaming("30", 12), service({{"id", "12"}})}; }

  // As a member it is set before SetUp and undone after TearDown, so the watch is switched on for
  // the whole test.
  TestModeSwitch::Force on{PairEntryWatch::enabled(), true};
};

TEST_F(PairEntryWatchTest, OnlyNamedExitsAreFetchedAndAtMostEvery300Seconds) {
  // Both exits are listed, but no entry names them, so nothing is asked.
  await(watch().check({service({{"id", "12"}}), service({{"id", "14"}})}));
  EXPECT_EQ(backend->requests().size(), 0u);

  await(watch().check(pair()));
  EXPECT_EQ(fetches("12"), 1u);
  ASSERT_TRUE(watch().optionsFor("12"));
  // One second short of the limit, the check is answered from the cache.
  clock.advance(std::chrono::seconds(299));
  await(watch().check(pair()));
  EXPECT_EQ(fetches("12"), 1u);
  // A forced refresh ignores the age.
  await(watch().refresh("12", true));
  EXPECT_EQ(fetches("12"), 2u);
  // Exactly 300 seconds after the last fetch the options are due again, so the limit itself counts
  // as old enough.
  clock.advance(std::chrono::seconds(300));
  await(watch().check(pair()));
  EXPECT_EQ(fetches("12"), 3u);
}

TEST_F(PairEntryWatchTest, AFailedFetchKeepsTheOptionsAndWaitsTheFullAge) {
  await(watch().refresh("12"));
  // The revision counts changes that listeners should see; a failed fetch must leave it alone, as
  // the options stay the same.
  const int64_t before = watch().revision();
  backend->on("GET", "/services/12/entry-options", FakeResponse::json(500, {}));
  await(watch().refresh("12", true));
  EXPECT_EQ(fetches("12"), 2u);
  EXPECT_TRUE(watch().optionsFor("12"));
  EXPECT_EQ(watch().revision(), before);
  // The clock has not been moved since the failure, so an unforced refresh is still within the age
  // and sends nothing. A failing backend is therefore not asked again on every check.
  await(watch().refresh("12"));
  EXPECT_EQ(fetches("12"), 2u);
}

TEST_F(PairEntryWatchTest, ARefreshDuringAFetchReturnsAtOnceForcedOrNot) {
  int calls = 0;
  backend->on("GET", "/services/12/entry-options", [&calls](const fakes::FakeRequest&) {
    auto reply = FakeResponse::json(
        200, {{"data", fakes::pairEntrySampleOptions(12, "2026-01-20 10:00:00")}});
    // Only the first reply is held back, which leaves a window for refreshing during the fetch.
    if (++calls == 1) reply.delay = std::chrono::milliseconds(150);
    return reply;
  });
  const Task<void> first = watch().refresh("12");
  // Waits until the request has reached the backend, so the calls below surely fall inside the
  // running fetch.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return fetches("12") == 1;
  }));
  // Both calls are done at once while no options are cached yet, which shows that they do not wait
  // for the running fetch.
  for (bool force : {false, true}) {
    const Task<void> again = watch().refresh("12", force);
    EXPECT_TRUE(again.done()) << force;
    EXPECT_FALSE(watch().optionsFor("12")) << force;
  }
  await(first);
  // The forced call was dropped, not queued: the count is still 1 after the first fetch ended.
  // Forcing works again from then on.
  EXPECT_EQ(fetches("12"), 1u);
  ASSERT_TRUE(watch().optionsFor("12"));
  await(watch().refresh("12", true));
  EXPECT_EQ(fetches("12"), 2u);
}

TEST_F(PairEntryWatchTest, AnAccountChangeEmptiesTheCacheBeforeFetching) {
  await(watch().check(pair()));
  ASSERT_TRUE(watch().optionsFor("12"));
  signIn("bob", "s2");
  // The new account's fetch never gets a reply, so whatever the listener sees comes from emptying
  // the cache, not from new options.
  backend->on("GET", "/services/12/entry-options", FakeResponse::hang());
  std::vector<bool> cachedAtRaise;
  auto listening =
      watch().addListener([&] { cachedAtRaise.push_back(watch().optionsFor("12") != nullptr); });
  // Not awaited, since the hanging request keeps it from finishing; the loop below only waits for
  // the request to be sent.
  const Task<void> checking = watch().check(pair());
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return fetches("12") == 2;
  }));
  // One change was raised, and the old account's options were already gone by then.
  EXPECT_EQ(cachedAtRaise, std::vector<bool>{false});
}

// Noon leaves room on both sides: adding multiples of 24 hours still lands on the intended local
// date if summer time moves the clock by an hour.
WallTime pairEntryLocalNoon(int y, int mo, int d) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

std::string pairEntryIso(WallTime t) { return fakes::isoTime(t); }

TEST_F(PairEntryWatchTest, TrialNoticesFollowTheDaysLeft) {
  const WallTime now = pairEntryLocalNoon(2026, 3, 10);
  struct Case {
    int days;
    PairEntryNotice notice;
  };
  // Four days left is the plain notice, three to one the reminder, and zero or less the last day,
  // so a trial that ended yesterday still shows the last-day notice. The settings line stays the
  // same throughout.
  for (const Case c :
       {Case{4, PairEntryNotice::trial}, Case{3, PairEntryNotice::trialRemind},
        Case{1, PairEntryNotice::trialRemind}, Case{0, PairEntryNotice::trialLastDay},
        Case{-1, PairEntryNotice::trialLastDay}}) {
    const auto options = EntryOptions::fromJson(
        fakes::pairEntrySampleOptions(12, pairEntryIso(now + std::chrono::hours(24 * c.days))));
    EXPECT_EQ(pairEntryNoticeFor(*options, now), c.notice) << c.days;
    EXPECT_EQ(pairEntrySettingsLineFor(&*options), PairEntrySettingsLine::trial);
  }
}

TEST_F(PairEntryWatchTest, NoticesAndLinesOfEntryStates) {
  struct Case {
    json current;
    std::optional<PairEntryNotice> notice;
    std::optional<PairEntrySettingsLine> line;
  };
  // Notice and settings line are decided apart: an entry that is free forever has a line but no
  // notice, while grace and the direct fallback have a notice but no line. A trial without an end
  // date still gives the trial notice, but no line.
  const std::vector<Case> cases = {
      {{{"kind", "free"}, {"state", "active"}, {"free_forever", true}},
       std::nullopt,
       PairEntrySettingsLine::legacyFree},
      {{{"kind", "free"}, {"state", "active"}},
       PairEntryNotice::freeEntry,
       PairEntrySettingsLine::free},
      {{{"kind", "shared"}, {"state", "active"}}, std::nullopt, PairEntrySettingsLine::paid},
      {{{"kind", "personal"}, {"state", "grace"}}, PairEntryNotice::grace, std::nullopt},
      {{{"kind", "personal"}, {"state", "awaiting_payment"}}, std::nullopt, std::nullopt},
      {{{"kind", "personal"}, {"state", "trial"}}, PairEntryNotice::trial, std::nullopt},
      {{{"kind", "personal"}, {"state", "direct_fallback"}},
       PairEntryNotice::directFallback,
       std::nullopt},
  };
  for (const auto& c : cases) {
    json body = fakes::pairEntrySampleOptions(12, "");
    // The whole record is replaced, so nothing of the sample's own entry remains to affect the
    // case.
    body["current_entry"] = c.current;
    const auto options = EntryOptions::fromJson(body);
    EXPECT_EQ(pairEntryNoticeFor(*options, clock.wallNow()), c.notice) << c.current.dump();
    EXPECT_EQ(pairEntrySettingsLineFor(&*options), c.line) << c.current.dump();
  }
  // A running switch is shown even when the options are not enabled, in the notice and in the
  // settings line.
  json preparing = fakes::pairEntrySampleOptions(12, "");
  preparing["enabled"] = false;
  preparing["switch"] = {{"switch_id", 1}, {"state", "preparing"}};
  const auto switching = EntryOptions::fromJson(preparing);
  EXPECT_EQ(pairEntryNoticeFor(*switching, clock.wallNow()), PairEntryNotice::switching);
  EXPECT_EQ(pairEntrySettingsLineFor(&*switching), PairEntrySettingsLine::switching);
  EXPECT_EQ(pairEntrySettingsLineFor(nullptr), std::nullopt);
}

TEST_F(PairEntryWatchTest, DismissalsHideOnlyTheirStage) {
  // The fake wall clock starts on 2026-01-01; the trial ends in five days.
  holdOptions("12", fakes::pairEntrySampleOptions(
                        12, pairEntryIso(clock.wallNow() + std::chrono::hours(24 * 5))));
  await(watch().refresh("12"));
  ASSERT_EQ(watch().noticeFor("12"), PairEntryNotice::trial);
  const int64_t before = watch().revision();
  watch().dismiss("12", PairEntryNotice::trial);
  EXPECT_EQ(watch().noticeFor("12"), std::nullopt);
  EXPECT_EQ(watch().revision(), before + 1);
  // Dismissing the same notice again changes nothing, so the revision does not rise and listeners
  // are not called for it.
  watch().dismiss("12", PairEntryNotice::trial);
  EXPECT_EQ(watch().revision(), before + 1);
  // Five days left become three, which is the reminder stage; the dismissal of the earlier stage
  // does not cover it.
  clock.jumpWallClock(std::chrono::hours(24 * 2));
  EXPECT_EQ(watch().noticeFor("12"), PairEntryNotice::trialRemind);

  json grace = fakes::pairEntrySampleOptions(14, "");
  grace["current_entry"] = {{"kind", "personal"}, {"state", "grace"}};
  // put stores the options directly, so exit 14 needs no reply from the backend.
  watch().put(*EntryOptions::fromJson(grace));
  watch().dismiss("14", PairEntryNotice::grace);
  // The grace notice cannot be dismissed; it is still there after the call.
  EXPECT_EQ(watch().noticeFor("14"), PairEntryNotice::grace);
}

TEST_F(PairEntryWatchTest, AReadySwitchIsConfirmedByItsTargetsConnect) {
  json options = fakes::pairEntrySampleOptions(12, "");
  options["switch"] = {{"switch_id", 7}, {"state", "ready"}, {"to_entry_service_id", 31}};
  holdOptions("12", options);
  await(watch().refresh("12"));
  // A switch that is ready waits for a connection and is no longer shown as switching.
  EXPECT_NE(watch().noticeFor("12"), PairEntryNotice::switching);

  // Both conditions are needed to confirm: here the entry names exit 12 but is not the target 31,
  // and in the next call service 31 is connected but names no exit.
  await(watch().onConnected(entryNaming("30", 12)));
  EXPECT_TRUE(backend->requests("POST", "/services/12/entry-switch/confirm").empty());
  await(watch().onConnected(service({{"id", "31"}})));
  EXPECT_TRUE(backend->requests("POST", "/services/12/entry-switch/confirm").empty());

  await(watch().onConnected(entryNaming("31", 12)));
  const auto sent = backend->requests("POST", "/services/12/entry-switch/confirm");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"switch_id", 7}, {"device_id", ""}}));
  // Confirming is followed by a second fetch of the options, from which the finished state below
  // is read.
  EXPECT_EQ(fetches("12"), 2u);
  EXPECT_EQ(watch().optionsFor("12")->entrySwitch->state, EntrySwitchState::done);

  // The watch holds no switch for exit 99, so there is nothing to confirm.
  await(watch().onConnected(entryNaming("40", 99)));
  EXPECT_EQ(backend->requests("POST", "/services/99/entry-switch/confirm").size(), 0u);
}

TEST_F(PairEntryWatchTest, ExitIds) {
  EXPECT_EQ(PairEntryWatch::exitIdFor(nullptr), std::nullopt);
  // An entry stands for the exit it names, so entry 30 gives 12, while an ordinary service gives
  // its own id.
  EXPECT_EQ(PairEntryWatch::exitIdFor(entryNaming("30", 12).get()), "12");
  EXPECT_EQ(PairEntryWatch::exitIdFor(service({{"id", "12"}}).get()), "12");
  // Guest and external services, the saved free one and an entry that names no exit have no exit
  // id.
  for (const json& other : {json{{"id", "1"}, {"access", "guest"}}, json{{"id", "free:saved"}},
                            json{{"id", "2"}, {"access", "external"}},
                            json{{"id", "3"}, {"is_ru_auto_pair_entry", true}}}) {
    EXPECT_EQ(PairEntryWatch::exitIdFor(service(other).get()), std::nullopt) << other.dump();
  }
}

TEST_F(PairEntryWatchTest, NothingIsFetchedWhileSwitchedOff) {
  // Overrides the fixture's switch until the end of this test. The list is the one that causes a
  // fetch when the watch is on.
  TestModeSwitch::Force off{PairEntryWatch::enabled(), false};
  await(watch().check(pair()));
  EXPECT_EQ(fetches("12"), 0u);
}

}  // namespace
}  // namespace quelvo
