/*
 * Draws a promo code input with apply and remove buttons and reports to the page through the
 * callbacks in its options. An edit withdraws any offer and marks the code as pending. Applying
 * asks the backend, looks the named offer up in the store catalogue, lets the page confirm it
 * where it wants to, and then hands it over. A refusal that concerns the plan leads on to a plan
 * search, whose results become buttons. One busy flag keeps the two requests from overlapping, and
 * answers that arrive after the view has gone or the account revision has moved are not shown.
 */
#include "widgets/checkout/store_promo_field.h"

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/lifetime.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/promo_api.h"
#include "services/my_purch/my_purch.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/promo_code_field.h"
#include "widgets/checkout/promo_field_theme.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Declared ahead because the widget's base names the state class, while the state class in turn
// derives from State<StorePromoField>.
class StorePromoFieldState;

class StorePromoField : public StatefulOf<StorePromoField, StorePromoFieldState> {
 public:
  StorePromoFieldOptions o;
  std::string typeName() const override { return "StorePromoField"; }
};

constexpr Logger kStorePromoLog("STORE PROMO");
constexpr int kStorePromoMaxLength = 64;

// Refusals after which another plan may still accept the code. A missing code equals none of the
// strings, so it starts no search.
bool storePromoSearchesPlans(const std::optional<std::string>& code) {
  return code == "promo_tariff_ineligible" || code == "promo_period_ineligible" ||
         code == "promo_cart_unsupported" || code == "promo_method_unsupported";
}

// A refusal without a text of its own falls back to the general "promo_unavailable" message.
std::string storePromoFailureText(const std::optional<UserText>& message) {
  return message ? message->display() : tr("promo_unavailable");
}

// Upper-cases as the user types, so the input shows capitals.
TextInputFormatter storePromoCapitals() {
  // Swaps one ASCII byte for another, so the text keeps its length and the selection in next stays
  // valid: "sale10" becomes "SALE10". The bytes of multi-byte UTF-8 characters lie outside a to z
  // and pass through untouched.
  TextInputFormatter f;
  f.format = [](const TextEditingValue&, const TextEditingValue& after) {
    TextEditingValue next = after;
    for (auto& ch : next.text) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return next;
  };
  return f;
}

class StorePromoFieldState : public State<StorePromoField> {
 public:
  // An initial code is filled in but not applied: the page first hears that there is no offer,
  // then that a non-empty code is pending. The report waits until the frame is done, so the page's
  // callbacks don't run in the middle of building, and by then the field may be gone, hence the
  // check.
  void initState() override {
    _text.setText(widget().o.initialCode.value_or(""));
    addPostFrameCallback([this, alive = alive()] {
      if (!alive || !mounted()) return;
      _offer(nullptr);
      _pending(!_code().empty());
    });
  }

  void didUpdateWidget(const StorePromoField& old) override {
    // The text is replaced only when the page supplies a different initialCode, so an ordinary
    // rebuild keeps what the user typed. Comparing normalised codes also leaves the input alone
    // when the page merely hands back what onCodeChanged told it. An initialCode that turns
    // empty-handed (no value) changes nothing.
    const auto& code = widget().o.initialCode;
    if (code != old.o.initialCode && code && _code() != normalisePromoCode(*code))
      _text.setText(*code);
  }

  Widget build(BuildContext&) override;

 private:
  std::string _code() const { return normalisePromoCode(_text.text()); }
  void _offer(StoreOfferRef offer) {
    if (widget().o.onOffer) widget().o.onOffer(std::move(offer));
  }
  void _pending(bool pending) {
    if (widget().o.onPendingChanged) widget().o.onPendingChanged(pending);
  }
  // Drops everything learned about the previous code. It doesn't rebuild by itself, so callers run
  // it inside setState.
  void _clearState() {
    _applied = nullptr;
    _plans.clear();
    _redemptionCode.reset();
    _message.reset();
  }

  // An accepted offer belongs to the exact code it was asked for, so any edit withdraws it. The
  // page hears the new code first, then the lost offer, then the pending flag, and a non-empty
  // code stays pending until it is applied or removed.
  void _edited(const std::string& text) {
    const std::string code = normalisePromoCode(text);
    if (widget().o.onCodeChanged) widget().o.onCodeChanged(code);
    _offer(nullptr);
    _pending(!code.empty());
    setState([this] { _clearState(); });
  }

