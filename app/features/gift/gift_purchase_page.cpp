/*
 * Sets up the purchase page's state and derives from it what the form shows and charges. initState
 * picks the term or loads the gift to resume, didChangeDependencies then fills in the language and
 * methods, and build shows either the form or the waiting view by _stage. Most derived values rest
 * on _native(), which decides between store offers and the catalogue's gateway prices. They are
 * computed again on each call, so a change of term, method or billing needs only a setState.
 */
#include "features/gift/gift_purchase_page.h"

#include <algorithm>

#include "features/gift/gift_purchase_rules.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "localization/translations.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/builders.h"
#include "widgets/lifecycle.h"
#include "widgets/others/primary_background.h"

namespace quelvo {

Duration GiftPurchasePage::pollEvery = std::chrono::seconds(3);

void GiftPurchasePage::resetForTest() { pollEvery = std::chrono::seconds(3); }

std::unique_ptr<StateBase> GiftPurchasePage::createState() const {
  return std::make_unique<GiftPurchasePageState>();
}

Widget MakeGiftPurchasePage(GiftPurchaseArgs args) {
  return std::make_shared<GiftPurchasePage>(std::move(args));
}

std::vector<std::string> giftPaymentSuccessPrefixes() {
  std::vector<std::string> out;
  for (const auto& host : EndpointConfig::current().siteHosts())
    out.push_back("https://" + host + "/account-page/gifts/");
  return out;
}

std::vector<std::string> giftPaymentCancelPrefixes() {
  std::vector<std::string> out;
  for (const auto& host : EndpointConfig::current().siteHosts())
    out.push_back("https://" + host + "/account-page");
  return out;
}

// Opening ----------------------------------------------------------------------------------------

void GiftPurchasePageState::initState() {
  // Remembers which account opened the page, so that _sameAccount() can tell later whether it has
  // changed.
  _openRevision = MyAPI::accountRevision().value();
  _lifecycle = appLifecycle().addListener([this](LifecycleState s) { _lifecycleChanged(s); });
  _term = giftInitialTerm(_availableTerms());
  const GiftPurchaseArgs& a = _args();
  AppActionEvents::send("gift_page_opened",
                        {{"source", a.source},
                         {"checkout", std::string(a.checkout.analyticsValue())},
                         {"reason", std::string(checkoutReasonName(a.checkout.reason))}});
  // A resumed gift skips the form: its stored values replace the defaults, and the stage and busy
  // flag are set before the first build, so the form never appears.
  if (a.resumeGift) {
    const Gift& gift = *a.resumeGift;
    _term = gift.termMonths;
    _lang = gift.lang;
    _design = gift.design;
    // The fields are filled before the listeners below are attached, so this text does not reach
    // _onText and call setState during initState.
    _recipientName.setText(gift.recipientName);
    _message.setText(gift.message);
    _senderName.setText(gift.senderName);
    // The payment address stays empty, as the gift's old link is not reused.
    _created = GiftCreated{.giftId = gift.id, .paymentUrl = ""};
    _stage = GiftPurchaseStage::waiting;
    _busy = true;
    // The request waits for the first frame. The page may be gone by then, so alive is tested
    // before mounted() touches this object.
    addPostFrameCallback([this, alive = this->alive()] {
      if (alive && mounted()) spawn(_resume(), "gift resume");
    });
  }
  // The preview follows typing; the e-mail field is not on the card.
  _recipientListener = _recipientName.addListener([this] { _onText(); });
  _messageListener = _message.addListener([this] { _onText(); });
  _senderListener = _senderName.addListener([this] { _onText(); });
}

// May run more than once, so it must not undo choices: the language is set only while it is
// missing.
void GiftPurchasePageState::didChangeDependencies() {
  if (!_lang) _lang = Translations::language();
  if (_native()) {
    _method = "apple_iap";
    _methods = {{"apple_iap", "apple_pay"}};
    return;
  }
  // A filled list means the methods were already worked out, and returning keeps the buyer's
  // chosen method. An empty list is worked out again on the next run.
  if (!_methods.empty()) return;
  const GiftPurchaseArgs& a = _args();
  _methods = giftPurchaseMethods(a.catalog.methods, a.checkoutCountry, Translations::language());
  _allMethods = _methods;
  if (!_methods.empty()) _method = _methods.front().first;
}

// The listeners and the timer are released here because the callbacks would otherwise reach a
// disposed state.
void GiftPurchasePageState::dispose() {
  _lifecycle.reset();
  _pollTimer.cancel();
  _recipientListener.reset();
  _messageListener.reset();
  _senderListener.reset();
}

void GiftPurchasePageState::_onText() {
  if (mounted()) setState();
}

Widget GiftPurchasePageState::build(BuildContext&) {
  return PrimaryBackground(
      Builder([this](BuildContext& c) -> Widget {
        Widget body = _stage == GiftPurchaseStage::waiting ? _waiting() : _form(c);
        return Column({giftAppBar(c, tr("gift_buy_title")), Expanded(std::move(body))},
                      {.crossAxisAlignment = CrossAxisAlignment::stretch});
      }),
      BgType::simple, Key("gift-purchase-page"));
}

// Derived values ---------------------------------------------------------------------------------

bool GiftPurchasePageState::_resumedOnGateway() const {
  return _args().resumeGift && !_args().resumeGift->isStoreGift();
}

const GiftStoreOffers& GiftPurchasePageState::_storeOnceOffers() const {
  return _googleNative() ? _args().googleOffers : _args().appleOffers;
}

const GiftStoreOffers& GiftPurchasePageState::_storeSubscriptionOffers() const {
  return _googleNative() ? _args().googleSubscriptionOffers : _args().appleSubscriptionOffers;
}

bool GiftPurchasePageState::_native() const {
  // A store sale needs all three: no gateway gift being resumed, a route other than gateway, and
  // at least one one-time offer. Subscription offers alone do not make the page native.
  return !_resumedOnGateway() && _args().checkout.route != CheckoutRoute::gateway &&
         !_storeOnceOffers().empty();
}

const GiftStoreOffers& GiftPurchasePageState::_sellingOffers() const {
  if (_billing == GiftBilling::subscription && _subscriptionOnRoute())
    return _storeSubscriptionOffers();
  return _storeOnceOffers();
}

// On the store route the catalogue decides only which terms exist and their order; price and
// currency come from the store's offer, and a term with no offer is dropped. A 12-month offer with
// a raw price of 48 gives 4 per month. The guard avoids dividing by zero months.
std::vector<GiftTerm> GiftPurchasePageState::_availableTerms() const {
  const auto& terms = _args().catalog.terms;
  if (!_native()) return terms;
  std::vector<GiftTerm> out;
  const GiftStoreOffers& offers = _sellingOffers();
  for (const auto& t : terms) {
    const auto it = offers.find(t.termMonths);
    if (it == offers.end() || !it->second) continue;
    GiftTerm rebuilt{.termMonths = t.termMonths,
                     .price = it->second->product.rawPrice,
                     .currency = it->second->product.currencyCode,
                     .perMonth = t.termMonths > 0 ? it->second->product.rawPrice / t.termMonths : 0,
                     .pricingId = 0};
    out.push_back(rebuilt);
  }
  return out;
}

// Empty when the current term is not on sale, for instance a resumed gift opened with an empty
// catalogue. Callers must handle that.
std::optional<GiftTerm> GiftPurchasePageState::_selected() const {
  for (const auto& t : _availableTerms()) {
    if (t.termMonths == _term) return t;
  }
  return std::nullopt;
}

// A resumed gift keeps the billing it was made with, so recurring is not offered for it. On the
// gateway route one shared method is enough, and the search uses _allMethods, the full list, not
// _methods.
bool GiftPurchasePageState::_subscriptionOnRoute() const {
  const GiftSubscriptionOffer& offer = _args().catalog.subscription;
  if (!offer.enabled || _args().resumeGift) return false;
  if (_native()) return !_storeSubscriptionOffers().empty();
  for (const auto& [id, label] : _allMethods) {
    if (std::find(offer.methods.begin(), offer.methods.end(), id) != offer.methods.end())
      return true;
  }
  return false;
}

bool GiftPurchasePageState::_storeSubscriptionTaken() const {
  return _native() && _args().appleSubscriptionTaken;
}

// The chosen billing counts only while the route can sell it. Otherwise the purchase is treated as
// a single one, although _billing keeps its value.
bool GiftPurchasePageState::_bySubscription() const {
  return _billing == GiftBilling::subscription && _subscriptionOnRoute() &&
         !_storeSubscriptionTaken();
}

// The store's own price text is preferred to one formatted here, so the label reads as the store
// writes it.
std::string GiftPurchasePageState::_termPrice(const GiftTerm& term) const {
  if (_native()) {
    const auto it = _sellingOffers().find(term.termMonths);
    if (it != _sellingOffers().end() && it->second) return it->second->price;
  }
  return giftMoney(term.currency, term.price);
}

// Term, method and billing all enter the key, so changing one of them makes an earlier quote
// invalid without clearing it.
std::string GiftPurchasePageState::_promoCartKey() const {
  return giftPromoCartKey(_term, _method, _bySubscription());
}

std::optional<PromoQuote> GiftPurchasePageState::_validPromo() const {
  if (_native()) return std::nullopt;
  return giftValidPromo(_promoQuote, _promoText, _promoCartKey());
}

// A valid quote overrides the term's price. Its checkout currency and total are used where
// present, each with its own fallback, and a total of 1299 minor units is shown as 12.99.
std::string GiftPurchasePageState::_payAmountLabel(const std::optional<GiftTerm>& term) const {
  if (!term) return "";
  if (const auto promo = _validPromo()) {
    const std::string currency = promo->checkoutCurrency.value_or(promo->currency);
    const int64_t minor = promo->checkoutTotalMinor.value_or(promo->totalMinor);
    return giftMoney(currency, static_cast<double>(minor) / 100.0);
  }
  return _termPrice(*term);
}

bool GiftPurchasePageState::_sameAccount() const {
  return _openRevision == MyAPI::accountRevision().value();
}

}  // namespace quelvo
