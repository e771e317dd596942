// The dialogues of a refused order in a real window: saves checkout_gateway_sheet.png,
// checkout_ru_closed.png, checkout_ru_closed_none.png, checkout_capacity_limited.png and
// checkout_capacity_preparing.png.
#include <gtest/gtest.h>

#include "support/screen_shots.h"
#include "widgets/checkout/gateway_unavailable_sheet.h"
#include "widgets/checkout/ru_closed_dialog.h"
#include "widgets/checkout/shared_capacity_sheet.h"
#include "widgets/others/primary_background.h"

namespace quelvo {
namespace {

// Passed to shoot for all five pictures, as the colour of the card that the dialogues are drawn
// on.
constexpr uint32_t kRefusalScreensCard = 0x111E36;

// A poll that never answers keeps the sheet waiting.
Task<DataOrFailure<SharedCapacityRequest>> refusalScreensPoll(int64_t) {
  // The completer is static so that it outlives the call: the future returned here stays pending
  // after the function has ended. Nothing completes it, and repeated polls all wait on the same
  // one.
  static Completer<DataOrFailure<SharedCapacityRequest>> never;
  return never.future();
}
// Answers at once, unlike the poll; it completes the pair of calls that the capacity sheets
// require.
Task<bool> refusalScreensCancel(int64_t) { return readyTask(true); }

class RefusalScreens : public testing::ScreenTest {};

// Five dialogues open in turn over the same page. backToFirst comes after each picture, so the
// next dialogue does not open on top of the last.
TEST_F(RefusalScreens, TheSheetsAndTheDialogInTheirMainStates) {
  // The result is kept in a named variable to the end of the test and is never read, since no
  // choice is made in the sheet. The same holds for the four dialogues below.
  auto gateway = showGatewayUnavailableSheet(*page, {{"paypal", "PayPal"}, {"cryptomus", "Crypto"}},
                                             {"stripe_card", "Card"},
                                             GatewayMethodOption{"stripe_card", "Card"}, "$4.99");
  ASSERT_TRUE(settleOn("gateway-pay-once"));
  EXPECT_GT(shoot("checkout_gateway_sheet.png", kRefusalScreensCard, 3), 0.01);
  backToFirst();

  // Two alternatives with different groups and packages. The key awaited below ends in the first
  // one's packageId, fi-1, not in its groupId.
  RuClosedAnswer answer{{{.groupId = "fi",
                          .packageId = "fi-1",
                          .flag = "fi",
                          .names = {{"en", "Finland"}},
                          .cityNames = {{"en", "Helsinki"}}},
                         {.groupId = "de",
                          .packageId = "de-1",
                          .flag = "de",
                          .names = {{"en", "Germany"}},
                          .cityNames = {{"en", "Frankfurt"}}}}};
  auto closed = showRuClosedDialog(*page, answer, true);
  ASSERT_TRUE(settleOn("ru-closed-alt-fi-1"));
  EXPECT_GT(shoot("checkout_ru_closed.png", kRefusalScreensCard, 3), 0.01);
  backToFirst();
  // An answer with no alternatives leaves no "alt" element to wait for, so the test waits for the
  // "anyway" element instead.
  auto closedNone = showRuClosedDialog(*page, RuClosedAnswer{}, true);
  ASSERT_TRUE(settleOn("ru-closed-anyway"));
  EXPECT_GT(shoot("checkout_ru_closed_none.png", kRefusalScreensCard, 3), 0.005);
  backToFirst();

  // Both capacity sheets share these calls.
  const SharedCapacityCalls calls{.poll = refusalScreensPoll, .cancel = refusalScreensCancel};
  // Here 1 place is free now out of at most 2, and there is no request in the answer, so the sheet
  // has nothing to poll for and is awaited by its "take" element.
  SharedCapacityAnswer limited{.code = kSharedCapacityLimited,
                               .capacity = {.availableNow = 1, .maxAvailable = 2}};
  auto limitedSheet = showSharedCapacitySheet(*page, limited, true, calls);
  ASSERT_TRUE(settleOn("shared-capacity-take"));
  EXPECT_GT(shoot("checkout_capacity_limited.png", kRefusalScreensCard, 3), 0.005);
  backToFirst();
  // This answer carries a request that is already waiting. The poll never completes, so the sheet
  // cannot leave that state before the picture is taken. The 12 minutes appear in both the
  // capacity and the request and are kept equal.
  SharedCapacityAnswer preparing{
      .code = kSharedCapacityPreparing,
      .capacity = {.availableNow = 1, .maxAvailable = 4, .etaMinutes = 12},
      .request = SharedCapacityRequest{.id = 77, .etaMinutes = 12, .state = "waiting"}};
  auto preparingSheet = showSharedCapacitySheet(*page, preparing, false, calls);
  ASSERT_TRUE(settleOn("shared-capacity-cancel"));
  EXPECT_GT(shoot("checkout_capacity_preparing.png", kRefusalScreensCard, 3), 0.005);
  backToFirst();
}

}  // namespace
}  // namespace quelvo
