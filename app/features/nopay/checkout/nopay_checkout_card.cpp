/*
 * Builds the card from the order plan and switches in the shared checkout context, the engine's
 * view and a list of prices. Free functions turn these into money text, an offer and a route row;
 * the widget's const helpers decide which parts apply; the state lays them out and handles taps.
 * The direct switch changes the context's notifier and leaves the page open. The links instead
 * store an action in the context and then remove the page, in that order, because the action is
 * read after the page has gone. The link for the exit alone asks in a dialog first.
 */
#include "features/nopay/checkout/nopay_checkout_card.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <charconv>
#include <cmath>
#include <utility>

#include "features/nopay/checkout/nopay_checkout.h"
#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/ui/nopay_country_code.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/catalog_names.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"
#include "utils/catalog_price.h"
#include "widgets/animation.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/labelled_tap.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Fill of the direct note while the switch is on; its text turns white at the same time, so the
// two colours have to stay readable together.
constexpr Color kNopayCardGreenFill = Color::rgb(0x15803D);

// The whole text as an integer, else none.
std::optional<int> nopayCardInt(const std::string& text) {
  // std::from_chars stops at the first character that does not fit, so comparing `end` with the
  // end of the text is what rejects "12 months". It also takes no leading space or plus sign,
  // which is why callers trim first, and it reports a number too large for int through `error`.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies the same whole-text rule to a decimal number. std::from_chars also accepts "inf" and
// "nan" for a double, so the finite check keeps those out of the price arithmetic. A price with a
// thousands separator, such as "1,200", gives none.
std::optional<double> nopayCardNumber(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A link in the card's blue, a named button for the screen reader.
Widget nopayCardLink(const std::string& key, const std::string& label, bool underline,
                     std::function<void()> onTap) {
  // The label is passed twice, once as the name that is read aloud and once as the visible text,
  // so the two cannot drift apart.
  return LabelledTap(
      Key(key), label, onTap,
      Padding(EdgeInsets::symmetric(0, 4), Text(label, {.style = {.size = 14,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = nopay_palette::blue,
                                                                  .underline = underline}})));
}

Widget nopayCardText(const std::string& key, const std::string& text,
                     Color color = nopay_palette::raisedMuted) {
  return Text(text, {.key = Key(key), .style = {.size = 13.5, .color = color, .height = 1.35}});
}

}  // namespace

// Takes the options by value so that their strings can be moved into the tile. The card and the
// page after payment share this function, so a change here shows in both places.
Widget NopayRouteRow(const NopayOrderPlan& plan, bool direct, NopayRouteRowOptions options) {
  // Not a control: the row only shows the route (the tile draws its check mark).
  LocationTileOptions o{
      .key = std::move(options.key),
      .title = plan.countryName.empty() ? std::move(options.fallbackTitle) : plan.countryName,
      .note = std::move(options.note)};
  if (!plan.cityName.empty()) o.subtitle = plan.cityName;
  // Needs both the pair flag and a city name, since the translated line has a {city} slot that an
  // empty name would leave blank.
  if (plan.pair && !plan.entryCityName.empty())
    o.detail = npTr("row_entry", {{"city", plan.entryCityName}});
  // The tile gets a country code just when it has two letters, and in lower case: "DE" is passed
  // as "de". Any other text leaves the field unset, so the tile is given no code to look up.
  if (npTwoLetterCode(plan.countryCode)) o.countryCode = lowerAscii(plan.countryCode);
  o.showSplit = direct;
  o.minHeight = 55;
  return LocationTile(std::move(o));
}

// For example, tr4("change") looks up "nopay.a4.change". Calls without arguments use the
// one-parameter form of tr.
std::string tr4(std::string_view key, const TrNamedArgs& args) {
  const std::string full = "nopay.a4." + std::string(key);
  return args.empty() ? tr(full) : tr(full, args);
}

// The currency is trimmed and its ASCII letters are raised before the comparison, so " eur " gives
// "12 EUR", while "usd" and a blank currency both give "$12". The amount is inserted as it stands;
// rounding is up to the caller.
std::string nopayFormatMoney(std::string_view amount, std::string_view currency) {
  std::string code = trimText(currency);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!code.empty() && code != "USD") return std::string(amount) + " " + code;
  return "$" + std::string(amount);
}