  // Leaves the page in the same state as an edit down to an empty code: no code, no offer, nothing
  // pending.
  void _remove() {
    _text.setText("");
    if (widget().o.onCodeChanged) widget().o.onCodeChanged("");
    _offer(nullptr);
    _pending(false);
    setState([this] { _clearState(); });
  }

  // A blockedNote from the page rules out applying altogether; build then offers the plan search
  // in its place where the page supports it.
  bool _canApply() const { return !_busy && !widget().o.blockedNote && !_code().empty(); }

  // Clears busy and settles the pending flag, while the view is there.
  void _end(const Alive& alive) {
    // The alive token is tested first because mounted() reads this object, which may already be
    // destroyed.
    if (!alive || !mounted()) return;
    setState([this] { _busy = false; });
    _pending(false);
  }

  Task<void> _apply();
  Task<void> _searchPlans();
  // The plan-related refusal's search: the page's source, else the backend's.
  Task<void> _plansAfterRefusal(std::string code, int64_t revision, Alive alive);

  Widget _buttons();
  Widget _planButton(const nlohmann::json& plan);

  TextEditingController _text;
  // Shared by _apply and _searchPlans: while it is set, the input, both buttons and the plan
  // buttons are disabled.
  bool _busy = false;
  // The refusal or failure text under the field; while it is set, the page's blockedNote is
  // hidden.
  std::optional<std::string> _message;
  StoreOfferRef _applied;
  StorePromoPlans _plans;
  std::optional<std::string> _redemptionCode;  // another platform's offer code; never set here
};

Task<void> StorePromoFieldState::_plansAfterRefusal(std::string code, int64_t revision,
                                                    Alive alive) {
  // A copy, since the page may rebuild the widget with other options during the wait.
  const auto o = widget().o;
  StorePromoPlans found;
  std::optional<std::string> failure;
  if (o.planSource) {
    auto search = o.planSource(code);
    found = co_await search;
  } else {
    auto search = PromoApi::promoPlans(code, "google", o.pricingId);
    const auto answer = co_await search;
    if (answer.isSuccess()) {
      found = answer.value().value_or(StorePromoPlans{});
    } else {
      failure = storePromoFailureText(answer.message());
    }
  }
  // Plans found for one account must not appear under another, so a changed revision discards
  // them.
  if (!alive || !mounted() || MyAPI::accountRevision().value() != revision) co_return;
  setState([&] {
    _plans = std::move(found);
    // Without a failure of the search itself, the refusal text that _apply has already set stays
    // above the plans.
    if (failure) _message = failure;
  });
}

