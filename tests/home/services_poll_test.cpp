// The services list on home: the poll schedule, the single-flight revalidation against the fake
// backend, and what a failed, partial or identical answer does to the list and the home error.
#include <glib/gstdio.h>

#include <atomic>
#include <mutex>

#include "home_harness.h"
#include "localization/translations.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/http/http_error.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The services read as a script: counted, answered at once (a list or a failure) or held.
struct ScriptedReads {
  // Goes up on each call of the scripted read, before the branches, so held and failed reads count
  // as well.
  int count = 0;
  ActiveServiceList answer;
  bool fail = false;
  // While set, this takes precedence over fail and answer: the caller gets this completer's future
  // and stays pending until the test completes it.
  std::optional<Completer<ServicesRead>> hold;
};
// Global because the seam is replaced by a free function, which has no fixture to read from. State
// would leak from one test to the next without the reset in script().
ScriptedReads gReads;

Task<ServicesRead> servicesPollScriptedRead(AccountRequestScope, OwnerTest) {
  ++gReads.count;
  if (gReads.hold) return gReads.hold->future();
  if (gReads.fail) {
    return readyTask(
        ServicesRead::expected(UserText::translated("server_temporarily_unavailable")));
  }
  return readyTask(ServicesRead::data(gReads.answer));
}

class ServicesPollTest : public HomeHarness {
 protected:
  // Call this before mount(), since the launch does its own load and would otherwise miss the
  // script. It also clears gReads, so answer, fail and hold must be set after it.
  void script() {
    gReads = {};
    homeSeams().performActiveServicesRead.replace(servicesPollScriptedRead);
  }
  // Moves fake time one poll interval at a time instead of in a single jump. At 5 s a tick,
  // ticks(36) covers 180 s.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) advance(kServicesPollInterval);
  }
  // No selection reads as an empty string, so a comparison with an expected id fails cleanly
  // instead of dereferencing null.
  static std::string selectedId(HomePageState& home) {
    const auto& s = home.model().selection._selectedService;
    return s ? s->id : "";
  }
  // An empty string stands for no error, which lets a test compare with "" instead of checking the
  // optional first.
  std::string homeError() {
    const auto& e = state().model().error._homeError;
    return e ? *e : "";
  }
};

TEST_F(ServicesPollTest, TheScheduleRevalidatesEverySixthTickOrEverySixtiethWhileInactive) {
  script();
  auto& home = mount();
  gReads.count = 0;  // the launch's own load
  // Five ticks stay below the threshold and the sixth reads. The next block of six proves that the
  // count starts again after a read.
  ticks(5);
  EXPECT_EQ(gReads.count, 0);
  ticks(1);
  EXPECT_EQ(gReads.count, 1);
  ticks(6);
  EXPECT_EQ(gReads.count, 2);

  // The last tick has just read, so the inactive count starts from zero: 59 ticks pass in silence
  // and the 60th reads.
  home.model().lifecycle._appInactive = true;
  ticks(59);
  EXPECT_EQ(gReads.count, 2);
  ticks(1);
  EXPECT_EQ(gReads.count, 3);

  // In the background nothing is revalidated.
  home.model().lifecycle._appInactive = false;
  // The inactive flag is cleared first, so the background flag alone must stop the reads. Twelve
  // ticks would give two reads on the normal schedule.
  home.model().lifecycle._inBackground = true;
  ticks(12);
  EXPECT_EQ(gReads.count, 3);
}

