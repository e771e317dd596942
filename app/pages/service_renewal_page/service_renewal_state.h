#pragma once
// The renewal page's state: what was loaded, what the user chose, and the operation, payment
// watch and promo request in flight, each owned by a generation of its own.
#include <functional>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/scheduler.h"
#include "models/checkout_outcome.h"
#include "models/order_records.h"
#include "models/promo_quote.h"
#include "models/service_renewal_info.h"
#include "models/shared_store_quote.h"
#include "pages/service_renewal_page/service_renewal_page.h"
#include "services/checkout/web_methods.h"
#include "services/invite_after_payment.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/store_offer.h"
#include "widgets/checkout/promo_code_field.h"
#include "widgets/lifecycle.h"

namespace quelvo {

inline constexpr auto kRenewalWatchInterval = std::chrono::seconds(5);
inline constexpr int kRenewalWatchMaxReloads = 24;

using RenewalPromoRequest = std::function<Task<DataOrFailure<PromoQuote>>(OwnerTest)>;
using RenewalTest = std::function<bool()>;

class ServiceRenewalPageState : public State<ServiceRenewalPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // ---- operations (service_renewal_load.cpp, service_renewal_act.cpp) ----
  Task<void> _load(bool replaceActions = true, RenewalTest callerCurrent = {});
  void _watchPayment();
  Task<void> _reloadByHand();
  Task<void> _act();
  Task<DataOrFailure<PromoQuote>> _ownedPromoRequest(RenewalPromoRequest request);
  Task<void> didChangeAppLifecycleState(LifecycleState state);
  Task<void> _paymentNotCompleted();
  // Pays a created order. One already paid starts the payment watch and reloads: nothing to
  // answer. Else the checkout window's outcome, or nothing once the operation is not `owned`.
  Task<std::optional<CheckoutOutcome>> _payOrder(OrderResponse order, std::string serviceId,
                                                 RenewalTest owned);
  // Pays a created order, shows how the payment ended and reads the options again; false when
  // there is nothing to show (the order was paid already, or the operation is not `owned`). A
  // failed or cancelled payment stops the wait (a subscription's pending mark too); a failed one
  // shows failedKey.
  Task<bool> _payThenReload(OrderResponse order, std::string serviceId, RenewalTest owned,
                            const char* failedKey, bool subscription);
  // The options read again for an operation still `owned`.
  Task<void> _reloadOwned(RenewalTest owned);
  // The server changed the options under an order: the choice made of the old ones is dropped,
  // the page says so, and the services and options are read again.
  Task<void> _optionsRefreshed(AccountRequestScope scope, RenewalTest owned,
                               std::function<void()> dropChoice);
  // ---- automatic renewal (service_renewal_subscribe.cpp) ----
  void _openSubscribe();
  Task<void> _subscribe();
  // ---- automatic renewal through the app store (service_renewal_store.cpp) ----
  Task<void> _storeSubscribe(SubscribeOffer offer, int months);
  Task<std::optional<SharedStoreQuote>> _sharedStoreQuote(const SubscribeOffer& offer, int months,
                                                          StoreOfferRef storeOffer,
                                                          RenewalTest owned);
  int _storeMonths(const SubscribeOffer& offer) const;
  Widget _storeAutoRenewOffer(BuildContext& context, const SubscribeOffer& offer);

  // ---- getters (service_renewal_getters.cpp) ----
  bool _consumerCurrent() const;
  int64_t _accountRevision() const { return _consumerAccount->expectedAccountRevision(); }
  std::string _effectiveAction() const;
  bool _payHere() const;
  const RenewalOption* _option() const;
  bool _otherTerm() const;
  std::string _pricingId() const;
  // The method a payment uses: the chosen one while it is offered, else the first offered.
  std::string _effectiveMethod() const;
  std::string _promoCartKey() const;
  std::optional<PromoQuote> _validPromo() const;
  double _bonusTotal() const;
  double _bonusApplied() const;
  // Whether a payment method is still to be chosen: the bonus does not pay the whole price.
  bool _bonusLeavesMethods() const;
  WebMethods _methods() const;
  bool _russianMethods() const;
  const SubscribeOffer* _offer() const;
  bool _showOffer() const;
  int _months() const;
  bool _bonusCovers() const;
  std::string _mainLabelKey() const;
  // Never on this build: the store route needs gateway checkout to be disallowed.
  const SubscribeOffer* _storeOffer() const;
  const RenewalOption* _subOption() const;
  WebMethods _subMethods() const;
  // The automatic-renewal method a subscription uses: the chosen one while offered, else the first.
  std::string _effectiveSubMethod() const;

  // ---- layout (service_renewal_layout.cpp, service_renewal_card.cpp) ----
  Widget _buildPage(BuildContext& context);
  Widget _buildSheet(BuildContext& context);
  Widget _vpnCard(BuildContext& context, const ServiceRenewalInfo& info);
  Widgets _termButtons(BuildContext& context, const ServiceRenewalInfo& info, bool heading);
  Widget _oneTimeForm(BuildContext& context);
  Widget _actionBar(BuildContext& context);
  // The referral balance's switch, offered on an account in dollars with a term chosen.
  Widget _referralBonus();
  Widget _promoField();
  Widgets _notes(BuildContext& context);
  std::string _storeOnlyText(BuildContext& context, const ServiceRenewalInfo& info) const;
  Widgets _trailer(bool withError = true);
  Widgets _errorLines();
  Widget _barErrorNotes();
  Widget _notCompletedButton();
  Widget _reloadButton();
  // ---- automatic-renewal pieces (service_renewal_offers.cpp) ----
  std::string _firstChargeText(BuildContext& context, const SubscribeOffer& offer);
  Widget _autoRenewOffer(BuildContext& context, const SubscribeOffer& offer);
  Widgets _subscribeSection(BuildContext& context, const SubscribeOffer& offer);
  Widget _subscribeBar(BuildContext& context);
  // ---- the sheet (service_renewal_sheet.cpp) ----
  std::string _date(BuildContext& context, const std::string& text);
  std::string _statusKey() const;

  // Whether the operation of `token` (an _actionGen capture) still owns the page.
  RenewalTest _operationTest(Generation::Token token);
  void _pickTerm(const std::string& pricingId);

  std::optional<AccountRequestScope> _consumerAccount;
  std::optional<ServiceRenewalInfo> _info;
  bool _loading = true;
  std::optional<std::string> _error;
  std::optional<std::string> _notice;
  bool _gatewayAllowed = false;
  std::string _checkoutCountry;
  double _referralBalance = 0;
  bool _useReferralBalance = false;
  std::optional<std::string> _selectedPricingId;
  std::string _promoCode;
  std::optional<PromoQuote> _promoQuote;
  std::string _method;
  bool _subscribeMode = false;
  std::optional<std::string> _subPricingId;
  std::string _subMethod;
  bool _busy = false;
  bool _navigating = false;
  bool _awaitingPayment = false;
  bool _paid = false;
  bool _subscribePending = false;
  bool _subscribed = false;
  bool _payOnce = false;
  bool _storePurchased = false;
  std::optional<std::string> _paidUntilBefore;
  std::optional<InviteTrigger> _inviteTrigger;
  Generation _loadToken, _actionToken, _watchToken, _promoToken;
  // Kept after it is cancelled: a cancelled watch still counts as one (no restoring watch starts).
  std::optional<TimerHandle> _watchTimer;
  int _watchTicks = 0;

  PromoCodeFieldController _promoController;
  Subscription _lifecycle;
};

}  // namespace quelvo
