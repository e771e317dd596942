// The protocol configuration files page: which protocols are listed, the copy and open controls
// and their limits, the files load and its account guard, the reinstall cards, and the server
// settings rows that lead to the page and to the IP family card.
#include <glib.h>
#include <gtest/gtest.h>

#include "extra_fixture.h"
#include "pages/settings/ip_family_section.h"
#include "pages/settings/protocol_config_files_page.h"
#include "services/config_import_text.h"
#include "services/my_api/service_api.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// GLib hands back a NUL-terminated buffer that the caller owns, so it is copied into s before
// g_free releases it. The input goes in by pointer and length, so the text may hold zero bytes.
std::string b64(std::string_view text) {
  gchar* out = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string s = out;
  g_free(out);
  return s;
}

// The closing newline matters: copying trims the text, so the tests expect it cut by one
// character, kWireGuard.size() - 1. Without the newline that cut would take the final 0 of ::/0.
const std::string kWireGuard =
    "[Interface]\nPrivateKey = oK92YM5Lt1yT38dXo0qJv2iesc+9c52cg0xHToCBpDB=\n"
    "Address = 10.66.0.2/32\nDNS = 1.1.1.1\n\n[Peer]\n"
    "PublicKey = GtL7fZc/bLnqZldpVofMCD6hDjrK28SsdLxevJ+qtKU=\n"
    "Endpoint = 203.0.113.10:51820\nAllowedIPs = 0.0.0.0/0, ::/0\n";
// No whitespace surrounds the link, so trimming leaves it as it is and the tests compare against
// the constant directly.
const std::string kVless =
    "vless://6f1c3a52-8e0b-4d7e-9a51-000000001485@203.0.113.10:443"
    "?security=reality&type=tcp#Oslo";

ServiceProtocol protocol(const json& j) { return ServiceProtocol::fromJson(RecordJson(j)); }

// The fixture's protocols are cleared before fill runs, so the service carries just the protocols
// a test names. Fields that fill leaves alone keep their values from serverService.
ActiveServicePtr filesService(std::function<void(ActiveServiceFields&)> fill) {
  return serverService("7", [&](ActiveServiceFields& f) {
    f.protocols.clear();
    fill(f);
  });
}

// fromLegacy takes base64, so the raw bytes are encoded here first. The result is optional and has
// to be checked before use.
std::optional<ProtocolArtifact> artifact(const char* kind, std::string_view bytes) {
  return ProtocolArtifact::fromLegacy(kind, b64(bytes));
}

// Finishes only once the test completes *held, which keeps the page loading for as long as the
// test needs. Just the pointer is copied into the coroutine frame, so the completer must outlive
// the wait.
Task<DataOrFailure<ActiveServicePtr>> heldLoad(Completer<DataOrFailure<ActiveServicePtr>>* held) {
  Task<DataOrFailure<ActiveServicePtr>> waiting = held->future();
  co_return co_await waiting;
}

// The page's catalogue read from the fake backend, asked and answered, to wait for its load.
int catalogAsked = 0;
// Lags behind catalogAsked while a read is in flight. The two are also equal at 0 and 0, before
// the page has asked, so comparing them tells something only after the page has had its turn to
// start the read.
int catalogAnswered = 0;
// A refusal is counted like a catalogue, because co_await returns both as a DataOrFailure. Waiting
// on the counters therefore ends under the fixture's 503 as well.
Task<DataOrFailure<VpnProtocolCatalog>> countedCatalog() {
  ++catalogAsked;
  Task<DataOrFailure<VpnProtocolCatalog>> asking = ServiceApi::getProtocolCatalog();
  DataOrFailure<VpnProtocolCatalog> catalog = co_await asking;
  ++catalogAnswered;
  co_return catalog;
}

