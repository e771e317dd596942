// Saving the location split: the refusals before anything is sent, the unchanged skip, the
// reconnect onto the saved entry, the fallback restart on the fake clock, the attempt's limit,
// the releases on every path and an account switch in the middle.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "location_split/location_split_fixture.h"
#include "location_split_save/fake_split_engine.h"
#include "services/my_api/endpoint_config.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

// A preset of domains alone, named after its id.
TrafficPreset domains(const std::string& id, std::vector<std::string> list) {
  TrafficPreset p;
  p.id = id;
  p.name = id;
  p.domains = std::move(list);
  return p;
}

// Opens the page on split(), changes something and saves it against a backend that echoes the body
// with revision 8. As split() carries revision 7, the number in a result tells whether the
// configuration came back from the backend or is the one the page was opened with.
class LocationSplitSaveTest : public LocationSplitTest {
 protected:
  void SetUp() override {
    LocationSplitTest::SetUp();
    // Changes a copy of the current settings, so the rest of them stay as they were. The host set
    // here is the one the protected-domain test tries to block.
    EndpointConfig config = EndpointConfig::current();
    config.site.main = "https://quelvovpn.test";
    EndpointConfig::setCurrentForTest(config);
    engine.install();
    // Returning the sent body means that what the page stores matches what it asked for, apart
    // from the revision.
    backend->on("PUT", "/split-tunneling", [](const FakeRequest& r) {
      nlohmann::json body = r.json();
      body["revision"] = 8;
      return FakeResponse::success(body);
    });
  }
  void TearDown() override {
    // The base fixture is taken down first, while the changed settings are still in force.
    LocationSplitTest::TearDown();
    EndpointConfig::resetForTest();
  }

  // In split() service 11 is the entry and 12 takes the other traffic; 13 has no part, which makes
  // it the unrelated service.
  ActiveServiceList services() {
    return {makeService({.id = "11"}), makeService({.id = "12", .flag = "nl"}),
            makeService({.id = "13", .flag = "fi"})};
  }
  // A complete configuration that passes the checks before sending. Saved as it stands it counts
  // as unchanged, so a test that wants a request alters others first.
  LocationSplitConfig split(std::string entry = "11") {
    LocationSplitConfig c;
    c.revision = 7;
    c.entryServiceId = std::move(entry);
    c.others = "12";
    c.presets = {domains("custom:mine", {"example.com"})};
    c.rules = {{"custom:mine", "direct"}};
    return c;
  }
  // Moves the fake clock in small steps, letting every wait run between them; frames are drawn
  // without moving the clock.
  void advance(Duration total, Duration step = std::chrono::milliseconds(50)) {
    // Moving the clock in one jump could run past timers that are set only after an earlier one
    // fires. 300 ms at the default step makes six rounds; a total that is no multiple of the step
    // runs over by part of one. A failed assertion leaves this helper, not the calling test.
    for (Duration d{0}; d < total; d += step) {
      clock.advance(step);
      ASSERT_TRUE(quiet->wait(clock)) << "the page did not come to rest";
    }
    settle();
  }
  void settle() {
    // Pumps a frame between waits, so work that a frame starts is waited for as well; the last
    // pump draws the final state.
    ASSERT_TRUE(quiet->wait(clock, [this] { tester->pump(); })) << "the page did not come to rest";
    tester->pump();
  }
  // The save is spawned and not awaited, because it may be waiting on the clock, which only the
  // test moves. On return it has either ended or come to rest at such a wait.
  void save() {
    spawn(state().save(), "test save");
    settle();
  }
  size_t puts() { return backend->requests("PUT", "/split-tunneling").size(); }
  // Gives nothing both for a page still open and for one closed with another type of result;
  // result.done() tells the two apart. The pointer form of any_cast yields null on a wrong type
  // where the other form would throw.
  std::optional<LocationSplitConfig> closedWith() {
    if (!result.done()) return std::nullopt;
    const std::any answer = result.get();
    const auto* c = std::any_cast<LocationSplitConfig>(&answer);
    return c ? std::optional<LocationSplitConfig>(*c) : std::nullopt;
  }
  // A lease left over would mean the attempt was not closed on this path. Once the page has closed
  // there is no page state to ask, so the saving flag is checked only while it is open.
  void expectAttemptFinished() {
    EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
    if (result.done()) return;
    EXPECT_FALSE(state().saving);
  }

  FakeSplitEngine engine;
};

