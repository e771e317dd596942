/*
 * Turns a typed, tapped or linked code into a quote held by the owner, and draws the input or the
 * chip from it. Attempts meet in _applyAsync, which reads the text field, asks the owner's
 * callback and reports the outcome. The quote is not stored here: it goes out through onQuote and
 * comes back in the options. A generation counter and the cart key decide whether an answer still
 * counts, so edits, removals and cart changes bump the counter. Automatic attempts wait for the
 * end of a frame and are limited by a key of cart and code.
 */
#include "widgets/checkout/promo_code_field.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

#include "foundation/lifetime.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/promo_api.h"
#include "utils/promo_term_rule.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/checkout/promo_field_theme.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class PromoCodeFieldState;

class PromoCodeField : public StatefulOf<PromoCodeField, PromoCodeFieldState> {
 public:
  PromoCodeFieldOptions o;
  std::string typeName() const override { return "PromoCodeField"; }
};

constexpr Logger kPromoCodeFieldLog("PROMO");
constexpr int kPromoCodeMaxLength = 64;

// Divides minor units by 100 and prints two decimals whatever the currency: 1999 gives "19.99" and
// 5 gives "0.05".
std::string promoMoney(int64_t minor) {
  return fmt::format("{:.2f}", static_cast<double>(minor) / 100);
}

// Two absent quotes are equal, one absent is a difference. Only these five fields count, so a
// change in another field alone neither restarts the expiry timer nor makes a running one ignore
// its quote.
bool samePromoQuote(const std::optional<PromoQuote>& a, const std::optional<PromoQuote>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->id == b->id && a->code == b->code && a->cartKey == b->cartKey &&
         a->expiresAt == b->expiresAt && a->totalMinor == b->totalMinor;
}

// What one attempt was started with. The coroutine keeps its own copy for the report, while
// _inFlight holds another that didUpdateWidget can read during the wait.
struct PromoAttempt {
  std::string code;
  std::string source;
  std::string kind;
};

class PromoCodeFieldState : public State<PromoCodeField> {
 public:
  void initState() override {
    _text.setText(widget().o.code);
    _attach(widget().o.controller);
    _loadOffers();
    // Deferred to after the frame, because an automatic attempt calls setState and the owner's
    // callbacks, which must not happen while the tree is being built.
    _scheduleAutoApply();
  }

  void didUpdateWidget(const PromoCodeField& old) override {
    const auto& o = widget().o;
    if (!(old.o.controller == o.controller)) {
      _detach(old.o.controller);
      _attach(o.controller);
    }
    // Compared in normalised form so that the owner's echo does not rewrite the text during
    // typing: with "save10" in the field and "SAVE10" coming back, the text stays as typed.
    if (old.o.code != o.code && normalisePromoCode(_text.text()) != normalisePromoCode(o.code))
      _text.setText(o.code);
    if (old.o.cartKey != o.cartKey) {
      // The answer for the old cart is about to be disowned. Remembering its code as applied lets
      // _autoApply quote it again for the new cart, even when autoApply is off. A "requote" is
      // left out because it already began from a remembered or owner-named code.
      if (_busy && _inFlight && _inFlight->code == normalisePromoCode(o.code) &&
          _inFlight->source != "requote") {
        _lastApplied = _inFlight->code;
        _lastAppliedKind = _inFlight->kind;
      }
      _inFlight.reset();
      // Must precede the new attempt: the old request is not cancelled, its answer just fails the
      // generation test in _owned.
      ++_generation;
      _setBusy(false);
      _clearNotes();
      _offers.clear();
      _loadOffers();
    }
    _scheduleAutoApply();
    // Armed again only for a different quote, so ordinary rebuilds leave the running timer alone.
    // A quote that went away cancels it.
    if (!samePromoQuote(old.o.quote, o.quote)) _armExpiry();
  }

  void dispose() override {
    // Disowns a pending answer. Detaching matters as well, since the controller can outlive this
    // state and its _apply captures this.
    ++_generation;
    _detach(widget().o.controller);
    _expiry.cancel();
  }

  Widget build(BuildContext&) override;