class ProtocolFilesTest : public ExtraTest {
 protected:
  // GoogleTest builds a new fixture for each test, so the global counters start from 0 every time.
  // Clearing _lastKnown keeps the IP family seen by an earlier test out of this one.
  ProtocolFilesTest() {
    catalogAsked = 0;
    catalogAnswered = 0;
    IpFamilySection::_lastKnown().clear();
    backend->on("GET", "/services/{id}/ip-family",
                FakeResponse::success({{"ipv4_enabled", true}, {"ipv6_available", true}}));
    // With the catalogue refused, it adds no reinstall cards. A test that wants them registers its
    // own answer for this route before calling openFiles.
    backend->on("GET", "/protocols", FakeResponse::refusal(503, "later"));
  }
  void openFiles(ActiveServicePtr service, ProtocolFilesLoader loader = {}) {
    page = MyNavigator::pushToRightRaw(
        *home, kProtocolConfigFilesRoute,
        SnackBarHost(MakeProtocolConfigsPage({.service = std::move(service),
                                              .loader = std::move(loader),
                                              .catalog = countedCatalog})));
    // The order counts: settle lets the page start its catalogue read, until waits for the answer,
    // and the last pump draws what the answer changed. Checks made earlier could meet a page still
    // waiting.
    settle();
    ASSERT_TRUE(until([] { return catalogAnswered == catalogAsked; }));
    tester.pump();
  }
  Task<std::any> page;
};