Task<void> StorePromoFieldState::_apply() {
  // Checked again although the button is disabled in these cases, because the state may have
  // changed since the button was built.
  if (!_canApply()) co_return;
  // Options, code and account revision are fixed before the first wait, so the whole run works on
  // one consistent set of values.
  const auto o = widget().o;
  const std::string code = _code();
  const int64_t revision = MyAPI::accountRevision().value();
  const Alive alive = this->alive();
  const auto gone = [&] { return !alive || !mounted(); };
  const auto changed = [&] { return MyAPI::accountRevision().value() != revision; };
  // After a wait: the field is gone, or the account moved on and the field's work ends here.
  const auto superseded = [&] {
    if (gone()) return true;
    if (!changed()) return false;
    _end(alive);
    return true;
  };
  setState([this] {
    _busy = true;
    _plans.clear();
    _redemptionCode.reset();
  });
  // The page gives up any earlier offer before the request starts and is told to wait, so it can't
  // check out with an offer that is being replaced.
  _offer(nullptr);
  _pending(true);
  try {
    auto asking =
        PromoApi::storePromo(code, "production", "google", o.pricingId, o.productId, o.promoMode);
    const auto answer = co_await asking;
    if (superseded()) co_return;
    if (!answer.isSuccess()) {
      // Without a code from the backend the refusal is reported as "failed".
      StorePromoAnalytics::send("store_promo_result", o.tier, answer.code().value_or("failed"));
      setState([&] { _message = storePromoFailureText(answer.message()); });
      if (storePromoSearchesPlans(answer.code())) {
        // Awaited while busy is still set, so the controls come back only after the plan search
        // has ended as well.
        auto search = _plansAfterRefusal(code, revision, alive);
        co_await search;
      }
      _end(alive);
      co_return;
    }
    const nlohmann::json body = answer.value().value_or(nlohmann::json());
    // An exception thrown here lands in the handler at the end and shows the same
    // "promo_unavailable" text as a failed request.
    if (!body.is_object()) throw std::runtime_error("the store offer answer is not an object");
    std::string product = o.productId;
    // The backend may name a different product from the page's. A missing or null product_id keeps
    // the page's own, and a value that is not a string throws.
    if (const auto it = body.find("product_id"); it != body.end() && !it->is_null()) {
      product = it->get<std::string>();
    }
    try {
      auto loading = MyPurch::getPurchases();
      co_await loading;
    } catch (...) {
      rethrowIfCancelled();
      // Without a catalogue no offer is found: the code ends as a changed offer.
      kStorePromoLog.info("store catalogue not loaded: {}", describeCurrentException().logLine());
    }
    if (superseded()) co_return;
    const auto basePlan = body.find("base_plan_id");
    const auto offerId = body.find("offer_id");
    if (basePlan == body.end() || !basePlan->is_string() || offerId == body.end() ||
        !offerId->is_string()) {
      throw std::runtime_error("the store offer answer names no plan and offer");
    }
    StoreOfferRef offer =
        MyPurch::promoOffer(product, basePlan->get<std::string>(), offerId->get<std::string>());
    // The backend accepted the code, but the catalogue holds no matching offer for this product,
    // plan and offer id.
    if (!offer) {
      setState([this] { _message = tr("store_offer_changed"); });
      _end(alive);
      co_return;
    }
    // Asked before _offer, so the page receives no offer that its own check has refused.
    if (o.confirmShared) {
      auto confirming = o.confirmShared(offer, code);
      const auto refusal = co_await confirming;
      if (superseded()) co_return;
      if (refusal) {
        setState([&] { _message = *refusal; });
        _end(alive);
        co_return;
      }
    }
    setState([&] {
      _applied = offer;
      _message.reset();
    });
    // The offer goes out before pending is cleared, so the page is never told that the code is
    // settled while it still lacks the offer. _end then reports false a second time, so
    // onPendingChanged has to accept repeats.
    _offer(offer);
    _pending(false);
  } catch (...) {
    rethrowIfCancelled();
    kStorePromoLog.info("store promo failed: {}", describeCurrentException().logLine());
    if (!gone()) setState([this] { _message = tr("promo_unavailable"); });
  }
  _end(alive);
}

Task<void> StorePromoFieldState::_searchPlans() {
  const std::string code = _code();
  // Doesn't use _canApply, because this search is offered precisely when a blockedNote prevents
  // applying.
  if (_busy || code.empty()) co_return;
  const std::string pricingId = widget().o.pricingId;
  const int64_t revision = MyAPI::accountRevision().value();
  const Alive alive = this->alive();
  setState([this] { _busy = true; });
  // The error is kept so that _end runs on both paths before it is passed on to the caller.
  std::exception_ptr error;
  try {
    auto search = PromoApi::promoPlans(code, "google", pricingId);
    const auto answer = co_await search;
    if (alive && mounted() && MyAPI::accountRevision().value() == revision) {
      setState([&] {
        _plans = answer.value().value_or(StorePromoPlans{});
        if (!answer.isSuccess()) _message = storePromoFailureText(answer.message());
      });
    }
  } catch (...) {
    error = std::current_exception();
  }
  _end(alive);
  if (error) std::rethrow_exception(error);
}

// The plan is raw JSON, and value() throws on anything but an object, hence the two guards. With
// months read as "12" and mode "subscription" the key is "promo-plan-12-subscription"; any other
// mode, or none, counts as a one-time purchase.
Widget StorePromoFieldState::_planButton(const nlohmann::json& plan) {
  const std::string months =
      plan.is_object() ? jsonTextForm(plan.value("months", nlohmann::json(""))) : "";
  const bool subscription =
      plan.is_object() && plan.value("mode", nlohmann::json()) == "subscription";
  const std::string label =
      tr("promo_select_plan",
         {{"months", months}, {"mode", tr(subscription ? "auto_renewal" : "one_time_purchase")}});
  return OutlinedButton(
      {.key = Key("promo-plan-" + months + (subscription ? "-subscription" : "-one-time")),
       .label = label,
       .icon = app_icons::swap,
       .onPressed = _busy ? std::function<void()>() : std::function<void()>([this, plan] {
         if (widget().o.onPlanPicked) widget().o.onPlanPicked(plan);
       }),
       .foreground = Colors::white,
       .height = 44.0,
       .expand = true});
}

