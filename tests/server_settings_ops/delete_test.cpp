// Deleting a VPN (the guard dialog and its side choices, own, guest and company services), the
// reinstall and the removal of an external server, on the page against the fake backend.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "ops_fixture.h"
#include "pages/settings/server_delete.h"
#include "profiles/profile_fixtures.h"
#include "widgets/dialogs/app_confirm_dialog.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The profile is set before the fill callback runs, so a test can still replace it. Services that
// need no profile are built with serverService directly.
ActiveServicePtr ready(std::string id, std::function<void(ActiveServiceFields&)> fill = {}) {
  return serverService(std::move(id), [&](ActiveServiceFields& f) {
    f.configBase64 = b64(wireGuardProfile());
    if (fill) fill(f);
  });
}

class DeleteTest : public OpsTest {
 protected:
  // Restores the locale even when an assertion ends a test early, so a Russian test cannot change
  // the texts of the next one.
  ~DeleteTest() override { Translations::setLocale(LocaleTag::parse("en")); }
  void open(ActiveServicePtr service) { openWith({.service = std::move(service)}); }
  // Taps the delete button and waits for the dialog.
  void askDelete() {
    tester.tap(Key("delete-vpn-button"));
    settle();
    ASSERT_TRUE(shows("confirm-delete-vpn"));
  }
  // Waits up to 2 s for the page to close but does not check that it did. A test has to assert
  // pageResult itself before it reads the value.
  void answerAndWait(const char* key) {
    tester.tap(Key(key));
    settle();
    until([&] { return pageResult.done(); }, 2s);
  }
  // The backend deletes an own service through its cancel endpoint, so this counts deletions. It
  // has nothing to do with the dialog's cancel button.
  size_t cancels(const std::string& id) {
    return backend->requests("POST", "/services/" + id + "/cancel").size();
  }
};

TEST(DeleteVpnTexts, ReadRussianForARussianInterfaceAndEnglishOtherwise) {
  struct Case {
    const char* language;
    const char* title;
    const char* message;
    const char* button;
  };
  // A region suffix does not matter, so ru_RU reads Russian. Another language such as uk falls
  // back to English, and the quotation marks around the name change with the language.
  const Case cases[] = {
      {"ru", "Удалить VPN?", "VPN «Oslo» (#7) будет удалён из списка активных VPN.", "Удалить VPN"},
      {"ru_RU", "Удалить VPN?", "VPN «Oslo» (#7) будет удалён из списка активных VPN.",
       "Удалить VPN"},
      {"en", "Delete VPN?", "VPN \"Oslo\" (#7) will be deleted from your active VPNs.",
       "Delete VPN"},
      {"uk", "Delete VPN?", "VPN \"Oslo\" (#7) will be deleted from your active VPNs.",
       "Delete VPN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const DeleteVpnTexts t = deleteVpnTexts(c.language, "Oslo", "7");
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.message, c.message);
    EXPECT_EQ(t.button, c.button);
  }
}

TEST_F(DeleteTest, AnOwnServiceIsAskedBehindTheGuardInTheInterfaceLanguage) {
  Translations::setLocale(LocaleTag::parse("ru"));
  open(ready("7"));
  EXPECT_TRUE(tester.exists(byText("Удалить VPN")));
  askDelete();
  EXPECT_TRUE(shows("delete-vpn-accidental-protection-banner"));
  EXPECT_TRUE(tester.exists(byText("Удалить VPN?")));
  EXPECT_TRUE(tester.exists(byText("VPN «no-osl» (#7) будет удалён из списка активных VPN.")));
  // Backing out of the dialog must leave the service alone, so no cancel request may reach the
  // backend afterwards.
  tester.tap(Key(kConfirmDialogCancelKey));
  settle();
  EXPECT_FALSE(shows("confirm-delete-vpn"));
  EXPECT_EQ(cancels("7"), 0u);
}

