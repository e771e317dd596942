// The inbox services with a headless window: the root navigator under the application's key, the
// fake launcher and a purchase page that only records how it was asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "inbox_fixture.h"
#include "services/checkout_action.h"
#include "services/notifications/notification_seams.h"
#include "services/purchase_entry_router.h"
#include "services/startup/startup_seams.h"
#include "testing/widget_tester.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

// The static inside an inline function gives one list for the whole program. It outlives each
// test, so SetUp has to clear it.
inline std::vector<PurchaseCatalogRequest>& noticeSheetCatalogs() {
  static std::vector<PurchaseCatalogRequest> requests;
  return requests;
}

class NoticeSheetTest : public InboxTest {
 protected:
  void SetUp() override {
    InboxTest::SetUp();
    // The seams and the page registry keep their state outside the fixture, so they are reset
    // before sign-in and before the routes are added.
    NotificationSeams::resetForTest();
    CheckoutActionSeams::resetForTest();
    PurchaseEntrySeams::resetForTest();
    noticeSheetCatalogs().clear();
    PageRegistry::resetForTest();
    pages().add(kLoginPageRoute, [] { return Widget(SizedBox(0, 0)); });
    // Each catalog route draws an empty box and stores its request, so a test can check what was
    // asked for without the real page.
    for (const char* route : kPurchaseCatalogRoutes)
      pages().add<PurchaseCatalogRequest>(route, [](const PurchaseCatalogRequest& request) {
        noticeSheetCatalogs().push_back(request);
        return Widget(SizedBox(0, 0));
      });
    signIn("acc-1");
    t.setSize({480, 800});
    // The navigator has to be mounted first; its state cannot be found by key before that.
    t.pumpWidget(SnackBarHost(
        Navigator({.key = oskelNavigatorKey(),
                   .routes = {{"/", [](BuildContext&,
                                       const RouteSettings&) { return Widget(SizedBox(0, 0)); }}},
                   .root = true}),
        true));
    navigator = navigatorOfKey(oskelNavigatorKey());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use the pointer
    // without a check of their own.
    ASSERT_TRUE(navigator);
  }
  void TearDown() override {
    // Replacing the tree unmounts the navigator and its pages while the services are still set up.
    // The navigator pointer must not be used after this.
    t.pumpWidget(SizedBox(0, 0));
    PurchaseEntrySeams::resetForTest();
    PageRegistry::resetForTest();
    CheckoutActionSeams::resetForTest();
    NotificationSeams::resetForTest();
    InboxTest::TearDown();
  }

  // Each round runs due clock work first, then a frame, then the condition, so the condition sees
  // widgets that already reflect finished tasks.
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      t.pump(Duration(50));
      return done();
    });
  }
  std::string top() { return navigator->current()->name(); }
  bool sheetShown() const { return t.exists(Key("notification-sheet")); }

  fake::FakePlatform platform;
  // Holds the address of the base fixture's clock, which is built before this member and destroyed
  // after it.
  WidgetTester t{&clock};
  NavigatorState* navigator = nullptr;
};

}  // namespace quelvo::testing