 private:
  bool _current() const {
    const auto& test = widget().o.isCurrent;
    return mounted() && (!test || test());
  }
  // The test to repeat after an await: same attempt, same cart, and a page that is still current.
  // It reads members, so the caller checks its Alive copy first.
  bool _owned(int64_t generation, const std::string& cartKey) const {
    return _current() && _generation == generation && widget().o.cartKey == cartKey;
  }
  void _clearNotes() {
    _retry = false;
    _block.reset();
    _message.reset();
  }
  void _quote(const std::optional<PromoQuote>& quote) {
    if (widget().o.onQuote) widget().o.onQuote(quote);
  }
  // The field's own flag changes at once, but the controller's listeners hear of it after the
  // frame, as they may rebuild widgets. The callback sends the value _busy has by then, so a quick
  // true-then-false ends as false, and it stays silent if another field has taken the controller.
  void _setBusy(bool busy) {
    _busy = busy;
    addPostFrameCallback([this, alive = alive()] {
      if (!alive || !mounted()) return;
      if (auto* c = widget().o.controller.get(); c && c->_owner == this) c->busy.setValue(_busy);
    });
  }
  void _attach(const Borrowed<PromoCodeFieldController>& controller) {
    auto* c = controller.get();
    if (!c) return;
    c->_owner = this;
    c->_apply = [this](const std::string& code) { return _applyChip(code); };
  }
  void _detach(const Borrowed<PromoCodeFieldController>& controller) {
    auto* c = controller.get();
    // A newer field may already have attached to the same controller. Without the owner test, the
    // old field's late detach would cut the new one off.
    if (!c || c->_owner != this) return;
    c->_owner = nullptr;
    c->_apply = nullptr;
    c->busy.setValue(false);
  }

  // Decides between chip and input. A quote for another cart, an expired one or one for a
  // different code leaves the input showing, even though the owner still holds it.
  bool _applied() const {
    const auto& o = widget().o;
    return o.quote && o.quote->cartKey == o.cartKey && !o.quote->expired() &&
           o.quote->code == normalisePromoCode(o.code);
  }

  void _report(const std::string& code, const std::string& cartKey, const PromoAttempt& a, bool ok,
               std::optional<std::string> reason) {
    if (widget().o.onApplied) widget().o.onApplied({code, cartKey, a.kind, a.source, ok, reason});
  }
  // Keeps the text and the owner's code, and stores the original kind so that the retry button
  // reports it instead of a new one. The block is cleared because build shows the retry button
  // only under a plain message.
  void _keepForRetry(const std::string& kind) {
    _retryKind = kind;
    _retry = true;
    _block.reset();
    _message = tr("promo_requote_failed");
  }
  // Takes the code out of the field and the owner after a final refusal or a term that hides it.
  // Callers wrap it in setState. The generation bump also makes _applyAsync skip its closing
  // cleanup, so the in-flight record and the busy flag are reset here.
  void _drop(const std::string& text) {
    ++_generation;
    _inFlight.reset();
    _lastApplied.reset();
    _text.setText("");
    // onDropped replaces the empty onCodeChanged call, so an owner that sets it must clear its own
    // code there.
    if (widget().o.onDropped) {
      widget().o.onDropped();
    } else if (widget().o.onCodeChanged) {
      widget().o.onCodeChanged("");
    }
    _quote(std::nullopt);
    _setBusy(false);
    _block.reset();
    _message = text;
  }

  void _apply(std::string kind, std::string source) {
    spawn(_applyAsync(std::move(kind), std::move(source)), "promo quote");
  }
  Task<void> _applyAsync(std::string kind, std::string source);

  // True means an attempt was started, not that the code was accepted. The text is set before
  // _apply because the attempt reads its code from the field.
  bool _applyChip(const std::string& raw) {
    if (!_current() || widget().o.locked || _busy) return false;
    const std::string code = normalisePromoCode(raw);
    if (code.empty()) return false;
    _text.setText(code);
    if (widget().o.onCodeChanged) widget().o.onCodeChanged(code);
    _quote(std::nullopt);
    setState([this] { _clearNotes(); });
    _apply("chip", "chip");
    return true;
  }

  // An edit during a request wins: the bump disowns the answer and the field is free again.
  // Forgetting _lastApplied stops a half-typed code from counting as a re-quote, unless the
  // owner's appliedCode names it.
  void _typed(const std::string& text) {
    const std::string code = normalisePromoCode(text);
    ++_generation;
    _inFlight.reset();
    _setBusy(false);
    _lastApplied.reset();
    if (widget().o.onCodeChanged) widget().o.onCodeChanged(code);
    _quote(std::nullopt);
    setState([this] { _clearNotes(); });
  }