TEST_F(DeleteTest, AnOwnSharedTierServiceOffersTheUpgradeInPlaceOfItsProtocolFiles) {
  struct Case {
    const char* access;
    const char* tier;
    bool upgrade;
    bool files;
  };
  // The upgrade needs both ownership and the shared tier. A guest on a shared service gets neither
  // entry, since the files go with the personal tier here.
  const Case cases[] = {
      {"owner", "shared", true, false},
      {"owner", "personal", false, true},
      {"guest", "shared", false, false},
  };
  for (const Case& c : cases) {
    navigatorOf(*home)->popUntilFirst();  // one settings page at a time
    settle();
    open(ready("7", [&](auto& f) {
      f.access = c.access;
      f.vpnTier = c.tier;
    }));
    EXPECT_EQ(shows("shared-protocol-configs-upgrade"), c.upgrade) << c.access << c.tier;
    EXPECT_EQ(shows("open-protocol-config-files"), c.files) << c.access << c.tier;
  }
  navigatorOf(*home)->popUntilFirst();
  settle();
  // The access is left at the fixture's default, which the page treats as the user's own service.
  open(ready("7", [](auto& f) { f.vpnTier = "shared"; }));
  tester.tap(Key("shared-protocol-configs-upgrade"));
  settle();
  ASSERT_TRUE(shows("shared-to-personal-upgrade-sheet"));
  tester.tap(Key("shared-upgrade-to-personal-button"));
  settle();
  ASSERT_TRUE(ops.changeLocation);
  EXPECT_EQ(ops.changeLocation->service, nullptr);
  EXPECT_EQ(topRoute(), kUpgradeSharedToPersonalRoute);
}

TEST_F(DeleteTest, ChangeLocationOffersTheUpgradeForASharedTierAndTheMoveOtherwise) {
  open(ready("7", [](auto& f) { f.vpnTier = "shared"; }));
  askDelete();
  tester.tap(Key("delete-vpn-change-location"));
  settle();
  ASSERT_TRUE(shows("shared-to-personal-upgrade-sheet"));
  // The dialog's choice opens only the sheet. The location page waits for the sheet's own button.
  EXPECT_FALSE(ops.changeLocation);
  tester.tap(Key("shared-upgrade-to-personal-button"));
  settle();
  ASSERT_TRUE(ops.changeLocation);
  EXPECT_EQ(ops.changeLocation->service, nullptr);
  EXPECT_EQ(ops.changeLocation->freeEntryPlacement, "hidden");
  EXPECT_EQ(topRoute(), kUpgradeSharedToPersonalRoute);
  // The settings page stays open beneath the upgrade, so its result is still pending.
  EXPECT_FALSE(pageResult.done());
  // Popped without a value, the location page reports no change. The settings page therefore
  // stays, and the test closes it with the back button.
  MyNavigator::pop(*ops.changeLocationContext);
  settle();
  tester.tap(Key("server-settings-back"));
  settle();

  // Cleared so that the later assertion can be met only by the second opening.
  ops.changeLocation.reset();
  const auto service = ready("9");
  open(service);
  askDelete();
  tester.tap(Key("delete-vpn-change-location"));
  settle();
  ASSERT_TRUE(ops.changeLocation);
  // Pointers are compared, so the page must pass on the very service object it was opened with and
  // not a copy with the same id.
  EXPECT_EQ(ops.changeLocation->service, service);
  EXPECT_EQ(topRoute(), kChangeLocationPageRoute);
  // The value true reports a completed move. It makes the settings page close itself with
  // "location_changed" in place of the true that a deletion returns.
  MyNavigator::pop(*ops.changeLocationContext, true);
  settle();
  ASSERT_TRUE(pageResult.done());
  EXPECT_EQ(std::any_cast<std::string>(pageResult.get()), "location_changed");
  EXPECT_EQ(cancels("9"), 0u);
}