// A change of IP ends with a word: once the list no longer shows it running, home names the
// place and the address it moved to; a restart that ends says nothing of an address.
TEST_F(ServicesPollTest, AChangeOfIpThatEndsNamesTheNewAddress) {
  script();
  const json place = {{"location", "Amsterdam, Netherlands"}, {"ipv4", "203.0.113.10"}};
  json moving = serviceJson("1485", place);
  moving["operation"] = {{"kind", "change_ip"}, {"since", "2026-12-31T10:00:00Z"}};
  // The notice depends on two answers in a row: one that shows the operation running, then one for
  // the same service without it. This is the first of them, and it must raise nothing by itself.
  gReads.answer = {serviceOf(moving)};
  auto& home = mount();
  await(home._revalidateActiveServersInBackground());
  EXPECT_FALSE(notice());
  json moved = serviceJson("1485", place);
  moved["ipv4"] = "203.0.113.77";
  gReads.answer = {serviceOf(moved)};
  await(home._revalidateActiveServersInBackground());
  settle();
  ASSERT_TRUE(notice());
  const std::string word =
      tr("change_ip_done", {{"place", "Amsterdam, Netherlands"}, {"ip", "203.0.113.77"}});
  // rfind with position 0 is a prefix test: it gives 0 when the text begins with the word and npos
  // otherwise. Text after the word is therefore allowed.
  EXPECT_EQ(tester.textOf(Key("home-tunnel-notice")).rfind(word, 0), 0u)
      << tester.textOf(Key("home-tunnel-notice"));

  // The first notice is still up here. A new mount gives the restart case a page of its own, so
  // the final check can't see the old notice.
  unmount();
  json restarting = serviceJson("1485", place);
  restarting["operation"] = {{"kind", "restart"}, {"since", "2026-12-31T10:00:00Z"}};
  gReads.answer = {serviceOf(restarting)};
  auto& again = mount();
  await(again._revalidateActiveServersInBackground());
  // The operation is gone and the address unchanged. This is the same transition as above except
  // for the kind, so a notice here would mean the kind was ignored.
  gReads.answer = {serviceOf(serviceJson("1485", place))};
  await(again._revalidateActiveServersInBackground());
  settle();
  EXPECT_FALSE(notice());
}

TEST_F(ServicesPollTest, ProvisioningRevalidatesEveryTickFor180sThenFallsBack) {
  script();
  // An empty protocols list is what makes this service count as still being provisioned, and that
  // turns on the fast schedule.
  gReads.answer = {serviceOf(serviceJson("svc-new", {{"protocols", json::array()}}))};
  auto& home = mount();
  await(home._revalidateActiveServersInBackground());
  ASSERT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-new"});
  gReads.count = 0;
  // 36 ticks of 5 s reach exactly 180 s, and the 36th still reads, so the limit is inclusive.
  ticks(36);  // 5 s to 180 s after the set was first seen
  EXPECT_EQ(gReads.count, 36);
  // Past the limit the six-tick schedule is back, counted from the last fast read: five silent
  // ticks, then a read on the next one.
  ticks(5);
  EXPECT_EQ(gReads.count, 36);
  ticks(1);
  EXPECT_EQ(gReads.count, 37);

  // A services-cache change gives twelve fast ticks.
  home.model().services._fastPollsLeft = kFastPollsAfterCacheChange;
  gReads.count = 0;
  // One tick more than the allowance: twelve read and the thirteenth doesn't, because the normal
  // schedule needs six ticks since the last read. The 180 s window has passed by now, so these
  // reads come from the counter alone.
  ticks(13);
  EXPECT_EQ(gReads.count, 12);
}

TEST_F(ServicesPollTest, UnderBackoffScheduledTicksWaitAndTheNextTickAfterItFetches) {
  script();
  auto& home = mount();
  // This offset keeps the sixth tick off the edge of the backoff. A failure seen at 2 s holds
  // reads until 32 s, so the tick at 30 s is refused and the one at 35 s is past it.
  advance(Duration(2000));
  gReads.count = 0;  // the launch's own load
  HttpClientError down(HttpErrorKind::connectionError, nullptr,
                       ErrorCause{CauseKind::Socket, "Connection refused", 111, {}, 0}, "refused");
  ApiBackoff::instance().observe(&down);
  // Checks the precondition: if the backoff had not engaged, the zero reads expected below would
  // fail for a misleading reason.
  ASSERT_FALSE(ApiBackoff::instance().allow());
  ticks(6);  // the sixth tick falls inside the 30 s backoff
  EXPECT_EQ(gReads.count, 0);
  // A refused tick still counts and the counter isn't reset, so the read stays due. That is why
  // the very next tick fetches instead of waiting for six more.
  EXPECT_EQ(home.model().services._ticksSinceRevalidate, 6);
  ticks(1);
  EXPECT_EQ(gReads.count, 1);
  EXPECT_EQ(home.model().services._ticksSinceRevalidate, 0);
}