  void _remove() {
    ++_generation;
    // Without this, a later cart change could treat the removed code as applied if the owner
    // passed it in again.
    _lastApplied.reset();
    _text.setText("");
    if (widget().o.onCodeChanged) widget().o.onCodeChanged("");
    _quote(std::nullopt);
    setState([this] { _clearNotes(); });
  }

  // Can be queued several times by quick rebuilds. That is harmless, as _autoApply stops at a pair
  // it has already handled.
  void _scheduleAutoApply() {
    addPostFrameCallback([this, alive = alive()] {
      if (alive && mounted()) _autoApply();
    });
  }
  void _autoApply() {
    const auto& o = widget().o;
    if (!_current() || o.locked || _busy) return;
    const std::string code = normalisePromoCode(o.code);
    if (code.empty()) return;
    // A re-quote concerns a code that was applied before, here or according to the owner. It runs
    // even when autoApply is off, while a fresh linked code needs that option.
    const bool requote =
        code == _lastApplied || (o.appliedCode && normalisePromoCode(*o.appliedCode) == code);
    if (!requote && !o.autoApply) return;
    const std::string autoKey = o.cartKey + "\n" + code;
    if (_lastAutoKey == autoKey) return;
    // Stored before the quote check, so a pair that already has a valid quote is used up too. When
    // that quote expires, the user sees the message and no automatic request follows. A new cart
    // key makes a new pair.
    _lastAutoKey = autoKey;
    if (o.quote && o.quote->code == code && o.quote->cartKey == o.cartKey && !o.quote->expired())
      return;
    // An unset answer counts as not hidden, so the code goes on to be quoted. Only a definite yes
    // drops it without a request.
    if (requote && o.hiddenForTerm && o.hiddenForTerm(code).value_or(false)) {
      setState([&] { _drop(tr("promo_removed_for_term", {{"code", code}})); });
      return;
    }
    if (normalisePromoCode(_text.text()) != code) _text.setText(code);
    if (requote) {
      _apply(code == _lastApplied ? _lastAppliedKind : o.appliedKind, "requote");
    } else {
      _apply("link", "link");
    }
  }

  // Schedules the moment when the owner's quote is withdrawn. A time already past is clamped to
  // zero, so an expired quote fires at the next chance instead of passing a negative delay.
  void _armExpiry() {
    _expiry.cancel();
    const auto& quote = widget().o.quote;
    if (!quote) return;
    const auto left = quote->expiresAt - scheduler().wallNow();
    const PromoQuote held = *quote;
    const std::string cartKey = widget().o.cartKey;
    _expiry = scheduler().after(
        std::max(Duration::zero(), std::chrono::duration_cast<Duration>(left)),
        [this, alive = alive(), held, cartKey] {
          if (!alive || !_current()) return;
          // The timer acts only on the quote and cart it was armed for, compared through the
          // captured copies.
          if (!samePromoQuote(widget().o.quote, held) || widget().o.cartKey != cartKey) return;
          _quote(std::nullopt);
          setState([this] { _message = tr("promo_quote_expired"); });
        });
  }

  void _loadOffers() { spawn(_loadOffersAsync(), "promo offers"); }
  // A fresh token marks the newest load, so an older answer is dropped even when both loads were
  // for the same cart. A missing callback or a caught failure yields an empty list, which is still
  // shown and passed to onOffers.
  Task<void> _loadOffersAsync() {
    auto token = std::make_shared<int>(0);
    _offersToken = token;
    // Copied into the coroutine because the widget may be replaced during the await. The cart key
    // is copied so that the answer can be compared with the cart of that time.
    const PromoOffersLoad load = widget().o.loadOffers;
    const std::string cartKey = widget().o.cartKey;
    const Alive alive = this->alive();
    const auto owned = [this, &alive, token, cartKey] {
      return alive && _current() && _offersToken == token && widget().o.cartKey == cartKey;
    };
    if (!owned()) co_return;
    std::vector<nlohmann::json> offers;
    if (load) {
      try {
        auto loading = load();
        offers = (co_await loading).value_or(std::vector<nlohmann::json>{});
      } catch (const std::exception& e) {
        kPromoCodeFieldLog.info("promo offers not loaded: {}", e.what());
      }
    }
    if (!owned()) co_return;
    setState([&] { _offers = offers; });
    if (widget().o.onOffers) widget().o.onOffers(_offers);
  }

