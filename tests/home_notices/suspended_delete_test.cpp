// Deleting a stopped service against the fake backend: the events of each answer, the checks that
// stop a flow whose account changed, a malformed id, the snack bar and the awaited reload.
#include "widgets/suspended_services/suspended_delete.h"

#include <gtest/gtest.h>

#include "../session/session_harness.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/suspended_services/suspended_seams.h"

namespace quelvo::testing {
namespace {

// Stands in for the page's reload: it counts the call and finishes at once, so a flow that awaits
// it can go on.
Task<void> countReload(int* count) {
  ++*count;
  co_return;
}

// Runs the whole delete flow, from dialog to snack bar, on a real widget tree and a signed-in
// session with a fake backend. Sent events are captured by a seam, so each test can compare
// events, requests and reloads.
class SuspendedDeleteTest : public SessionTest {
 protected:
  SuspendedDeleteTest() : tester(&clock) {
    Translations::setLocale(LocaleTag::parse("en_US"));
    HomeNoticeSeams::resetForTest();
    homeNoticeSeams().sendEvent.replace(
        [this](std::string name, nlohmann::ordered_json props, bool) {
          events.push_back(name);
          lastProps = std::move(props);
        });
    signIn(token("acc-1", "s1"), "refresh-1");
    // The default answer is success; a test that wants a refusal registers its own answer for the
    // same path.
    backend->on("POST", "/services/7/cancel",
                fakes::FakeResponse::json(200, {{"status", "success"}}));
    tester.pumpWidget(
        SnackBarHost(Navigator({.routes = {{"/",
                                            [this](BuildContext&, const RouteSettings&) {
                                              return Builder([this](BuildContext& c) {
                                                // The context exists only once the builder has run,
                                                // so it stays null until the first pump. The flow
                                                // needs one from below the navigator to open its
                                                // dialog.
                                                context = &c;
                                                return SizedBox(400, 400);
                                              });
                                            }}},
                                .root = true}),
                     true));
    tester.pumpAndSettle();
  }
  ~SuspendedDeleteTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    HomeNoticeSeams::resetForTest();
  }
  // Returns with the dialog open and the flow waiting for an answer. The account scope is captured
  // here, before the dialog, so a sign-in made afterwards leaves the flow holding the earlier
  // account's scope.
  Task<void> start(const std::string& id) {
    auto flow = confirmDeleteStoppedVpn(
        context, guard.token(), id, [this] { return countReload(&reloads); },
        MyAPI::captureAccountRequestScope(), [] { return true; });
    tester.pumpAndSettle();
    return flow;
  }
  // The flow needs frames as well as the backend's answer, so every round of the wait pumps one.
  // The last settle lets the snack bar appear before a test looks for it.
  void settle(const Task<void>& flow) {
    EXPECT_TRUE(waitFor([&] {
      tester.pump();
      return flow.done();
    }));
    tester.pumpAndSettle();
  }

