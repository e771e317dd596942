// The assistant's protocol switch: refused at once where it may not run, selecting and connecting
// a service whose tunnel is down, switching a live one, and false whenever the switch fails or
// its ownership is lost.
#include <gtest/gtest.h>

#include "hooks_harness.h"
#include "profiles/profile_fixtures.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using P = VPNProtocolType;
using namespace std::chrono_literals;

// The fixture keeps what a switch hands back: the latest ownership test, the latest cancel, and a
// count for each. A refused call can then be shown to have captured nothing, and an accepted one
// to have captured once.
class AssistantSwitchTest : public HooksHarness {
 protected:
  AssistantSwitchTest() { engine->available = std::vector<P>{P::wireguard, P::vless}; }
  // Runs before the harness is torn down, while the scripted daemon still exists. Changing the
  // daemon's list is not enough: the refresh carries the empty list into LinuxDaemonVPNProtocol,
  // so the protocols of one test do not reach the next.
  ~AssistantSwitchTest() override {
    daemon->setProtocols({});
    await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  }

  // svc-a comes first, so home() selects it on WireGuard; svc-b is there as the service to switch
  // to.
  HomePageState& two() { return home({serviceJson("svc-a"), serviceJson("svc-b")}); }
  // The assistant's call through its slot; what it captured lands in the fixture.
  Task<bool> ask(
      const ActiveService& service, P protocol,
      std::function<bool()> origin = [] { return true; }) {
    // The callbacks hold `this`, so the fixture has to outlive the switch. A second capture would
    // overwrite the stored function, which is why the counters exist beside it.
    OskelSwitchArgs args{.originIsCurrent = std::move(origin),
                         .onOwnershipCaptured =
                             [this](std::function<bool()> owns) {
                               ++ownershipCalls;
                               ownership = std::move(owns);
                             },
                         .onPendingCancellationCaptured =
                             [this](std::function<void()> cancel) {
                               ++cancelCalls;
                               cancelPending = std::move(cancel);
                             }};
    // Home has to be mounted before this call, because the page is what publishes the hook.
    return HomeHookSlots::instance().oskelSwitchProtocolHook.fn(service, protocol, std::move(args));
  }

  std::function<bool()> ownership;
  std::function<void()> cancelPending;
  int ownershipCalls = 0;
  int cancelCalls = 0;
};

json splitPinned() {
  json split = serviceJson("svc-split", {{"split_tunneling", true}});
  // KESTRIX is appended to the protocols that serviceJson gives, not put in their place. Its
  // config travels as base64 of a small JSON object, inside config_json.
  split["protocols"].push_back(
      {{"id", "quelvo-kestrix"},
       {"name", "KESTRIX"},
       {"artefacts",
        {{"config_json",
          b64(R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":true})")}}}});
  return split;
}

