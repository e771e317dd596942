#pragma once
// The purchase page's state: the chosen term, method and promo, and the order in flight.
#include <optional>
#include <string>
#include <vector>

#include "models/order_records.h"
#include "models/promo_quote.h"
#include "pages/purchase/subscription_page.h"
#include "services/checkout/web_methods.h"
#include "widgets/checkout/promo_code_field.h"

namespace quelvo {

class SubscriptionPageState : public State<SubscriptionPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // The term shown: the inputs' months when the package has them, else the first.
  const Pricing* _pricing() const;
  std::string _cartKey() const;
  AccountRequestScope _scope() const;
  bool _current() const;

  Task<void> _loadCheckoutCountry();
  Task<void> _loadLinkPromo();
  void _orderMethods();
  Task<void> _pay();
  Task<void> _payOnce(std::string method);
  Task<void> _continuePending(PendingOrder order);
  Task<std::optional<std::string>> _openBlockOrder(PromoBlock block);
  void _pop(bool ordered);

  Widget _form(BuildContext& context);
  Widget _recovery();

  std::optional<AccountRequestScope> scope_;
  std::string pricingId_;
  std::string checkoutCountry_;
  WebMethods methods_;
  std::string method_;
  std::string promoCode_;
  bool promoFromLink_ = false;
  std::optional<PromoQuote> quote_;
  PromoCodeFieldController promoController_;
  bool busy_ = false;
  std::optional<std::string> error_;
  std::optional<PromoBlock> block_;
  // The method of the order whose outcome is unknown; the form is held while set.
  std::optional<CheckoutOutcomeUnknown> hold_;
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace quelvo
