// Missing split exits: which destinations count as missing, the watch that fetches the
// configuration on the fake clock, and the stored dismissals of down exits.
#include "services/split_routing/split_missing_exits.h"

#include "composition/split_exit_wiring.h"
#include "pages/home/home_seams.h"
#include "services/my_api/kestrix_api.h"
#include "services/split_routing/split_exit_dismissals.h"
#include "split_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

// Checks three connected pieces: the pure function that lists destinations no service answers to,
// the watch that fetches the configuration and publishes that list, and the stored dismissals of
// down exits. The watch tests run check() against a fake backend, count its requests and move the
// fake clock to cross the freshness limit. The dismissal tests compare the set in memory with the
// stored list after each step. Watch and dismissals are process-wide instances that the base
// fixture resets around each test, while the last test also installs hooks and puts those back
// itself.
ActiveServicePtr splitMissingExitsService(std::string id,
                                          std::function<void(ActiveServiceFields&)> more = {}) {
  ActiveServiceFields f{.id = std::move(id)};
  if (more) more(f);
  return std::make_shared<const ActiveService>(std::move(f));
}
// Split routing switched on, with access and tier left at their defaults, is what makes a service
// an owner; the guest and free variants further down are not.
ActiveServicePtr splitOwner(std::string id) {
  return splitMissingExitsService(std::move(id),
                                  [](ActiveServiceFields& f) { f.splitTunneling = true; });
}
// Having a splitExit status at all is what marks the service as down for reconcile; a plain
// service counts as up.
ActiveServicePtr splitMissingExitsDown(std::string id, std::string via) {
  return splitMissingExitsService(std::move(id), [via](ActiveServiceFields& f) {
    f.splitExit = SplitExitStatus{.entry = via, .via = via};
  });
}

LocationSplitConfig splitMissingExitsConfig(std::string entry, std::string others,
                                            std::vector<std::string> destinations) {
  LocationSplitConfig c;
  c.entryServiceId = std::move(entry);
  c.others = std::move(others);
  // Rule ids follow the position, so the first destination becomes "custom:0"; the fingerprint
  // test relies on that.
  for (size_t i = 0; i < destinations.size(); ++i)
    c.rules.push_back({"custom:" + std::to_string(i), destinations[i]});
  return c;
}