  Widget _input();
  Widget _chip();

  TextEditingController _text;
  // Bumped by a new attempt, an edit, a removal, a drop, a cart change and dispose. An answer
  // carrying an older number is ignored.
  int64_t _generation = 0;
  bool _busy = false;
  std::optional<std::string> _message;
  std::optional<PromoBlock> _block;
  bool _retry = false;
  std::string _retryKind = "manual";
  // The last code quoted successfully, or one that was in flight when the cart changed. A match
  // makes the next automatic attempt a re-quote with _lastAppliedKind.
  std::optional<std::string> _lastApplied;
  std::string _lastAppliedKind = "manual";
  // Cart key, line break and code of the last attempt or automatic check. It stops a refused code
  // from being requested again on each rebuild.
  std::optional<std::string> _lastAutoKey;
  std::optional<PromoAttempt> _inFlight;
  std::vector<nlohmann::json> _offers;
  std::shared_ptr<int> _offersToken;
  TimerHandle _expiry;
};

// One attempt from start to report. The old quote is withdrawn before the request, so the owner
// holds none while waiting. A missing callback, a caught exception and an absent result are
// treated alike, as unavailable.
Task<void> PromoCodeFieldState::_applyAsync(std::string kind, std::string source) {
  if (!_current()) co_return;
  const int64_t generation = ++_generation;
  const std::string cartKey = widget().o.cartKey;
  const std::string code = normalisePromoCode(_text.text());
  if (code.empty()) co_return;
  const PromoAttempt attempt{code, source, kind};
  // Recorded for manual attempts too, so the rebuild that follows does not send the same pair
  // again automatically.
  _lastAutoKey = cartKey + "\n" + code;
  _inFlight = attempt;
  setState([this] {
    _setBusy(true);
    _clearNotes();
  });
  _quote(std::nullopt);
  const PromoQuoteRequest request = widget().o.requestQuote;
  const Alive alive = this->alive();
  std::optional<DataOrFailure<PromoQuote>> result;
  bool failed = !request;
  if (request) {
    try {
      auto quoting = request(code);
      result = co_await quoting;
    } catch (const std::exception& e) {
      kPromoCodeFieldLog.info("promo quote failed: {}", e.what());
      failed = true;
    }
  }
  // The Alive copy lives in the coroutine and is tested first, since _owned would touch a state
  // that may be gone. A disowned answer is neither shown nor reported.
  if (!alive || !_owned(generation, cartKey)) co_return;
  const bool retrySource = source == "requote" || source == "retry";
  setState([&] {
    if (failed || !result) {
      _report(code, cartKey, attempt, false, "promo_unavailable");
      if (retrySource) {
        _keepForRetry(kind);
      } else {
        _message = tr("promo_unavailable");
      }
    } else if (result->isSuccess()) {
      const auto& quote = result->value();
      // A quote made for another cart is not taken. The code is remembered before _quote runs,
      // because the owner may react to the quote at once.
      if (quote && quote->cartKey == cartKey) {
        _lastApplied = code;
        _lastAppliedKind = kind;
        _quote(*quote);
        _report(code, cartKey, attempt, true, std::nullopt);
      }
    } else {
      const std::optional<std::string> reason = result->code();
      const PromoBlock* block = result->detailsAs<PromoBlock>();
      const std::string message = result->message() ? result->message()->display() : std::string();
      _report(code, cartKey, attempt, false, reason.value_or("promo_unavailable"));
      // A first attempt keeps its text and shows the refusal, so the user can correct it. A
      // re-quote or retry is kept for another try when the refusal is not final, dropped when it
      // is final without a block, and shown with the notice when a final one carries a block.
      if (retrySource && !PromoApi::promoRefusalIsFinal(reason)) {
        _keepForRetry(kind);
      } else if (retrySource && !block) {
        _drop(tr("promo_removed_for_order", {{"code", code}, {"reason", message}}));
      } else {
        _message = message;
        if (block) _block = *block;
      }
    }
    // A drop, or an owner's callback that led to an edit, has moved the generation on. Clearing
    // the busy flag then could end the spinner of a newer attempt.
    if (_owned(generation, cartKey)) {
      _inFlight.reset();
      _setBusy(false);
    }
  });
}

