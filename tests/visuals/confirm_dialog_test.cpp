// The confirmation dialog's answers and looks, and the macOS helpers that find nothing here.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/home/view/vpn_permission_dialog.h"
#include "testing/nav_tester.h"
#include "visuals_fixture.h"
#include "widgets/builders.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/dialogs/macos_sysext_issue.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// A navigator with a single page from which dialogs are opened. The route builders capture this,
// so a Host must stay where it was constructed.
struct Host {
  WidgetTester t;
  // Set while the page is built, which pumpWidget has done by the time the constructor ends.
  // Dialogs need this context from below the navigator.
  BuildContext* page = nullptr;
  // The outer optional is empty until ask is called. The inner one separates a refusal (false)
  // from a dialog closed without an answer (nullopt).
  std::optional<Task<std::optional<bool>>> answer;
  Host() {
    t.pumpWidget(Navigator({.routes = {{"/",
                                        [this](BuildContext&, const RouteSettings&) {
                                          return Builder([this](BuildContext& c) {
                                            page = &c;
                                            return Text("page");
                                          });
                                        }}},
                            .root = true}));
  }
  void ask(ConfirmDialogExtras extras = {}) {
    answer = showAppConfirmDialog(*page, "This cannot be undone.", "confirm-delete-vpn",
                                  "Delete VPN", "Delete?", extras);
    // Lets the opening animation finish, so that taps land on a dialog at rest.
    t.pumpAndSettle();
  }
};