TEST(SplitMissingDestinations, WhatCountsAsMissing) {
  const ActiveServiceList services{
      splitMissingExitsService("1"),
      splitMissingExitsService("5",
                               [](ActiveServiceFields& f) { f.corporateOrganizationId = "org"; }),
      splitMissingExitsService("6", [](ActiveServiceFields& f) { f.access = "guest"; }),
  };
  // One group points at an absent id, one at a listed service and one at a word that is no id, so
  // only "9" can be missing.
  const std::vector<AppRoutePreset> apps{AppRoutePreset("app:1", "A", {"/a"}, "9"),
                                         AppRoutePreset("app:2", "B", {"/b"}, "1"),
                                         AppRoutePreset("app:3", "C", {"/c"}, "vpn")};
  // In the row with others "9", rules "12" and "9" and the group on "9", the id 9 is named three
  // times but reported once, and "12" precedes "9" because ids sort as text. "0123" and the
  // nineteen-digit number are not ids, so they are ignored and not reported.
  struct Case {
    const char* name;
    LocationSplitConfig config;
    std::vector<AppRoutePreset> presets;
    std::vector<std::string> missing;
  } cases[] = {
      {"no entry, whatever the rules", splitMissingExitsConfig("", "99", {"98"}), apps, {}},
      {"entry, direct, block, words and not-quite ids",
       splitMissingExitsConfig("1", "direct",
                               {"1", "block", "vpn", "", "0123", "1234567890123456789"}),
       {},
       {}},
      {"a corporate destination is missing, a guest one is not",
       splitMissingExitsConfig("1", "direct", {"5", "6"}),
       {},
       {"5"}},
      {"others, rules and programs name one absent id thrice, sorted as text",
       splitMissingExitsConfig("1", "9", {"12", "9"}),
       apps,
       {"12", "9"}},
      {"an application exit equal to the entry counts as none",
       splitMissingExitsConfig("1", "direct", {}),
       {AppRoutePreset("app:2", "B", {"/b"}, "1")},
       {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(splitMissingDestinations(c.config, services, c.presets), c.missing) << c.name;
}

// Starts signed in, with a configuration whose exits are 1486, which is listed, and 777, which is
// not. A plain check(services) therefore publishes exactly "777".
class MissingExitsWatchTest : public SplitTest {
 protected:
  // The base set-up resets the watch, so it has to run before the account and the answer are put
  // in place.
  void SetUp() override {
    SplitTest::SetUp();
    signIn("acc-1");
    answerConfig(splitMissingExitsConfig("1485", "direct", {"1486", "777"}));
  }
  // Calling it again replaces the answer for later fetches, which is how tests change the
  // configuration midway.
  void answerConfig(const LocationSplitConfig& c) {
    backend->on("GET", "/split-tunneling", FakeResponse::success(json(c.toJson())));
  }
  // Counts from the start of the test, so expected numbers add up across steps.
  size_t fetches() const { return backend->requests("GET", "/split-tunneling").size(); }
  // Waits for the check to finish. Tests that look at the state while a fetch is open call
  // watch().check directly.
  void check(const ActiveServiceList& services, bool force = false) {
    Task<void> t = watch().check(services, force);
    await(t);
  }
  static SplitMissingExitsWatch& watch() { return SplitMissingExitsWatch::instance(); }

  ActiveServiceList services{splitOwner("1485"), splitMissingExitsService("1486")};
};

TEST_F(MissingExitsWatchTest, FetchesOncePerListWithinTheFreshnessAndAgainWhenForced) {
  int raised = 0;
  auto listening = watch().revision.addListener([&] { ++raised; });
  check(services);
  EXPECT_EQ(fetches(), 1u);
  EXPECT_EQ(watch().entryServiceId, "1485");
  EXPECT_EQ(watch().missing(), (std::vector<std::string>{"777"}));
  ASSERT_TRUE(watch().config);
  EXPECT_EQ(watch().config->entryServiceId, "1485");
  EXPECT_GT(raised, 0);

  check(services);
  // One second short of the limit, so the stored result still counts as fresh.
  clock.advance(599s);
  check(services);
  EXPECT_EQ(fetches(), 1u) << "same account and list within 600 s";
  check(services, true);
  EXPECT_EQ(fetches(), 2u) << "force";
  // The latest fetch was the forced one; 601 s after it the 600 s window is over and an unforced
  // check fetches again.
  clock.advance(601s);
  check(services);
  EXPECT_EQ(fetches(), 3u) << "stale";
  // The clock has not moved since the last fetch, so only the extra service 1490 can cause this
  // one.
  check({splitOwner("1485"), splitMissingExitsService("1486"), splitMissingExitsService("1490")});
  EXPECT_EQ(fetches(), 4u) << "another list";

  // While a check waits for the backend a second one returns at once, its force lost.
  Task<void> running = watch().check(services, true);
  Task<void> second = watch().check(services, true);
  // Must be read before `running` is awaited: it shows that the second check ended while the first
  // was still open. The count then rises by one, from 4 to 5, not by two.
  EXPECT_TRUE(second.done());
  await(running);
  EXPECT_EQ(fetches(), 5u);
}

TEST_F(MissingExitsWatchTest, WithoutASplitOwnerEverythingIsClearedWithoutAFetch) {
  check(services);
  // Without something published first, the clearing below would prove nothing.
  ASSERT_FALSE(watch().missing().empty());
  // A guest's split routing and the free tariff's own rules own no split configuration.
  check({splitMissingExitsService("1485"),
         splitMissingExitsService("1486",
                                  [](ActiveServiceFields& f) {
                                    f.splitTunneling = true;
                                    f.access = "guest";
                                  }),
         splitMissingExitsService("free:0f1e", [](ActiveServiceFields& f) {
           f.splitTunneling = true;
           f.vpnTier = "free";
         })});
  // Still the one fetch from the first check: a list without an owner is settled locally.
  EXPECT_EQ(fetches(), 1u);
  EXPECT_EQ(watch().entryServiceId, "");
  EXPECT_TRUE(watch().missingIds.empty());
  EXPECT_FALSE(watch().config);
  EXPECT_FALSE(watch().lastCheckKey);
}

TEST_F(MissingExitsWatchTest, AnotherAccountClearsTheStateBeforeItsFetch) {
  check(services);
  ASSERT_EQ(watch().missing(), (std::vector<std::string>{"777"}));
  signIn("acc-2");
  answerConfig(splitMissingExitsConfig("1485", "direct", {"778"}));
  Task<void> next = watch().check(services);
  // Read between starting the check and awaiting it, so the old account's 777 is seen to go before
  // the new answer arrives, not because of it.
  EXPECT_TRUE(watch().missingIds.empty()) << "cleared before the answer";
  EXPECT_FALSE(watch().config);
  await(next);
  EXPECT_EQ(watch().missing(), (std::vector<std::string>{"778"}));
  EXPECT_EQ(fetches(), 2u);
}

TEST_F(MissingExitsWatchTest, AFailedFetchKeepsWhatWasPublishedAndTriesAgainNextTime) {
  check(services);
  backend->on("GET", "/split-tunneling", FakeResponse::refusal(500, "down"));
  check(services, true);
  EXPECT_EQ(watch().missing(), (std::vector<std::string>{"777"}));
  // The mark has to be released on failure too, or the next check would look like an overlapping
  // one and return at once.
  EXPECT_FALSE(watch().checking);
  // A successful reply can still be unusable: an array where an object is expected is treated like
  // a failed fetch, and 777 stays.
  backend->on("GET", "/split-tunneling", FakeResponse::success(json::array()));
  check(services, true);
  EXPECT_EQ(watch().missing(), (std::vector<std::string>{"777"})) << "no data object";
  // The first fetch, the refused one and the array: each forced check reached the backend.
  EXPECT_EQ(fetches(), 3u);
}

TEST_F(MissingExitsWatchTest, ProgramGroupsCountAndADismissalHoldsUntilTheSetChanges) {
  // Saved before the check, which takes program groups into account as well; 555 is in no service
  // list, so it joins 777.
  ASSERT_TRUE(result(AppRoutePresetStore::instance().save(
      {AppRoutePreset("app:1", "Games", {"flatpak:com.valvesoftware.Steam"}, "555")})));
  check(services);
  EXPECT_EQ(watch().missing(), (std::vector<std::string>{"555", "777"}));

  watch().dismiss();
  EXPECT_TRUE(watch().missing().empty());
  // dismiss() only hides the result of missing(); the ids found stay in missingIds.
  EXPECT_EQ(watch().missingIds.size(), 2u);
  check(services, true);
  EXPECT_TRUE(watch().missing().empty()) << "the same set stays away";

  // Adding 778 makes a different set, so the dismissal lapses and the whole set returns, with the
  // two ids that had been dismissed.
  answerConfig(splitMissingExitsConfig("1485", "direct", {"1486", "777", "778"}));
  check(services, true);
  EXPECT_EQ(watch().missing(), (std::vector<std::string>{"555", "777", "778"}));
}

TEST_F(MissingExitsWatchTest, AdoptingRaisesOnlyWhenTheFingerprintChanges) {
  int raised = 0;
  auto listening = watch().revision.addListener([&] { ++raised; });
  auto c = splitMissingExitsConfig("1485", "direct", {"1486"});
  watch().adoptConfig(c);
  c.revision = 9;  // not part of the fingerprint
  // Presets are left out as well, so this second adoption has the same fingerprint and raises
  // nothing.
  c.presets.push_back({.id = "custom:0", .name = "x"});
  watch().adoptConfig(c);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(watch().configFingerprint, "1485|direct|custom:0>1486");
  // A new destination changes the fingerprint and nullopt removes it, so the count goes from 1 to
  // 3.
  watch().adoptConfig(splitMissingExitsConfig("1485", "direct", {"1487"}));
  watch().adoptConfig(std::nullopt);
  EXPECT_EQ(raised, 3);
  EXPECT_FALSE(watch().configFingerprint);
}

class ExitDismissalsTest : public SplitTest {
 protected:
  static SplitExitDismissals& dismissals() { return SplitExitDismissals::instance(); }
  // Reads the preference itself, not the instance's set, so a change that was never written shows
  // up. A key never written gives nullopt, which differs from an empty list.
  std::optional<std::vector<std::string>> stored() {
    return prefs().getStringList(kSplitExitDismissedKey);
  }
  void run(Task<void> t) { await(t); }
};

TEST_F(ExitDismissalsTest, LoadsOnceAndDismissalsAddToTheStoredOnes) {
  // Has to be stored before the first load, since the second load does not raise again.
  ASSERT_TRUE(result(prefs().setStringList(kSplitExitDismissedKey, {"9"})));
  int raised = 0;
  auto listening = dismissals().revision.addListener([&] { ++raised; });
  run(dismissals().load());
  run(dismissals().load());
  EXPECT_TRUE(dismissals().loaded());
  EXPECT_EQ(raised, 1) << "the end of loading, once";
  run(dismissals().dismiss({"12"}));
  EXPECT_EQ(dismissals().dismissed(), (std::set<std::string>{"12", "9"}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"12", "9"})) << "sorted as text";
}

TEST_F(ExitDismissalsTest, ReconcileForgetsExitsNoLongerDownAndStoresTheSortedRest) {
  // The repeated "9" collapses, and the stored order is that of text, not of numbers or of
  // arrival.
  run(dismissals().dismiss({"9", "12", "9"}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"12", "9"}));
  run(dismissals().dismiss({"12"}));  // nothing new: nothing raised or written

  run(dismissals().reconcile({}));
  EXPECT_EQ(dismissals().dismissed().size(), 2u) << "an empty list forgets nothing";
  // 12 is still down and stays; 9 is listed without a down status, so it has recovered and is
  // forgotten.
  run(dismissals().reconcile({splitMissingExitsDown("12", "1485"), splitMissingExitsService("9")}));
  EXPECT_EQ(dismissals().dismissed(), (std::set<std::string>{"12"}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"12"}));
  run(dismissals().reconcile({splitMissingExitsService("1")}));
  EXPECT_TRUE(dismissals().dismissed().empty()) << "no longer listed";
  // Forgetting the last exit stores an empty list; the key itself remains.
  EXPECT_EQ(stored(), (std::vector<std::string>{}));
}

