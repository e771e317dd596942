// The IP family card: its writer at the fake backend, loading with the process-wide memory and
// the silent retries, the local checks, the confirmation after a change and the reconnects.
#include <gtest/gtest.h>

#include "extra_fixture.h"
#include "pages/settings/ip_family_section.h"
#include "services/my_api/ip_family_api.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using Prefs = Script<IpFamilyPreference>;

// Goes through the real parser, so missing and null fields get the same treatment as in a backend
// answer.
IpFamilyPreference pref(const json& j) { return IpFamilyPreference::fromJson(RecordJson(j)); }

// Says nothing about ipv6_active or applying; the tests that need those flags spell them out.
const json kV4Only = {{"ipv4_enabled", true}, {"ipv6_enabled", false}, {"ipv6_available", true}};
const json kBoth = {{"ipv4_enabled", true},
                    {"ipv6_enabled", true},
                    {"ipv6_available", true},
                    {"ipv6_active", true}};

// A failure at the front of the queue is returned without being removed, so it repeats. Otherwise
// the write succeeds, even with an empty queue, and echoes the wanted families as still applying,
// which leaves the confirmation to the reads.
Task<DataOrFailure<IpFamilyPreference>> scriptedWrite(Prefs* s, bool v4, bool v6) {
  ++s->writes;
  if (!s->replies.empty() && !s->replies.front().isSuccess()) co_return s->replies.front();
  co_return DataOrFailure<IpFamilyPreference>::data(pref({{"ipv4_enabled", v4},
                                                          {"ipv6_enabled", v6},
                                                          {"ipv6_available", true},
                                                          {"ip_family_applying", true}}));
}

class IpFamilyTest : public ExtraTest {
 protected:
  // The last known families outlive a card and a test. Without this, a card for service "7" would
  // start with what an earlier test left behind instead of loading.
  IpFamilyTest() { IpFamilySection::_lastKnown().clear(); }
  // A section for service "7" reading `reads` and writing through `writes`.
  Widget section(Prefs& reads, Prefs& writes, bool shared = false) {
    // The card keeps pointers to both scripts, so they must outlive it. The reconnect is counted
    // on the reading script, which lets readsAtReconnect record how many reads had started by
    // then.
    return MakeIpFamilySection(
        {.serviceId = "7",
         .reader = [r = &reads](std::string) { return scriptedRead(r); },
         .writer = [w = &writes](std::string, bool v4,
                                 bool v6) { return scriptedWrite(w, v4, v6); },
         .shared = shared,
         .reconnect = [r = &reads](std::string) { return scriptedReconnect(r); }});
  }
  // Takes the tile's key and adds "-switch" itself. When the write succeeds, the first
  // confirmation read also happens in here, before any pause.
  void toggle(const char* tile) {
    tester.tap(Key(std::string(tile) + "-switch"));
    tester.pump();
    clock.runUntilIdle();
    tester.pump();
  }
  std::string error() {
    return shows("ip-family-toggle-error") ? textOf("ip-family-toggle-error") : "";
  }
  Prefs reads, writes;
};

