// In a 400 x 720 window: saves ip_family_applying.png, ip_family_refused.png,
// awg_params_invalid.png and protocol_files.png in the build folder. Reads and writes answer
// through the cards' inputs.
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/settings/awg_params_page.h"
#include "pages/settings/ip_family_section.h"
#include "pages/settings/protocol_config_files_page.h"
#include "support/screen_shots.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

constexpr uint32_t kText = 0xFFFFFFFF;

// The starting state for the readers and for accept. ipv4Enabled is not set here and keeps the
// default of IpFamilyPreference.
IpFamilyPreference both() {
  IpFamilyPreference p;
  p.ipv6Available = true;
  p.ipv6Enabled = true;
  p.ipv6Active = true;
  return p;
}

Task<DataOrFailure<IpFamilyPreference>> readBoth(std::string) {
  co_return DataOrFailure<IpFamilyPreference>::data(both());
}
// The confirmation never hears back: the card stays applying.
Completer<DataOrFailure<IpFamilyPreference>>& never() {
  // Static, so it outlives any coroutine still waiting on it when a test ends. Nothing in this
  // file completes it.
  static Completer<DataOrFailure<IpFamilyPreference>> c;
  return c;
}
// Counts over the whole process and is not reset in SetUp. One card uses readThenWait now; another
// test that needs the first answer has to set this back to 0.
int familyReads = 0;
// The first read answers at once, so the card has a switch to tap. Each later read waits on
// never(), which holds the applying state still for the picture.
Task<DataOrFailure<IpFamilyPreference>> readThenWait(std::string) {
  if (familyReads++ == 0) co_return DataOrFailure<IpFamilyPreference>::data(both());
  Task<DataOrFailure<IpFamilyPreference>> waiting = never().future();
  co_return co_await waiting;
}
// Echoes the requested flags and marks them as applying. With v6 false, ipv6Enabled is false while
// ipv6Active is still true from both(), as in a change that has not taken effect yet.
Task<DataOrFailure<IpFamilyPreference>> accept(std::string, bool v4, bool v6) {
  IpFamilyPreference p = both();
  p.ipv4Enabled = v4;
  p.ipv6Enabled = v6;
  p.ipFamilyApplying = true;
  co_return DataOrFailure<IpFamilyPreference>::data(p);
}
// The failure is returned as a value with a translated text, not thrown; the card shows it as its
// toggle error.
Task<DataOrFailure<IpFamilyPreference>> refuse(std::string, bool, bool) {
  co_return DataOrFailure<IpFamilyPreference>::expected(
      UserText::translated("ip_family_error_ipv6_not_available"));
}
Task<bool> noReconnect(std::string) { co_return false; }

Task<DataOrFailure<QuelvoAWGParams>> readDefaults(std::string) {
  co_return DataOrFailure<QuelvoAWGParams>::data(QuelvoAWGParams());
}
// Validation is meant to stop the save before this writer. If it were reached, the page would get
// an ordinary save failure and not the validation error the test waits for.
Task<DataOrFailure<QuelvoAWGParams>> neverSaved(std::string, QuelvoAWGParams) {
  co_return DataOrFailure<QuelvoAWGParams>::expected(UserText::of("unused"));
}

// The service in the files test already has wireguard and vless, so hysteria is the one entry left
// over for a reinstall card.
Task<DataOrFailure<VpnProtocolCatalog>> catalogue() {
  VpnProtocolCatalog c;
  for (const char* id : {"wireguard", "vless", "hysteria"}) {
    VpnProtocolDefinition d;
    d.id = d.artifactProtocol = id;
    d.available = d.orderable = d.nativeConnect = true;
    d.securityStatus = "supported";
    c.protocols.push_back(d);
  }
  co_return DataOrFailure<VpnProtocolCatalog>::data(c);
}

std::string b64(std::string_view text) {
  // The buffer from GLib belongs to the caller: it is copied into s and then freed with g_free.
  gchar* out = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string s = out;
  g_free(out);
  return s;
}

Widget card(Widget section) {
  return ScrollView(
      {.padding = EdgeInsets{.left = 16, .top = 60, .right = 16, .bottom = 16}, .child = section});
}

class ExtraScreens : public testing::ScreenTest {
 protected:
  void SetUp() override {
    // Cleared before the base SetUp, so that no card starts from values remembered by an earlier
    // test.
    IpFamilySection::_lastKnown().clear();
    ScreenTest::SetUp();
  }
};