// A rule without a destination stops the save before an attempt begins: the generation stays 0 and
// nothing is sent.
TEST_F(LocationSplitSaveTest, AnUnchosenRuleBlocksTheSaveWithoutAGeneration) {
  LocationSplitConfig c = split();
  c.rules.push_back({"country:RU", ""});
  auto& s = open(argsWith(c, services(), "11"));
  save();
  EXPECT_EQ(s.saveGeneration, 0);
  EXPECT_EQ(s.errorCode, "location_split_choose_required");
  EXPECT_EQ(s.errorText, tr("location_split_choose_required"));
  EXPECT_TRUE(s.showMissingChoices);
  EXPECT_FALSE(s.saving);
  EXPECT_EQ(puts(), 0u);
  const auto events = eventsNamed("split_rule_changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["props"]["action"], "save_blocked_unchosen");
  EXPECT_EQ(events[0]["props"]["count"], 1);
  // A number here, while the location_split_saved event carries the id as a string.
  EXPECT_EQ(events[0]["props"]["service_id"], 11);
}

// A block rule may not cover the site's own host. The four spellings try a subdomain, mixed case,
// the parent "test", which would cover the host as well, and a leading dot.
TEST_F(LocationSplitSaveTest, ABlockOnTheServicesOwnDomainIsRefusedInAnyCase) {
  for (const std::string domain :
       {"cdn.quelvovpn.test", "QuelvoVPN.Test", "test", ".quelvovpn.test"}) {
    LocationSplitConfig c = split();
    c.presets = {domains("custom:mine", {"example.com", domain})};
    c.rules = {{"custom:mine", "block"}};
    auto& s = open(argsWith(c, services(), "11"));
    save();
    // The message repeats the domain as typed, not in its normal form.
    EXPECT_EQ(s.errorText, trArgs("location_split_block_protected", {domain})) << domain;
    EXPECT_EQ(s.errorCode, "location_split_save_failed");
    EXPECT_FALSE(s.saving);
    // Closes the page so the next spelling starts on a new one without the last error.
    MyNavigator::pop(*home);
    pump();
  }
  EXPECT_EQ(puts(), 0u);
  expectAttemptFinished();

  // A look-alike is no subdomain: it is sent.
  LocationSplitConfig c = split();
  // Ends in the same letters as the host but has no dot before them, so comparing endings alone
  // would refuse it wrongly.
  c.presets = {domains("custom:mine", {"evilquelvovpn.test"})};
  c.rules = {{"custom:mine", "block"}};
  auto& s = open(argsWith(c, services(), "11"));
  s.c->others = "direct";  // changed, so it is sent
  save();
  EXPECT_FALSE(s.errorText.has_value()) << s.errorText.value_or("");
  EXPECT_EQ(puts(), 1u);
  EXPECT_TRUE(closedWith().has_value());
}

// With nothing to store on the server, the saved routing is not required and the caches are left
// alone. The running tunnel is still reconnected.
TEST_F(LocationSplitSaveTest, AnUnchangedTextSendsNothingYetStoresClosesAndReconnects) {
  engine.active = "11";
  engine.statuses = {TunnelStatus::connected};
  auto& s = open(argsWith(split(), services(), "11"));
  (void)s;
  save();
  EXPECT_EQ(puts(), 0u);
  EXPECT_FALSE(engine.logged("require:11:7"));
  EXPECT_FALSE(engine.logged("profiles"));
  EXPECT_FALSE(engine.logged("configurations"));
  EXPECT_FALSE(engine.logged("refresh"));
  EXPECT_EQ(engine.reconnects, std::vector<std::string>{"11"});
  ASSERT_TRUE(closedWith().has_value());
  // Still 7: the page closes with the configuration it already had.
  EXPECT_EQ(closedWith()->revision, 7);
  const auto events = eventsNamed("split_rule_changed");
  ASSERT_EQ(events.size(), 1u);
  // An unchanged split is reported as a save of the apps, and location_split_saved is not sent.
  EXPECT_EQ(events[0]["props"]["action"], "apps_saved");
  EXPECT_EQ(events[0]["props"]["target_type"], "apps");
  EXPECT_TRUE(eventsNamed("location_split_saved").empty());
  expectAttemptFinished();
}

// Goes through the whole successful path: store, require the saved routing, drop the caches,
// refresh, reconnect, release.
TEST_F(LocationSplitSaveTest, SplitTurnedOnForTheRunningServiceReconnectsOntoThePremiumEntry) {
  engine.active = "11";
  engine.statuses = {TunnelStatus::connected};
  LocationSplitConfig off;
  auto& s = open(argsWith(off, services(), ""));
  // The page opened without an entry, so choosing one is the change that gets sent.
  s.c->entryServiceId = "11";
  s.c->others = "12";
  save();
  ASSERT_EQ(puts(), 1u);
  const auto sent = backend->requests("PUT", "/split-tunneling")[0].json();
  EXPECT_EQ(sent["entry_service_id"], "11");
  // The order matters: the routing of revision 8 is required before the caches are dropped, so the
  // reconnect can't start on the old one, and the release comes after the reconnect has answered.
  EXPECT_EQ(engine.log, (std::vector<std::string>{"require:11:8", "profiles", "configurations",
                                                  "refresh", "reconnect:11", "release:11"}));
  EXPECT_GT(engine.leasesAtRelease, 0);  // released before the attempt finished
  ASSERT_EQ(engine.reconnectArgs.size(), 1u);
  const ReconnectArgs& r = engine.reconnectArgs[0];
  EXPECT_EQ(r.replacementServiceId, "11");
  EXPECT_TRUE(r.wasActiveBeforeSave);
  EXPECT_TRUE(r.userInitiated);
  // The split entry gets its own protocol although wireguard was selected, and the selection
  // itself is moved along with it.
  EXPECT_EQ(r.resolveProtocol(*services()[0]), VPNProtocolType::quelvoKestrix);
  EXPECT_EQ(engine.selected, VPNProtocolType::quelvoKestrix);
  ASSERT_TRUE(closedWith().has_value());
  EXPECT_EQ(closedWith()->revision, 8);
  EXPECT_EQ(opened->revision, 8);
  const auto saved = eventsNamed("location_split_saved");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["props"]["service_id"], "11");
  // The event says what kind of destination it is, not which service: others was 12.
  EXPECT_EQ(saved[0]["props"]["others"], "service");
  expectAttemptFinished();
}

