// The payment step on a store route: the store's mark and, where the catalogue allows store promo
// codes, the promo dialog whose App Store offer makes its own purchase intent under a promo draft.
#include "features/gift/gift_error_text.h"
#include "features/gift/gift_promo_attempt.h"
#include "features/gift/gift_store_intents.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "foundation/uuid.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/store_promo_field.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

// Draws the store payment block and carries a promo purchase from the typed code to a created
// gift. The promo button opens a dialog whose callbacks put the draft code and the applied offer
// into page state, and that offer counts only while it matches the store offer of the selected
// term. Creating the intent is split in two: an outer coroutine reports telemetry, and an inner
// one checks the offer, obtains a draft key, calls the gift API and records the gift in _created.
// When the dialog closes, the opener finds _created and moves the page from the form to waiting.
DataOrFailure<GiftAppleIntent> giftPromoRefused(const char* code) {
  return DataOrFailure<GiftAppleIntent>::expected(UserText::translated(code), std::string(code));
}

// Folds missing prefs and every std::exception into nullopt, so the caller has one failure case to
// handle. The strings are taken by value because the coroutine still needs them after it suspends.
Task<std::optional<std::string>> giftPromoKey(std::string draftKey, std::string payload) {
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (prefs == nullptr) co_return std::nullopt;
    // The generator goes in as a callback, so a uuid is made only if key() calls it.
    auto keying = GiftPromoAttempt::key(*prefs, std::move(draftKey), std::move(payload),
                                        [] { return uuidV4(); });
    co_return co_await keying;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

// Each condition can switch the promo off: a route that is not native, a resumed gift, the
// catalogue flag, or a billing kind absent from the catalogue's list. The same test guards the
// button and the opening of the dialog, so both must keep using it.
bool GiftPurchasePageState::_storePromoOnRoute() const {
  if (!_native() || _args().resumeGift) return false;
  const GiftCatalog& c = _args().catalog;
  return c.appleStorePromo && c.appleStorePromoBilling.count(_sentBilling()) != 0;
}

// Null when the store has no offer for the current _term; callers must check before reading its
// id.
StoreOfferRef GiftPurchasePageState::_sellingOffer() const {
  const auto it = _sellingOffers().find(_term);
  return it == _sellingOffers().end() ? nullptr : it->second;
}

// A promo belongs to one product id. If it was applied for the 3-month product and the user picks
// a 12-month term with another id, this returns null, yet _storePromoOffer is kept, so going back
// to 3 months makes it active again.
StoreOfferRef GiftPurchasePageState::_activeGiftPromo() const {
  const StoreOfferRef selling = _sellingOffer();
  if (!_storePromoOffer || !selling || _storePromoOffer->id() != selling->id()) return nullptr;
  return _storePromoOffer;
}

Widget GiftPurchasePageState::_storePayment() {
  Widgets column{
      Row({Icon(app_icons::store, {.size = 20, .color = Colors::white}),
           Text("App Store",
                {.key = Key("gift-store-mark"),
                 .style = {.size = 15.0, .weight = FontWeight::bold, .color = Colors::white}})},
          {.spacing = 8})};
  if (_storePromoOnRoute()) {
    std::string label = tr("promo_label");
    // The code is shown only while its offer still fits the selected term, so a term change drops
    // it from the label without clearing the state.
    if (_activeGiftPromo() && _storePromoCode) label += ": " + *_storePromoCode;
    std::function<void()> open;
    // While _busy is set the callback stays empty, so the button has nothing to start.
    if (!_busy) open = [this] { spawn(_openGiftStorePromo(), "gift store promo"); };
    column.push_back(TextButton({.key = Key("gift-store-promo"),
                                 .label = label,
                                 .icon = app_icons::tag,
                                 .onPressed = std::move(open),
                                 .foreground = gift_palette::accent}));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::start,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 10});
}

