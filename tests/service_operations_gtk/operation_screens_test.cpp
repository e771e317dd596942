// A busy service's views on home's dark page in a 400 x 720 window: saves operation_card.png,
// operation_card_late.png, operation_card_setup_overdue.png, operation_row_notice.png and
// operation_panel.png in the build folder.
#include <gtest/gtest.h>

#include <vector>

#include "../service_operations/operation_fixture.h"
#include "support/screen_shots.h"
#include "widgets/basic.h"
#include "widgets/service_operation/operation_cards.h"
#include "widgets/service_operation/operation_panel.h"

namespace quelvo {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using std::chrono::seconds;

// The colours are written as alpha, red, green, blue. The page colour is only the backdrop; blue
// and orange are the accents that shoot() looks for.
constexpr uint32_t kOperationShotPage = 0xFF0A1220;
constexpr uint32_t kOperationShotBlue = 0xFF6F93FF;
constexpr uint32_t kOperationShotOrange = 0xFFFFA25C;

// The start is counted back from the scheduler's present moment and not from kOperationNow, so the
// view is drawn with the intended age.
json restartSince(seconds ago) {
  return testing::busyServiceJson(
      "7",
      {{"operation",
        {{"kind", "restart"}, {"since", testing::operationIso(scheduler().wallNow() - ago)}}}});
}

// 40 minutes is 2400 s, over the 1800 s limit, so the setup is overdue. The ready sibling adds the
// switch button that the panel's picture waits for.
json setupOverdue() {
  const WallTime now = scheduler().wallNow();
  // The extra field replaces the default protocol list, leaving a service that has nothing to
  // connect with yet.
  json s = testing::busyServiceJson("8", {{"protocols", json::array()}});
  s["provisioning"] = {{"started_at", testing::operationIso(now - minutes(40))},
                       {"received_at", testing::operationIso(now)},
                       {"eta_seconds", 900},
                       {"overdue_after_seconds", 1800},
                       {"sibling_ready_available", true}};
  return s;
}

class OperationScreens : public testing::ScreenTest {
 protected:
  // Saves the view once `key` is drawn; `also` are controls the view must hold as well, and
  // `share` the least part of the window in the accent colour.
  void shot(const char* route, const char* name, Widget view, const char* key, uint32_t accent,
            std::vector<const char*> also = {}, double share = 0.0002) {
    // Stretching gives the view the full width inside the padding, so the picture also shows how a
    // card behaves in a narrow window.
    open(route, Container({.padding = EdgeInsets::symmetric(12, 60),
                           .color = Color::argb(kOperationShotPage),
                           .child = Column({std::move(view)},
                                           {.crossAxisAlignment = CrossAxisAlignment::stretch})}));
    // A failed ASSERT leaves this function but not the test that called it, so the remaining
    // pictures are still attempted.
    ASSERT_TRUE(settleOn(key)) << name;
    for (const char* control : also) EXPECT_NE(driver->find(control), nullptr) << name;
    // With one pixel per unit, a 400 x 720 window has 288000 pixels, so the default share of
    // 0.0002 asks for about 58 in the accent colour. A blank or wrongly coloured view falls below
    // that.
    EXPECT_GT(shoot(name, accent, 12), share) << name;
    backToFirst();
  }
  static Widget card(const json& service) {
    // The empty callback stands in for the close action, whose button the first picture checks.
    // Revision and owner are left out, as the pictures do not depend on reports.
    return OperationCard({.service = testing::busyService(service), .onDismiss = [] {}});
  }
};

TEST_F(OperationScreens, SavesTheCardTheRowNoticeAndThePanel) {
  // 30 s into a restart of 120 s is in time and drawn in blue; the next picture, at 150 s, is late
  // and drawn in orange.
  shot("/card", "operation_card.png", card(restartSince(seconds(30))), "operation-card-timing",
       kOperationShotBlue, {"operation-card-dismiss", "operation-card-detail"});
  shot("/late", "operation_card_late.png", card(restartSince(seconds(150))),
       "operation-card-timing", kOperationShotOrange);
  shot("/setup", "operation_card_setup_overdue.png", card(setupOverdue()), "operation-card-support",
       kOperationShotOrange);
  // The notice is a single line of text with little colour in it, so its share is lowered to
  // 0.00001, about 3 pixels of the window.
  shot("/row", "operation_row_notice.png",
       OperationRowNotice({.key = Key("operation-row-notice-7"),
                           .service = testing::busyService(restartSince(seconds(30)))}),
       "operation-row-notice-text", kOperationShotBlue, {}, 0.00001);
  // The same overdue setup must offer both ways out in the panel: the move to the sibling region
  // and the support button.
  shot("/panel", "operation_panel.png",
       OperationPanel({.service = testing::busyService(setupOverdue())}),
       "operation-panel-switch-sibling", kOperationShotOrange, {"operation-panel-support"});
}

}  // namespace
}  // namespace quelvo