TEST_F(ExitDismissalsTest, TheHomeAndTheEnrolmentReplyReachTheWatches) {
  // Connects the home seams and the enrolment hooks to the watches; the calls below go through
  // those hooks only.
  installSplitExitNeighbours();
  int told = 0;
  auto listening = homeSeams().listenSplitExitUnavailable([&] { ++told; });
  const auto& enrolment = KestrixApi::enrolmentHooks();
  enrolment.reportSplitExits("1485", enrolment.parseSplitExitHeader(" 1486 ,x"));
  EXPECT_EQ(SplitExitNotice::current().at("1485"), (std::vector<std::string>{"1486"}));
  // An empty header parses to an empty list, and reporting that removes the entry. With the report
  // before it, the listener has been told twice.
  enrolment.reportSplitExits("1485", enrolment.parseSplitExitHeader(""));
  EXPECT_TRUE(SplitExitNotice::current().empty()) << "a reply without the header clears";
  EXPECT_EQ(told, 2);

  run(dismissals().dismiss({"12"}));
  // This hook gives the test no task to await, so the result is polled for.
  homeSeams().splitExitReconcile({splitMissingExitsService("12")});
  EXPECT_TRUE(until([] { return SplitExitDismissals::instance().dismissed().empty(); }));
  HomeSeams::resetForTest();
  KestrixApi::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