TEST_F(IpFamilyTest, TheWriterSendsExactlyTheTwoFamiliesAndMapsTheRefusals) {
  backend->on("PUT", "/services/{id}/ip-family", FakeResponse::success(kBoth));
  // Calls the API directly, with no card on the screen, so the request and the mapping of the
  // answers are tested by themselves.
  Task<DataOrFailure<IpFamilyPreference>> sending = IpFamilyApi::setIpFamily("7", true, true);
  ASSERT_TRUE(until([&] { return sending.done(); }));
  ASSERT_TRUE(sending.get().isSuccess());
  EXPECT_EQ(sending.get().value()->ipv6Active, std::optional<bool>(true));
  const auto puts = backend->requests("PUT", "/services/7/ip-family");
  ASSERT_EQ(puts.size(), 1u);
  // Compared as text, so an additional field would fail the test too.
  EXPECT_EQ(puts[0].body, R"({"ipv4_enabled":true,"ipv6_enabled":true})");
  EXPECT_EQ(puts[0].header("Content-Type"), std::optional<std::string>("application/json"));
  EXPECT_EQ(puts[0].header("X-Quelvo-Capabilities"),
            std::optional<std::string>("kestrix_extra_port"));
  EXPECT_TRUE(puts[0].bearer().has_value());

  struct Case {
    int status;
    json body;
    std::string shown;
  };
  // A known error code gives its own text, even under a 200 and even when a message comes with it.
  // Without a known code a message is shown as it is, and with neither the general error appears.
  // The last case claims success but carries a string where a flag belongs, and must still fail;
  // its text is not checked.
  const Case cases[] = {
      {409,
       {{"status", "error"}, {"error_code", "ipv6_not_available"}, {"message", "no"}},
       tr("ip_family_error_ipv6_not_available")},
      {200,
       {{"status", "error"}, {"error_code", "at_least_one_family_required"}},
       tr("ip_family_error_at_least_one_required")},
      {422, {{"status", "error"}, {"error_code", "something_else"}}, tr("unexpected_error")},
      {500, {{"status", "error"}, {"message", "Server busy"}}, "Server busy"},
      {200, {{"status", "error"}}, tr("unexpected_error")},
      {200, {{"status", "success"}, {"data", {{"ipv6_enabled", "yes"}}}}, ""},
  };
  for (const Case& c : cases) {
    backend->on("PUT", "/services/{id}/ip-family", FakeResponse::json(c.status, c.body));
    Task<DataOrFailure<IpFamilyPreference>> refused = IpFamilyApi::setIpFamily("7", true, false);
    ASSERT_TRUE(until([&] { return refused.done(); }));
    ASSERT_FALSE(refused.get().isSuccess()) << c.body.dump();
    if (!c.shown.empty()) {
      EXPECT_EQ(refused.get().message()->display(), c.shown) << c.body.dump();
    }
  }
  Task<DataOrFailure<IpFamilyPreference>> noId = IpFamilyApi::setIpFamily("", true, false);
  // No wait is needed: an empty id is refused before anything is sent, so the task is finished as
  // soon as the call returns.
  ASSERT_TRUE(noId.done());
  EXPECT_EQ(noId.get().message()->display(), "service_id is required");
}

TEST_F(IpFamilyTest, ReadsMissingFlagsLeniently) {
  // No "ipv4_enabled": on; "ipv6_active" null with "ipv6_enabled" true: IPv6 on.
  reads.answer(pref({{"ipv6_enabled", true}, {"ipv6_active", nullptr}, {"ipv6_available", true}}));
  mount(section(reads, writes));
  EXPECT_TRUE(switchOn("ip-family-ipv4-tile-switch"));
  EXPECT_TRUE(switchOn("ip-family-ipv6-tile-switch"));
  // IPv4 is on but locked, with the hint saying that it is required; only the IPv6 switch can be
  // used.
  EXPECT_FALSE(switchUsable("ip-family-ipv4-tile-switch"));
  EXPECT_TRUE(tester.exists(byText(tr("ip_family_ipv4_required_hint"))));
  EXPECT_TRUE(switchUsable("ip-family-ipv6-tile-switch"));
}

TEST_F(IpFamilyTest, ASecondCardForTheServiceShowsTheKnownFamiliesAtOnceAndReloadsSilently) {
  reads.answer(pref(kBoth));
  mount(section(reads, writes));
  pop();
  reads.hold.emplace();
  // Copied before the card mounts, because the read clears `hold` as soon as it takes the future.
  // The copy completes that same future.
  Completer<DataOrFailure<IpFamilyPreference>> answer = *reads.hold;
  mount(section(reads, writes));
  // The read is still held back at this point, so the switch state below can only come from the
  // remembered families.
  EXPECT_FALSE(shows("ip-family-loading"));
  EXPECT_TRUE(switchOn("ip-family-ipv6-tile-switch"));
  EXPECT_EQ(reads.reads, 2);
  answer.complete(DataOrFailure<IpFamilyPreference>::data(pref(kV4Only)));
  advance(Duration(0));
  EXPECT_FALSE(switchOn("ip-family-ipv6-tile-switch"));
}