// Puts the usable quotes on one scale of months, then picks one quote for the monthly price and,
// if there is one, another for the year. The collected pointers refer into `prices`, so they must
// not outlive this call; the returned offer holds finished strings instead.
std::optional<NopaySharedExitOffer> nopaySharedExitOfferFrom(const std::vector<Pricing>& prices) {
  struct Quote {
    int months;
    const SharedVpnQuote* quote;
  };
  std::vector<Quote> quotes;
  for (const auto& p : prices) {
    if (!p.sharedVpn || !p.sharedVpn->available || trimText(p.sharedVpn->price).empty()) continue;
    // A term that is not a whole number counts as 1. A period beginning with "year", in any letter
    // case, multiplies it: term "1" with period "Years" becomes 12, and term "3" with period
    // "month" stays 3.
    int months = nopayCardInt(trimText(p.term)).value_or(1);
    if (lowerAscii(trimText(p.period)).starts_with("year")) months *= 12;
    quotes.push_back({months, &*p.sharedVpn});
  }
  if (quotes.empty()) return std::nullopt;
  // The stable sort keeps quotes of equal length in their list order, so among duplicates the
  // loops below take the one that came first in `prices`.
  std::stable_sort(quotes.begin(), quotes.end(),
                   [](const Quote& a, const Quote& b) { return a.months < b.months; });
  // Starts at the shortest term, which exists because the empty list has already returned, so
  // `monthly` is never null. An exact one-month quote replaces it when the list has one.
  const SharedVpnQuote* monthly = quotes.front().quote;
  const SharedVpnQuote* yearly = nullptr;
  for (const auto& q : quotes) {
    if (q.months == 1) {
      monthly = q.quote;
      break;
    }
  }
  // Just a term of exactly 12 months counts as the yearly quote; with 24 months alone `yearly`
  // stays null and the monthly wording is used.
  for (const auto& q : quotes) {
    if (q.months == 12) {
      yearly = q.quote;
      break;
    }
  }
  const std::string month =
      nopayFormatMoney(formatSharedCatalogPrice(monthly->price), monthly->currency);
  // Parsed as a number because the yearly wording divides it. A yearly price that cannot be parsed
  // gives none here, and the offer falls back to the monthly text.
  const std::optional<double> year =
      yearly ? nopayCardNumber(trimText(yearly->price)) : std::nullopt;
  NopaySharedExitOffer offer;
  // A zero or negative year price also falls back, so the offer does not advertise a rate of 0.00.
  // With a yearly price of "35.88" in USD, 35.88 / 12 gives "$2.99" for {from}. The yearly figures
  // use the yearly quote's currency and {month} uses the monthly quote's own.
  if (year && *year > 0) {
    offer.key = "shared_exit_offer";
    offer.args = {
        {"from", nopayFormatMoney(fmt::format("{:.2f}", *year / 12), yearly->currency)},
        {"year", nopayFormatMoney(formatSharedCatalogPrice(yearly->price), yearly->currency)},
        {"month", month}};
  } else {
    offer.key = "shared_exit_offer_monthly";
    offer.args = {{"month", month}};
  }
  offer.text = tr4(offer.key, offer.args);
  return offer;
}

// Falling back to the hidden view lets the other helpers read fields without testing for a missing
// context or engine first.
const NopayHomeView& NopayCheckoutCard::_view() const {
  return context && context->engine ? context->engine->view() : nopayHiddenView();
}

// Each optional on the way is tested before it is read, so a view without quiz answers counts as
// not chosen and gets the general wording.
bool NopayCheckoutCard::_chosen() const {
  const auto& bc = _view().bc;
  return bc && bc->answers && bc->answers->entry == NopayQuizEntry::yes;
}

