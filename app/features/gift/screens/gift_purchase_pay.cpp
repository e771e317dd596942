// From the pay button on: the gift is created, its payment page opens in the browser, and the
// page waits for the backend to say the payment settled (a check every few seconds, on the
// return to the application and on request); an unpaid gift asks for a fresh payment link.
// Nothing of a gateway payment is kept on the device: an unpaid gift stays on the backend.
#include "features/gift/gift_api.h"
#include "features/gift/gift_error_text.h"
#include "features/gift/gift_store_intents.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/checkout/checkout_window.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/controls.h"
#include "widgets/lifecycle.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/scroll.h"

namespace quelvo {

// Paying -----------------------------------------------------------------------------------------

Task<void> GiftPurchasePageState::_pay() {
  // A second tap while the request runs, or once a gift exists, must not create another gift.
  // _busy covers the first case and _created the second.
  if (_busy || _created) co_return;
  // The form may have been filled in under another account, so nothing is created after a switch;
  // the user only sees the message.
  if (!_sameAccount()) {
    setState([this] { _error = tr("promo_account_changed"); });
    co_return;
  }
  const std::optional<GiftTerm> selected = _selected();
  if (!selected) co_return;
  if (std::optional<std::string> invalid = _validate()) {
    setState([&] { _error = std::move(invalid); });
    co_return;
  }
  // _busy is raised before the first suspension, which is what makes the check at the top
  // effective against a quick second tap. The old error goes at the same moment.
  setState([this] {
    _busy = true;
    _error.reset();
  });
  // Only whether a name and a message were filled in is reported, never their text; blanks alone
  // count as empty.
  AppActionEvents::send("gift_details_filled",
                        {{"has_name", !trimText(_recipientName.text()).empty()},
                         {"has_message", !trimText(_message.text()).empty()}});
  const CheckoutDecision& decision = _args().checkout;
  AppActionEvents::Props started = {{"term_months", selected->termMonths},
                                    {"billing", std::string(giftBillingName(_sentBilling()))},
                                    {"method", _method},
                                    {"checkout", std::string(decision.analyticsValue())},
                                    {"reason", std::string(checkoutReasonName(decision.reason))}};
  if (_native()) started["promo"] = false;
  AppActionEvents::send("gift_checkout_started", std::move(started));
  // The store path takes over completely here. Everything below, from the create request to the
  // payment page, belongs to the gateway path.
  if (_native()) {
    auto paying = _payStore(*selected);
    co_await paying;
    co_return;
  }
  // The texts are trimmed here just as _validate trimmed them for measuring, so what is sent is
  // what was checked.
  GiftCreateArgs args{.billing = _sentBilling(),
                      .design = _design,
                      .lang = _lang.value_or("en"),
                      .message = trimText(_message.text()),
                      .paymentMethod = _method,
                      .recipientName = trimText(_recipientName.text()),
                      .senderName = trimText(_senderName.text()),
                      .termMonths = selected->termMonths};
  // The code and the id come from the same quote, not from the typed text, so the two always
  // belong together.
  if (const std::optional<PromoQuote> promo = _validPromo()) {
    args.promoCode = promo->code;
    args.promoQuoteId = promo->id;
  }
  // Both flags are read before the request because the user can still change the form while it
  // runs; the event afterwards must describe what was sent. With delivery off, args.delivery keeps
  // its default even if an address or date is still in the state.
  const bool delivery = _emailDelivery;
  if (delivery) {
    args.delivery = {.email = trimText(_email.text()), .sendAt = _sendAt, .copyToMe = _copyToMe};
  }
  const bool scheduled = _sendAt.has_value();
  const Alive alive = this->alive();
  auto creating = GiftApi::create(std::move(args));
  const DataOrFailure<GiftCreated> answer = co_await creating;
  // A closed page leaves the unpaid gift on the backend, to be paid from the gifts page.
  if (!alive || !mounted()) co_return;
  // A gift without a payment link cannot be paid, so it is treated as a failure even though the
  // request succeeded, and ends in the generic error below.
  if (answer.isSuccess() && answer.value() && !answer.value()->paymentUrl.empty()) {
    if (delivery) {
      AppActionEvents::send("gift_email_schedule_submitted",
                            {{"gift_id", answer.value()->giftId}, {"scheduled", scheduled}});
    }
    // The gift and the stage change together, so the waiting view is not built without a gift. It
    // also has to happen before _openPayment, which returns at once when _created is empty.
    setState([&] {
      _created = *answer.value();
      _stage = GiftPurchaseStage::waiting;
      _busy = false;
    });
    spawn(_openPayment(), "gift payment");
    co_return;
  }
  setState([&] {
    _busy = false;
    if (answer.isSuccess()) {
      _error = tr("gift_err_generic");
      return;
    }
    // When the backend refuses the promo code, its quote is dropped so it is not sent again. The
    // typed text stays in the field for the user to correct or clear.
    if (answer.code() && isGiftPromoErrorCode(*answer.code())) _promoQuote.reset();
    _error = giftErrorTextOf(answer);
  });
}

// Opens the payment page of the gift in _created; _pay, _resume and the reopen button all come
// through here. It creates nothing, so it can be run again for the same gift.
Task<void> GiftPurchasePageState::_openPayment() {
  if (!_created || _native() || _created->paymentUrl.empty()) co_return;
  // Polling starts before the window opens, so a payment is noticed even while the call below has
  // not returned.
  _poll();
  CheckoutWindowOptions options;
  options.armReturn = false;
  options.successPrefixes = giftPaymentSuccessPrefixes();
  options.cancelPrefixes = giftPaymentCancelPrefixes();
  const Alive alive = this->alive();
  auto opening = CheckoutWindow::openPayment(_created->paymentUrl, "gift", std::move(options));
  (void)co_await opening;
  // What the window reported is ignored on purpose: only the backend's answer counts as settled.
  // One check runs right away so the user need not wait for the next tick.
  if (!alive || !mounted()) co_return;
  spawn(_checkOnce(), "gift check");
}

// Waiting ----------------------------------------------------------------------------------------

void GiftPurchasePageState::_poll() {
  // Restarting replaces the old timer, refills the budget and takes a new generation number. A
  // check still under way from the old timer then no longer matches and cannot stop the new one.
  _pollTimer.cancel();
  _pollLeft = GiftPurchasePage::kPollBudget;
  const int64_t generation = ++_pollGeneration;
  _pollTimer = scheduler().periodic(GiftPurchasePage::pollEvery, [this, generation] {
    if (!mounted() || _readyShown) {
      _pollTimer.cancel();
      return;
    }
    // The budget counts checks, not time. With a budget of 2 the first two ticks each start a
    // check and the third only stops the timer; the manual check and the one on return keep
    // working after that.
    if (--_pollLeft < 0) {
      _pollTimer.cancel();
      return;
    }
    spawn(_pollTick(generation), "gift poll");
  });
}

Task<void> GiftPurchasePageState::_pollTick(int64_t generation) {
  // The token is taken before waiting because this object may be destroyed meanwhile. It is tested
  // first afterwards, so no member is read once the page has gone.
  const Alive alive = this->alive();
  auto checking = _checkOnce();
  const bool ended = co_await checking;
  // A newer start of polling owns the timer now.
  if (alive && ended && generation == _pollGeneration) _pollTimer.cancel();
}

// Asks the backend once and acts on a settled gift; true means waiting is over, false means keep
// polling. Network failures, a pending gift and a changed account all give false and show no
// error, so a later tick simply tries again. Ticks, the button and the return to the application
// may overlap here.
Task<bool> GiftPurchasePageState::_checkOnce() {
  if (!_created || !mounted() || !_sameAccount()) co_return false;
  const int64_t id = _created->giftId;
  const Alive alive = this->alive();
  auto asking = GiftApi::get(id);
  const DataOrFailure<Gift> answer = co_await asking;
  if (!alive || !mounted() || !_sameAccount() || !answer.isSuccess() || !answer.value())
    co_return false;
  // A check of a gift this page no longer waits for (a canceled one, paid again as a new gift).
  if (!_created || _created->giftId != id) co_return false;
  const Gift gift = *answer.value();
  if (gift.isPending()) co_return false;
  // The promo draft is needed only until the gift settles. Clearing the key straight away keeps an
  // overlapping check from dropping it twice, and this comes before the _readyShown test so a late
  // check still does it.
  if (_promoDraftKey) {
    spawn(GiftStoreDrafts::drop(*_promoDraftKey), "gift promo draft");
    _promoDraftKey.reset();
  }
  if (_readyShown) co_return true;
  _pollTimer.cancel();
  // A canceled gift that was being resumed stays on the waiting view with a retry. A gift created
  // on this page is forgotten instead and the form returns with its entries; clearing _created is
  // what lets _pay run again.
  if (gift.status == "canceled") {
    setState([this] {
      _error = tr("gift_payment_canceled");
      if (_args().resumeGift) {
        _resumeFailed = true;
      } else {
        _created.reset();
        _stage = GiftPurchaseStage::form;
      }
    });
    co_return true;
  }
  // Set before the navigation so that another check finishing at the same time returns above and
  // does not open a second ready page.
  _readyShown = true;
  _showReady(gift);  // this page may be gone after it
  co_return true;
}

// Opens the ready page and then takes this page out of the navigator. The navigator and this
// page's own route are looked up first, while the context is certainly valid.
void GiftPurchasePageState::_showReady(const Gift& gift) {
  BuildContext& here = context();
  NavigatorState* nav = navigatorOf(here);
  Route* mine = routeOf(here);
  if (nav == nullptr) return;
  if (!pages().has(kGiftReadyPageRoute)) {
    // Without a ready page the gifts list below shows the settled gift.
    MyNavigator::pop(here);
    return;
  }
  spawn(pages().openOn(*nav, kGiftReadyPageRoute, GiftReadyArgs{gift, gift.status == "paid"}),
        "gift ready");
  // The route is removed after the ready page has been opened, so going back from there does not
  // lead to a finished wait. It may already have left the navigator, hence the test.
  if (mine != nullptr && nav->contains(*mine)) nav->removeRoute(*mine);
}

// Serves two situations told apart by _resumeFailed: an active wait, with spinner and check
// button, and a failed resume, with retry and back. An error text can appear in either.
Widget GiftPurchasePageState::_waiting() {
  Widgets column{Center(_preview(260))};
  if (!_resumeFailed) {
    column.push_back(Center(Spinner({.key = Key("gift-waiting-spinner"),
                                     .color = gift_palette::accent,
                                     .thickness = 2.4,
                                     .size = 24})));
    column.push_back(
        Text(tr("gift_waiting_payment"),
             {.key = Key("gift-waiting-title"),
              .style = {.size = 18.0, .weight = FontWeight::bold, .color = Colors::white},
              .align = TextAlign::center}));
    column.push_back(Text(tr("gift_waiting_payment_hint"),
                          {.style = {.size = 14.0, .color = gift_palette::muted, .height = 1.4},
                           .align = TextAlign::center}));
  }
  if (_error) {
    column.push_back(Text(*_error, {.key = Key("gift-waiting-error"),
                                    .style = {.size = 14.0, .color = gift_palette::error},
                                    .align = TextAlign::center}));
  }
  if (_resumeFailed) {
    column.push_back(GiftPrimaryButton({.key = Key("gift-resume-retry"),
                                        .label = tr("gift_resume_retry"),
                                        .onPressed = [this] { spawn(_resume(), "gift resume"); }}));
    column.push_back(GiftGhostButton({.key = Key("gift-resume-back"),
                                      .label = tr("gift_resume_back"),
                                      .onPressed = [this] { MyNavigator::pop(context()); }}));
  } else {
    column.push_back(GiftPrimaryButton(
        {.key = Key("gift-check-payment"), .label = tr("gift_check_payment"), .onPressed = [this] {
           spawn(_checkOnce(), "gift check");
         }}));
    // Reopening makes sense only with a payment link; on the native path _openPayment would return
    // without doing anything.
    if (!_native()) {
      column.push_back(
          GiftGhostButton({.key = Key("gift-reopen-payment"),
                           .label = tr("gift_reopen_payment"),
                           .onPressed = [this] { spawn(_openPayment(), "gift payment"); }}));
    }
  }
  return ScrollView(
      {.key = Key("gift-waiting"),
       .padding = EdgeInsets::symmetric(16, 24),
       .child = Align({.alignment = Alignment::topCenter(),
                       .child = ConstrainedBox(
                           {.maxWidth = 420.0,
                            .child = Column(std::move(column),
                                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 14})})})});
}