TEST_F(IpFamilyTest, AFailedLoadIsRetriedAfterSixToThirtySecondsThenAgainAfterAResume) {
  reads.fail();
  mount(section(reads, writes));
  EXPECT_EQ(reads.reads, 1);
  EXPECT_FALSE(switchUsable("ip-family-ipv6-tile-switch"));
  EXPECT_FALSE(tester.exists(byText(tr("ip_family_ipv6_unavailable_hint"))));
  // The pauses are 6, 12, 18, 24 and 30 s, 90 s in all, so 150 s leaves time for a sixth retry to
  // show up if there were one. Steps of one second keep the recorded times exact.
  for (int i = 0; i < 150; ++i) advance(std::chrono::seconds(1));
  // An ASSERT, because the loop below indexes readAt up to 5.
  ASSERT_EQ(reads.reads, 6);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(reads.readAt[n] - reads.readAt[n - 1], std::chrono::seconds(6 * n)) << n;
  }
  advance(std::chrono::seconds(120));
  EXPECT_EQ(reads.reads, 6);  // five retries and no more
  // Coming back to the foreground loads at once and starts the retries afresh: the next pause is 6
  // s again. The 10 s below cover that retry but not the following one, which would come 12 s
  // later.
  appLifecycle().moveTo(LifecycleState::paused);
  appLifecycle().moveTo(LifecycleState::resumed);
  advance(Duration(0));
  ASSERT_EQ(reads.reads, 7);
  for (int i = 0; i < 10; ++i) advance(std::chrono::seconds(1));
  ASSERT_EQ(reads.reads, 8);
  EXPECT_EQ(reads.readAt[7] - reads.readAt[6], std::chrono::seconds(6));
}

TEST_F(IpFamilyTest, ASharedServiceWhoseFirstLoadFailsIsHiddenUntilALaterLoadSucceeds) {
  reads.fail();
  mount(section(reads, writes, /*shared=*/true));
  EXPECT_TRUE(shows("ip-family-section-hidden"));
  EXPECT_FALSE(shows("ip-family-section"));
  reads.replies.clear();
  reads.answer(pref(kBoth));
  // The first silent retry is due after 6 s. It succeeds and brings the card back, with the IPv6
  // tile only, as the service is shared.
  advance(std::chrono::seconds(6));
  EXPECT_TRUE(shows("ip-family-section"));
  EXPECT_TRUE(shows("ip-family-ipv6-tile"));
  EXPECT_FALSE(shows("ip-family-ipv4-tile"));
}

TEST_F(IpFamilyTest, SwitchingIpv6OffReconnectsRightAfterTheWriteAndNotAgain) {
  reads.answer(pref(kBoth));
  mount(section(reads, writes));
  reads.answer(
      pref({{"ipv6_enabled", false}, {"ipv6_available", true}, {"ip_family_applying", true}}));
  reads.answer(pref({{"ipv6_enabled", false}, {"ipv6_available", true}, {"ipv6_active", false}}));
  // The load's answer is still at the front, because a lone answer is never removed. Dropping it
  // after the two new ones are queued makes the first confirmation read see "applying" and the
  // second the final state.
  reads.replies.pop_front();
  toggle("ip-family-ipv6-tile");
  EXPECT_EQ(writes.writes, 1);
  // Switching off reconnects without waiting for the confirmation; the tests that switch IPv6 on
  // expect no reconnect unless it is confirmed.
  EXPECT_EQ(reads.readsAtReconnect, 1);  // before any confirmation read was answered
  EXPECT_TRUE(shows("ip-family-applying"));
  EXPECT_EQ(textOf("ip-family-applying"), tr("ip_family_applying_off", {{"family", "IPv6"}}));
  advance(std::chrono::seconds(3));
  EXPECT_EQ(textOf("ip-family-applied"), tr("ip_family_applied_off", {{"family", "IPv6"}}));
  EXPECT_FALSE(switchOn("ip-family-ipv6-tile-switch"));
  EXPECT_EQ(reads.reconnects, 1);
  // Exactly one event, recorded with the service id as a number although the card was given the
  // string "7".
  EXPECT_EQ(propsOf("setting_changed", {"setting", "value", "service_id"}),
            (std::vector<json>{{{"setting", "ipv6"}, {"value", false}, {"service_id", 7}}}));
}