  WidgetTester tester;
  BuildContext* context = nullptr;
  LifetimeGuard guard;
  std::vector<std::string> events;
  nlohmann::ordered_json lastProps;
  int reloads = 0;
};

TEST_F(SuspendedDeleteTest, CancellingSendsOpenedAndKeptOnly) {
  auto flow = start("7");
  ASSERT_TRUE(tester.exists(Key("suspended-delete-confirm-7")));
  tester.tap(Key(kConfirmDialogCancelKey));
  settle(flow);
  EXPECT_EQ(events,
            (std::vector<std::string>{"vpn_suspended_delete_opened", "vpn_suspended_delete_kept"}));
  // These are the properties of the last event, the kept one. They hold no "ok" field, because no
  // deletion was tried.
  EXPECT_EQ(lastProps, (nlohmann::ordered_json{{"service_id", "7"}, {"placement", "app"}}));
  EXPECT_TRUE(backend->requests("/services/7/cancel").empty());
  EXPECT_EQ(reloads, 0);
}

TEST_F(SuspendedDeleteTest, AnAccountChangeAfterTheDialogSendsNothingFurther) {
  auto flow = start("7");
  // The account changes while the dialog is open. Confirming then produces no request, no second
  // event and no reload, because the scope taken in start() belongs to acc-1.
  signIn(token("acc-2", "s9"), "refresh-2");
  tester.tap(Key("suspended-delete-confirm-7"));
  settle(flow);
  EXPECT_EQ(events, std::vector<std::string>{"vpn_suspended_delete_opened"});
  EXPECT_TRUE(backend->requests("/services/7/cancel").empty());
  EXPECT_EQ(reloads, 0);
}

TEST_F(SuspendedDeleteTest, ANewerFlowOnTheSameElementSupersedesTheOlder) {
  auto first = start("7");
  // Same context and same id as the first flow, so two dialogs with the same confirm key are open
  // together. That is why the same tap is made twice below.
  auto second = confirmDeleteStoppedVpn(
      context, guard.token(), "7", [this] { return countReload(&reloads); },
      MyAPI::captureAccountRequestScope(), [] { return true; });
  tester.pumpAndSettle();
  // Both dialogs are confirmed: only the newer flow sends its request.
  tester.tap(Key("suspended-delete-confirm-7"));
  tester.pumpAndSettle();
  tester.tap(Key("suspended-delete-confirm-7"));
  settle(first);
  settle(second);
  EXPECT_EQ(backend->requests("/services/7/cancel").size(), 1u);
  // The superseded flow skips its reload as well as its request.
  EXPECT_EQ(reloads, 1);
}

TEST_F(SuspendedDeleteTest, ANonNumericIdIsNeverSentAndReportsStatus) {
  // The dialog still opens for a malformed id; the id stops the flow after confirmation and before
  // any request. The outcome is reported as a failed deletion with error "status", and the list is
  // reloaded all the same.
  auto flow = start("7a");
  tester.tap(Key("suspended-delete-confirm-7a"));
  settle(flow);
  EXPECT_EQ(events.back(), "vpn_suspended_deleted");
  EXPECT_EQ(lastProps,
            (nlohmann::ordered_json{
                {"service_id", "7a"}, {"placement", "app"}, {"ok", false}, {"error", "status"}}));
  EXPECT_TRUE(backend->requests("/services/7a/cancel").empty());
  EXPECT_TRUE(tester.exists(byText(tr("unexpected_error"))));
  EXPECT_EQ(reloads, 1);
}

TEST_F(SuspendedDeleteTest, ASuccessShowsTheDeletedMessageAndAwaitsTheReload) {
  auto flow = start("7");
  tester.tap(Key("suspended-delete-confirm-7"));
  settle(flow);
  ASSERT_EQ(backend->requests("/services/7/cancel").size(), 1u);
  // A success carries "ok" and no "error" key; the comparison covers the whole object, so an extra
  // key would fail it.
  EXPECT_EQ(lastProps,
            (nlohmann::ordered_json{{"service_id", "7"}, {"placement", "app"}, {"ok", true}}));
  EXPECT_TRUE(tester.exists(byText(tr("suspended_deleted_message"))));
  EXPECT_EQ(reloads, 1);
}

TEST_F(SuspendedDeleteTest, AFailureShowsTheBackendsMessageAndStillReloads) {
  // Replaces the constructor's success answer for this path. The text "Not now" reaches the user,
  // while the code "service_busy" does not reach the event.
  backend->on("POST", "/services/7/cancel",
              fakes::FakeResponse::refusal(409, "Not now", "service_busy"));
  auto flow = start("7");
  tester.tap(Key("suspended-delete-confirm-7"));
  settle(flow);
  EXPECT_EQ(lastProps["ok"], false);
  // The cancel call carries no machine code for a refusal.
  EXPECT_EQ(lastProps["error"], "status");
  EXPECT_TRUE(tester.exists(byText("Not now")));
  EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace quelvo::testing