TEST_F(ServicesPollTest, ForcedRevalidationsDuringAFetchGiveExactlyOneMoreFetch) {
  // This test uses the fake backend rather than script(), with a real delay. The handler may run
  // off the test's thread, so arrivals is guarded by this lock and served is atomic.
  std::mutex lock;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  std::atomic<int> served{0};
  constexpr auto kAnswerDelay = 250ms;
  backend->on("GET", "/services/active", [&](const fakes::FakeRequest&) {
    {
      std::lock_guard<std::mutex> g(lock);
      arrivals.push_back(std::chrono::steady_clock::now());
    }
    const int n = served++;
    // The first answer carries svc-old and later ones svc-new, so the list shown at the end tells
    // which answer was merged.
    auto r =
        fakes::FakeResponse::success(json::array({serviceJson(n == 0 ? "svc-old" : "svc-new")}));
    r.delay = kAnswerDelay;
    return r;
  });
  auto& home = mount();
  const auto first = home._revalidateActiveServersInBackground();
  // The forced calls must land while a fetch is in flight, so wait until the backend has received
  // the first read. The answer delay then leaves time for all three.
  ASSERT_TRUE(until([&] { return activeReads() == 1; }));
  const auto forced1 = home._revalidateActiveServersInBackground(true);
  const auto forced2 = home._revalidateActiveServersInBackground(true);
  const auto forced3 = home._revalidateActiveServersInBackground(true);
  ASSERT_TRUE(until([&] { return first.done() && forced3.done(); }));
  drain();  // no third read may follow, however long we wait
  EXPECT_EQ(activeReads(), 2u);
  // The first answer was dropped: one merge, the second answer's list.
  EXPECT_EQ(home.model().services._servicesRevision, 1);
  EXPECT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-new"});
  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(arrivals.size(), 2u);
  // The second read may not start until the first has been answered. A gap shorter than the delay
  // would mean that the two overlapped.
  EXPECT_GE(arrivals[1] - arrivals[0], kAnswerDelay);
}

