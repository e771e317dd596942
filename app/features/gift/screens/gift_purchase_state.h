#pragma once
// The purchase page's state, private to the page's sources: the form's values, the payment being
// waited for and the checks of it. Nothing of it is stored; leaving the page discards it.
#include <optional>
#include <string>
#include <vector>

#include "features/gift/gift_access.h"
#include "features/gift/gift_api.h"
#include "features/gift/gift_models.h"
#include "features/gift/gift_purchase_page.h"
#include "features/gift/gift_store_intents.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "models/promo_quote.h"
#include "services/checkout/web_methods.h"
#include "widgets/text_field.h"

namespace quelvo {

enum class LifecycleState;  // widgets/lifecycle.h

enum class GiftPurchaseStage { form, waiting };

class GiftPurchasePageState : public State<GiftPurchasePage> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // Derived values, read at every use.
  const GiftPurchaseArgs& _args() const { return widget().args; }
  bool _resumedOnGateway() const;
  // The offers of the store this build sells through (none on this desktop).
  const GiftStoreOffers& _storeOnceOffers() const;
  const GiftStoreOffers& _storeSubscriptionOffers() const;
  bool _native() const;
  const GiftStoreOffers& _sellingOffers() const;
  std::vector<GiftTerm> _availableTerms() const;
  std::optional<GiftTerm> _selected() const;
  bool _subscriptionOnRoute() const;
  bool _storeSubscriptionTaken() const;
  bool _bySubscription() const;
  GiftBilling _sentBilling() const {
    return _bySubscription() ? GiftBilling::subscription : GiftBilling::once;
  }
  std::string _termPrice(const GiftTerm& term) const;
  std::string _promoCartKey() const;
  std::optional<PromoQuote> _validPromo() const;
  std::string _payAmountLabel(const std::optional<GiftTerm>& term) const;
  bool _sameAccount() const;

  // The form (gift_purchase_form.cpp, gift_purchase_sections.cpp).
  Widget _form(BuildContext& context);
  Widget _intro();
  Widget _billingChoice();
  Widget _billingTile(GiftBilling billing);
  Widget _billingTileBody(GiftBilling billing, const std::string& label, bool lit);
  Widget _terms(BuildContext& context);
  Widget _termTile(BuildContext& context, const GiftTerm& term, bool best);
  Widget _details();
  Widget _look();
  Widget _designChip(const std::string& design);
  Widget _preview(double maxWidth);
  Widget _previewTitle();
  Widget _delivery();
  Widget _payment();
  Task<void> _pickDate();
  void _fitTerm();
  void _applyBillingMethods();
  void _onText();
  std::optional<std::string> _validate() const;

  // Paying, waiting and resuming (gift_purchase_pay.cpp).
  Task<void> _pay();
  Task<void> _openPayment();
  void _poll();
  Task<bool> _checkOnce();
  Widget _waiting();
  Task<void> _resume();
  void _resumeFail(const std::string& text);
  // An unpaid store gift cannot be paid from this desktop.
  void _resumeStore();
  void failedDraft();
  void _lifecycleChanged(LifecycleState state);