TEST_F(DeleteTest, AutofixClosesThePageWithoutAResultAndDeletesNothing) {
  open(ready("7"));
  askDelete();
  tester.tap(Key("delete-vpn-autofix"));
  settle();
  ASSERT_TRUE(pageResult.done());
  // The page has closed with an empty value, which its opener can tell apart from a deletion's
  // true and from a completed move.
  EXPECT_FALSE(pageResult.get().has_value());
  EXPECT_EQ(cancels("7"), 0u);
}

TEST_F(DeleteTest, DeletingTheActiveServiceDisconnectsBeforeTheRefreshAnotherLeavesTheTunnel) {
  backend->on("POST", "/services/{id}/cancel", FakeResponse::success());
  // The same service 7 is deleted twice: once while it is the active one, and once while 8 is
  // active and its tunnel must stay up.
  for (const char* active : {"7", "8"}) {
    SCOPED_TRACE(active);
    // Starts the counts again at zero, so a disconnect in the first round is not counted in the
    // second.
    ops = OpsLog{};
    MyVPN::state().activeServiceId = active;
    open(ready("7"));
    const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
    askDelete();
    answerAndWait("confirm-delete-vpn");
    ASSERT_TRUE(pageResult.done());
    EXPECT_EQ(std::any_cast<bool>(pageResult.get()), true);
    EXPECT_GT(ActiveServicesCacheService::configurationGeneration(), epoch);
    if (std::string(active) == "7") {
      EXPECT_EQ(ops.disconnects, 1);
      // The log keeps the generation seen at the disconnect. As it still equals the value from
      // before the deletion, the services had not yet been refreshed at that moment.
      EXPECT_EQ(ops.epochAtDisconnect, epoch) << "the tunnel goes before the refresh";
    } else {
      EXPECT_EQ(ops.disconnects, 0);
    }
  }
  // The backend keeps the requests of both rounds, one cancel each.
  EXPECT_EQ(cancels("7"), 2u);
  EXPECT_TRUE(backend->requests("POST", "/services/7/cancel")[0].body.empty());
}