// Service 13 runs while the configuration names 11 as its entry. The save is stored, but a tunnel
// that isn't on the entry is none of its business, so not even its status is read.
TEST_F(LocationSplitSaveTest, ATunnelOnAThirdServiceIsNeitherReadNorTouched) {
  engine.active = "13";
  engine.statuses = {TunnelStatus::connected};
  auto& s = open(argsWith(split(), services(), "11"));
  s.c->others = "direct";
  save();
  EXPECT_EQ(puts(), 1u);
  EXPECT_EQ(engine.statusReads, 0);
  EXPECT_TRUE(engine.reconnects.empty());
  EXPECT_EQ(engine.selected, VPNProtocolType::wireguard);
  EXPECT_TRUE(closedWith().has_value());
}

// The reconnect answers true, yet the status stays at connecting, because the last queued value
// repeats. The answer alone doesn't count as connected; the page polls, gives up and restarts the
// tunnel itself.
TEST_F(LocationSplitSaveTest, AReconnectStillConnectingFallsBackTwiceThenOffersToConnect) {
  engine.active = "11";
  engine.statuses = {TunnelStatus::connected, TunnelStatus::connecting};
  auto& s = open(argsWith(split(), services(), "11"));
  s.c->others = "direct";
  save();
  // One reading before the save, then 25 while the reconnect ends.
  EXPECT_EQ(engine.statusReads, 2);
  // Polls are 250 ms apart, so 23 more make 2 + 23 = 25 readings.
  advance(std::chrono::milliseconds(250 * 23));
  EXPECT_EQ(engine.statusReads, 25);
  EXPECT_TRUE(engine.disconnects.empty());
  // Enough for one more poll, the 26th reading and the last of the 25 polls. The fallback's stop
  // follows at once.
  advance(std::chrono::milliseconds(300));
  EXPECT_GE(engine.statusReads, 27);  // the last poll, then the fallback's own readings
  // The restart runs after the attempt has ended: saving is off and the leases are back, while the
  // page still shows that it is reconnecting.
  EXPECT_TRUE(s.reconnecting);
  EXPECT_FALSE(s.saving);
  expectAttemptFinished();
  ASSERT_EQ(engine.disconnects.size(), 1u);
  // The stop never reads disconnected: the first try ends after 12 s, the second 2 s later.
  advance(std::chrono::seconds(14) + std::chrono::milliseconds(300));
  ASSERT_EQ(engine.disconnects.size(), 2u);
  const auto apart = engine.disconnects[1] - engine.disconnects[0];
  // 12 s of waiting plus the 2 s pause. The 600 ms above that leave room for the clock's steps and
  // the status polls.
  EXPECT_GE(apart, std::chrono::seconds(14));
  EXPECT_LT(apart, std::chrono::milliseconds(14600));
  // Lets the second try use up its own 12 s as well.
  advance(std::chrono::seconds(13));
  EXPECT_FALSE(s.reconnecting);
  EXPECT_EQ(s.errorCode, "location_split_reconnect_failed");
  // The configuration is stored though the tunnel is down, so the page stays open, remembers the
  // service and turns its save button into one that connects.
  EXPECT_EQ(s.pendingReconnectServiceId, "11");
  EXPECT_FALSE(result.done());
  EXPECT_NE(tester->textOf(byKey(Key("location-split-save"))).find(tr("location_split_connect")),
            std::string::npos);
  const auto events = eventsNamed("split_rule_changed");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["props"]["action"], "reconnect_fallback_failed");
}

