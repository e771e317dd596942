// The trial's dialogs and snack bars: what each answer returns and logs, that the settings
// buttons keep the dialog open and open nothing on this desktop, and the snack bars' texts,
// durations and queue.
#include "features/nopay/home/nopay_dialogs.h"

#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens_fixture.h"
#include "services/my_vpn/vpn_permission_settings.h"
#include "services/quelvo_outbound_links.h"

namespace quelvo::testing {
namespace {

// Adds reading helpers to the shared fixture. The helper details() reads only the fixture's own
// engine, so a test with a second engine has to go through that engine's log itself.
class NopayDialogsTest : public NopayScreensTest {
 protected:
  // A smaller value is higher on the screen, so comparing two of these checks the vertical order
  // of buttons.
  double top(const char* key) { return tester.rectOf(Key(key)).y; }
  // The "nopay_error" details logged for where, in order.
  std::vector<std::string> details(const std::string& where) const {
    std::vector<std::string> out;
    for (const auto& p : events("nopay_error"))
      if (p.value("where", "") == where) out.push_back(p.value("error_detail", ""));
    return out;
  }
};

TEST_F(NopayDialogsTest, TheApprovalDialogRetriesOnlyByItsButtonAndItsSettingsButtonStaysOpen) {
  struct Case {
    const char* name;
    const char* tap;  // nullptr: a tap outside
    bool answer;
    const char* logged;
  };
  for (const Case& c : {Case{"outside", nullptr, false, "close"},
                        Case{"retry", "nopay-sysext-retry", true, "retry"}}) {
    // Both rounds use the same engine, and the exact list of details below must hold this round's
    // entries only.
    engine->recorded.events.clear();
    platform.urls->launched.clear();
    auto asked = NopayDialogs::sysext(*page, engine->ui(), NopaySysextIssue::approval);
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-sysext-sysext_approval"))) << c.name;
    EXPECT_TRUE(tester.exists(byText(npTr("sysext_approval_title")))) << c.name;
    // The settings button is tapped first in every round, so the dialog must survive it for the
    // real answer to be given afterwards. That is also why "open_settings" always sits between
    // "shown" and the closing entry.
    tester.tap(Key("nopay-sysext-open-settings"));
    settle();
    // A pending task proves that the settings button gave no answer; the dialog still being there
    // proves that it did not close it.
    EXPECT_FALSE(asked.done()) << c.name;
    EXPECT_TRUE(dialogShown(tester)) << c.name;
    if (c.tap)
      tester.tap(Key(c.tap));
    else
      tapBarrier(tester);
    settle();
    ASSERT_TRUE(asked.done()) << c.name;
    EXPECT_EQ(asked.get(), c.answer) << c.name;
    EXPECT_EQ(details("sysext"), (std::vector<std::string>{"shown", "open_settings", c.logged}))
        << c.name;
    EXPECT_EQ(events("nopay_error")[0].value("err_code", ""), "sysext_approval") << c.name;
    EXPECT_TRUE(platform.urls->launched.empty()) << c.name;
    // Unlike launched, this list is not cleared at the start of a round, so it has to stay empty
    // across both.
    EXPECT_TRUE(platform.urls->asked.empty()) << c.name;
  }
}

TEST_F(NopayDialogsTest, TheLocationDialogNeverAsksForARetryAndLaunchesNothing) {
  // The empty string stands for a tap outside: its first character is the terminator, so *close is
  // false and the barrier is tapped instead.
  for (const char* close : {"nopay-sysext-ok", ""}) {
    engine->recorded.events.clear();
    auto asked = NopayDialogs::sysext(*page, engine->ui(), NopaySysextIssue::location);
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-sysext-sysext_location")));
    EXPECT_FALSE(tester.exists(Key("nopay-sysext-retry")));
    tester.tap(Key("nopay-sysext-open-applications"));
    settle();
    EXPECT_TRUE(dialogShown(tester));
    if (*close)
      tester.tap(Key(close));
    else
      tapBarrier(tester);
    settle();
    ASSERT_TRUE(asked.done());
    // False for the button and for the outside tap alike, since this dialog has no retry to offer.
    // Both are logged as "close" too.
    EXPECT_FALSE(asked.get());
    EXPECT_EQ(details("sysext"), (std::vector<std::string>{"shown", "open_applications", "close"}));
  }
  // Checked once after the loop, which covers both rounds because neither list is cleared in
  // between.
  EXPECT_TRUE(platform.urls->launched.empty());
  EXPECT_TRUE(platform.urls->asked.empty());
}

TEST_F(NopayDialogsTest, TheSysextDialogLogsThroughTheFlowsOwnEvents) {
  // A flow whose engine is not the current one still finds its events in its own log.
  auto flowEngine = std::make_shared<FakeNopayEngine>();
  auto asked = NopayDialogs::sysext(*page, flowEngine->ui(), NopaySysextIssue::approval);
  settle();
  tester.tap(Key("nopay-sysext-retry"));
  settle();
  ASSERT_TRUE(asked.done());
  EXPECT_TRUE(asked.get());
  std::vector<std::string> logged;
  // The events are read straight from the second engine, as details() would look in the fixture's
  // log, which has to stay empty here.
  for (const auto& e : flowEngine->recorded.events)
    if (e.name == "nopay_error") logged.push_back(e.props.value("error_detail", ""));
  EXPECT_EQ(logged, (std::vector<std::string>{"shown", "retry"}));
  EXPECT_TRUE(events("nopay_error").empty());
}

TEST_F(NopayDialogsTest, TheSettingsAddressesOfThisDesktopNeverReachTheLauncher) {
  EXPECT_TRUE(nopaySysextSettingsUri.empty());
  // The two settings addresses go through the same launcher call as two schemes it must refuse.
  // All four have to answer false rather than fail or stay pending.
  for (const std::string& uri :
       {std::string(nopaySysextSettingsUri), std::string(nopaySysextApplicationsUri),
        std::string("data:,x"), std::string("javascript:alert(1)")}) {
    auto opening = launchUrl(uri, LaunchMode::externalApplication);
    // The task finishes in a microtask, so draining is enough and no frame has to be pumped.
    drainMicrotasks();
    ASSERT_TRUE(opening.done()) << uri;
    EXPECT_FALSE(opening.get()) << uri;
  }
  auto permission = openVpnPermissionSettings();
  auto sysext = openNopaySysextSettings();
  // These two are checked without draining first, so they must already be finished when they
  // return. The assertion guards the get() calls below.
  ASSERT_TRUE(permission.done() && sysext.done());
  EXPECT_FALSE(permission.get());
  EXPECT_FALSE(sysext.get());
  EXPECT_TRUE(platform.urls->launched.empty());
  // Both lists being empty shows that the refusal happens before the platform's launcher is
  // reached at all.
  EXPECT_TRUE(platform.urls->asked.empty());
}

TEST_F(NopayDialogsTest, ThePermissionDialogOffersItsThreeActionsInOrder) {
  struct Case {
    const char* tap;  // nullptr: a tap outside
    bool answer;
    const char* logged;
  };
  // Retry is the one way to a true answer. The close button and a tap outside both give false and
  // are logged alike.
  for (const Case& c : {Case{"nopay-perm-retry", true, "retry"},
                        Case{"nopay-perm-close", false, "close"}, Case{nullptr, false, "close"}}) {
    engine->recorded.events.clear();
    auto asked = NopayDialogs::permission(*page, engine->ui());
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-permission-dialog")));
    // From top to bottom the order is settings, close, retry. It is measured on screen, so it
    // holds however the buttons are laid out in code.
    EXPECT_LT(top("nopay-perm-open-settings"), top("nopay-perm-close"));
    EXPECT_LT(top("nopay-perm-close"), top("nopay-perm-retry"));
    EXPECT_TRUE(tester.exists(byText(tr("cancel"))));
    tester.tap(Key("nopay-perm-open-settings"));
    settle();
    EXPECT_TRUE(dialogShown(tester));
    if (c.tap)
      tester.tap(Key(c.tap));
    else
      tapBarrier(tester);
    settle();
    ASSERT_TRUE(asked.done());
    EXPECT_EQ(asked.get(), c.answer);
    // This dialog logs its opening as "dialog_shown", where the sysext dialogs log "shown". The
    // two spellings are not interchangeable for whoever reads the log.
    EXPECT_EQ(details("permission"),
              (std::vector<std::string>{"dialog_shown", "open_settings", c.logged}));
    EXPECT_EQ(events("nopay_error")[0].value("err_code", ""), "os_denied");
  }
  EXPECT_TRUE(platform.urls->launched.empty());
}

TEST_F(NopayDialogsTest, TheStopQuestionsLogTheirSheetAndAnOutsideTapCountsAsCancel) {
  struct Case {
    bool pick;
    const char* tap;  // nullptr: a tap outside
    bool answer;
    const char* sheet;
    const char* action;
  };
  // Between them the rows cover confirming both questions, cancelling by the button and cancelling
  // by a tap outside. The last two must give the same answer and the same logged action.
  for (const Case& c :
       {Case{false, "nopay-stop-vpn-confirm", true, "stop_dialog", "confirm"},
        Case{false, nullptr, false, "stop_dialog", "cancel"},
        Case{true, "nopay-stop-pick-cancel", false, "stop_pick_dialog", "cancel"},
        Case{true, "nopay-stop-pick-confirm", true, "stop_pick_dialog", "confirm"}}) {
    engine->recorded.events.clear();
    auto asked = c.pick ? NopayDialogs::stopPick(*page, engine->ui())
                        : NopayDialogs::stopVpn(*page, engine->ui());
    settle();
    EXPECT_TRUE(tester.exists(byText(c.pick ? npTr("stop_pick_title") : npTr("stop_vpn_title"))));
    EXPECT_TRUE(tester.exists(byText(tr("cancel"))));
    // Moves the fake clock on while the dialog is open, so the logged open time has a known lower
    // bound. Settling can add more, hence the check for at least 1500 below rather than an exact
    // value.
    tester.pump(Duration(1500));
    if (c.tap)
      tester.tap(Key(c.tap));
    else
      tapBarrier(tester);
    settle();
    ASSERT_TRUE(asked.done()) << c.sheet;
    EXPECT_EQ(asked.get(), c.answer) << c.sheet;
    // Compares the whole log and not just the sheet events, so any extra event fails here. It also
    // makes the index 0 lookups below valid.
    EXPECT_EQ(names(), (std::vector<std::string>{"nopay_sheet_opened", "nopay_sheet_closed"}));
    EXPECT_EQ(events("nopay_sheet_opened")[0].value("sheet", ""), c.sheet);
    const NopayJson closed = events("nopay_sheet_closed")[0];
    EXPECT_EQ(closed.value("sheet", ""), c.sheet);
    EXPECT_EQ(closed.value("action", ""), c.action);
    EXPECT_GE(closed.value("open_ms", int64_t(0)), 1500);
  }
}

TEST_F(NopayDialogsTest, SnackBarsCarryTheirKeyTextAndDuration) {
  struct Case {
    const char* kind;
    std::function<void()> show;
    std::string text;
    int seconds;
  };
  NopayUiEvents& ui = engine->ui();
  // The remaining time is shown as minutes and seconds: 75 becomes 01:15, and a negative value
  // such as -5 is shown as 00:00. The two messages that name both a wanted and an actual country
  // stay for 7 seconds, the others for 4. In exitChanged the actual country comes first and the
  // wanted one second.
  const std::vector<Case> cases = {
      {"restored", [&] { NopaySnackbars::restored(*page, ui, 75); },
       npTr("snack_restored", {{"time", "01:15"}}), 4},
      {"restored", [&] { NopaySnackbars::restored(*page, ui, -5); },
       npTr("snack_restored", {{"time", "00:00"}}), 4},
      {"keep_failed", [&] { NopaySnackbars::keepFailed(*page, ui); }, npTr("snack_keep_failed"), 4},
      {"keep_busy", [&] { NopaySnackbars::keepBusy(*page, ui); }, npTr("snack_keep_busy"), 4},
      {"pair_failed_single",
       [&] { NopaySnackbars::pairFailedSingle(*page, ui, "Finland", false, std::nullopt); },
       tr("nopay.a2c.snack_entry_failed_near", {{"country", "Finland"}}), 4},
      {"pair_failed_single",
       [&] { NopaySnackbars::pairFailedSingle(*page, ui, "Finland", true, "Russia"); },
       tr("nopay.a2c.snack_entry_failed_other", {{"wanted", "Russia"}, {"country", "Finland"}}), 7},
      {"pair_connected", [&] { NopaySnackbars::pairConnected(*page, ui, true); },
       npTr("snack_pair"), 4},
      {"exit_changed", [&] { NopaySnackbars::exitChanged(*page, ui, "Germany", "Spain"); },
       tr("nopay.a2c.snack_exit_changed", {{"wanted", "Spain"}, {"country", "Germany"}}), 7},
      {"permission_denied", [&] { NopaySnackbars::permissionDenied(*page, ui); },
       npTr("snack_permission"), 4},
  };
  for (const auto& c : cases) {
    engine->recorded.events.clear();
    c.show();
    tester.pump(Duration(400));
    const std::string key = std::string("nopay-snackbar-") + c.kind;
    ASSERT_TRUE(tester.exists(Key(key))) << key;
    EXPECT_EQ(snackBarMessage(tester), c.text) << key;
    // A text without a translation would show its key, which contains "nopay.", so finding that
    // piece means the English text is missing.
    EXPECT_EQ(c.text.find("nopay."), std::string::npos) << "no English text for " << key;
    ASSERT_EQ(events("nopay_snackbar_shown").size(), 1u) << key;
    EXPECT_EQ(events("nopay_snackbar_shown")[0].value("kind", ""), c.kind);
    // Brackets the duration from both sides. For 4 seconds the bar is checked at 400 + 3200 = 3600
    // ms, where it must still be there, and after another 1000 ms, at 4600, where it must be
    // leaving.
    tester.pump(Duration(c.seconds * 1000 - 800));
    EXPECT_TRUE(tester.exists(Key(key))) << key;
    tester.pump(Duration(1000));
    // Lets the bar finish leaving, so the next row does not queue behind it.
    tester.pumpAndSettle();
    EXPECT_FALSE(tester.exists(Key(key))) << key;
  }
}

TEST_F(NopayDialogsTest, ASecondSnackBarWaitsForTheFirstAndARepeatIsLoggedOnce) {
  NopaySnackbars::keepFailed(*page, engine->ui());
  NopaySnackbars::keepBusy(*page, engine->ui());
  // The one showing and the one waiting, asked for again.
  NopaySnackbars::keepFailed(*page, engine->ui());
  // At this point keep_failed is showing or about to and keep_busy is queued, so both repeats must
  // be dropped instead of joining the queue.
  NopaySnackbars::keepBusy(*page, engine->ui());
  tester.pump(Duration(400));
  EXPECT_TRUE(tester.exists(Key("nopay-snackbar-keep_failed")));
  EXPECT_FALSE(tester.exists(Key("nopay-snackbar-keep_busy")));
  // Together with the 400 ms above this passes the first bar's 4 seconds, after which the waiting
  // one takes its place.
  tester.pump(Duration(4000));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(Key("nopay-snackbar-keep_failed")));
  EXPECT_TRUE(tester.exists(Key("nopay-snackbar-keep_busy")));
  // Counted only after the second bar has appeared, so two events mean one for each kind and none
  // for the repeats.
  EXPECT_EQ(events("nopay_snackbar_shown").size(), 2u);
}

TEST_F(NopayDialogsTest, WithoutAHostNothingIsShownOrLogged) {
  mount(false);
  NopaySnackbars::restored(*page, engine->ui(), 75);
  NopaySnackbars::keepFailed(*page, engine->ui());
  // The same wait after which a bar is visible in the tests above, so its absence here is
  // meaningful. The key prefix covers every kind of bar.
  tester.pump(Duration(400));
  EXPECT_FALSE(tester.exists(byKeyPrefix("nopay-snackbar-")));
  EXPECT_TRUE(events("nopay_snackbar_shown").empty());
}

}  // namespace
}  // namespace quelvo::testing