// Both buttons give a definite answer, while the barrier, the Escape key and the back action all
// leave it empty. Callers that treat nullopt like false lose that difference.
TEST(ConfirmDialog, AnswersTrueFalseOrNothing) {
  struct Case {
    const char* name;
    std::function<void(Host&)> act;
    std::optional<bool> answer;
  } cases[] = {
      {"confirm", [](Host& h) { h.t.tap(Key("confirm-delete-vpn")); }, true},
      {"cancel", [](Host& h) { h.t.tap(Key(kConfirmDialogCancelKey)); }, false},
      {"barrier", [](Host& h) { tapBarrier(h.t); }, std::nullopt},
      {"escape", [](Host& h) { h.t.sendKey("Escape"); }, std::nullopt},
      {"back", [](Host& h) { sendBack(h.t); }, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new Host for each case, so neither an open route nor an earlier answer carries over.
    Host h;
    h.ask();
    ASSERT_TRUE(dialogShown(h.t)) << c.name;
    EXPECT_TRUE(h.t.exists(byText("Delete?")));
    EXPECT_TRUE(h.t.exists(byText("This cannot be undone.")));
    EXPECT_TRUE(h.t.exists(byText("Cancel")));
    c.act(h);
    h.t.pumpAndSettle();
    EXPECT_FALSE(dialogShown(h.t)) << c.name;
    // Checked with ASSERT first, because the value is only there to read once the task is done.
    ASSERT_TRUE(h.answer->done()) << c.name;
    EXPECT_EQ(h.answer->get(), c.answer) << c.name;
  }
}

TEST(ConfirmDialog, WithoutCancelOnlyTheConfirmingButtonOrADismissalCloseIt) {
  Host h;
  // The lambda is called on the spot, only to change one field of the default extras.
  h.ask([] {
    ConfirmDialogExtras e;
    e.showCancel = false;
    return e;
  }());
  EXPECT_FALSE(h.t.exists(Key(kConfirmDialogCancelKey)));
  tapBarrier(h.t);
  h.t.pumpAndSettle();
  // Hiding the cancel button does not block dismissal: the barrier still closes the dialog, and
  // the answer is nullopt.
  EXPECT_EQ(h.answer->get(), std::nullopt);
}

TEST(ConfirmDialog, DangerShowsTheLabelInCapitalsOnARedButtonAndCancelTextCanChange) {
  Host h;
  ConfirmDialogExtras e;
  e.danger = true;
  e.cancelText = "Keep it";
  h.ask(e);
  EXPECT_EQ(h.t.textOf(Key("confirm-delete-vpn")), "DELETE VPN");
  EXPECT_EQ(*h.t.colorOf(Key("confirm-delete-vpn")), kDangerColor);
  // Both kinds of button show the label in capitals, so the text cannot tell them apart. The
  // height does: 46 for the danger button and 48 for the primary one below.
  EXPECT_EQ(h.t.sizeOf(Key("confirm-delete-vpn")).height, 46);
  EXPECT_TRUE(h.t.exists(byText("Keep it")));

  Host plain;
  plain.ask();
  EXPECT_EQ(plain.t.textOf(Key("confirm-delete-vpn")),
            "DELETE VPN");  // the primary button upper-cases too
  EXPECT_EQ(plain.t.sizeOf(Key("confirm-delete-vpn")).height, 48);
  EXPECT_EQ(plain.t.count(byTypeName("PrimaryTextButton")), 1u);
}

TEST(ConfirmDialog, AScrollingMessageKeepsTheButtonsInTheWindow) {
  std::string text;
  // 80 repetitions of a 43-character sentence give 3440 characters, far more than a window 360
  // high can show.
  for (int i = 0; i < 80; ++i) text += "The system did not allow the VPN to start. ";
  for (bool scroll : {false, true}) {
    WidgetTester t;
    t.setSize({400, 360});
    BuildContext* page = nullptr;
    t.pumpWidget(Navigator({.routes = {{"/",
                                        [&](BuildContext&, const RouteSettings&) {
                                          return Builder([&](BuildContext& c) {
                                            page = &c;
                                            return Text("page");
                                          });
                                        }}},
                            .root = true}));
    ConfirmDialogExtras extras;
    extras.scrollMessage = scroll;
    auto answer = showAppConfirmDialog(*page, text, "confirm-go", "Go", "Title", extras);
    t.pumpAndSettle();
    const Rect button = t.rectOf(Key("confirm-go"));
    // The expected result is the flag itself: with scrolling the button's lower edge must lie
    // within 360, and without it the long message must push the button out. The second half proves
    // that the text is long enough to matter.
    EXPECT_EQ(button.y + button.height <= 360, scroll) << scroll;
  }
}

TEST(VpnPermissionDialog, RetriesOnlyOnAllowAndStaysOpenForTheSettings) {
  // open and retried describe the state after the last tap, so a case with two taps says nothing
  // about the moment between them except that the second button was still there.
  struct Case {
    const char* name;
    std::vector<const char*> taps;
    bool open, retried;
  } cases[] = {
      {"allow", {"vpn-permission-retry"}, false, true},
      {"cancel", {kConfirmDialogCancelKey}, false, false},
      {"settings", {"vpn-permission-open-settings"}, true, false},
      {"settings then allow",
       {"vpn-permission-open-settings", "vpn-permission-retry"},
       false,
       true},
  };
  for (const auto& c : cases) {
    Host h;
    // Declared inside the loop, so a retry from one case cannot count for the next.
    bool retried = false;
    auto shown = showVpnPermissionDialog(*h.page, "VPN_PERMISSION_DENIED", [&] { retried = true; });
    h.t.pumpAndSettle();
    ASSERT_TRUE(dialogShown(h.t)) << c.name;
    EXPECT_TRUE(h.t.exists(byText(tr("nopay.a.perm_title")))) << c.name;
    EXPECT_TRUE(h.t.exists(byText(tr("nopay.a.perm_open_settings")))) << c.name;
    for (const char* key : c.taps) {
      h.t.tap(Key(key));
      // Settling after each tap gives a dialog that wrongly closes time to vanish, so the
      // following tap would not find its button.
      h.t.pumpAndSettle();
    }
    EXPECT_EQ(dialogShown(h.t), c.open) << c.name;
    EXPECT_EQ(retried, c.retried) << c.name;
  }
}

TEST(MacSysext, RecognisesOnlyItsMarkersInOrder) {
  // The order of the checks matters where a text fits several: DENIED together with
  // APPROVAL_REQUIRED is blocked, not approval. SYSTEM_EXTENSION_ERROR counts as failed only when
  // its message does not point to the location or to a restart, and an unknown ending after the
  // common prefix is no issue at all.
  struct Case {
    const char* text;
    std::optional<MacSysextIssue> issue;
  } cases[] = {
      {"", std::nullopt},
      {"daemon: tunnel failed to start (permission denied)", std::nullopt},
      {"SYSTEM_EXTENSION_APP_LOCATION", MacSysextIssue::location},
      {"SYSTEM_EXTENSION_ERROR: move to /Applications", MacSysextIssue::location},
      {"SYSTEM_EXTENSION_REBOOT_REQUIRED", MacSysextIssue::rebootRequired},
      {"SYSTEM_EXTENSION_ERROR: available after the Mac restarts", MacSysextIssue::rebootRequired},
      {"SYSTEM_EXTENSION_DENIED and SYSTEM_EXTENSION_APPROVAL_REQUIRED", MacSysextIssue::blocked},
      {"SYSTEM_EXTENSION_APPROVAL_REQUIRED", MacSysextIssue::approval},
      {"SYSTEM_EXTENSION_ERROR code 4", MacSysextIssue::failed},
      {"SYSTEM_EXTENSION_SOMETHING", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(macSysextIssueOf(c.text), c.issue) << c.text;

  EXPECT_TRUE(macSysextOffersSettings(MacSysextIssue::failed));
  EXPECT_FALSE(macSysextOffersSettings(MacSysextIssue::location));
  // Version 14 and an unknown version share the legacy steps; 15 has its own. The failed issue has
  // no steps whatever the version.
  EXPECT_EQ(macSysextStepsKey(MacSysextIssue::approval, 14), "macos_sysext_steps_approval_legacy");
  EXPECT_EQ(macSysextStepsKey(MacSysextIssue::approval, std::nullopt),
            "macos_sysext_steps_approval_legacy");
  EXPECT_EQ(macSysextStepsKey(MacSysextIssue::approval, 15), "macos_sysext_steps_approval_15");
  EXPECT_EQ(macSysextStepsKey(MacSysextIssue::failed, 15), std::nullopt);
  EXPECT_EQ(macosMajorVersion("Version 14.5 (Build 23F79)"), 14);
  // 15.1 is chosen over the bare 23 that comes before it, while the next case shows that a whole
  // number alone is accepted.
  EXPECT_EQ(macosMajorVersion("Darwin 23 kernel 15.1"), 15);
  EXPECT_EQ(macosMajorVersion("release 13"), 13);
  EXPECT_EQ(macosMajorVersion("unknown"), std::nullopt);

  std::vector<std::string> tried;
  // The comma expression records the page and then returns false, so every attempt looks like a
  // failure.
  auto none = [&](const std::string& page) { return tried.push_back(page), false; };
  EXPECT_FALSE(openMacSysextSettings(15, none));
  // Because the opener keeps refusing, the function goes on to its second page before it gives up
  // and returns false.
  EXPECT_EQ(tried.size(), 2u);
  EXPECT_FALSE(openMacSysextSettings(std::nullopt));
}

TEST(MacSysext, ActionsRowShowsWhatTheIssueOffers) {
  WidgetTester t;
  int retries = 0;
  // The row is given the major version 15 along with the issue. Approval offers settings and steps
  // besides the retry.
  t.pumpWidget(Column({MacSysextActions(
      MacSysextIssue::approval, [&] { ++retries; }, 15)}));
  EXPECT_TRUE(t.exists(Key("home-macos-sysext-settings")));
  EXPECT_TRUE(t.exists(Key("home-macos-sysext-steps")));
  t.tap(Key("home-macos-sysext-retry"));
  EXPECT_EQ(retries, 1);
  // A wrong location is not something the settings can change, so neither their button nor the
  // steps appear.
  t.pumpWidget(Column({MacSysextActions(MacSysextIssue::location, [] {})}));
  EXPECT_FALSE(t.exists(Key("home-macos-sysext-settings")));
  EXPECT_FALSE(t.exists(Key("home-macos-sysext-steps")));
}

}  // namespace
}  // namespace quelvo
