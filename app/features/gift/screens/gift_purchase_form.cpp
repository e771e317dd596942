// The purchase form's frame: the layout by width, the intro, the billing choice and the terms, and
// the rules that keep the term and the methods consistent with the billing; and the validation.
#include <algorithm>

#include "features/gift/gift_purchase_rules.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "localization/translations.h"
#include "models/cancel_reason.h"
#include "models/lenient_text.h"
#include "services/telemetry/app_action_events.h"
#include "utils/plan_duration_label.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/scroll.h"
#include "widgets/stretch_to_tallest.h"

namespace quelvo {
namespace {

// The width tested is the one the layout gives the page, not the screen's, and exactly 900 already
// counts as wide. In the wide layout 1120 caps the form and the preview together, while 560 caps
// the single narrow column.
constexpr double kGiftPurchaseWideFrom = 900;
constexpr double kGiftPurchaseWideMax = 1120;
constexpr double kGiftPurchaseNarrowMax = 560;

// Takes the children by value, so a caller that passes a named list, as _form does with its
// sections, hands over a copy. The minimal main axis keeps the column as tall as its content,
// which matters inside the form's scroll view.
Widget giftPurchaseColumn(Widgets children, double spacing = 14) {
  return Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = spacing});
}

// A billing or term tile: filled and outlined in the accent while chosen.
BoxDecoration giftPurchaseChoiceLook(bool lit) {
  // Being chosen changes the border's width from 1 to 2 as well as the colours, so the choice does
  // not rest on hue alone. Billing and term tiles share this look and must both pass their own
  // idea of lit.
  return {.color = lit ? gift_palette::accent.withOpacity(0.18) : gift_palette::input,
          .border = {lit ? 2.0 : 1.0, lit ? gift_palette::accent : gift_palette::outline},
          .radius = BorderRadius::circular(14)};
}

}  // namespace

// Builds the sections in reading order inside a layout builder, so crossing the width limit
// rearranges the page without touching any state. What the user has entered lives in the state
// object and survives the switch.
Widget GiftPurchasePageState::_form(BuildContext&) {
  return LayoutBuilder([this](BuildContext& c, const Constraints& constraints) -> Widget {
    const bool wide = constraints.maxWidth >= kGiftPurchaseWideFrom;
    Widgets sections{_intro()};
    // Without a subscription on this route the billing question is left out altogether, and the
    // form starts with the terms.
    if (_subscriptionOnRoute()) sections.push_back(_billingChoice());
    sections.push_back(
        GiftSection({.key = Key("gift-terms"), .title = tr("gift_step_term"), .child = _terms(c)}));
    sections.push_back(GiftSection(
        {.key = Key("gift-details"), .title = tr("gift_step_details"), .child = _details()}));
    sections.push_back(
        GiftSection({.key = Key("gift-look"), .title = tr("gift_step_look"), .child = _look()}));
    // On a narrow page the card goes inside the scrolling column, right after the design choice
    // that changes it. The wide page adds its own preview further down, so each layout holds
    // exactly one.
    if (!wide) {
      sections.push_back(_previewTitle());
      sections.push_back(Center(_preview(360)));
    }
    sections.push_back(GiftSection({.key = Key("gift-delivery"), .child = _delivery()}));
    sections.push_back(GiftSection(
        {.key = Key("gift-payment"), .title = tr("gift_step_payment"), .child = _payment()}));
    const GiftCatalog& catalog = _args().catalog;
    // Each number is passed twice: once as a count to select the plural form and once as the text
    // put into the sentence. Both come from the catalog, so the notes follow its values.
    sections.push_back(
        GiftNote({.key = Key("gift-terms-note"),
                  .text = trPlural("gift_terms_note", static_cast<double>(catalog.codeValidMonths),
                                   {{"months", std::to_string(catalog.codeValidMonths)}}) +
                          " " +
                          trPlural("gift_refund_note", static_cast<double>(catalog.refundAfterDays),
                                   {{"days", std::to_string(catalog.refundAfterDays)}})}));
    if (_error) {
      sections.push_back(GiftNote({.key = Key("gift-error"),
                                   .text = *_error,
                                   .icon = app_icons::errorOutline,
                                   .color = gift_palette::error,
                                   .error = true}));
    }
    // The handler stays empty until there is a selected term and at least one payment method.
    // Mistakes in the fields do not hold it back: _pay runs _validate after the tap and shows the
    // result in the error note above the button.
    const std::optional<GiftTerm> selected = _selected();
    std::function<void()> pay;
    if (selected && !_methods.empty()) pay = [this] { spawn(_pay(), "gift pay"); };
    sections.push_back(
        GiftPrimaryButton({.key = Key("gift-pay"),
                           .label = tr("gift_pay", {{"amount", _payAmountLabel(selected)}}),
                           .onPressed = pay,
                           .icon = app_icons::gift,
                           .busy = _busy}));
    // In the wide layout this box sits in a 6 to 5 split of at most 1120, so the form gets about
    // 611 at most and its own limit of 1120 is never reached. On a narrow page the limit of 560
    // does the work.
    Widget form = ScrollView(
        {.key = Key("gift-purchase-form"),
         .padding = EdgeInsets::symmetric(16, 16),
         .child = Align({.alignment = Alignment::topCenter(),
                         .child = ConstrainedBox(
                             {.maxWidth = wide ? kGiftPurchaseWideMax : kGiftPurchaseNarrowMax,
                              .child = giftPurchaseColumn(sections)})})});
    if (!wide) return form;
    // The side column stands outside the form's scroll view, so the card stays in sight while the
    // form scrolls. At a width of 900 it gets about 409, and 377 after the padding of 16 on both
    // sides, so the 380 limit only starts to matter slightly above that width.
    Widget side =
        Padding(EdgeInsets::all(16), Column({_previewTitle(), Center(_preview(380))},
                                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 12}));
    return Align(
        {.alignment = Alignment::topCenter(),
         .child = ConstrainedBox(
             {.maxWidth = kGiftPurchaseWideMax,
              .child = Row(
                  {Expanded(std::move(form), 6),
                   Expanded(Align({.alignment = Alignment::topCenter(), .child = std::move(side)}),
                            5)},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch})})});
  });
}