Task<void> GiftPurchasePageState::_openGiftStorePromo() {
  const std::optional<GiftTerm> selected = _selected();
  if (!selected || !_storePromoOnRoute() || !mounted()) co_return;
  StorePromoAnalytics::send("store_promo_open", "gift");
  // The form has to be valid before the dialog opens, because the intent created from inside it
  // uses the page's purchase data.
  if (std::optional<std::string> invalid = _validate()) {
    setState([&] { _error = std::move(invalid); });
    co_return;
  }
  const StoreOfferRef offer = _sellingOffer();
  // Zero stands for "no price found". If two catalogue entries shared the same term, the later one
  // would win, as the loop does not stop at a match.
  int64_t pricingId = 0;
  for (const auto& t : _args().catalog.terms) {
    if (t.termMonths == selected->termMonths) pricingId = t.pricingId;
  }
  // The dialog still opens without a store offer or with a pricing id below 1, but it then carries
  // a note that blocks the promo.
  const bool unsupported = !offer || pricingId < 1;
  const Alive alive = this->alive();
  StorePromoFieldOptions field;
  field.key = Key("gift-store-promo-field");
  field.tier = "gift";
  field.planSource = [](std::string) -> Task<StorePromoPlans> { co_return StorePromoPlans{}; };
  field.productId = offer ? offer->id() : "";
  field.pricingId = std::to_string(pricingId);
  // Starts from the last typed draft, so closing and reopening the dialog keeps the text.
  field.initialCode = _storePromoDraft;
  field.promoMode = "gift_purchase";
  if (unsupported) field.blockedNote = tr("promo_cart_unsupported");
  // Stored without setState, since the button label reads _storePromoCode and not the draft. The
  // alive token is tested first because the callback can outlive this state.
  field.onCodeChanged = [this, alive](const std::string& code) {
    if (alive) _storePromoDraft = code;
  };
  // A null offer means the promo was removed, and both the offer and its code are then cleared
  // together. The code is taken from the draft, so onCodeChanged must have stored the text before
  // an offer arrives.
  field.onOffer = [this, alive](StoreOfferRef applied) {
    if (!alive || !mounted()) return;
    if (applied) StorePromoAnalytics::send("store_promo_result", "gift", std::string("ok"));
    setState([&] {
      _storePromoOffer = applied;
      if (applied) {
        _storePromoCode = giftPromoCode(_storePromoDraft);
      } else {
        _storePromoCode.reset();
      }
    });
  };
  DialogOptions o;
  o.name = "gift-store-promo-dialog";
  o.barrierColor = Color::argb(0xCC000000);
  // Captures field by value, as the builder runs after this function has suspended and may run
  // more than once.
  o.builder = [field](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    return giftDialog(
        c, {.key = Key("gift-store-promo-dialog"),
            .title = tr("promo_label"),
            .content = SizedBox({.width = 420.0, .child = MakeStorePromoField(field)}),
            .actions = {giftDialogButton(Key("gift-store-promo-close"), tr("close"), [nav] {
              if (nav) nav->pop();
            })}});
  };
  auto showing = showDialog(context(), std::move(o));
  (void)co_await showing;
  if (!alive || !mounted()) co_return;
  // Runs once the dialog is gone. The stage test keeps a page that has already left the form from
  // being set back to waiting and polled a second time.
  if (_created && _stage == GiftPurchaseStage::form) {
    setState([this] { _stage = GiftPurchaseStage::waiting; });
    _poll();
  }
}

// Wraps the body so that each outcome is reported in one place. The checkout event goes out before
// any check, so refused attempts are counted too, with a term of 0 when nothing is selected.
Task<DataOrFailure<GiftAppleIntent>> GiftPurchasePageState::_createAppleGiftPromoIntent(
    std::string code, nlohmann::json offer, int64_t revision) {
  const std::optional<GiftTerm> selected = _selected();
  const CheckoutDecision& decision = _args().checkout;
  AppActionEvents::send("gift_checkout_started",
                        {{"term_months", selected ? selected->termMonths : 0},
                         {"billing", std::string(giftBillingName(_sentBilling()))},
                         {"method", _method},
                         {"checkout", std::string(decision.analyticsValue())},
                         {"reason", std::string(checkoutReasonName(decision.reason))},
                         {"promo", true}});
  auto working = _createAppleGiftPromoIntentBody(std::move(code), std::move(offer), revision);
  DataOrFailure<GiftAppleIntent> result = co_await working;
  if (result.isSuccess()) {
    StorePromoAnalytics::send("store_promo_result", "gift", std::string("ok"));
    StorePromoAnalytics::send("store_promo_redeem_opened", "gift");
  } else {
    // The failure's own code becomes the reported result, for example "store_activation_pending";
    // "failed" stands in when there is none.
    StorePromoAnalytics::send("store_promo_result", "gift", result.code().value_or("failed"));
  }
  co_return result;
}