TEST_F(DeleteTest, AGuestLeavesWithItsShareIdAndNothingIsSentWithoutAUsableId) {
  // The service id and the share id differ on purpose: leaving must send 512 and not 31.
  open(serverService("31", [](auto& f) {
    f.access = "guest";
    f.shareId = 512;
  }));
  askDelete();
  EXPECT_FALSE(shows("delete-vpn-accidental-protection-banner"));
  answerAndWait("confirm-delete-vpn");
  EXPECT_EQ(ops.leftShares, std::vector<int64_t>{512});
  EXPECT_EQ(std::any_cast<bool>(pageResult.get()), true);
  EXPECT_EQ(cancels("31"), 0u);

  struct Case {
    const char* name;
    ActiveServicePtr service;
  };
  // Each case lacks an id the page could send: the company service has no share to leave, and 7a
  // does not parse as a number. Both must end in an error on the page without a request to delete.
  const Case cases[] = {
      {"company service without a share",
       serverService("32", [](auto& f) { f.access = "corporate"; })},
      {"id that is no number", ready("7a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ops.leftShares.clear();
    backend->clearRequests();
    open(c.service);
    askDelete();
    tester.tap(Key("confirm-delete-vpn"));
    settle();
    ASSERT_TRUE(until([&] { return shows("delete-vpn-error"); }));
    EXPECT_EQ(textOf("delete-vpn-error"), tr("unexpected_error"));
    EXPECT_TRUE(shows("delete-vpn-button"));
    EXPECT_TRUE(ops.leftShares.empty());
    // Opening the page may send reads of its own, so the list need not be empty as long as it
    // holds no cancel for this service.
    EXPECT_TRUE(backend->requests().empty() ||
                backend->requests("POST", "/services/" + c.service->id + "/cancel").empty());
    // A failed deletion leaves the page open, so it is closed here before the next case opens
    // another.
    tester.tap(Key("server-settings-back"));
    settle();
  }
}

TEST_F(DeleteTest, AReinstallSendsTheTrimmedIdAndClosesWithTrueAfterAPause) {
  backend->on("POST", "/services/reinstall", FakeResponse::success());
  // The blanks around the id must not reach the backend, which is why the request below carries a
  // plain 7.
  open(ready(" 7 "));
  const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
  tester.tap(Key("reinstall-button"));
  settle();
  tester.tap(Key("reinstall-confirm"));
  ASSERT_TRUE(until([&] { return !backend->requests("POST", "/services/reinstall").empty(); }));
  const FakeRequest sent = backend->requests("POST", "/services/reinstall")[0];
  EXPECT_EQ(sent.json(), (json{{"service_id", "7"}}));
  EXPECT_EQ(sent.header("X-Quelvo-Capabilities"), "kestrix_extra_port");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  // The pause starts once the services are invalidated.
  ASSERT_TRUE(until([&] { return ActiveServicesCacheService::configurationGeneration() > epoch; }));
  EXPECT_TRUE(shows("reinstall-loading"));
  // The pause is 400 ms on the fake clock. At 399 ms the page must still be open, and one more
  // millisecond closes it.
  clock.advance(399ms);
  tester.pump();
  EXPECT_FALSE(pageResult.done());
  clock.advance(1ms);
  ASSERT_TRUE(until([&] { return pageResult.done(); }));
  EXPECT_EQ(std::any_cast<bool>(pageResult.get()), true);
}

TEST_F(DeleteTest, ARefusedReinstallShowsItsTextAndTheButtonReturns) {
  backend->on("POST", "/services/reinstall",
              FakeResponse::refusal(409, "busy", "vpn_restart_in_progress"));
  open(ready("7"));
  tester.tap(Key("reinstall-button"));
  settle();
  tester.tap(Key("reinstall-confirm"));
  ASSERT_TRUE(until([&] { return shows("server-settings-operation-error"); }));
  EXPECT_EQ(textOf("server-settings-operation-error"), tr("restart_vpn_running_other_action"));
  EXPECT_TRUE(shows("reinstall-button"));
  EXPECT_FALSE(pageResult.done());
}

// Both the access and the tier say external, and no profile is set.
ActiveServicePtr external(std::string id) {
  return serverService(std::move(id), [](auto& f) {
    f.access = "external";
    f.vpnTier = "external";
  });
}

TEST_F(DeleteTest, AnExternalServerIsRemovedOnlyByA200AndTheTunnelStays) {
  // The first answer is a 204, which must count as a failure and leave the button ready for a
  // second attempt.
  backend->on("DELETE", "/external-servers/{id}", FakeResponse::text(204, ""));
  // The server to be removed is also the active one, so the zero disconnects at the end show that
  // its tunnel is left up by choice.
  MyVPN::state().activeServiceId = "ext-1";
  open(external("ext-1"));
  tester.tap(Key("delete-external-server-button"));
  settle();
  tester.tap(Key("confirm-delete-external-server"));
  ASSERT_TRUE(until([&] { return shows("delete-external-server-error"); }));
  EXPECT_EQ(textOf("delete-external-server-error"), tr("external_server_delete_failed"));
  EXPECT_TRUE(shows("delete-external-server-button"));

  backend->on("DELETE", "/external-servers/{id}", FakeResponse::success());
  // Taken after the failed attempt, so the rise checked below can come only from the successful
  // one.
  const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
  tester.tap(Key("delete-external-server-button"));
  settle();
  tester.tap(Key("confirm-delete-external-server"));
  ASSERT_TRUE(until([&] { return pageResult.done(); }));
  EXPECT_EQ(std::any_cast<bool>(pageResult.get()), true);
  EXPECT_GT(ActiveServicesCacheService::configurationGeneration(), epoch);
  EXPECT_EQ(ops.disconnects, 0);
  // One request from the refused attempt and one from the repeated one.
  EXPECT_EQ(backend->requests("DELETE", "/external-servers/ext-1").size(), 2u);
}

}  // namespace
}  // namespace quelvo::testing