// The reconnect answers false, which leads to the fallback without the long polling.
TEST_F(LocationSplitSaveTest, TheFallbackThatConnectsClosesWithTheSavedConfiguration) {
  engine.active = "11";
  engine.statuses = {TunnelStatus::connected};
  engine.reconnect = [](const ReconnectArgs&) { return readyTask(false); };
  auto& s = open(argsWith(split(), services(), "11"));
  s.c->others = "direct";
  // In order: running before the save, stopped after the fallback's disconnect, and connected
  // again after its connect. As disconnected is read early, the 12 s wait is cut short and one
  // second is enough.
  engine.statuses = {TunnelStatus::connected, TunnelStatus::disconnected, TunnelStatus::connected};
  // The list in which the fallback finds the service to connect.
  engine.fetched = services();
  save();
  advance(std::chrono::seconds(1));
  ASSERT_EQ(engine.connects.size(), 1u);
  EXPECT_EQ(engine.connects[0].first, "11");
  EXPECT_EQ(engine.connects[0].second, VPNProtocolType::quelvoKestrix);  // split entry
  ASSERT_TRUE(closedWith().has_value());
  EXPECT_EQ(closedWith()->revision, 8);
  EXPECT_EQ(eventsNamed("split_rule_changed").back()["props"]["action"], "reconnect_fallback_ok");
}

// The same limit ends a save in two ways. Before anything is stored it is an error the user can
// retry; after storing, with a reconnect under way, an error would be misleading, so the fallback
// takes over.
TEST_F(LocationSplitSaveTest, SixtyFiveSecondsRunOutBeforeAndAfterStoring) {
  // Before the request: the status reading never answers.
  engine.active = "11";
  engine.heldStatus = Completer<TunnelStatus>();
  auto& s = open(argsWith(split(), services(), "11"));
  s.c->others = "direct";
  save();
  advance(std::chrono::seconds(64), std::chrono::seconds(1));
  // At 64 s the limit hasn't been reached; the next two seconds pass it.
  EXPECT_TRUE(s.saving);
  advance(std::chrono::seconds(2), std::chrono::milliseconds(500));
  EXPECT_EQ(s.errorCode, "request_timeout_please_try_again");
  EXPECT_EQ(s.errorText, tr("request_timeout_please_try_again"));
  EXPECT_FALSE(s.saving);
  EXPECT_EQ(puts(), 0u);
  expectAttemptFinished();
  // The late answer wakes the abandoned save, which must notice that its attempt is over and not
  // send the request.
  engine.heldStatus->complete(TunnelStatus::connected);
  pump();
  EXPECT_EQ(puts(), 0u);  // the body ended at its next check

  // After storing, with a reconnect asked for: the fallback runs, no error.
  engine.heldStatus.reset();
  engine.statuses = {TunnelStatus::connected};
  // Keeps the reconnect pending, so the limit is what ends the second attempt.
  Completer<bool> never;
  engine.reconnect = [never](const ReconnectArgs&) { return never.future(); };
  save();
  EXPECT_EQ(puts(), 1u);
  EXPECT_EQ(engine.reconnects.size(), 1u);
  // Swapped in after the save's own reading, so these two answers go to the fallback.
  engine.statuses = {TunnelStatus::disconnected, TunnelStatus::connected};
  engine.fetched = services();
  advance(std::chrono::seconds(66), std::chrono::milliseconds(500));
  // One connect shows that the fallback ran, not just that the page closed.
  EXPECT_EQ(engine.connects.size(), 1u);
  EXPECT_TRUE(closedWith().has_value());
  expectAttemptFinished();
  // Completed at the end so the waiting reconnect can finish before the fixture goes away.
  never.complete(false);
  pump();
}

