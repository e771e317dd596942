#pragma once
// The purchase page's state: the chosen term, mode, method, promo and referral balance, the
// slots of a one-time order of several VPNs, and the order in flight.
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/checkout/nopay_checkout.h"
#include "models/free_vpn_location.h"
#include "models/order_records.h"
#include "models/promo_quote.h"
#include "pages/purchase/subscription_page.h"
#include "services/checkout/web_methods.h"
#include "services/free_vpn/free_vpn_error.h"
#include "services/my_purch/trial_offer.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "widgets/checkout/one_time_slot_locations.h"
#include "widgets/checkout/promo_code_field.h"
#include "widgets/checkout/purchase_route_banner.h"

namespace quelvo {

// A one-time order of several VPNs holds at most this many for one person.
inline constexpr int kPersonalOneTimeMaxQuantity = 20;

// An extra slot's place as picked in the slot picker.
struct SubscriptionSlotExtra {
  VpnCity city;
  VpnCountry country;
};

// The free tab's own order: a home country and one or two cities, saved and connected here.
struct SubscriptionFreeOrder {
  bool loading = true;
  FreeVpnCapabilitiesPtr capabilities;
  std::vector<FreeVpnLocation> locations;
  std::string country;
  int64_t entry = 0;  // 0: straight to the exit
  int64_t exit = 0;
  std::optional<FreeVpnError> problem;
  std::string problemText;
  bool loadFailed = false;  // the problem came from the load: retry loads again
  bool busy = false;
  bool continued = false;        // the pre-connect offer was answered with FREE
  bool notificationsOn = false;  // turned on from the notifications dialog
};

class SubscriptionPageState : public State<SubscriptionPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // The term shown: the inputs' months when the package has them, else the first.
  const Pricing* _pricing() const;
  std::string _cartKey() const;
  AccountRequestScope _scope() const;
  bool _current() const;
  bool _shared() const;
  // A paired exit's domestic entry is bought: one VPN, auto-renewal only by the entry contract.
  bool _entryOrder() const;
  bool _entrySubscribable() const;
  bool _renewable() const;

  // The page's quote while it holds for the cart shown.
  const PromoQuote* _validQuote() const;
  // The price the pay bar shows: the quote's charge, else the term's price.
  std::string _amountText() const;
  // What the referral balance may cover, in dollars, and the part it does cover.
  double _bonusTotal() const;
  double _bonusApplied() const;

  // The slots of a one-time order; empty while auto-renewal is chosen or there is one VPN.
  std::vector<OrderLocation> _primaryPlaces() const;
  std::optional<OrderLocation> _fallbackPlace() const;
  std::vector<std::optional<OrderLocation>> _slotPlaces() const;
  int _slotsMissing() const;
  size_t _fixedSlots() const;
  std::vector<std::optional<OneTimeSlotRow>> _slotRows() const;
  std::vector<VpnCountry> _buyableCountries() const;
  void _pickSlotLocation(size_t row);
  void _removeSlotLocation(size_t row);
  Task<void> _pickSlot(size_t row);
  void _setQuantity(int quantity);

  // The trial's checkout of a tested route; null for every other purchase.
  const std::shared_ptr<NopayCheckoutContext>& _nopay() const {
    return widget().inputs.nopayCheckout;
  }
  // The package's prices, or the real ones once a synthetic package was found in the catalogue.
  const std::vector<Pricing>& _prices() const;
  // The gateway trial this checkout sells: auto-renewal, nothing paid until its first charge.
  // False once the user chose to pay now or to pay once.
  bool _trialCheckout() const;
  Task<void> _loadTrial();
  Widget _trialPayNow();
  // The unpaid order being resumed while the cart is still the one it ordered; null otherwise.
  const PendingOrder* _orderedAsIs() const;
  static std::string _orderedAmount(const PendingOrder& order);
  Task<void> _payOrdered();
  // Opens the payment page; false (and said on the form) when it could not, or no longer owned.
  Task<bool> _openPayment(std::string url, std::function<bool()> owned);
  // The page takes the order and its method itself (the browser only pays).
  bool _inAppCheckout() const;
  Task<void> _refreshNopayPrices();
  Widget _nopayCard();
  // A guest is signed in through the trial's checkout first; false when that did not happen.
  Task<bool> _nopaySignIn();

