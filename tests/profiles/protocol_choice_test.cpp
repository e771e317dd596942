#include <gtest/gtest.h>

#include "daemon/daemon_fixture.h"
#include "profile_fixtures.h"
#include "services/my_vpn/protocols/russia_protocol_policy.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;
using T = VPNProtocolType;
using Types = std::vector<T>;
using namespace testing;

ServiceProtocol kinds(const std::string& id, std::vector<std::string> artefactKinds) {
  ServiceProtocol p = record(id, {});
  p.artefactKinds = std::move(artefactKinds);
  return p;
}

ActiveService summary(std::vector<ServiceProtocol> protocols, std::string tier = "personal") {
  ActiveServiceFields f = service(std::move(protocols), std::move(tier));
  f.configurationSummary = true;
  return ActiveService(std::move(f));
}

// Wireguard, VLESS and premium records as a services list announces them.
ActiveService threeProtocols() {
  return summary({kinds("wireguard", {"peer1_conf"}), kinds("vless", {"client_url_txt"}),
                  kinds("quelvo-kestrix", {"config_json"})});
}

class ProtocolChoiceTest : public testing_support::DaemonFixture {
 protected:
  void offerPremium(bool offered) {
    daemon->setProtocols(
        {{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX", offered}});
    await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  }
};

TEST(ProtocolOrder, DisplayOrderAndLeadingProtocol) {
  const auto& all = allVPNProtocolTypes();
  const Types reversed(all.rbegin(), all.rend());
  EXPECT_EQ(F::sortProtocolsForDisplay(reversed),
            (Types{T::quelvoKestrix, T::quelvo, T::hysteria, T::ikev2Ipsec, T::strongswan,
                   T::lightway, T::openconnect, T::openvpn, T::outlineVpn, T::pptp, T::shadowsocks,
                   T::socks5, T::softether, T::trustTunnel, T::v2ray, T::vless, T::vlessXhttp,
                   T::wireguard, T::xray}));
  EXPECT_LT(F::compareProtocolsForDisplay(T::quelvo, T::hysteria), 0);
  EXPECT_GT(F::compareProtocolsForDisplay(T::hysteria, T::quelvo), 0);
  EXPECT_EQ(F::lastLeadingProtocol({T::quelvoKestrix, T::quelvo}), T::quelvoKestrix);
  EXPECT_EQ(F::lastLeadingProtocol({T::quelvoKestrix}), std::nullopt);
  EXPECT_EQ(F::lastLeadingProtocol({T::quelvo, T::wireguard}), std::nullopt);
  EXPECT_EQ(F::ipv4DnsServers({" 9.9.9.9 ", "10.203.0.1", "2001:db8::1", "dns.example"}),
            (std::vector<std::string>{"9.9.9.9"}));
}

TEST_F(ProtocolChoiceTest, SetsFollowTheDaemonsOfferAtEveryCall) {
  const ActiveService svc = threeProtocols();
  EXPECT_EQ(F::configuredProtocolsForService(svc),
            (Types{T::quelvoKestrix, T::vless, T::wireguard}));
  EXPECT_EQ(F::availableProtocolsForService(svc), (Types{T::vless, T::wireguard}));
  EXPECT_EQ(F::resolvePreferredProtocol(svc, std::nullopt), T::wireguard);
  EXPECT_EQ(F::resolvePreferredProtocol(svc, T::quelvoKestrix), T::wireguard);

  offerPremium(true);
  EXPECT_EQ(F::availableProtocolsForService(svc),
            (Types{T::quelvoKestrix, T::vless, T::wireguard}));
  EXPECT_EQ(F::resolvePreferredProtocol(svc, std::nullopt), T::wireguard);
  EXPECT_EQ(F::resolvePreferredProtocol(svc, T::quelvoKestrix), T::quelvoKestrix);
  EXPECT_EQ(F::resolveProtocolAfterLocationChange(svc, T::quelvo), T::vless);
  EXPECT_EQ(F::resolveProtocolAfterLocationChange(summary({kinds("wireguard", {"client_conf"})}),
                                                  T::quelvo),
            T::wireguard);
}

TEST(ProtocolSets, RecordsKindsAndAccess) {
  EXPECT_EQ(F::configuredProtocolsForService(
                summary({kinds("vless", {"client_url_txt", "xhttp_client_url_txt"}),
                         kinds("lightway", {"client_yaml"})})),
            (Types{T::vless, T::vlessXhttp}));
  EXPECT_EQ(F::configuredProtocolsForService(summary({})), Types{});

  const auto hysteriaOnly =
      service({record("hysteria2", {{"client_url_txt", b64("hy2://k@h:443")}})});
  EXPECT_EQ(F::availableProtocolsForService(hysteriaOnly), Types{T::hysteria});
  EXPECT_EQ(F::resolvePreferredProtocol(hysteriaOnly, T::wireguard), T::hysteria);

  const auto full =
      std::vector<ServiceProtocol>{record("wireguard", {{"peer_conf", b64(wireGuardProfile())}}),
                                   kinds("quelvo-kestrix", {"config_json"})};
  EXPECT_EQ(F::configuredProtocolsForService(service(full)), Types{T::wireguard});
  EXPECT_EQ(F::configuredProtocolsForService(service(full, "shared")), Types{});
  EXPECT_EQ(F::declaredProtocolsForService(service(full, "shared")), Types{T::quelvoKestrix});
  EXPECT_EQ(
      F::configuredProtocolsForService(summary(
          {kinds("wireguard", {"peer_conf"}), kinds("quelvo-kestrix", {"config_json"})}, "free")),
      Types{T::quelvoKestrix});

  ActiveServiceFields badLegacy = service({}, "personal", b64("not a profile"));
  badLegacy.protocolId = "vless";
  badLegacy.selectedProtocolId = "nonsense";
  EXPECT_EQ(F::declaredProtocolsForService(ActiveService(badLegacy)),
            (Types{T::vless, T::wireguard}));
  EXPECT_EQ(F::configuredProtocolsForService(ActiveService(badLegacy)), Types{});
  EXPECT_EQ(F::servicePreferredProtocol(ActiveService(badLegacy)), T::vless);
  EXPECT_FALSE(F::hasAnyConfiguredProtocol(ActiveService(badLegacy)));
}

class RussiaPolicyTest : public ::testing::Test {
 protected:
  RussiaPolicyTest() { RussiaProtocolPolicy::resetForTest(); }
  ~RussiaPolicyTest() override { RussiaProtocolPolicy::resetForTest(); }
  ScopedFakeScheduler clock;
};

TEST_F(RussiaPolicyTest, CountryBeforeLanguage) {
  Prefs::resetForTest({{kRuProtocolPolicyCountryKey, std::string("DE")}});
  EXPECT_TRUE(RussiaProtocolPolicy::warnOnPick("ru", T::vless, true)) << "no country known yet";
  auto loaded = RussiaProtocolPolicy::load();
  clock.runUntilIdle();
  ASSERT_TRUE(loaded.done());
  EXPECT_FALSE(RussiaProtocolPolicy::warnOnPick("ru", T::vless, true));

  auto recorded = RussiaProtocolPolicy::recordNetworkCountry(" ru ");
  clock.runUntilIdle();
  ASSERT_TRUE(recorded.done());
  EXPECT_EQ(Prefs::current()->getString(kRuProtocolPolicyCountryKey), "RU");
  EXPECT_TRUE(RussiaProtocolPolicy::warnOnPick("en", T::vless, true));
  EXPECT_FALSE(RussiaProtocolPolicy::warnOnPick("en", T::quelvoKestrix, true));
  EXPECT_FALSE(RussiaProtocolPolicy::warnOnPick("en", T::vless, false));
}

}  // namespace
}  // namespace quelvo