// The configuration is stored by the time the engine fails. The release and the end of the attempt
// must still happen, and the page stays open with a general error.
TEST_F(LocationSplitSaveTest, AThrowingReconnectStillReleasesAndFinishes) {
  engine.active = "11";
  engine.statuses = {TunnelStatus::connected};
  // Without a co_return this is a plain function, so it throws when called, inside the fake's own
  // coroutine. The page meets the exception where it awaits the reconnect.
  engine.reconnect = [](const ReconnectArgs&) -> Task<bool> {
    throw std::runtime_error("engine broke");
  };
  auto& s = open(argsWith(split(), services(), "11"));
  s.c->others = "direct";
  save();
  EXPECT_TRUE(engine.logged("release:11"));
  EXPECT_EQ(s.errorCode, "location_split_save_failed");
  EXPECT_EQ(s.errorText, tr("location_split_save_failed"));
  EXPECT_FALSE(s.saving);
  EXPECT_FALSE(result.done());
  expectAttemptFinished();
}

// The save belongs to the account that started it. Once another has signed in, going on would send
// the first account's split under the second, so it stops without a request, a reconnect or a
// message.
TEST_F(LocationSplitSaveTest, AnAccountSwitchDuringAWaitEndsSilently) {
  engine.active = "11";
  engine.heldStatus = Completer<TunnelStatus>();
  auto& s = open(argsWith(split(), services(), "11"));
  s.c->others = "direct";
  save();
  signIn("acc-2");
  engine.heldStatus->complete(TunnelStatus::connected);
  // Runs past the 65 s limit too, which shows that the timeout doesn't put up its error for the
  // old account either.
  advance(std::chrono::seconds(70), std::chrono::seconds(1));
  EXPECT_FALSE(s.errorText.has_value());
  EXPECT_EQ(puts(), 0u);
  EXPECT_TRUE(engine.reconnects.empty());
  EXPECT_FALSE(result.done());
  // Ending silently must still give the lease back.
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
}

// The blocked domain is taken from the end of the message, after the colon. With no colon, or only
// blanks after the last one, the general text is used, as there is no name to show. A code without
// its own text also gets the general one but still appears in the error code; without a code the
// status takes its place, as in 400.
TEST_F(LocationSplitSaveTest, BackendRefusalsAreTranslatedAndCoded) {
  struct Case {
    int status;
    std::optional<std::string> code;
    std::string message, text, errorCode;
  } cases[] = {
      {409, "split_block_protected", "Blocking is not allowed: evil.example",
       trArgs("location_split_block_protected", {"evil.example"}),
       "location_split_rejected_split_block_protected"},
      {409, "split_block_protected", "Blocking is not allowed", tr("location_split_save_failed"),
       "location_split_rejected_split_block_protected"},
      {409, "split_block_protected", "Blocked: a:   ", tr("location_split_save_failed"),
       "location_split_rejected_split_block_protected"},
      {409, "split_vpn_not_owned", "not yours", tr("location_split_err_vpn_not_owned"),
       "location_split_rejected_split_vpn_not_owned"},
      {409, "split_new_thing", "?", tr("location_split_save_failed"),
       "location_split_rejected_split_new_thing"},
      {400, std::nullopt, "bad", tr("location_split_save_failed"), "location_split_rejected_400"},
  };
  for (const auto& k : cases) {
    // Checks the translation by itself first, then the same refusal through a whole save.
    EXPECT_EQ(splitSaveErrorText(SplitRequestRejected(k.status, k.code, k.message)), k.text)
        << k.message;
    // Takes the place of the echoing answer from SetUp(). The case is captured by value, so the
    // handler doesn't depend on the loop variable.
    backend->on("PUT", "/split-tunneling", [k](const FakeRequest&) {
      return FakeResponse::refusal(k.status, k.message, k.code.value_or(""));
    });
    auto& s = open(argsWith(split(), services(), "11"));
    s.c->others = "direct";
    save();
    EXPECT_EQ(s.errorText, k.text) << k.message;
    EXPECT_EQ(s.errorCode, k.errorCode);
    MyNavigator::pop(*home);
    pump();
  }
}

// A page that finishes while another covers it can't simply pop the top, since that would close
// the wrong one. It has to remove itself and still deliver its result.
TEST_F(LocationSplitSaveTest, UnderAFullPageThePageLeavesFromBeneathItWithItsResult) {
  auto& s = open(argsWith(split(), services(), "11"));
  Task<std::any> above = MyNavigator::pushToRightRaw(*home, "Above", SizedBox(1, 1));
  pump();
  LocationSplitConfig saved = split();
  saved.revision = 9;
  // Called directly with revision 9, so the result can't be mistaken for the opened
  // configuration's 7 or the backend's 8.
  s._popSelf(saved);
  pump();
  ASSERT_TRUE(closedWith().has_value());
  EXPECT_EQ(closedWith()->revision, 9);
  EXPECT_FALSE(above.done());  // the page above stays
  // Closes the covering page, so its pending task ends as well.
  MyNavigator::pop(*home);
  pump();
}

}  // namespace
}  // namespace quelvo::testing