TEST(ConfigImportText, CopiesVerifiedUtf8TextsOfCopyableKindsUpToTheLimit) {
  struct Case {
    const char* kind;
    std::string bytes;
    std::optional<std::string> text;
  };
  // Outer whitespace goes: two spaces before the link and a newline after it leave kVless. The png
  // bytes are plain ASCII, so their kind alone rules them out. 0xC3 opens a two-byte UTF-8
  // sequence that 0x28 cannot continue, so that text is refused, not repaired. The limit is
  // inclusive: 65,536 bytes are copied, 65,537 are not.
  const Case cases[] = {
      {"client_url_txt", "  " + kVless + "\n", kVless},
      {"peer1_conf", kWireGuard, std::string(kWireGuard.substr(0, kWireGuard.size() - 1))},
      {"client_png", "png bytes", std::nullopt},
      {"client_conf", "\xC3\x28 broken", std::nullopt},
      {"return_txt", " \n\t ", std::nullopt},
      {"client_key_txt", std::string(65'536, 'k'), std::string(65'536, 'k')},
      {"client_key_txt", std::string(65'537, 'k'), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto a = artifact(c.kind, c.bytes);
    // The artifact itself must exist in each case, so nullopt in the table means that it has no
    // text to copy, not that it could not be built.
    ASSERT_TRUE(a.has_value()) << c.kind;
    EXPECT_EQ(configImportText(*a), c.text) << c.kind << " " << c.bytes.size();
  }
}

TEST(ConfigImportText, OpensOnlyOneShareLinkOfAKnownScheme) {
  struct Case {
    std::string text;
    bool opens;
  };
  const Case cases[] = {
      {kVless, true},
      {"VLESS://user@203.0.113.10:443#x", true},
      {"hy2://secret@203.0.113.10:8443", true},
      {kVless + "\n" + kVless, false},
      {"vless://user@203.0.113.10:443#two words", false},
      {"vless://user@203.0.113.10:443#a\u00A0b", false},
      {std::string("vless://user@h:1#a") + '\x7F', false},
      {"vless:user@203.0.113.10", false},
      {"https://quelvovpn.com/", false},
      {"ss://" + std::string(65'531, 'a'), true},
      {"ss://" + std::string(65'532, 'a'), false},
  };
  for (const Case& c : cases) {
    // The message is cut to 60 characters because the ss cases run to over 65,000. Those two print
    // alike; the expected value tells them apart.
    EXPECT_EQ(configImportUri(c.text).has_value(), c.opens) << c.text.substr(0, 60);
  }
}

// The service has a WireGuard profile and two protocols with artefacts, so the missing cards
// follow from the shared tier and not from a lack of files.
TEST_F(ProtocolFilesTest, ASharedServiceShowsOnlyItsDescriptionAndTheDeviceProfileNote) {
  openFiles(filesService([](ActiveServiceFields& f) {
    f.vpnTier = "shared";
    f.configBase64 = b64(kWireGuard);
    f.protocols = {
        protocol({{"id", "quelvo-kestrix"}, {"artefacts", {{"client_conf", b64("x")}}}}),
        protocol({{"id", "wireguard"}, {"artefacts", {{"peer_conf", b64(kWireGuard)}}}})};
  }));
  EXPECT_EQ(textOf("protocol-files-description"), tr("shared_vpn_config_description"));
  EXPECT_TRUE(shows("shared-kestrix-device-info"));
  EXPECT_FALSE(shows("ip-family-section"));
  // Having no file cards is not enough for the preparing note: on a shared service it stays away
  // too.
  EXPECT_FALSE(shows("protocol-files-preparing"));
  EXPECT_FALSE(shows("protocol-files-wireguard"));
  EXPECT_FALSE(shows("protocol-files-quelvo-kestrix"));
}

TEST_F(ProtocolFilesTest, AServiceWithoutFilesSaysTheyAreBeingPrepared) {
  openFiles(filesService([](ActiveServiceFields&) {}));
  EXPECT_EQ(textOf("protocol-files-description"), tr("protocol_files_description"));
  EXPECT_TRUE(shows("protocol-files-preparing"));
  EXPECT_TRUE(shows("ip-family-section"));
}

// The service lists no protocols here. The page has to build the wireguard card and its peer1_conf
// file from configBase64 alone.
TEST_F(ProtocolFilesTest, ALegacyWireGuardProfileGivesACopyableCardWithTheIspWarning) {
  openFiles(filesService([](ActiveServiceFields& f) { f.configBase64 = b64(kWireGuard); }));
  ASSERT_TRUE(shows("protocol-files-wireguard"));
  EXPECT_TRUE(shows("protocol-ru-router-warning-wireguard"));
  EXPECT_TRUE(shows("protocol-file-wireguard-peer1_conf"));
  EXPECT_TRUE(tester.exists(byText(tr("protocol_file_config"))));
  // The bytes came with the service, so there is nothing to load. Opening is left out as well,
  // since a WireGuard profile is not a share link.
  EXPECT_FALSE(shows("load-files-wireguard"));
  ASSERT_TRUE(shows("config-import-wireguard-peer1_conf"));
  EXPECT_FALSE(shows("config-open-client"));
  tester.tap(Key("copy-vpn-config"));
  tester.pump();
  EXPECT_EQ(platform.clipboard->text,
            std::optional<std::string>(kWireGuard.substr(0, kWireGuard.size() - 1)));
  EXPECT_NE(textOf("copy-vpn-config").find(tr("config_copied")), std::string::npos);
}

// The refusal is set before the tap, so the write itself fails. The vless link also shows that the
// warning on the WireGuard card is not put on every protocol.
TEST_F(ProtocolFilesTest, ARefusedClipboardSaysTheCopyFailed) {
  platform.clipboard->refuseWrites = true;
  openFiles(filesService([](ActiveServiceFields& f) {
    f.protocols = {protocol({{"id", "vless"},
                             {"client_protocol", "vless"},
                             {"artefacts", {{"client_url_txt", b64(kVless)}}}})};
  }));
  ASSERT_TRUE(shows("config-open-client"));
  EXPECT_FALSE(shows("protocol-ru-router-warning-vless"));
  tester.tap(Key("copy-vpn-config"));
  settle();
  EXPECT_TRUE(tester.exists(byText(tr("config_copy_failed"))));
  // The button must keep its first label: a changed one would tell the user that the text is on
  // the clipboard when the write was refused.
  EXPECT_NE(textOf("copy-vpn-config").find(tr("config_copy")), std::string::npos);
  EXPECT_EQ(textOf("copy-vpn-config").find(tr("config_copied")), std::string::npos);
}

// The two forms of a protocol drive this test. artefact_kinds names files without their bytes and
// gives a load button, while artefacts carries the bytes and gives the copy and open controls.
TEST_F(ProtocolFilesTest, LoadedFilesOfferCopyAndOpenAndAreReported) {
  static ActiveServicePtr loaded;
  loaded = filesService([](ActiveServiceFields& f) {
    f.protocols = {protocol({{"id", "vless"},
                             {"client_protocol", "vless"},
                             {"artefacts", {{"client_url_txt", b64(kVless)}}}})};
  });
  // The loader lambda captures nothing and reaches the completer through this static pointer. It
  // is set anew on each run and points to a local, so it is good only until the test returns.
  static Completer<DataOrFailure<ActiveServicePtr>>* held;
  Completer<DataOrFailure<ActiveServicePtr>> completer;
  held = &completer;
  openFiles(filesService([](ActiveServiceFields& f) {
              f.protocols = {
                  protocol({{"id", "vless"},
                            {"client_protocol", "vless"},
                            {"artefact_kinds", {"client_url_txt"}}}),
                  protocol({{"id", "hysteria"}, {"artefact_kinds", {"client_url_txt"}}})};
            }),
            [](ActiveServicePtr, std::string) { return heldLoad(held); });
  ASSERT_TRUE(shows("load-files-vless"));
  tester.tap(Key("load-files-vless"));
  tester.pump();
  EXPECT_TRUE(shows("load-files-vless-loading"));
  // One load at a time: while vless is loading, the button of the other protocol is disabled.
  EXPECT_FALSE(tester.isEnabled(Key("load-files-hysteria")));
  completer.complete(DataOrFailure<ActiveServicePtr>::data(loaded));
  // No time passes, but the waiting load gets its turn to resume with the completed answer before
  // the checks.
  advance(Duration(0));
  // The loaded service lists vless alone, yet hysteria keeps its button. An answer must update the
  // protocol that was asked for without dropping the others.
  EXPECT_FALSE(shows("load-files-vless"));
  EXPECT_TRUE(tester.isEnabled(Key("load-files-hysteria")));
  ASSERT_TRUE(shows("config-open-client"));
  tester.tap(Key("config-open-client"));
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
  EXPECT_EQ(platform.urls->launched[0], kVless);
  EXPECT_EQ(platform.urls->modes[0], UrlLaunchMode::externalApplication);
  // Comparing the whole vector also proves that the load was reported exactly once.
  EXPECT_EQ(propsOf("config_files_requested", {"service_id", "protocol", "ok"}),
            (std::vector<json>{{{"service_id", "7"}, {"protocol", "vless"}, {"ok", true}}}));
}

TEST_F(ProtocolFilesTest, AnAnswerForAnotherAccountIsDropped) {
  static Completer<DataOrFailure<ActiveServicePtr>>* held;
  Completer<DataOrFailure<ActiveServicePtr>> completer;
  held = &completer;
  openFiles(filesService([](ActiveServiceFields& f) {
              f.protocols = {protocol({{"id", "vless"},
                                       {"client_protocol", "vless"},
                                       {"artefact_kinds", {"client_url_txt"}}})};
            }),
            [](ActiveServicePtr, std::string) { return heldLoad(held); });
  tester.tap(Key("load-files-vless"));
  tester.pump();
  // This has to fall between the tap and the answer. The load then began under the old account
  // revision and ends under the new one, which is the case the guard is for.
  MyAPI::_raiseAccountRevision();
  // The answer is a success with the same vless file that gives an open button in the test above,
  // so its absence below is due to the guard.
  completer.complete(DataOrFailure<ActiveServicePtr>::data(filesService([](ActiveServiceFields& f) {
    f.protocols = {protocol({{"id", "vless"},
                             {"client_protocol", "vless"},
                             {"artefacts", {{"client_url_txt", b64(kVless)}}}})};
  })));
  advance(Duration(0));
  EXPECT_FALSE(shows("protocol-file-vless-client_url_txt"));
  EXPECT_FALSE(shows("config-open-client"));
}

TEST_F(ProtocolFilesTest, ACatalogueProtocolTheServiceLacksGetsADimmedReinstallCard) {
  const auto entry = [](const char* id, const char* name) {
    return json{{"id", id},
                {"display_name", name},
                {"artifact_protocol", id},
                {"available", true},
                {"orderable", true},
                {"native_connect", true},
                {"security_status", "supported"}};
  };
  // Replaces the fixture's 503 and has to come before openFiles, which waits for the page's
  // catalogue read.
  backend->on("GET", "/protocols",
              FakeResponse::success({{"default_protocol_id", "wireguard"},
                                     {"protocols", json::array({entry("wireguard", "WireGuard"),
                                                                entry("hysteria", "Hysteria")})}}));
  openFiles(filesService([](ActiveServiceFields& f) {
    f.protocols = {
        protocol({{"id", "wireguard"}, {"artefacts", {{"peer_conf", b64(kWireGuard)}}}})};
  }));
  ASSERT_TRUE(until([&] { return shows("protocol-reinstall-hysteria"); }));
  // wireguard is in the catalogue and on the service, so it has its normal card. Only hysteria, in
  // the catalogue alone, is offered as a reinstall.
  EXPECT_FALSE(shows("protocol-reinstall-wireguard"));
  EXPECT_DOUBLE_EQ(tester.opacityOf(Key("protocol-reinstall-hysteria")), 0.55);
}

TEST_F(ProtocolFilesTest, TheServerSettingsRowOpensTheFilesPage) {
  openPage(serverService("7"));
  ASSERT_TRUE(shows("open-protocol-config-files"));
  tester.tap(Key("open-protocol-config-files"));
  settle();
  EXPECT_EQ(topRoute(), kProtocolConfigFilesRoute);
  EXPECT_TRUE(shows("protocol-files-page"));
}

// The path runs from the switch through the PUT and the services read to the shown address, and
// then to the result the settings page returns when it closes.
TEST_F(ProtocolFilesTest, AChangedIpv6FlagOnTheSettingsPageShowsTheNewAddressAndIsReturned) {
  backend->on("GET", "/services/{id}/ip-family",
              FakeResponse::success({{"ipv4_enabled", true},
                                     {"ipv6_enabled", false},
                                     {"ipv6_available", true},
                                     {"ipv6_active", false}}));
  openPage(serverService("7", [](ActiveServiceFields& f) { f.ipv6 = "2001:db8::3"; }));
  ASSERT_TRUE(until([&] { return shows("ip-family-ipv6-tile"); }));
  // The first report (IPv6 off) is no change; it hides the IPv6 line.
  EXPECT_FALSE(shows("server-settings-ipv6"));
  // The write and the reads after it give the same state, so a confirming read agrees with the
  // change and does not undo it.
  const json on = {{"ipv4_enabled", true},
                   {"ipv6_enabled", true},
                   {"ipv6_available", true},
                   {"ipv6_active", true}};
  backend->on("PUT", "/services/{id}/ip-family", FakeResponse::success(on));
  backend->on("GET", "/services/{id}/ip-family", FakeResponse::success(on));
  // The address differs from the 2001:db8::3 the page was opened with, so seeing ::99 proves that
  // the services were read again.
  backend->on("GET", "/services/active",
              FakeResponse::json(200, {{"status", "success"},
                                       {"data", json::array({{{"id", "7"},
                                                              {"location", "no-osl"},
                                                              {"ipv4", "10.1.2.3"},
                                                              {"ipv6", "2001:db8::99"}}})}}));
  tester.tap(Key("ip-family-ipv6-tile-switch"));
  ASSERT_TRUE(until([&] { return shows("server-settings-ipv6"); }));
  // Waited for apart from the line itself, which may come back with the old address before the
  // services read has answered.
  ASSERT_TRUE(until(
      [&] { return textOf("server-settings-ipv6").find("2001:db8::99") != std::string::npos; }));
  // A single read: the first report, with IPv6 off, must not cause one, and the switch must not
  // cause two.
  EXPECT_EQ(backend->requests("GET", "/services/active").size(), 1u);
  tester.tap(Key("server-settings-back"));
  settle();
  // Checked first because get needs a finished result. The casts then also pin its type: a
  // ServiceSettingsResult holding the string alternative.
  ASSERT_TRUE(pageResult.done());
  EXPECT_EQ(std::get<std::string>(std::any_cast<ServiceSettingsResult>(pageResult.get())),
            "ip_family_changed");
}

}  // namespace
}  // namespace quelvo::testing