// Needs a quote in the options; build calls it only when _applied() holds.
Widget PromoCodeFieldState::_chip() {
  namespace c = checkout_colors;
  const auto& o = widget().o;
  const PromoQuote& quote = *o.quote;
  const int percent = promoDiscountPercent(quote);
  const bool enabled = _current() && !o.locked && !_busy;
  Widgets row{
      Icon(app_icons::tag, {.size = 20, .color = c::green}), SizedBox(10, 0),
      Expanded(Text(quote.code,
                    {.key = Key("promo-applied-code"),
                     .style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white},
                     .maxLines = 1,
                     .overflow = TextOverflow::ellipsis}))};
  // A small discount can round to 0, as 4 of 1000 does; the badge is then left out, and so is the
  // percentage in the spoken label.
  if (percent > 0) {
    row.push_back(Container(
        {.padding = EdgeInsets::symmetric(8, 3),
         .decoration = BoxDecoration{.color = c::green, .radius = BorderRadius::circular(8)},
         .child =
             Text("\u2212" + std::to_string(percent) + "%",
                  {.key = Key("promo-applied-percent"),
                   .style = {.size = 12, .weight = FontWeight::bold, .color = c::background}})}));
  }
  row.push_back(
      IconButton({.key = Key("promo-remove"),
                  .icon = Icons::close,
                  .onPressed = enabled ? std::function<void()>([this] { _remove(); }) : nullptr,
                  .tooltip = tr("promo_remove"),
                  .foreground = Colors::white}));
  return Semantics(
      {.key = Key("promo-applied"),
       .role = SemanticsRole::group,
       .label = percent > 0 ? quote.code + " \u2212" + std::to_string(percent) + "%" : quote.code,
       .child = Container({.height = 52.0,
                           .padding = EdgeInsets::only(14, 0, 4, 0),
                           .decoration = BoxDecoration{.color = c::tile,
                                                       .border = {1, c::green},
                                                       .radius = BorderRadius::circular(12)},
                           .child = Row(row)})});
}

Widget PromoCodeFieldState::_input() {
  const auto& o = widget().o;
  // Busy does not disable typing: an edit during a request goes through _typed, which disowns the
  // attempt.
  const bool enabled = _current() && !o.locked;
  // Looks at the owner's code, not the text, so the button stays idle until the owner passes back
  // what onCodeChanged gave it.
  const bool canApply = enabled && !_busy && !normalisePromoCode(o.code).empty();
  Widget apply =
      _busy
          ? SizedBox(48, 48, Center(Spinner({.color = Colors::white, .thickness = 2, .size = 18})))
          : TextButton({.key = Key("promo-apply"),
                        .label = tr("promo_apply"),
                        // The theme's disabled ink is dark: on these pages it would not show.
                        .child = canApply ? Widget()
                                          : Text(tr("promo_apply"),
                                                 {.key = Key("promo-apply-idle"),
                                                  .style = {.size = 15.0,
                                                            .weight = FontWeight::semiBold,
                                                            .color = checkout_colors::muted},
                                                  .maxLines = 1}),
                        .onPressed =
                            canApply ? std::function<void()>([this] { _apply("manual", "button"); })
                                     : nullptr,
                        .foreground = checkout_colors::accent,
                        .height = 48.0});
  // The spinner has no label of its own, so the button's key and label are put around it and
  // marked disabled.
  if (_busy)
    apply = Semantics(
        {.key = Key("promo-apply"), .label = tr("promo_apply"), .enabled = false, .child = apply});
  return Row({Expanded(TextField({.key = Key("promo-code"),
                                  .controller = &_text,
                                  .label = tr("promo_label"),
                                  .maxLength = kPromoCodeMaxLength,
                                  .showCounter = false,
                                  .enabled = enabled,
                                  .onChanged = [this](const std::string& text) { _typed(text); },
                                  .onSubmitted =
                                      [this](const std::string& text) {
                                        // The keyboard's submit does not pass through the button,
                                        // so the same limits are tested here, on the submitted
                                        // text.
                                        const auto& w = widget().o;
                                        if (!normalisePromoCode(text).empty() && _current() &&
                                            !w.locked && !_busy)
                                          _apply("manual", "done");
                                      }})),
              SizedBox(8, 0), apply});
}