  // The store branch (gift_purchase_store.cpp, gift_purchase_store_promo.cpp).
  bool _googleNative() const;
  std::string _storeName() const;
  bool _storePromoOnRoute() const;
  StoreOfferRef _sellingOffer() const;
  StoreOfferRef _activeGiftPromo() const;
  GiftStorePurchase _storePurchase(int64_t termMonths, bool subscription,
                                   std::optional<std::string> promo) const;
  GiftIntentArgs _intentArgs(const AccountRequestScope& scope, std::function<bool()> guard,
                             std::string key, int64_t termMonths, GiftBilling billing) const;
  std::function<bool()> _storeGuard(const AccountRequestScope& scope);
  // The idempotency key of an unchanged purchase; none once the page moved on, or when no draft
  // could keep it (which is said).
  Task<std::optional<std::string>> _storeKey(std::string draftKey, std::string payload,
                                             std::function<bool()> guard);
  Task<void> _payStore(GiftTerm term);
  Task<void> _payApple(GiftTerm term, bool bySubscription);
  Task<void> _payGoogle(GiftTerm term);
  Task<void> _payGoogleSubscription(GiftTerm term);
  struct StoreStep {
    int64_t giftId = 0;
    bool settled = false;
    GiftTerm term;
    AccountRequestScope scope;
    std::function<bool()> guard;
    std::string draftKey;
  };
  // The step that continues an answered store intent (Apple, Google or Google subscription).
  template <class Intent>
  static StoreStep _storeStep(const Intent& intent, GiftTerm term, const AccountRequestScope& scope,
                              std::function<bool()> guard, std::string draftKey) {
    return {.giftId = intent.giftId,
            .settled = intent.isSettled(),
            .term = term,
            .scope = scope,
            .guard = std::move(guard),
            .draftKey = std::move(draftKey)};
  }
  // The steps every store continuation shares; buy hands the purchase to the store.
  Task<void> _continueStore(StoreStep step, std::function<Task<void>(const StoreStep&)> buy);
  Task<void> _continueApple(GiftAppleIntent intent, StoreStep step, StoreOfferRef offer);
  Task<void> _continueGoogle(GiftGoogleIntent intent, StoreStep step, StoreOfferRef offer,
                             std::string region);
  Task<void> _continueGoogleSubscription(GiftGoogleSubscriptionIntent intent, StoreStep step);
  void _storeFailed(const StoreStep& step, const std::string& message);
  void _storeOfferGone();
  void _storeIntentRefused(const std::optional<std::string>& code,
                           const std::optional<UserText>& message);
  void _storePriceMismatch(const std::string& draftKey, const std::optional<std::string>& productId,
                           const std::optional<GiftGoogleQuote>& quote);
  static Task<std::string> _googleRegion();
  // A Google payment's start: the offer still listed, then the store's region. None when the
  // offer went (which is said) or the page moved on meanwhile.
  struct GoogleStart {
    std::function<bool()> guard;
    std::string region;
  };
  Task<std::optional<GoogleStart>> _startGoogle(AccountRequestScope scope, StoreOfferRef offer);
  Widget _storePayment();
  Task<void> _openGiftStorePromo();
  Task<DataOrFailure<GiftAppleIntent>> _createAppleGiftPromoIntent(std::string code,
                                                                   nlohmann::json offer,
                                                                   int64_t revision);
  Task<DataOrFailure<GiftAppleIntent>> _createAppleGiftPromoIntentBody(std::string code,
                                                                       nlohmann::json offer,
                                                                       int64_t revision);
  void _showReady(const Gift& gift);
  Task<void> _pollTick(int64_t generation);

  int64_t _term = 1;
  TextEditingController _recipientName, _message, _senderName, _email;
  std::optional<std::string> _lang;
  std::string _design = "jelly";
  bool _emailDelivery = false;
  std::optional<WallTime> _sendAt;
  bool _copyToMe = false;
  GiftBilling _billing = GiftBilling::once;
  std::string _method;
  std::string _promoText;
  std::optional<PromoQuote> _promoQuote;
  std::optional<std::string> _promoDraftKey;  // set by the store paths
  std::string _storePromoDraft;
  StoreOfferRef _storePromoOffer;
  std::optional<std::string> _storePromoCode;
  bool _busy = false;
  std::optional<std::string> _error;
  GiftPurchaseStage _stage = GiftPurchaseStage::form;
  std::optional<GiftCreated> _created;
  bool _readyShown = false;
  int64_t _openRevision = 0;
  bool _resumeFailed = false;
  WebMethods _methods;
  WebMethods _allMethods;
  ScopedTimer _pollTimer;
  int _pollLeft = 0;
  int64_t _pollGeneration = 0;

 private:
  Subscription _lifecycle;
  Subscription _recipientListener, _messageListener, _senderListener;
};

}  // namespace quelvo