Widget GiftPurchasePageState::_intro() {
  return Column({Text(tr("gift_buy_headline"),
                      {.key = Key("gift-buy-headline"),
                       .style = {.size = 22.0, .weight = FontWeight::bold, .color = Colors::white},
                       .align = TextAlign::center}),
                 Text(tr("gift_buy_subtitle"),
                      {.style = {.size = 14.0, .color = gift_palette::muted, .height = 1.4},
                       .align = TextAlign::center})},
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 6});
}

// Billing ----------------------------------------------------------------------------------------

Widget GiftPurchasePageState::_billingChoice() {
  // The store limit is tested first because it explains why the subscription tile cannot be
  // tapped; that outweighs the hint for whichever billing is set at the moment.
  std::string hint;
  if (_storeSubscriptionTaken()) {
    hint = tr("gift_billing_store_limit", {{"store", "App Store"}});
  } else if (_bySubscription()) {
    hint = tr("gift_billing_subscription_hint");
  } else {
    hint = tr("gift_billing_once_hint");
  }
  // The labels may wrap to a different number of lines in some languages, so both tiles are
  // stretched to the height of the taller one.
  Widget tiles =
      StretchToTallest(Row({Expanded(_billingTile(GiftBilling::once)),
                            Expanded(_billingTile(GiftBilling::subscription))},
                           {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 10}));
  return GiftSection(
      {.key = Key("gift-billing"),
       .title = tr("gift_billing_title"),
       .child = giftPurchaseColumn(
           {tiles, Text(hint, {.key = Key("gift-billing-hint"),
                               .style = {.size = 13.0, .color = gift_palette::muted}})},
           10)});
}