Widget PromoCodeFieldState::build(BuildContext&) {
  namespace c = checkout_colors;
  const auto& o = widget().o;
  const bool applied = _applied();
  Widgets rows;
  if (!applied && !o.hideOffers) {
    const bool enabled = _current() && !o.locked && !_busy;
    for (const auto& offer : _offers) {
      // An entry that is not an object gets an empty code; its button then does nothing, because
      // _applyChip refuses a blank code.
      const std::string code =
          offer.is_object() ? jsonTextForm(offer.value("code", nlohmann::json(""))) : "";
      rows.push_back(OutlinedButton(
          {.key = Key("promo-offer-" + code),
           .label = promoOfferLabel(offer),
           .onPressed =
               enabled ? std::function<void()>([this, code] { _applyChip(code); }) : nullptr,
           .foreground = Colors::white,
           .height = 48.0,
           .expand = true}));
      rows.push_back(SizedBox(0, 8));
    }
  }
  rows.push_back(applied ? _chip() : _input());
  const auto note = [&rows](const char* key, const std::string& text) {
    rows.push_back(SizedBox(0, 6));
    rows.push_back(Text(text, {.key = Key(key), .style = {.size = 12.5, .color = c::muted}}));
  };
  if (o.quote) {
    const PromoQuote& q = *o.quote;
    // Currency and next amount fall back separately to the quote's own values when the checkout
    // ones are absent.
    const std::string currency = q.checkoutCurrency.value_or(q.currency);
    const int64_t next = q.checkoutNextMinor.value_or(q.nextMinor);
    if (next > 0 && o.renews) {
      note("promo-next-payment",
           tr("promo_next_payment", {{"amount", promoMoney(next)},
                                     {"currency", currency},
                                     {"months", std::to_string(q.termMonths)}}));
    }
    if (q.checkoutTotalMinor) {
      note("promo-charge-today",
           tr("promo_charge_today",
              {{"amount", promoMoney(*q.checkoutTotalMinor)}, {"currency", currency}}));
    }
    if (q.gift) note("promo-gift", tr("promo_gift"));
  }
  // The notice takes the place of the plain message. Both fields are needed, and _clearNotes
  // resets them together.
  if (_message && _block) {
    rows.push_back(SizedBox(0, 8));
    rows.push_back(MakePromoBlockNotice({.block = *_block,
                                         .onOpenOrder = o.onOpenPendingOrder,
                                         .busy = !_current() || o.locked,
                                         .placement = "promo_field"}));
  } else if (_message) {
    rows.push_back(SizedBox(0, 6));
    rows.push_back(
        Text(*_message, {.key = Key("promo-message"), .style = {.size = 12.5, .color = c::amber}}));
    if (_retry) {
      const bool enabled = _current() && !o.locked && !_busy;
      rows.push_back(SizedBox(0, 6));
      rows.push_back(OutlinedButton(
          {.key = Key("promo-requote-retry"),
           .label = tr("promo_requote_retry"),
           .onPressed =
               enabled ? std::function<void()>([this] { _apply(_retryKind, "retry"); }) : nullptr,
           .foreground = Colors::white,
           .height = 48.0,
           .expand = true}));
    }
  }
  // The field's theme: a dark column with an inner margin of 16.
  return PromoFieldTheme(CheckoutCard(
      std::move(rows),
      {.padding = EdgeInsets::all(kPromoFieldPadding), .radius = BorderRadius::circular(12)}));
}

}  // namespace

// Only ASCII letters change, so the bytes of other UTF-8 characters stay intact: "save10" gives
// "SAVE10". Codes are compared in this form throughout the field.
std::string normalisePromoCode(std::string_view code) {
  std::string out = trimText(code);
  for (auto& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

// Works in doubles so the fraction survives until rounding, and std::round takes halves away from
// zero: 125 of 1000 is 12.5 and gives 13. The early return also avoids a division by zero.
int promoDiscountPercent(const PromoQuote& quote) {
  if (quote.originalMinor < 1) return 0;
  return static_cast<int>(std::round(static_cast<double>(quote.discountMinor) * 100 /
                                     static_cast<double>(quote.originalMinor)));
}

Widget MakePromoCodeField(PromoCodeFieldOptions options) {
  return widgetWithOptions<PromoCodeField>(std::move(options));
}

}  // namespace quelvo