Task<DataOrFailure<GiftAppleIntent>> GiftPurchasePageState::_createAppleGiftPromoIntentBody(
    std::string code, nlohmann::json offer, int64_t revision) {
  const std::optional<GiftTerm> selected = _selected();
  const StoreOfferRef selling = _sellingOffer();
  // Missing fields, values that are not strings and an offer that is not an object all read as an
  // empty string, so the test below refuses them without throwing.
  const auto text = [&](const char* name) {
    const auto it = offer.is_object() ? offer.find(name) : offer.end();
    return it != offer.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string offerId = text("offer_id");
  if (!selected || !selling || offerId.empty() || text("product_id") != selling->id())
    co_return giftPromoRefused("store_offer_changed");
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const Alive alive = this->alive();
  // Holds while the page is mounted and the account is the one the purchase began under. Each
  // co_await below can let either change, so the guard is run again after every one of them.
  const std::function<bool()> guard = [this, alive, scope, revision] {
    return alive && mounted() && scope.isCurrent() && MyAPI::accountRevision().value() == revision;
  };
  const bool subscription = _bySubscription();
  // Code and offer id both go into the payload: code "ABC" with offer "x1" gives "ABC:x1". The
  // same gift with another code therefore yields a different payload for the draft key.
  const std::string payload = GiftStoreDrafts::payload(
      _storePurchase(selected->termMonths, subscription, code + ":" + offerId));
  const std::string draftKey = GiftPromoAttempt::draftKey(GiftStoreDrafts::owner(scope));
  if (!guard()) co_return giftPromoRefused("store_offer_changed");
  auto keying = giftPromoKey(draftKey, payload);
  const std::optional<std::string> key = co_await keying;
  if (!guard()) co_return giftPromoRefused("store_offer_changed");
  // Without a stored key no request is sent, so no intent is created that the draft could not
  // account for.
  if (!key) co_return giftPromoRefused("store_activation_pending");
  _promoDraftKey = draftKey;
  GiftIntentArgs args = _intentArgs(scope, guard, *key, selected->termMonths,
                                    subscription ? GiftBilling::subscription : GiftBilling::once);
  args.promoCode = code;
  args.storeOfferId = offerId;
  auto creating = GiftApi::createAppleIntent(std::move(args));
  const DataOrFailure<GiftAppleIntent> answer = co_await creating;
  if (!guard()) co_return giftPromoRefused("store_offer_changed");
  if (!answer.isSuccess() || !answer.value()) {
    co_return DataOrFailure<GiftAppleIntent>::expected(UserText::of(giftErrorTextOf(answer)),
                                                       answer.code());
  }
  const GiftAppleIntent& intent = *answer.value();
  // The answer must name the product on sale here, otherwise the promo offer would be redeemed
  // against another product.
  if (intent.productId != selling->id()) co_return giftPromoRefused("store_offer_changed");
  // The redeemable path keeps the draft; the path below drops it.
  if (GiftPromoAttempt::redeemable(intent)) {
    setState([&] {
      _created = GiftCreated{.giftId = intent.giftId, .paymentUrl = ""};
      _error.reset();
    });
    co_return DataOrFailure<GiftAppleIntent>::data(intent);
  }
  spawn(GiftStoreDrafts::drop(draftKey), "gift promo draft");
  // The intent cannot be redeemed any more, but its gift exists, so it is recorded and its state
  // checked once.
  if (guard()) {
    setState([&] { _created = GiftCreated{.giftId = intent.giftId, .paymentUrl = ""}; });
    spawn(_checkOnce(), "gift check");
  }
  // Returned as a failure so that the caller does not go on to redeem. The text is the one for a
  // changed offer, while the code "gift_intent_settled" tells the two cases apart.
  co_return DataOrFailure<GiftAppleIntent>::expected(UserText::translated("store_offer_changed"),
                                                     std::string("gift_intent_settled"));
}

}  // namespace quelvo