TEST_F(AssistantSwitchTest, AnotherProtocolForAKestrixOnlyOrSplitPinnedServiceIsRefused) {
  daemon->setProtocols({{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX", true}});
  // Asserted, because the rest of the test relies on the daemon's two protocols being known before
  // home is built.
  ASSERT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  auto& h = home({serviceJson("svc-a"), serviceJson("svc-shared", {{"vpn_tier", "shared"}}),
                  serviceJson("svc-free", {{"vpn_tier", "free"}}),
                  serviceJson("svc-corp", {{"access", "corporate"}}), splitPinned()});
  for (const char* id : {"svc-shared", "svc-free", "svc-corp", "svc-split"}) {
    SCOPED_TRACE(id);
    // Read again for each service, so a refusal that counted as a user action fails under the id
    // that caused it.
    const auto serial = h.model().connect._userActionSerial;
    const auto answer = ask(*listed(h, id), P::wireguard);
    // Nothing is pumped or settled between the call and this check, so the refusal has to come
    // from the call itself and not from later work.
    ASSERT_TRUE(answer.done());
    EXPECT_FALSE(answer.get());
    EXPECT_EQ(selectedId(h), "svc-a");
    EXPECT_EQ(h.model().connect._selectedProtocol, P::wireguard);
    EXPECT_EQ(h.model().connect._userActionSerial, serial);
    EXPECT_FALSE(h.model().selection._customerChoseService);
  }
  // Checked once after the loop: the counter and the engine's lists add up over all four services,
  // so zero here covers each of them.
  EXPECT_EQ(ownershipCalls, 0);
  EXPECT_TRUE(engine->stops.empty());
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(AssistantSwitchTest, ABusyOrSignedOutHomeOrAStaleOriginAnswersFalseAtOnce) {
  auto& h = two();
  auto& c = h.model().connect;
  struct Case {
    const char* name;
    std::function<void()> set, undo;
    bool originCurrent = true;
  };
  const std::vector<Case> cases = {
      {"switching", [&] { c._switching = true; }, [&] { c._switching = false; }},
      {"connecting", [&] { c._connectInFlight = true; }, [&] { c._connectInFlight = false; }},
      {"signed out", [] { MyAPI::_setAccessToken(std::nullopt); }, [] {}},
      {"stale origin", [] {}, [] {}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    k.set();
    const bool origin = k.originCurrent;
    // The lambda copies the flag and does not refer to the loop's row, so it stays valid for as
    // long as the call keeps it.
    const auto answer = ask(*listed(h, "svc-b"), P::vless, [origin] { return origin; });
    ASSERT_TRUE(answer.done());
    EXPECT_FALSE(answer.get());
    // With _switching lowered here, the connecting row has _connectInFlight as its one raised flag
    // and so tests that flag alone.
    k.undo();
  }
  EXPECT_EQ(selectedId(h), "svc-a");
  EXPECT_EQ(c._selectedProtocol, P::wireguard);
  EXPECT_EQ(ownershipCalls, 0);
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(AssistantSwitchTest, WithTheTunnelDownItSelectsConnectsAndAnswersTrue) {
  auto& h = two();
  // Makes the scripted engine report a running tunnel once the connect is through, which the
  // switch needs before it can answer true.
  engine->statusAfterConnect = TunnelStatus::connected;
  const auto answer = ask(*listed(h, "svc-b"), P::vless);
  settle();
  ASSERT_TRUE(until([&] { return answer.done(); }));
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(selectedId(h), "svc-b");
  EXPECT_EQ(h.model().connect._selectedProtocol, P::vless);
  // Comparing whole lists also proves the number: one connect, for the newly picked service, on
  // the protocol that was asked for.
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-b"});
  EXPECT_EQ(engine->connectProtocols, std::vector<P>{P::vless});
  EXPECT_EQ(h.model().connect.connectState, ConnectState::connect);
  EXPECT_TRUE(h.model().selection._customerChoseService);
  // The assistant got one ownership test and one cancel; the test follows its own connect and
  // fails on anything else.
  EXPECT_EQ(ownershipCalls, 1);
  EXPECT_EQ(cancelCalls, 1);
  ASSERT_TRUE(ownership);
  EXPECT_TRUE(ownership());
  // Moving the selection back to svc-a takes the ownership away although the tunnel is still up
  // and the switch has already answered true. The stored test therefore reads the state when it is
  // called, not a result fixed earlier.
  h.rebuild([&] { h.model().selection._selectedService = listed(h, "svc-a"); });
  EXPECT_FALSE(ownership());
}

TEST_F(AssistantSwitchTest, ALiveTunnelIsSwitchedAndAnswersTrue) {
  auto& h = two();
  // Puts engine and page in the same connected state on WireGuard; without it the call would take
  // the path for a tunnel that is down, with no stop.
  tunnelUp(h, "svc-a");
  engine->statusAfterConnect = TunnelStatus::connected;
  const auto answer = ask(*listed(h, "svc-a"), P::vless);
  ASSERT_TRUE(until([&] { return answer.done(); }));
  EXPECT_TRUE(answer.get());
  // The stop carries the switching source, which tells it from a stop the customer asked for. The
  // connect then goes to the same service with the protocol changed from WireGuard to vless.
  EXPECT_EQ(engine->stops, std::vector<DisconnectSource>{DisconnectSource::switching});
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
  EXPECT_EQ(engine->connectProtocols, std::vector<P>{P::vless});
  // A raised _switching makes the next request answer false at once, so it has to be lowered when
  // the switch ends.
  EXPECT_FALSE(h.model().connect._switching);
}

TEST_F(AssistantSwitchTest, ASwitchWhoseStopFailsAnswersFalse) {
  auto& h = two();
  tunnelUp(h, "svc-a");
  // The engine accepts the stop but its tunnel stays up, so the switch cannot reach the point
  // where it may connect.
  engine->stopDropsTunnel = false;
  const auto answer = ask(*listed(h, "svc-a"), P::vless);
  settle();
  // The test clock moves 32 s in two steps, so a wait that begins during the first 16 s can still
  // run out in the second.
  advance(16s);
  advance(16s);
  ASSERT_TRUE(until([&] { return answer.done(); }));
  EXPECT_FALSE(answer.get());
  EXPECT_EQ(h.model().error._switchError, "protocol_switch_stop_failed");
  // A stop that did not take must not be followed by a connect, as the old tunnel is still
  // running.
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(AssistantSwitchTest, AnotherPickDuringItsConnectEndsItWithFalse) {
  auto& h = two();
  engine->holdConnect = true;
  const auto answer = ask(*listed(h, "svc-b"), P::vless);
  // Waits until the engine holds the connect. Changing the selection earlier would test a switch
  // that had not yet reached its connect.
  ASSERT_TRUE(until([&] { return engine->heldConnect.has_value(); }));
  EXPECT_FALSE(answer.done());
  h.rebuild([&] { h.model().selection._selectedService = listed(h, "svc-a"); });
  // The connect itself ends well and the tunnel reports connected, so the false answer can come
  // from nothing but the changed selection.
  engine->tunnelStatus = TunnelStatus::connected;
  engine->heldConnect->complete(ConnectResult::success());
  ASSERT_TRUE(until([&] { return answer.done(); }));
  EXPECT_FALSE(answer.get());
}

}  // namespace
}  // namespace quelvo::testing