// Resuming ---------------------------------------------------------------------------------------

Task<void> GiftPurchasePageState::_resume() {
  // Runs only for a page opened on an existing unpaid gift. It is also the retry button's action,
  // so it first clears the earlier failure, which brings the spinner back.
  if (!_args().resumeGift || !mounted()) co_return;
  setState([this] {
    _busy = true;
    _resumeFailed = false;
    _error.reset();
  });
  // The scope is captured before the request and tested after it, so an answer that belongs to a
  // previous account is dropped instead of opening its payment page.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const Alive alive = this->alive();
  const Gift gift = *_args().resumeGift;
  if (gift.isStoreGift()) {
    _resumeStore();
    co_return;
  }
  auto asking = GiftApi::resumeGateway(gift.id);
  const DataOrFailure<GiftCreated> answer = co_await asking;
  if (!alive || !mounted() || !scope.isCurrent()) co_return;
  if (answer.isSuccess() && answer.value() && !answer.value()->paymentUrl.empty()) {
    // The fresh link replaces whatever _created held, and _openPayment then starts a new round of
    // polling with a full budget.
    setState([&] {
      _created = *answer.value();
      _busy = false;
    });
    spawn(_openPayment(), "gift payment");
    co_return;
  }
  _resumeFail(answer.isSuccess() ? tr("gift_err_generic") : giftErrorTextOf(answer));
}

// A store gift has no gateway link to ask for, so _resume sends it here and it ends as a failed
// resume with its own message.
void GiftPurchasePageState::_resumeStore() { _resumeFail(tr("gift_resume_wrong_store")); }

// Polling is stopped as well, so no tick from an earlier attempt keeps asking while the user
// decides between retry and back.
void GiftPurchasePageState::_resumeFail(const std::string& text) {
  if (!mounted()) return;
  _pollTimer.cancel();
  setState([&] {
    _busy = false;
    _resumeFailed = true;
    _error = text;
  });
}

// Releases the pay button and says that activation is pending. The stage and _created stay as they
// are, so the user remains on the view they were on.
void GiftPurchasePageState::failedDraft() {
  if (!mounted()) return;
  setState([this] {
    _busy = false;
    _error = tr("store_activation_pending");
  });
}

// The user usually pays in the browser, so coming back to the application is the likeliest moment
// for the payment to have settled. Outside the waiting stage there is nothing to ask about.
void GiftPurchasePageState::_lifecycleChanged(LifecycleState state) {
  if (state == LifecycleState::resumed && _stage == GiftPurchaseStage::waiting && mounted())
    spawn(_checkOnce(), "gift check");
}

}  // namespace quelvo
