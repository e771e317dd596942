/*
 * Checks which service and protocol the app chooses, and why a service may not be connectable.
 * Small helpers build summary services without profile text, and tables of cases pass them to the
 * selection functions of MyVPN. The results also depend on shared state: the protocol list last
 * read from the daemon, the active service id, the held engine and the stored preference. The
 * tests therefore change that state step by step, and the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "profiles/profile_fixtures.h"
#include "tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

using fakes::DaemonAnswer;
using T = VPNProtocolType;

// Leaves the profile text empty and names only the kinds of artefact, which is enough for the
// checks here to treat the protocol as configured.
ServiceProtocol announced(const std::string& id, std::vector<std::string> kinds) {
  ServiceProtocol p = testing::record(id, {});
  p.artefactKinds = std::move(kinds);
  return p;
}

const ServiceProtocol kWireGuard = announced("wireguard", {"peer1_conf"});
const ServiceProtocol kKestrix = announced("quelvo-kestrix", {"config_json"});

// The defaults describe an owned, personal service with WireGuard, so each test names only what
// differs. Designated initialisers must follow the order of these fields.
struct Svc {
  std::string id;
  std::vector<ServiceProtocol> protocols{kWireGuard};
  std::string tier = "personal";
  std::string access = "owner";
  bool split = false;
  // Holds the id of the exit service. Its mere presence also marks the service as a route entry in
  // make.
  std::optional<int64_t> pairedExit;
};

ActiveServicePtr make(const Svc& s) {
  ActiveServiceFields f;
  f.id = s.id;
  f.location = "Amsterdam";
  f.vpnTier = s.tier;
  // The free tier is recorded in two fields, and both have to agree for a free service.
  if (s.tier == "free") f.serviceTier = ConsumerVpnTier::free;
  f.access = s.access;
  f.configurationSummary = true;
  f.protocols = s.protocols;
  f.splitTunneling = s.split;
  f.isRuAutoPairEntry = s.pairedExit.has_value();
  f.pairedExitServiceId = s.pairedExit;
  return std::make_shared<const ActiveService>(std::move(f));
}

std::string idOf(const ActiveServicePtr& s) { return s ? s->id : "none"; }

class ServiceSelectionTest : public TunnelFixture {};

TEST_F(ServiceSelectionTest, WhyAServiceCannotConnect) {
  const auto plain = make({.id = "1"});
  // This service offers WireGuard as well, but split tunnelling needs the premium protocol, so
  // asking for WireGuard does not unblock it.
  const auto split = make({.id = "2", .protocols = {kWireGuard, kKestrix}, .split = true});
  const auto none = make({.id = "3", .protocols = {}});
  const auto premiumOnly = make({.id = "4", .protocols = {kKestrix}});
  struct Case {
    const char* name;
    ActiveServicePtr service;
    std::optional<T> protocol;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases{
      {"connectable", plain, std::nullopt, std::nullopt},
      {"split is judged as premium", split, T::wireguard, "split_needs_kestrix_linux_daemon"},
      {"premium asked, others configured", plain, T::quelvoKestrix,
       "kestrix_unavailable_linux_daemon"},
      {"premium only", premiumOnly, std::nullopt, "kestrix_linux_daemon_update"},
      {"nothing configured", none, std::nullopt, "protocol_configuration_unavailable"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyVPN::connectBlockedReasonKey(*c.service, c.protocol), c.key) << c.name;
  }
  // A service without any records has no unsupported protocol to name, so this narrower check
  // stays empty although the full check above gives a reason.
  EXPECT_EQ(MyVPN::unsupportedProtocolsReasonKey(*none), std::nullopt);
  EXPECT_TRUE(MyVPN::canConnect(*plain));
  EXPECT_FALSE(MyVPN::canConnect(*split, T::wireguard));

  // A daemon that refuses the list explains every service first; an absent one likewise.
  daemon->on("protocols.list", DaemonAnswer::error("permission_denied", "not in the group"));
  // The reasons rest on the protocol list that was last read, so a changed daemon answer takes
  // effect only after this refresh.
  await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  EXPECT_EQ(MyVPN::connectBlockedReasonKey(*split, std::nullopt), "linux_daemon_access_denied");
  EXPECT_EQ(MyVPN::connectBlockedReasonKey(*none, std::nullopt), "linux_daemon_access_denied");
  // The refused list does not block a plain WireGuard service; it changes the reason only for
  // services that were blocked already.
  EXPECT_EQ(MyVPN::connectBlockedReasonKey(*plain, std::nullopt), std::nullopt);
  daemon->on("protocols.list", DaemonAnswer::error("daemon_unavailable", "gone"));
  await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  EXPECT_EQ(MyVPN::connectBlockedReasonKey(*premiumOnly, std::nullopt), "linux_daemon_not_running");

  // Once the daemon offers the premium protocol, the split service connects by it.
  daemon->restoreDefault("protocols.list");
  // The same call for the same service was refused above; only the daemon's offer has changed.
  offerPremium();
  EXPECT_TRUE(MyVPN::canConnect(*split, T::wireguard));
  EXPECT_EQ(MyVPN::activeProtocolType(), std::nullopt);
}

// The access decides, not the requested protocol: the company service uses premium even when
// WireGuard is asked for, while an owned one does not even when premium is asked for.
TEST_F(ServiceSelectionTest, ACompanyServiceThatDeclaresNothingConnectsByThePremiumProtocol) {
  const auto company = make({.id = "c", .protocols = {}, .access = "corporate"});
  const auto own = make({.id = "o"});
  EXPECT_TRUE(MyVPN::corporateConnectUsesKestrix(*company, T::wireguard));
  EXPECT_FALSE(MyVPN::corporateConnectUsesKestrix(*own, T::quelvoKestrix));
}

TEST_F(ServiceSelectionTest, TheHomeScreensService) {
  const auto free1 = make({.id = "free:1", .tier = "free"});
  const auto free2 = make({.id = "free:2", .tier = "free"});
  const auto own = make({.id = "10"});
  const auto own2 = make({.id = "11"});
  const auto shared = make({.id = "20", .tier = "shared"});
  const auto guest = make({.id = "30", .access = "guest"});
  const auto splitOwn = make({.id = "40", .protocols = {kKestrix}, .split = true});
  // Service 50 is the entry that leads to exit 10, so a choice of 10 can turn into 50 when both
  // are listed.
  const auto entry = make({.id = "50", .pairedExit = 10});
  // The two gone services are left out of the lists below, to show when a current service that is
  // no longer listed is kept.
  const auto goneSplit = make({.id = "99", .split = true});
  const auto goneOwn = make({.id = "98"});

  struct Case {
    const char* name;
    ActiveServicePtr current;
    ActiveServiceList services;
    SelectionArgs args;
    std::string expected;
  };
  // The rows fix the order of the rules. An active id beats the rest, even a free one under
  // avoidFree, and it is not swapped for its route entry. A last connected id is followed through
  // its entry, so 10 gives 50. If that id is unlisted, as 12 is, the shared service 20 is
  // preferred to the owned one. A missing current service gives way to a shared one unless it is a
  // split service, which is kept.
  const std::vector<Case> cases{
      {"empty list", own, {}, {}, "none"},
      {"active id first", nullptr, {own, own2}, {.activeServiceId = "11"}, "11"},
      {"purchased id", own, {own, own2}, {.purchasedServiceId = "11"}, "11"},
      {"avoid free, only free", nullptr, {free1, free2}, {.avoidFree = true}, "none"},
      {"avoid free, active free still wins",
       nullptr,
       {free1, free2},
       {.activeServiceId = "free:2", .avoidFree = true},
       "free:2"},
      {"avoid free, current kept though unlisted",
       goneOwn,
       {free1, own},
       {.avoidFree = true},
       "98"},
      {"avoid free, last connected",
       free1,
       {free1, own, own2},
       {.avoidFree = true, .lastConnectedServiceId = "11"},
       "11"},
      {"own split service first", nullptr, {own, splitOwn}, {}, "40"},
      {"last connected through its route entry",
       nullptr,
       {own, entry},
       {.lastConnectedServiceId = "10"},
       "50"},
      {"no route entry for the active service", own, {entry, own}, {.activeServiceId = "10"}, "10"},
      {"unlisted last connected: shared preference",
       nullptr,
       {own, shared},
       {.lastConnectedServiceId = "12"},
       "20"},
      {"shared or guest without own paid", nullptr, {free1, shared, guest}, {}, "30"},
      {"own paid beats shared", nullptr, {free1, shared, own}, {}, "10"},
      {"all free", nullptr, {free1, free2}, {}, "free:1"},
      {"current listed via route entry", own, {entry, own}, {}, "50"},
      {"missing split current is kept", goneSplit, {own, shared}, {}, "99"},
      {"missing current gives way to shared", goneOwn, {own, shared}, {}, "20"},
      {"missing current kept without shared", goneOwn, {own}, {}, "98"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idOf(MyVPN::resolveSelectedService(T::wireguard, c.current, c.services, c.args)),
              c.expected)
        << c.name;
  }

  // With the last argument true, the pin moves to the split service 40, and without a split
  // service there is no pin. With false, the id 10 is kept as it is.
  EXPECT_EQ(MyVPN::pinnedServiceId("10", {own, shared}, true), std::nullopt);
  EXPECT_EQ(MyVPN::pinnedServiceId("10", {own, splitOwn}, true), "40");
  EXPECT_EQ(MyVPN::pinnedServiceId("10", {own, splitOwn}, false), "10");

  EXPECT_EQ(MyVPN::kestrixExclusionServiceId(), std::nullopt);
  // The home selection is a fallback: it gives 11 while no service is active, and the active id 10
  // replaces it below.
  vpn().homeSelectionHook = [own2] { return own2; };
  EXPECT_EQ(MyVPN::kestrixExclusionServiceId(), "11");
  vpn().activeServiceId = "10";
  EXPECT_EQ(MyVPN::kestrixExclusionServiceId(), "10");
}

TEST_F(ServiceSelectionTest, ThePreferredProtocolIsRememberedAndLoaded) {
  int watches = 0;
  // Counts the calls to show that loading the preference also installs the watch, once.
  neighbours->installServerFamilyWatch = [&] { ++watches; };
  await(MyVPN::loadPreferredProtocol());
  EXPECT_EQ(watches, 1);
  // Nothing is stored yet, so the selection is the premium protocol.
  EXPECT_EQ(vpn()._selectedProtocol, T::quelvoKestrix);

  MyVPN::rememberPreferredProtocol(T::vlessXhttp);
  EXPECT_EQ(vpn().preferredProtocol, T::vlessXhttp);
  // The preference is written asynchronously, so the main loop has to run until the value appears.
  runMainLoopUntil([&] { return pref(kPreferredProtocolKey).has_value(); });
  EXPECT_EQ(pref(kPreferredProtocolKey), "vlessXhttp");
  EXPECT_EQ(vpn()._selectedProtocol, T::quelvoKestrix);  // remembering does not select

  // Clears the state in memory but not the stored preference, so the next load must get vlessXhttp
  // from storage.
  MyVPN::resetForTest();
  await(MyVPN::loadPreferredProtocol());
  EXPECT_EQ(vpn().preferredProtocol, T::vlessXhttp);
  EXPECT_EQ(vpn()._selectedProtocol, T::vlessXhttp);

  // A held engine keeps its selection; an unknown name changes nothing.
  MyVPN::resetForTest();
  // With an engine held, the loaded preference and the selection part ways: the first becomes
  // vlessXhttp while the second stays with the engine's wireguard.
  vpn()._activeEngine = LinuxDaemonVPNProtocol::create(T::wireguard);
  vpn()._selectedProtocol = T::wireguard;
  await(MyVPN::loadPreferredProtocol());
  EXPECT_EQ(vpn().preferredProtocol, T::vlessXhttp);
  EXPECT_EQ(vpn()._selectedProtocol, T::wireguard);

  setPref(kPreferredProtocolKey, "warpDrive");
  MyVPN::resetForTest();
  await(MyVPN::loadPreferredProtocol());
  EXPECT_EQ(vpn().preferredProtocol, std::nullopt);

  MyVPN::clearPreferredProtocol();
  // Removal is asynchronous as well, so the test waits until the key is gone.
  runMainLoopUntil([&] { return !pref(kPreferredProtocolKey).has_value(); });
  EXPECT_EQ(pref(kPreferredProtocolKey), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing_support