TEST_F(IpFamilyTest, AnApplyThatEndsWithoutIpv6InForceSaysIpv6IsNotAvailable) {
  reads.answer(pref(kV4Only));
  mount(section(reads, writes));
  reads.replies.clear();
  reads.answer(
      pref({{"ipv6_enabled", true}, {"ipv6_available", true}, {"ip_family_applying", true}}));
  // Applying is over and IPv6 is wanted but not active, so the change has failed: the switch goes
  // back to off and no reconnect follows.
  reads.answer(pref({{"ipv6_enabled", true}, {"ipv6_available", true}, {"ipv6_active", false}}));
  toggle("ip-family-ipv6-tile");
  advance(std::chrono::seconds(3));
  EXPECT_EQ(error(), tr("ip_family_error_ipv6_not_available"));
  EXPECT_FALSE(switchOn("ip-family-ipv6-tile-switch"));
  EXPECT_FALSE(shows("ip-family-apply-status"));
  EXPECT_EQ(reads.reconnects, 0);
}

TEST_F(IpFamilyTest, SixtyReadsWithoutTheChangeEndWithTheTimeOutNamingTheFamily) {
  reads.answer(pref(kV4Only));
  mount(section(reads, writes));
  toggle("ip-family-ipv6-tile");
  // The load and the first confirmation read, which is made without a pause.
  EXPECT_EQ(reads.reads, 2);
  // 58 pauses bring the count from 2 to 60, and 59 of these reads are confirmations. The next one
  // is the sixtieth and ends the wait.
  for (int pause = 1; pause < 59; ++pause) advance(std::chrono::seconds(3));
  EXPECT_EQ(reads.reads, 60);
  EXPECT_TRUE(shows("ip-family-applying"));
  advance(std::chrono::seconds(3));
  EXPECT_EQ(reads.reads, 61);
  EXPECT_EQ(error(), tr("ip_family_verify_timeout_enable", {{"family", "IPv6"}}));
  advance(std::chrono::seconds(30));
  EXPECT_EQ(reads.reads, 61);
  EXPECT_EQ(reads.reconnects, 0);
  // After the time-out the switch is released, so the change can be tried again.
  EXPECT_TRUE(switchUsable("ip-family-ipv6-tile-switch"));
}

TEST_F(IpFamilyTest, ACardThatLeavesDuringTheConfirmationStopsWithoutAReconnect) {
  reads.answer(pref(kV4Only));
  mount(section(reads, writes));
  toggle("ip-family-ipv6-tile");
  advance(std::chrono::seconds(3));
  const int before = reads.reads;
  pop();
  reads.replies.clear();
  // Would confirm the change and cause a reconnect if the card's wait were still running.
  reads.answer(pref(kBoth));
  advance(std::chrono::seconds(30));
  EXPECT_LE(reads.reads, before + 1);
  EXPECT_EQ(reads.reconnects, 0);
}

TEST_F(IpFamilyTest, RefusedWritesShowTheRefusalOrTheSaveFailure) {
  struct Case {
    UserText message;
    std::string shown;
  };
  // A refusal with a translated text is shown as it is, while a plain message such as a time-out
  // is replaced by the card's own save failure text.
  const Case cases[] = {
      {UserText::translated("ip_family_error_ipv6_not_available"),
       tr("ip_family_error_ipv6_not_available")},
      {UserText::of("The request timed out"), tr("ip_family_save_failed")},
  };
  for (const Case& c : cases) {
    // Each round needs a card that loads from nothing: without this the second one would start
    // from the families remembered in the first. The new scripts also reset the counters checked
    // below.
    IpFamilySection::_lastKnown().clear();
    reads = Prefs();
    writes = Prefs();
    reads.answer(pref(kV4Only));
    writes.replies.push_back(DataOrFailure<IpFamilyPreference>::expected(c.message));
    mount(section(reads, writes));
    toggle("ip-family-ipv6-tile");
    EXPECT_EQ(error(), c.shown);
    EXPECT_FALSE(switchOn("ip-family-ipv6-tile-switch"));
    // Only the load. A refused write has nothing to confirm, so no further reads follow.
    EXPECT_EQ(reads.reads, 1);
    pop();
  }
}

}  // namespace
}  // namespace quelvo::testing
