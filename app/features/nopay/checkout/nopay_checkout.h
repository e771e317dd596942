#pragma once
// What the purchase page of a tested route is opened with: the plan it sells, the switches the
// trial's checkout card reads and sets, and the action the user took before the page closed. The
// keep flow makes one per opening of the page and reads `action` once the page is gone.
#include <functional>
#include <optional>
#include <vector>

#include "features/nopay/checkout/nopay_checkout_card.h"
#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/checkout/nopay_order_builder.h"
#include "features/nopay/flow_bc/nopay_flow_context.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/pricing_model.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

struct NopayCheckoutContext {
  NopayOrderPlan plan;
  NopayEngine* engine = nullptr;
  // The exit package's real prices, filled by the page when its catalogue has the package.
  std::optional<std::vector<Pricing>> exitPricing;
  bool shared = false;
  bool trial = false;
  bool oneTime = false;
  ValueNotifier<bool> direct{false};
  std::function<void(bool)> onDirectChanged;
  // Signs the user in when the page needs an account; the scope then in force, or none.
  std::function<Task<std::optional<AccountRequestScope>>(NopayFlowContext)> onSignIn;
  NopayCheckoutAction action = NopayCheckoutAction::none;

  // The promo field is hidden for pairs.
  bool hidePromo() const { return plan.pair; }
  bool subscribe() const { return !oneTime; }
};

}  // namespace quelvo
