#pragma once
// Buying a gift: the form (once or recurring, term, card texts, language, design with a live
// preview, e-mail delivery, method, promo code), the payment in the browser and the wait for the
// backend to report it settled, then the ready page in its place. Opened with an unpaid gift it
// skips the form and asks for a fresh payment link of that gift.
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "services/page_route_args.h"
#include "widgets/element.h"

namespace quelvo {

class GiftPurchasePage : public StatefulWidget {
 public:
  explicit GiftPurchasePage(GiftPurchaseArgs a) : args(std::move(a)) {}
  GiftPurchaseArgs args;

  // The pause between two automatic checks of the gift, and how many one start allows.
  static Duration pollEvery;
  static constexpr int kPollBudget = 60;
  static void resetForTest();

  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "GiftPurchasePage"; }
};
Widget MakeGiftPurchasePage(GiftPurchaseArgs args);

// Where the site's gift account page and account page start, on every site host.
std::vector<std::string> giftPaymentSuccessPrefixes();
std::vector<std::string> giftPaymentCancelPrefixes();

}  // namespace quelvo