// Made for a pair whose plan also carries an exit-only order, and not when the purchase is already
// a shared one. The first price list present wins: the one given to the card, then the one the
// page stored in the context, then the plan's own package. Presence is what counts, so an empty
// list given to the card still wins and yields no offer.
std::optional<NopaySharedExitOffer> NopayCheckoutCard::_sharedExitOffer() const {
  if (!context || !sharedExitAllowed || context->shared) return std::nullopt;
  const NopayOrderPlan& plan = context->plan;
  if (!plan.pair || !plan.exitOnly) return std::nullopt;
  const std::vector<Pricing>& prices = sharedExitPricing      ? *sharedExitPricing
                                       : context->exitPricing ? *context->exitPricing
                                                              : plan.exitOnly->package.pricing;
  return nopaySharedExitOfferFrom(prices);
}

// Tries the name in the engine's view, then the name for the plan's country code in the current
// language, then the bare code. An empty result makes _card leave the direct note out.
std::string NopayCheckoutCard::_directCountry() const {
  if (!context || !context->plan.direct) return {};
  const NopayHomeView& view = _view();
  if (!view.directCountryName.empty()) return view.directCountryName;
  const std::string& code = context->plan.direct->country;
  if (auto name = countryNameForCode(code, Translations::language())) return *name;
  return code;
}

namespace {

// Keeps no fields of its own: each build reads the widget, its context and the engine's view
// again, and choices are written to the shared context. A rebuild therefore has no stale copy to
// reconcile.
class NopayCheckoutCardState : public State<NopayCheckoutCard> {
 public:
  Widget build(BuildContext& context) override;