// Only the subscription tile can be blocked. A blocked tile is never lit, even if _billing still
// holds its value, and it has no tap handler, so _billing cannot be moved to it from here.
Widget GiftPurchasePageState::_billingTile(GiftBilling billing) {
  const bool subscription = billing == GiftBilling::subscription;
  const bool blocked = subscription && _storeSubscriptionTaken();
  const bool lit = billing == _billing && !blocked;
  const std::string label = tr(subscription ? "gift_billing_subscription" : "gift_billing_once");
  std::function<void()> tap;
  if (!blocked) {
    tap = [this, billing] {
      // Tapping the current billing again must change nothing, so the methods and the term are not
      // fitted a second time.
      if (billing == _billing) return;
      // The billing is set before the two calls that adapt the methods and the term to it. All
      // three changes share one setState, so no build sees the new billing with a method or term
      // left over from the old one.
      setState([&] {
        _billing = billing;
        _applyBillingMethods();
        _fitTerm();
      });
    };
  }
  Widget face = Container({.padding = EdgeInsets::symmetric(12, 14),
                           .decoration = giftPurchaseChoiceLook(lit),
                           .child = _billingTileBody(billing, label, lit)});
  Widget tile =
      Pressable({.key = Key(std::string("gift-billing-") + std::string(giftBillingName(billing))),
                 .onPressed = tap,
                 .focusRadius = 14,
                 .label = label,
                 .child = std::move(face)});
  // The blocked tile stays in the row, faded, so the layout does not jump and the hint below still
  // has something to refer to.
  return blocked ? Opacity(0.45, std::move(tile)) : tile;
}

// Only the icon's colour follows the choice; the label stays white either way, so a tile that is
// not chosen remains readable. The expanded label takes the rest of the row and may wrap to two
// lines.
Widget GiftPurchasePageState::_billingTileBody(GiftBilling billing, const std::string& label,
                                               bool lit) {
  const bool subscription = billing == GiftBilling::subscription;
  return Row(
      {Icon(subscription ? app_icons::autorenew : app_icons::gift,
            {.size = 20, .color = lit ? Colors::white : gift_palette::muted}),
       Expanded(Text(
           label, {.style = {.size = 14.0, .weight = FontWeight::semiBold, .color = Colors::white},
                   .maxLines = 2}))},
      {.spacing = 8});
}

// Rebuilds _methods from the full _allMethods each time rather than narrowing the current list, so
// going back to a single payment restores the methods a subscription had removed. On the native
// path both the list and the selected method are left as they are.
void GiftPurchasePageState::_applyBillingMethods() {
  if (_native()) return;
  WebMethods methods;
  if (_bySubscription()) {
    const auto& allowed = _args().catalog.subscription.methods;
    // Walking _allMethods keeps its order, whatever the order in the catalog. With a, b, c
    // available and c, a allowed, the result is a, c.
    for (const auto& m : _allMethods) {
      if (std::find(allowed.begin(), allowed.end(), m.first) != allowed.end()) methods.push_back(m);
    }
  } else {
    methods = _allMethods;
  }
  _methods = methods;
  // With nothing to choose from, _method keeps its old value. _form gives the pay button no
  // handler while the list is empty, so that leftover is not used to pay from there.
  if (_methods.empty()) return;
  const bool kept = std::any_of(_methods.begin(), _methods.end(),
                                [this](const WebMethod& m) { return m.first == _method; });
  // A method that is still offered stays selected; otherwise the first one in the new list takes
  // over. With b selected and a, c left, the selection moves to a.
  if (!kept) _method = _methods.front().first;
}

// Keeps _term on a value that is really offered. An empty list leaves it untouched, so a later
// call with terms can still keep the user's choice.
void GiftPurchasePageState::_fitTerm() {
  const std::vector<GiftTerm> terms = _availableTerms();
  if (terms.empty()) return;
  const auto has = [&](int64_t months) {
    return std::any_of(terms.begin(), terms.end(),
                       [months](const GiftTerm& t) { return t.termMonths == months; });
  };
  if (has(_term)) return;
  // Three months is preferred when offered, otherwise the first term in the list. From 6, the
  // terms 1, 3, 12 give 3, while 12, 24 give 12.
  _term = has(3) ? 3 : terms.front().termMonths;
}

// Terms ------------------------------------------------------------------------------------------

Widget GiftPurchasePageState::_terms(BuildContext& context) {
  // The best values are worked out over the whole list before any tile is built, since one term
  // can only be judged against the others. The result is a set, so more than one tile can carry
  // the badge.
  const std::vector<GiftTerm> terms = _availableTerms();
  const std::set<int64_t> best = giftBestValueTerms(terms);
  Widgets tiles;
  for (const auto& t : terms)
    tiles.push_back(Expanded(_termTile(context, t, best.count(t.termMonths) > 0)));
  // No terms means an empty box instead of a row without children.
  if (tiles.empty()) return SizedBox(0, 0);
  return StretchToTallest(
      Row(std::move(tiles), {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 8}),
      Key("gift-term-row"));
}