Widget StorePromoFieldState::_buttons() {
  const bool canApply = _canApply();
  // Both at their own width: the remove label is long in some languages.
  return Row({TextButton({.key = Key("promo-apply"),
                          .label = tr(_busy ? "promo_checking" : "promo_apply"),
                          .onPressed = canApply ? std::function<void()>(
                                                      [this] { spawn(_apply(), "store promo"); })
                                                : nullptr,
                          .foreground = checkout_colors::accent,
                          .height = 44.0}),
              SizedBox(8, 0),
              TextButton({.key = Key("promo-remove"),
                          .label = tr("promo_remove"),
                          .onPressed = _busy ? std::function<void()>()
                                             : std::function<void()>([this] { _remove(); }),
                          .foreground = Colors::white,
                          .height = 44.0})});
}

Widget StorePromoFieldState::build(BuildContext&) {
  namespace c = checkout_colors;
  const auto& o = widget().o;
  Widgets rows;
  rows.push_back(TextField({.key = Key("promo-code"),
                            .controller = &_text,
                            .label = tr("promo_label"),
                            .maxLength = kStorePromoMaxLength,
                            .showCounter = false,
                            .formatters = {storePromoCapitals()},
                            .enabled = !_busy,
                            .onChanged = [this](const std::string& text) { _edited(text); }}));
  rows.push_back(SizedBox(0, 8));
  rows.push_back(_buttons());
  rows.push_back(SizedBox(0, 6));
  rows.push_back(Text(tr("promo_store_terms"),
                      {.key = Key("promo-store-terms"), .style = {.size = 12, .color = c::muted}}));
  if (_applied) {
    // A period without a known label leaves its place in the price text empty, as does a missing
    // next price.
    const auto period = storePromoPeriodKey(_applied->period);
    rows.push_back(SizedBox(0, 8));
    rows.push_back(Text(tr("promo_store_price", {{"first", _applied->price},
                                                 {"next", _applied->next.value_or("")},
                                                 {"period", period ? tr(*period) : ""}}),
                        {.key = Key("promo-store-price"),
                         .style = {.size = 14, .weight = FontWeight::bold, .color = c::green}}));
  }
  if (o.onPlanPicked) {
    for (const auto& plan : _plans) {
      rows.push_back(SizedBox(0, 8));
      rows.push_back(_planButton(plan));
    }
    // The way forward when applying is blocked. The search sends the pricingId, so the button
    // needs one, along with a code to look for.
    if (o.blockedNote && !o.pricingId.empty() && !_code().empty()) {
      rows.push_back(SizedBox(0, 8));
      rows.push_back(OutlinedButton(
          {.key = Key("promo-find-plan"),
           .label = tr("promo_find_plan"),
           .onPressed = _busy ? std::function<void()>() : std::function<void()>([this] {
             spawn(_searchPlans(), "store promo plans");
           }),
           .foreground = Colors::white,
           .height = 44.0,
           .expand = true}));
    }
  }
  const auto warning = [&rows](const char* key, const std::string& text) {
    rows.push_back(SizedBox(0, 8));
    rows.push_back(Text(text, {.key = Key(key), .style = {.size = 12.5, .color = c::amber}}));
  };
  // The outcome of the user's last action takes precedence over the standing note, so the two are
  // never shown together.
  if (o.blockedNote && !_message) warning("promo-blocked-note", *o.blockedNote);
  if (_message) warning("promo-message", *_message);
  return PromoFieldTheme(
      Semantics({.key = Key("store-promo-field"),
                 .role = SemanticsRole::group,
                 .label = tr("promo_label"),
                 .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min})}));
}

}  // namespace

void StorePromoAnalytics::send(const std::string& action, const std::string& tier,
                               const std::optional<std::string>& result) {
  AppActionEvents::Props props = AppActionEvents::Props::object();
  props["action"] = action;
  props["tier"] = tier;
  props["platform"] = "apple";
  // With no result the property is left out altogether rather than sent empty.
  if (result) props["result"] = *result;
  AppActionEvents::send("ui_action", std::move(props));
}

// ISO 8601 durations are compared as text, not parsed, so one year needs both its spellings.
// Anything else, such as "P1W", has no label.
std::optional<std::string> storePromoPeriodKey(const std::string& period) {
  if (period == "P1M") return "store_period_month";
  if (period == "P3M") return "store_period_3months";
  if (period == "P6M") return "store_period_6months";
  if (period == "P1Y" || period == "P12M") return "store_period_year";
  return std::nullopt;
}

Widget MakeStorePromoField(StorePromoFieldOptions options) {
  return widgetWithOptions<StorePromoField>(std::move(options));
}

}  // namespace quelvo