TEST_F(ServicesPollTest, AFetchPastItsLimitShowsTheTimeoutWhenNothingIsShown) {
  script();
  // This completer is never completed, so nothing but the fetch's own time limit can end the
  // revalidation.
  gReads.hold.emplace();
  auto& home = mount();
  const auto revalidation = home._revalidateActiveServersInBackground();
  settle();
  advance(Duration(96'000));
  EXPECT_TRUE(revalidation.done());
  EXPECT_EQ(homeError(), tr("server_response_timeout_please_try_again"));
  EXPECT_FALSE(home.model().services._servicesLoading);
  // The fetch handle has to go together with the loading flag: one left behind would make the
  // abandoned fetch look as if it were still running.
  EXPECT_FALSE(home.model().services._servicesFetch);
}

TEST_F(ServicesPollTest, FailuresKeepAShownListAndShowTheErrorOnlyWhenItMatters) {
  script();
  // Stays set for all the blocks below, which also share the cache: what the second one saves is
  // what the third shows and the fourth must not. Their order matters.
  gReads.fail = true;
  const std::string failure = tr("server_temporarily_unavailable");
  {
    SCOPED_TRACE("empty list, no cache: the error");
    auto& home = mount();
    await(home._revalidateActiveServersInBackground());
    EXPECT_TRUE(home.model().services._services.empty());
    EXPECT_EQ(homeError(), failure);
    unmount();
  }
  {
    SCOPED_TRACE("empty list, the current account's cache: the cached list and no error");
    await(ActiveServicesCacheService::save({serviceOf(serviceJson("svc-cached"))}));
    auto& home = mount();
    // The mount may already have shown the cached list. Clearing it makes the failed revalidation
    // itself bring the list back.
    home.model().services._services.clear();
    await(home._revalidateActiveServersInBackground());
    EXPECT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-cached"});
    EXPECT_EQ(homeError(), "");
    unmount();
  }
  {
    SCOPED_TRACE("a shown list stays, error-free, except during the user's reload");
    auto& home = mount();
    // The list here comes from the cache saved in the block before, as the reads still fail.
    // Without a shown list the block would test the wrong case.
    ASSERT_FALSE(home.model().services._services.empty());
    await(home._revalidateActiveServersInBackground());
    EXPECT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-cached"});
    EXPECT_EQ(homeError(), "");
    // The same failure on the same list, but asked for by the user: the list stays and this time
    // the error shows.
    await(home._refreshActiveServers());
    EXPECT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-cached"});
    EXPECT_EQ(homeError(), failure);
    EXPECT_FALSE(home.model().services._servicesRefreshing);
    unmount();
  }
  {
    SCOPED_TRACE("another account's cache is never shown");
    // The cache still holds the earlier account's svc-cached. The new token and the raised
    // revision make it foreign, so the page falls back to the empty list with the error.
    signIn(token("acc-2", "s9"), "refresh-2");
    MyAPI::_raiseAccountRevision();
    auto& home = mount();
    await(home._revalidateActiveServersInBackground());
    EXPECT_TRUE(home.model().services._services.empty());
    EXPECT_EQ(homeError(), failure);
  }
}

TEST_F(ServicesPollTest, AnAnswerAfterASignOutOrAnAccountSwitchIsDropped) {
  for (const bool switchAccount : {false, true}) {
    SCOPED_TRACE(switchAccount ? "account switch" : "sign-out");
    // Each pass starts again from acc-1, because the sign-out pass leaves no access token behind.
    signIn(token("acc-1", "s1"), "refresh-1");
    script();
    gReads.hold.emplace();
    auto& home = mount();
    const auto revalidation = home._revalidateActiveServersInBackground();
    settle();
    if (switchAccount) {
      signIn(token("acc-2", "s2"), "refresh-2");
      MyAPI::_raiseAccountRevision();
    } else {
      MyAPI::_setAccessToken(std::nullopt);
    }
    // Complete before emplace: emplace destroys the current completer, and with it the means to
    // answer the read that is waiting on it.
    gReads.hold->complete(ServicesRead::data({serviceOf(serviceJson("svc-a"))}));
    gReads.hold.emplace();  // the new account's own load waits
    settle();
    EXPECT_TRUE(revalidation.done());
    EXPECT_TRUE(home.model().services._services.empty());
    // Zero means that no merge took place at all. An empty list alone would also fit an answer
    // that was merged and then cleared.
    EXPECT_EQ(home.model().services._servicesRevision, 0);
    unmount();
  }
}

TEST_F(ServicesPollTest, TheFirstLoadShowsTheCachedListThenRevalidates) {
  await(ActiveServicesCacheService::save({serviceOf(serviceJson("svc-cached"))}));
  ActiveServicesCacheService::resetForTest();  // a new start: only the stored copy
  script();
  // Holding the read opens a window in which the cached list can be checked before the backend's
  // answer replaces it.
  gReads.hold.emplace();
  // The launch loads the services.
  auto& home = mount();
  ASSERT_TRUE(until([&] { return gReads.count == 1; }));
  EXPECT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-cached"});
  EXPECT_EQ(selectedId(home), "svc-cached");
  // The read is still pending here, yet the loading flag is down because the cached list is
  // already on show.
  EXPECT_FALSE(home.model().services._servicesLoading);
  gReads.hold->complete(ServicesRead::data({serviceOf(serviceJson("svc-fresh"))}));
  settle();
  EXPECT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-fresh"});
  // svc-cached isn't in the fresh list, so the selection has to move to a service that is.
  EXPECT_EQ(selectedId(home), "svc-fresh");
}

TEST_F(ServicesPollTest, APartialAnswerKeepsOmittedServicesAndTheWish) {
  answerServices(json::array({serviceJson("svc-a"), serviceJson("svc-b")}));
  auto& home = mount();
  await(home._revalidateActiveServersInBackground());
  ASSERT_EQ(home.model().services._services.size(), 2u);
  // The wish names svc-b, the very service that the next answer leaves out.
  await(VpnDesiredState::remember("svc-b", VPNProtocolType::wireguard));

  answerServices(json::array({serviceJson("svc-a")}), /*partial=*/true);
  await(home._revalidateActiveServersInBackground());
  auto ids = idsOf(home.model().services._services);
  // Sorted because the order after a partial merge isn't what this test checks.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"svc-a", "svc-b"}));
  EXPECT_EQ(VpnDesiredState::serviceId(), "svc-b");

  // A complete answer without it removes it and forgets the wish.
  answerServices(json::array({serviceJson("svc-a")}));
  await(home._revalidateActiveServersInBackground());
  EXPECT_EQ(idsOf(home.model().services._services), std::vector<std::string>{"svc-a"});
  EXPECT_FALSE(VpnDesiredState::serviceId());
}

TEST_F(ServicesPollTest, AnIdenticalAnswerDoesNotRebuildAndAChangedOneShowsTheChange) {
  answerServices(json::array({serviceJson("svc-a")}));
  auto& home = mount();
  await(home._revalidateActiveServersInBackground());
  ASSERT_FALSE(home.model().services._servicesLoading);
  // The other reads the first revalidation started (the suspended list, the free tariff's
  // capabilities and configuration) answer on their own time; their rebuilds are not the ones
  // under test.
  ASSERT_TRUE(until([&] { return !home.model().suspended._suspendedLoading; }));
  drain();
  settle();
  const int rebuilds = home.rebuilds();
  const auto shown = home.model().services._services;
  await(home._revalidateActiveServersInBackground());
  EXPECT_EQ(home.rebuilds(), rebuilds);
  EXPECT_EQ(home.model().services._services, shown);  // the same objects
  // Proves that the second answer did come from the backend. Without this check, a skipped fetch
  // would also leave the rebuild count unchanged.
  EXPECT_EQ(activeReads(), 2u);

  answerServices(json::array({serviceJson("svc-a", {{"label", "Work"}})}));
  await(home._revalidateActiveServersInBackground());
  // Checks for more rebuilds, not an exact number, so a change may cost several.
  EXPECT_GT(home.rebuilds(), rebuilds);
  ASSERT_EQ(home.model().services._services.size(), 1u);
  EXPECT_EQ(home.model().services._services[0]->label, "Work");
}

TEST_F(ServicesPollTest, AnIdenticalAnswerDoesNotWriteTheCacheAgainAndAChangedOneDoes) {
  answerServices(json::array({serviceJson("svc-a")}));
  auto& home = mount();
  await(home._revalidateActiveServersInBackground());
  const auto file = engineSupportFile(kActiveServicesCacheFile);
  ASSERT_TRUE(file && g_file_test(file->c_str(), G_FILE_TEST_EXISTS));
  // Deleting the file turns a write into something visible: if it exists again after a
  // revalidation, that revalidation wrote it.
  g_remove(file->c_str());
  await(home._revalidateActiveServersInBackground());
  EXPECT_FALSE(g_file_test(file->c_str(), G_FILE_TEST_EXISTS));
  answerServices(json::array({serviceJson("svc-a", {{"label", "Work"}})}));
  await(home._revalidateActiveServersInBackground());
  EXPECT_TRUE(g_file_test(file->c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(ServicesPollTest, TheSuspendedListIsReadAtMostEveryFiveMinutesUnlessReset) {
  backend->on("GET", "/services/suspended", fakes::FakeResponse::success(json::array()));
  answerServices(json::array({serviceJson("svc-a")}));
  auto& home = mount();
  const auto suspendedReads = [&] {
    return backend->requests("GET", "/services/suspended").size();
  };
  await(home._revalidateActiveServersInBackground());
  // The suspended list may still be on its way when the awaited revalidation ends, so its arrival
  // is polled for.
  ASSERT_TRUE(until([&] { return suspendedReads() == 1; }));
  await(home._revalidateActiveServersInBackground());
  drain();  // no second read may follow within 300 s, however long we wait
  EXPECT_EQ(suspendedReads(), 1u);
  EXPECT_FALSE(home.model().suspended._suspendedLoading);
  // Lifts the 300 s limit without moving time, so the next revalidation reads the suspended list
  // again.
  home.model().services._pollPolicy.resetSuspended();
  await(home._revalidateActiveServersInBackground());
  EXPECT_TRUE(until([&] { return suspendedReads() == 2; }));
  // The user's retry reads at once.
  await(home._retrySuspendedServices());
  // A read has just been made, so this third one shows that the retry ignores the five-minute
  // limit.
  EXPECT_EQ(suspendedReads(), 3u);
}

}  // namespace
}  // namespace quelvo::testing