TEST_F(ExtraScreens, SavesTheIpFamilyCardApplyingAndRefused) {
  open("applying", PrimaryBackground(card(MakeIpFamilySection({.serviceId = "4127",
                                                               .reader = readThenWait,
                                                               .writer = accept,
                                                               .reconnect = noReconnect}))));
  ASSERT_TRUE(driver->tap("ip-family-ipv6-tile-switch"));
  ASSERT_TRUE(settleOn("ip-family-applying"));
  EXPECT_NE(driver->find("ip-family-applying"), nullptr);
  EXPECT_GT(shoot("ip_family_applying.png", kText, 40), 0.001);
  backToFirst();
  // SetUp runs once per test, but this test opens two cards. Clearing again makes the second one
  // start from its own reader.
  IpFamilySection::_lastKnown().clear();
  open(
      "refused",
      PrimaryBackground(card(MakeIpFamilySection(
          {.serviceId = "4128", .reader = readBoth, .writer = refuse, .reconnect = noReconnect}))));
  ASSERT_TRUE(driver->tap("ip-family-ipv6-tile-switch"));
  ASSERT_TRUE(settleOn("ip-family-toggle-error"));
  EXPECT_NE(driver->find("ip-family-toggle-error"), nullptr);
  EXPECT_GT(shoot("ip_family_refused.png", kText, 40), 0.001);
}

TEST_F(ExtraScreens, SavesTheMaskingParametersPageWithAValidationError) {
  open(kQuelvoAWGParamsPageRoute, MakeQuelvoAWGParamsPage({.serviceId = "4127",
                                                           .reader = readDefaults,
                                                           .writer = neverSaved,
                                                           .reconnect = noReconnect}));
  // The typed 3 joins the digit already in the field, which is how the value becomes 53. The error
  // therefore depends on the default in QuelvoAWGParams: with another default the same key could
  // give a valid number.
  ASSERT_TRUE(driver->type("quelvo-awg-field-jc", "3"));  // 53 junk packets
  // Lets the page take in the typed value before the save button validates it.
  settle();
  ASSERT_TRUE(driver->tap("quelvo-awg-save-button"));
  ASSERT_TRUE(settleOn("quelvo-awg-validation-error"));
  EXPECT_NE(driver->find("quelvo-awg-validation-error"), nullptr);
  EXPECT_GT(shoot("awg_params_invalid.png", kText, 40), 0.001);
}

// Three sources fill the picture: configBase64 gives the WireGuard card with its warning, the
// vless artefact gives the copy and open controls, and the catalogue gives the hysteria reinstall
// card. No loader is passed, because the files' bytes are already in the service.
TEST_F(ExtraScreens, SavesTheProtocolFilesWithCopyOpenWarningAndReinstall) {
  const std::string wireguard =
      "[Interface]\nPrivateKey = oK92YM5Lt1yT38dXo0qJv2iesc+9c52cg0xHToCBpDB=\n"
      "Address = 10.66.0.2/32\nDNS = 1.1.1.1\n\n[Peer]\n"
      "PublicKey = GtL7fZc/bLnqZldpVofMCD6hDjrK28SsdLxevJ+qtKU=\n"
      "Endpoint = 185.21.4.17:51820\nAllowedIPs = 0.0.0.0/0, ::/0\n";
  ActiveServiceFields f;
  f.location = "no-osl";
  f.ipv4 = "185.21.4.17";
  f.configBase64 = b64(wireguard);
  f.protocols = {ServiceProtocol::fromJson(RecordJson(
      {{"id", "vless"},
       {"client_protocol", "vless"},
       {"artefacts",
        {{"client_url_txt", b64("vless://6f1c3a52-8e0b-4d7e-9a51-000000004127@185.21.4.17:443"
                                "?security=reality&type=tcp#Oslo")}}}}))};
  // Without an id the page leaves out the IP family card, so that all cards fit.
  open(kProtocolConfigFilesRoute,
       MakeProtocolConfigsPage(
           {.service = std::make_shared<const ActiveService>(std::move(f)), .catalog = catalogue}));
  // The open button belongs to the vless card, since a WireGuard profile has none. The reinstall
  // card also needs the catalogue's answer.
  ASSERT_TRUE(settleOn("config-open-client"));
  EXPECT_NE(driver->find("config-open-client"), nullptr);
  EXPECT_NE(driver->find("protocol-ru-router-warning-wireguard"), nullptr);
  EXPECT_NE(driver->find("protocol-reinstall-hysteria"), nullptr);
  EXPECT_GT(shoot("protocol_files.png", kText, 40), 0.001);
}

}  // namespace
}  // namespace quelvo