// Draws one term from the list _terms has just fetched. The month count identifies the term
// throughout: it decides whether the tile is lit, forms its keys and is what a tap stores.
Widget GiftPurchasePageState::_termTile(BuildContext& context, const GiftTerm& term, bool best) {
  const bool lit = term.termMonths == _term;
  const std::string duration = planDurationLabel(context, static_cast<int>(term.termMonths));
  const std::string price = _termPrice(term);
  // The caption depends on the billing: a subscription states how often it is charged, a single
  // payment states what one month comes to.
  const std::string small =
      _bySubscription()
          ? tr("gift_billing_every", {{"months", std::to_string(term.termMonths)}})
          : tr("gift_per_month", {{"price", giftMoney(term.currency, term.perMonth)}});
  const std::string id = std::to_string(term.termMonths);
  Widgets column{
      Text(duration, {.style = {.size = 14.0, .weight = FontWeight::bold, .color = Colors::white},
                      .maxLines = 2,
                      .align = TextAlign::center}),
      Text(price, {.key = Key("gift-term-price-" + id),
                   .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
                   .maxLines = 1,
                   .overflow = TextOverflow::ellipsis,
                   .align = TextAlign::center}),
      Text(small, {.style = {.size = 11.5, .color = gift_palette::muted},
                   .maxLines = 2,
                   .align = TextAlign::center})};
  if (best) {
    column.push_back(Container(
        {.key = Key("gift-best-value-" + id),
         .padding = EdgeInsets::symmetric(8, 3),
         .decoration = BoxDecoration{.color = gift_palette::green.withOpacity(0.16),
                                     .radius = BorderRadius::circular(10)},
         .child = Text(
             tr("gift_best_value"),
             {.style = {.size = 11.0, .weight = FontWeight::bold, .color = gift_palette::green},
              .maxLines = 1,
              .overflow = TextOverflow::ellipsis,
              .align = TextAlign::center})}));
  }
  Widget face = Container(
      {.padding = EdgeInsets::symmetric(6, 12),
       .decoration = giftPurchaseChoiceLook(lit),
       .child = Column(std::move(column), {.mainAxisAlignment = MainAxisAlignment::center,
                                           .crossAxisAlignment = CrossAxisAlignment::center,
                                           .spacing = 4})});
  // The month count is copied because the tap comes long after the build, when the list that term
  // refers to has gone. Capturing the reference would leave the handler reading freed memory.
  const int64_t months = term.termMonths;
  return Pressable({.key = Key("gift-term-" + id),
                    .onPressed =
                        [this, months] {
                          // A repeated tap returns before the event is sent, so telemetry counts
                          // real changes of term only.
                          if (months == _term) return;
                          setState([&] { _term = months; });
                          AppActionEvents::send("gift_term_selected", {{"term_months", months}});
                        },
                    .focusRadius = 14,
                    .label = duration + ", " + price,
                    .child = std::move(face)});
}

// Validation -------------------------------------------------------------------------------------

std::optional<std::string> GiftPurchasePageState::_validate() const {
  // Returns the first problem found, so the order of the checks decides which message the user
  // sees when several apply. It changes nothing; _pay puts the text into _error.
  const GiftCatalog& catalog = _args().catalog;
  // Length is counted in UTF-16 units after trimming, while the text fields limit graphemes. Six
  // gift emoji are six graphemes but twelve units, so a limit of 10 refuses them here. A negative
  // limit is raised to 0 first, because converted to size_t it would become huge and let
  // everything through.
  const auto over = [](const TextEditingController& field, int64_t limit) {
    return utf16CodeUnits(trimText(field.text())) >
           static_cast<size_t>(std::max<int64_t>(limit, 0));
  };
  if (over(_recipientName, catalog.maxName) || over(_senderName, catalog.maxName) ||
      over(_message, catalog.maxMessage))
    return tr("gift_error_text_too_long");
  // The address matters only while e-mail delivery is on, so one left behind in the hidden field
  // cannot block the payment.
  if (_emailDelivery && !giftEmailValid(trimText(_email.text())))
    return tr("gift_error_email_invalid");
  if (_method.empty()) return tr("gift_error_no_method");
  // A typed code without a valid quote stops the payment, so the user is not charged the full
  // price believing the code was applied. An empty or blank code passes.
  if (!_native() && !trimText(_promoText).empty() && !_validPromo()) return tr("promo_apply_first");
  return std::nullopt;
}

}  // namespace quelvo
