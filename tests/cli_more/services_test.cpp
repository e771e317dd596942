// Which protocols a service offers, which profile serves a protocol, and how artefacts decode.
#include "internal/api/services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/unsigned_jwt.h"
#include "internal/base/base64.h"

namespace quelvovpn::test {
namespace {

using api::Service;
using api::ServiceProtocol;

std::string std64(std::string_view s) { return base::encodeBase64(s, base::Base64::Std); }

// Three texts that are recognised as profiles of their protocol. The tests set them against texts
// such as "not a profile", which decode well but are not recognised.
const std::string kServicesWireGuard = "[Interface]\nPrivateKey = abc=\nAddress = 10.0.0.2/32";
const std::string kOpenVPN = "client\ndev tun\nremote 203.0.113.1 1194";
const std::string kServicesVless = "vless://id@203.0.113.1:443";

// Takes the artefacts as plain text and encodes them here, so a broken profile in these tests is
// broken in its content and never in its base64.
ServiceProtocol record(std::string id, std::map<std::string, std::string> artefacts,
                       std::string client = "", std::string server = "") {
  ServiceProtocol p;
  p.ID = std::move(id);
  for (auto& [k, v] : artefacts) p.Artefacts[k] = std64(v);
  p.ClientProtocol = std::move(client);
  p.ServerImplementation = std::move(server);
  return p;
}

// The id and the label are fixed, and the default tier puts no limit on the protocols; only a
// shared tier does that below.
Service service(std::vector<ServiceProtocol> protocols, std::string tier = "personal") {
  Service s;
  s.ID = "1485";
  s.Label = "Amsterdam";
  s.VPNTier = std::move(tier);
  s.Protocols = std::move(protocols);
  return s;
}

TEST(Services, OfferedProtocolsFollowTheProfilesThatCanBeRead) {
  // The expected lists are compared in order as well as content. The last row also shows that the
  // tier is matched without regard to case or surrounding spaces: " Shared " counts as SHARED and
  // hides a readable VLESS profile.
  const struct {
    const char* name;
    Service s;
    std::vector<std::string> offered;
  } cases[] = {
      {"one record serves both VLESS rows",
       service({record("vless", {{"client_url_txt", kServicesVless},
                                 {"xhttp_client_url_txt", kServicesVless}})}),
       {"vless", "vless-xhttp"}},
      {"SoftEther's OpenVPN is not OpenVPN",
       service({record("x", {{"client_ovpn", kOpenVPN}}, "OpenVPN", "SoftEther")}),
       {"softether"}},
      {"a broken profile does not count",
       service({record("wireguard", {{"peer_conf", "not a profile"}})}),
       {}},
      {"catalogue order, not record order",
       service({record("wireguard", {{"peer_conf", kServicesWireGuard}}),
                record("vless", {{"client_url_txt", kServicesVless}})}),
       {"vless", "wireguard"}},
      {"a SHARED plan runs KESTRIX only",
       service({record("vless", {{"client_url_txt", kServicesVless}}),
                record("quelvo-kestrix", {{"config_json", "{}"}})},
               " Shared "),
       {"quelvo-kestrix"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.s.AvailableProtocols(), c.offered);
  }

  // With no records at all, the service's single config field is enough to offer WireGuard.
  Service whole = service({});
  whole.ConfigBase64 = std64(kServicesWireGuard);
  EXPECT_EQ(whole.AvailableProtocols(), std::vector<std::string>{"wireguard"});
  // The short name "wg" finds the same protocol, and the artefact's kind then names the field it
  // came from.
  auto artefact = whole.ArtefactFor("wg");
  ASSERT_TRUE(artefact.ok());
  EXPECT_EQ(artefact->Kind, "config_base64");
  EXPECT_EQ(artefact->Content, kServicesWireGuard);
}

TEST(Services, ArtefactErrorsSayWhy) {
  // Both artefacts decode but neither is a profile, so the protocol counts as listed yet
  // unreadable. That is a different message from one that is not offered or not known at all.
  const Service s =
      service({record("wireguard", {{"peer_conf", "no keys here"}, {"client_conf", "nor here"}})});
  EXPECT_EQ(s.ArtefactFor("wireguard").error().text(),
            "WireGuard is listed for this VPN but its profile could not be read: this is not a "
            "WireGuard profile");
  EXPECT_EQ(s.ArtefactFor("openvpn").error().text(), "this VPN does not offer OpenVPN");
  EXPECT_EQ(s.ArtefactFor("pigeon").error().text(), "unknown protocol \"pigeon\"");
  // The VLESS profile here is readable; the tier alone is what refuses it.
  EXPECT_EQ(service({record("vless", {{"client_url_txt", kServicesVless}})}, "shared")
                .ArtefactFor("vless")
                .error()
                .text(),
            "SHARED supports KESTRIX only");
  // A record with no artefacts still lists the protocol, so the message is about the profile and
  // not "does not offer".
  EXPECT_EQ(service({record("vless", {})}).ArtefactFor("vless").error().text(),
            "VLESS is listed for this VPN but its profile could not be read: no artefacts");
}

TEST(Services, SoftEtherPicksTheSameProfileEveryTime) {
  // Several kinds could serve; the catalogue's kinds come first, then the rest in byte order.
  const std::string other = "client\nremote 198.51.100.1 443\n<ca>x</ca>";
  // The implementation is written in small letters here and as "SoftEther" in the earlier table;
  // both lead to the same protocol.
  const Service named = service(
      {record("x", {{"zz_ovpn", other}, {"client_ovpn", kOpenVPN}}, "openvpn", "softether")});
  EXPECT_EQ(named.ArtefactFor("softether")->Kind, "client_ovpn");
  // Neither kind is one the catalogue names, so byte order decides and "bb_ovpn" comes before
  // "zz_ovpn".
  const Service unnamed =
      service({record("x", {{"zz_ovpn", other}, {"bb_ovpn", kOpenVPN}}, "openvpn", "softether")});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(unnamed.ArtefactFor("softether")->Kind, "bb_ovpn");

  // Only that one kind is read: a broken first choice is not made up for by another.
  const Service broken = service({record(
      "x", {{"client_ovpn", "not a profile"}, {"zz_ovpn", other}}, "openvpn", "softether")});
  EXPECT_EQ(broken.ArtefactFor("softether").error().text(),
            "SoftEther is listed for this VPN but its profile could not be read: this is not an "
            "OpenVPN profile");
  // The list of offers and the lookup agree: a protocol whose chosen profile cannot be read is not
  // offered.
  EXPECT_THAT(broken.AvailableProtocols(), ::testing::IsEmpty());
}

TEST(Services, ArtefactsDecodeFromAnyBase64Form) {
  const std::string text = "vless://id@host:443?x=1#name";
  std::string wrapped = std64(text);
  // Whitespace in the middle of the encoded text, as in a wrapped file, is skipped.
  wrapped.insert(8, "\n\t ");
  // The first size limit applies to the encoded text, before decoding. One character fewer passes
  // it, but 1048576 characters decode to 1048576 / 4 * 3 = 786432 bytes, over the second limit of
  // 524288. The unpadded row holds 29 bytes, whose standard form would end in "=". The picture is
  // valid base64 but its bytes are not valid UTF-8.
  const struct {
    std::string input;
    std::string result;  // or the error
    bool ok;
  } cases[] = {
      {wrapped, text, true},
      {base::encodeBase64(text + "?", base::Base64::RawURL), text + "?", true},
      {std64("  " + text + "\n"), text, true},
      {"   ", "empty artefact", false},
      {"@@@@", "artefact is not valid base64: illegal base64 data at input byte 0", false},
      {std64("\x89PNG\r\n\x1a\n\xff"), "artefact is not text (a QR image, most likely)", false},
      {std::string(api::kMaxArtefactChars + 1, 'A'),
       "artefact is 1048577 bytes, refusing anything over 1048576", false},
      {std::string(api::kMaxArtefactChars, 'A'),
       "artefact decodes to 786432 bytes, refusing anything over 524288", false},
  };
  for (const auto& c : cases) {
    auto r = api::DecodeArtefact(c.input);
    EXPECT_EQ(r.ok(), c.ok) << c.result;
    EXPECT_EQ(r.ok() ? *r : r.error().text(), c.result);
  }
}

TEST(Services, PickServiceByIdPrefixOrName) {
  // The first two ids share a beginning, and the third service has no label, so its location
  // stands in for the name in messages.
  std::vector<Service> all(3);
  all[0].ID = "148";
  all[0].Label = "Germany";
  all[0].Location = "Berlin, DE";
  all[1].ID = "1485";
  all[1].Label = "Denmark";
  all[2].ID = "2001";
  all[2].Location = "Tokyo, JP";
  // "de" is ambiguous because it is found in the location "Berlin, DE" and in the label "Denmark",
  // ignoring case. An empty wish is refused only because there are several to choose from.
  const std::pair<std::string, std::string> cases[] = {
      {"148", "148"},  // an exact id wins over the longer id it begins
      {"200", "2001"},
      {"TOKYO", "2001"},
      {"de", "\"de\" matches several VPNs: 148 Germany, 1485 Denmark"},
      {"",
       "this account has 3 VPNs; name one with --service (148 Germany, 1485 Denmark, 2001 Tokyo, "
       "JP)"},
      {"mars", "no VPN matches \"mars\" (have: 148 Germany, 1485 Denmark, 2001 Tokyo, JP)"},
  };
  for (const auto& [wanted, expected] : cases) {
    auto r = api::PickService(all, wanted);
    EXPECT_EQ(r.ok() ? r->ID : r.error().text(), expected) << wanted;
  }
  EXPECT_EQ(api::PickService({}, "x").error().text(), "this account has no active VPN");
  // With a single service a blank wish is enough to pick it.
  EXPECT_EQ(api::PickService({all[2]}, " ")->ID, "2001");
}

}  // namespace
}  // namespace quelvovpn::test