 private:
  Widget _card();
  // Removes the purchase page this card stands on, while it is still there.
  void _closePage(NopayCheckoutAction action);
  void _setDirect(bool on);
  Task<void> _exitOnly();
  Widget _header();
  Widget _row(bool direct);
  Widget _directNote(bool direct);
  Widget _sharedExit(const NopaySharedExitOffer& offer);
  Widgets _pair();
};

// Every check comes before the first write. Once the route has been removed it is no longer
// active, so a second tap returns early and cannot replace the action that closed the page.
void NopayCheckoutCardState::_closePage(NopayCheckoutAction action) {
  if (!mounted()) return;
  const auto ctx = widget().context;
  Route* route = routeOf(context());
  if (!ctx || route == nullptr || !route->isActive() || route->navigator() == nullptr) return;
  // Must be set before the route is removed, because the removal is what lets the keep flow go on
  // and read it.
  ctx->action = action;
  // Names this card's own route instead of popping whichever one is on top, so another route above
  // the page is not closed by mistake.
  route->navigator()->removeRoute(*route, std::any(false));
}

// The notifier changes first, which redraws the row and the note; the event and the callback then
// follow with the new value already in place. The local `ctx` is a shared pointer, so the context
// stays alive while listeners run.
void NopayCheckoutCardState::_setDirect(bool on) {
  const auto ctx = widget().context;
  if (!ctx) return;
  ctx->direct.setValue(on);
  // A context without an engine still reports the change, through the events of the shared engine.
  NopayUiEvents& ui = ctx->engine ? ctx->engine->ui() : Nopay::engine().ui();
  const std::string country = ctx->plan.direct ? ctx->plan.direct->country : std::string();
  // A country that is not a two-letter code is reported as an empty string, while the on or off
  // value is still sent.
  ui.ruDirect(npTwoLetterCode(country) ? country : std::string(), on, "checkout");
  if (ctx->onDirectChanged) ctx->onDirectChanged(on);
}

// Acts only while the card still shows once the dialog is answered.
Task<void> NopayCheckoutCardState::_exitOnly() {
  // Taken before the first suspension, because the state may be destroyed while the dialog is open
  // and `this` could not be asked afterwards. The `card` reference is likewise used just for the
  // text, before the wait.
  const Alive alive = this->alive();
  const NopayCheckoutCard& card = widget();
  std::string text;
  // The warning depends on why there is a pair: an entry asked for in the quiz shows the price of
  // one route, and otherwise the wording follows whether the view marks the entry as home.
  if (card._chosen()) {
    const auto& prices = card._view().prices;
    const auto one = prices ? prices->inputs.onePrice() : std::nullopt;
    text = tr4("only_one_warning_chosen", {{"price", one.value_or("")}});
  } else {
    text = card._view().entryHome ? tr4("only_one_warning") : tr4("only_one_warning_near");
  }
  DialogOptions o;
  o.name = "nopay-checkout-exit-only";
  o.barrierColor = nopay_palette::barrier;
  // The text is copied into the builder, so building the dialog does not depend on this
  // coroutine's local variable.
  o.builder = [text](BuildContext& c) {
    Route* route = routeOf(c);
    // The buttons hold the route weakly: a tap handler does not keep a closed dialog alive, and a
    // late tap finds nothing to lock.
    std::weak_ptr<Route> weak = route ? route->weak_from_this() : std::weak_ptr<Route>();
    auto button = [weak](const std::string& key, const std::string& label, bool answer) {
      std::function<void()> tap = [weak, answer] {
        const auto r = weak.lock();
        // The isCurrent test makes a second quick tap harmless. After the first pop the dialog is
        // no longer the top route, and popping again would take away the page beneath it.
        if (r && r->isCurrent() && r->navigator()) r->navigator()->pop(std::any(answer));
      };
      BoxDecoration look{.radius = BorderRadius::circular(12)};
      if (answer) look.color = nopay_palette::blue;
      return LabelledTap(
          Key(key), label, tap,
          Container({.height = 46,
                     .decoration = look,
                     .alignment = Alignment::center(),
                     .child = Text(
                         label, {.style = {.size = 15,
                                           .weight = FontWeight::semiBold,
                                           .color = answer ? Colors::white : nopay_palette::blue},
                                 .align = TextAlign::center})}));
    };
    Widget content = DialogCardColumn(
        {Text(tr4("only_one"),
              {.style = {.size = 19, .weight = FontWeight::bold, .color = nopay_palette::text}}),
         Text(text, {.style = {.size = 14.5, .color = nopay_palette::raisedMuted, .height = 1.4}}),
         DialogCardColumn({button("nopay-checkout-exit-only-confirm", tr4("take_one"), true),
                           button("nopay-checkout-exit-only-keep", tr4("keep_two"), false)},
                          6)},
        14);
    return Container({.key = Key("nopay-checkout-exit-only-dialog"),
                      .child = nopayDialogFrame(BoxDecoration{.color = nopay_palette::raisedSurface,
                                                              .border = {1, nopay_palette::border},
                                                              .radius = BorderRadius::circular(20)},
                                                std::move(content))});
  };
  Task<std::optional<bool>> asking = showDialog<bool>(context(), std::move(o));
  const std::optional<bool> answer = co_await asking;
  // `alive` is tested first because mounted() already reads the state. A dialog closed without an
  // answer gives no value, which differs from true just as "keep two" does, so both leave the page
  // open.
  if (!alive || !mounted() || answer != true) co_return;
  _closePage(NopayCheckoutAction::exitOnly);
}

Widget NopayCheckoutCardState::_header() {
  return Row({Expanded(Text(tr4("from_test"), {.style = {.size = 13,
                                                         .weight = FontWeight::semiBold,
                                                         .color = nopay_palette::raisedMuted}})),
              nopayCardLink("nopay-checkout-change", tr4("change"), false,
                            [this] { _closePage(NopayCheckoutAction::change); })});
}

// The fallback title is the exit country from the engine's view, used when the plan names no
// country. The note with the end time is left out when the view has no end.
Widget NopayCheckoutCardState::_row(bool direct) {
  const NopayCheckoutCard& card = widget();
  const NopayHomeView& view = card._view();
  std::optional<std::string> until;
  if (view.endsAt) until = npTr("row_until", {{"time", npClock(*view.endsAt)}});
  return NopayRouteRow(card.context->plan, direct,
                       {.key = Key("nopay-checkout-row"),
                        .fallbackTitle = view.exitPlace.countryName,
                        .note = std::move(until)});
}

// Reads plan.direct without a test, so it may be called just when the plan has one; _card checks
// that. The whole panel, the switch inside it and the screen reader's press all lead to
// _setDirect.
Widget NopayCheckoutCardState::_directNote(bool direct) {
  const NopayCheckoutCard& card = widget();
  const std::string country = card._directCountry();
  const std::string code = card.context->plan.direct->country;
  const std::string text = direct ? tr("best_location_home_note", {{"country", country}})
                                  : tr("best_location_home_note_off", {{"country", country}});
  Widgets row;
  if (npTwoLetterCode(code)) row.push_back(npFlag(lowerAscii(code), 20));
  row.push_back(
      Expanded(Text(text, {.style = {.size = 13.5,
                                     .color = direct ? Colors::white : nopay_palette::raisedMuted,
                                     .height = 1.3}})));
  row.push_back(Switch({.key = Key("nopay-checkout-direct-switch"),
                        .value = direct,
                        .onChanged = [this](bool on) { _setDirect(on); },
                        .activeColor = nopay_palette::green,
                        .label = text}));
  // Captures the value this build was drawn with and asks for its opposite. The change makes the
  // listening builder draw the note again, which gives the next tap a fresh value.
  std::function<void()> flip = [this, direct] { _setDirect(!direct); };
  return Semantics(
      {.role = SemanticsRole::button,
       .label = text,
       .checked = direct,
       .onPress = flip,
       .child = GestureDetector(
           {.key = Key("nopay-checkout-direct"),
            .onTap = flip,
            .mouseCursor = "pointer",
            .label = text,
            .child = AnimatedContainer(
                {.duration = Duration(160),
                 .decoration =
                     BoxDecoration{
                         .color = direct ? kNopayCardGreenFill : nopay_palette::raisedSurface,
                         .border = {1, direct ? nopay_palette::green : nopay_palette::border},
                         .radius = BorderRadius::circular(14)},
                 .padding = EdgeInsets::symmetric(12, 8),
                 .child = Row(row, {.spacing = 10})})})});
}

// Closes the page at once, without the confirmation the exit-alone link asks for. The offer and
// the call to action are joined into one label and merged, so a screen reader meets a single
// button.
Widget NopayCheckoutCardState::_sharedExit(const NopaySharedExitOffer& offer) {
  std::function<void()> tap = [this] { _closePage(NopayCheckoutAction::sharedExitOnly); };
  const std::string cta = tr4("shared_exit_cta");
  return Semantics(
      {.role = SemanticsRole::button,
       .label = offer.text + " " + cta,
       .merge = true,
       .onPress = tap,
       .child = GestureDetector(
           {.key = Key("nopay-checkout-shared-exit"),
            .onTap = tap,
            .mouseCursor = "pointer",
            .label = cta,
            .child = Container(
                {.padding = EdgeInsets::all(12),
                 .decoration = BoxDecoration{.color = nopay_palette::raisedSurface,
                                             .border = {1, signal_colors::warning},
                                             .radius = BorderRadius::circular(14)},
                 .child = Row(
                     {Icon(app_icons::bolt, {.size = 22, .color = signal_colors::warning}),
                      Expanded(Column({Text(offer.text, {.style = {.size = 13.5,
                                                                   .color = nopay_palette::text}}),
                                       Row({Text(cta, {.style = {.size = 14,
                                                                 .weight = FontWeight::semiBold,
                                                                 .color = signal_colors::warning}}),
                                            Icon(Icons::arrowForward,
                                                 {.size = 16, .color = signal_colors::warning})},
                                           {.mainAxisSize = MainAxisSize::min, .spacing = 4})},
                                      {.crossAxisAlignment = CrossAxisAlignment::start,
                                       .mainAxisSize = MainAxisSize::min,
                                       .spacing = 4}))},
                     {.spacing = 10})})})});
}

// The wording that names prices needs both of them as well as the quiz choice; if either is
// missing the general wording is used, so no sentence is shown with a blank price.
Widgets NopayCheckoutCardState::_pair() {
  const NopayCheckoutCard& card = widget();
  const NopayHomeView& view = card._view();
  const auto one = view.prices ? view.prices->inputs.onePrice() : std::nullopt;
  const auto pair = view.prices ? view.prices->inputs.pairPrice() : std::nullopt;
  // A tap handler cannot await, so the dialog coroutine is spawned as a task of its own; it checks
  // for itself whether the card is still there when the answer comes.
  std::function<void()> open = [this] { spawn(_exitOnly(), "nopay checkout exit only"); };
  if (card._chosen() && one && pair) {
    return {nopayCardText("nopay-checkout-pair",
                          tr4("pair_two_chosen", {{"pair", *pair}, {"one", *one}})),
            nopayCardLink("nopay-checkout-exit-only", tr4("only_one_chosen", {{"price", *one}}),
                          true, open)};
  }
  return {
      nopayCardText("nopay-checkout-pair", view.entryHome ? tr4("pair_two") : tr4("pair_two_near")),
      nopayCardLink("nopay-checkout-exit-only", tr4("only_one"), true, open)};
}

// The card follows the engine's view; its row and direct note follow `direct` as well.
Widget NopayCheckoutCardState::build(BuildContext&) {
  const auto& ctx = widget().context;
  // Without a context there is nothing to sell, so the card takes no space. The builders further
  // down rely on this and read the context without testing it.
  if (!ctx) return SizedBox(0, 0);
  if (!ctx->engine) return _card();
  return ListenableBuilder(*ctx->engine, [this](BuildContext&) { return _card(); });
}

Widget NopayCheckoutCardState::_card() {
  const NopayCheckoutCard& card = widget();
  const auto ctx = card.context;
  // The row listens to `direct` by itself, so flipping the switch redraws the row and the note but
  // not the rest of the column.
  Widgets column{_header(),
                 ValueListenableBuilder<bool>(
                     ctx->direct, [this](BuildContext&, const bool& on) { return _row(on); })};
  // Testing plan.direct here is what allows _directNote to read it; an empty country name would
  // leave a gap in the sentence.
  if (ctx->plan.direct && !card._directCountry().empty()) {
    column.push_back(ValueListenableBuilder<bool>(
        ctx->direct, [this](BuildContext&, const bool& on) { return _directNote(on); }));
  }
  if (auto offer = card._sharedExitOffer()) column.push_back(_sharedExit(*offer));
  if (ctx->plan.pair) {
    for (Widget& w : _pair()) column.push_back(std::move(w));
  }
  if (card.currencyNote) {
    column.push_back(nopayCardText("nopay-checkout-rub-note", tr("nopay.a1.price_currency_note")));
  }
  return Container(
      {.key = Key("nopay-checkout-card"),
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = Color::argb(0x66141C2F),
                                   .border = {1, nopay_palette::border},
                                   .radius = BorderRadius::circular(18)},
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 10})});
}

}  // namespace

std::unique_ptr<StateBase> NopayCheckoutCard::createState() const {
  return std::make_unique<NopayCheckoutCardState>();
}

// The context is shared with the caller and not private to the card, which is how the caller sees
// the action and the switch. Leaving `sharedExitPricing` unset lets the offer use the context's or
// the plan's prices.
Widget MakeNopayCheckoutCard(std::shared_ptr<NopayCheckoutContext> context, bool sharedExitAllowed,
                             bool currencyNote,
                             std::optional<std::vector<Pricing>> sharedExitPricing) {
  auto card = std::make_shared<NopayCheckoutCard>();
  card->context = std::move(context);
  card->sharedExitAllowed = sharedExitAllowed;
  card->currencyNote = currencyNote;
  card->sharedExitPricing = std::move(sharedExitPricing);
  return card;
}

}  // namespace quelvo