  Task<void> _loadCheckoutCountry();
  Task<void> _loadLinkPromo();
  Task<void> _loadReferral();
  Task<void> _loadHome();
  Task<void> _commitHomeDirect(bool value);
  // From a country that pays with crypto only the page sells once, by crypto, and withdraws the
  // trial: nothing else could be paid from there.
  bool _cryptoOnly() const;
  void _orderMethods(bool keepChoice);
  void _setRecurring(bool recurring);
  Task<void> _pay();
  Task<void> _payOnce(std::string method);
  Task<void> _order(bool subscribe, std::string method);
  Task<void> _bundleOrdered();
  Task<void> _continuePending(PendingOrder order);
  Task<std::optional<std::string>> _openBlockOrder(PromoBlock block);
  void _pop(bool ordered);

  // The wait for an order paid in the browser: the page stays until its service is listed.
  void _awaitPayment(OrderResponse order);
  Task<void> _watchPayment(int serial);
  Task<bool> _checkPaid(bool asked);
  void _paymentNotCompleted();
  Widget _awaiting();

  // The free tab: its load, its route, its order and the turn to a paid tariff.
  bool _sharedSelectable() const;
  void _pickTerm();
  void _turnTo(bool shared, const std::string& target);
  void _trackFree(const char* event, TelemetryProps props = TelemetryProps::object()) const;
  std::vector<FreeVpnLocation> _freeEntries() const;
  std::vector<FreeVpnLocation> _freeExits() const;
  void _freeRouteFor(const nlohmann::json& saved);
  Task<void> _loadFree();
  Task<void> _signInForFree();
  Task<bool> _freeNotificationsOn(bool ask);
  Task<bool> _freeOfferAnswered(bool takeover);
  Task<void> _orderFree(bool takeover, bool askNotifications = false);
  Widgets _freeRows(BuildContext& context);

  Widget _form(BuildContext& context);
  Widgets _heading(BuildContext& context);
  Widget _recovery();

  std::optional<AccountRequestScope> scope_;
  bool freeTab_ = false;
  bool sharedTab_ = false;
  SubscriptionFreeOrder free_;
  std::string pricingId_;
  std::string checkoutCountry_;
  std::optional<std::vector<Pricing>> realPricing_;
  // On the shared tab of a catalogue package: the terms on sale for a shared VPN, at its own
  // prices.
  std::optional<std::vector<Pricing>> sharedPricing_;
  WebMethods methods_;
  std::string method_;
  bool recurring_ = false;
  std::string promoCode_;
  bool promoFromLink_ = false;
  bool promoPreset_ = false;
  std::optional<PromoQuote> quote_;
  PromoCodeFieldController promoController_;
  double referralBalance_ = 0;
  bool useReferral_ = false;
  std::optional<PurchaseHomeCountry> home_;
  bool homeDirect_ = false;
  bool homeCommitting_ = false;
  int quantity_ = 1;
  std::vector<std::optional<SubscriptionSlotExtra>> extras_;
  std::optional<std::vector<VpnCountry>> countries_;
  bool catalogLoading_ = false;
  // The missing-slots notice stays up, counting down, until every slot has a place.
  bool slotsNotice_ = false;
  bool busy_ = false;
  std::optional<std::string> error_;
  std::optional<PromoBlock> block_;
  // The method of the order whose outcome is unknown; the form is held while set.
  std::optional<CheckoutOutcomeUnknown> hold_;
  std::optional<OrderResponse> awaiting_;
  // What the order in the browser charges, as the pay bar showed it.
  std::string awaitingAmount_;
  std::optional<TrialOffer> trial_;
  bool trialDeclined_ = false;
  int waitSerial_ = 0;
  bool checking_ = false;
  bool notSeen_ = false;  // a check the user asked for found no payment yet
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace quelvo
