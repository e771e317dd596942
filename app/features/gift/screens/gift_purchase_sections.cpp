// The purchase form's sections below the terms: the card texts, the card's language and design,
// the live preview, the e-mail delivery with its date and time, and the payment method and promo
// code.

#include "features/gift/gift_api.h"
#include "features/gift/gift_card_view.h"
#include "features/gift/gift_designs.h"
#include "features/gift/gift_local_time.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "localization/app_languages.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "widgets/buttons/pressable.h"
#include "widgets/checkout/checkout_method_grid.h"
#include "widgets/checkout/promo_code_field.h"
#include "widgets/controls.h"
#include "widgets/date_picker.h"
#include "widgets/icon_mark.h"
#include "widgets/menu.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// The card languages in the order the picker lists them.
const char* const kGiftCardLanguages[] = {"en", "ru", "zh", "pt", "es", "de",
                                          "fr", "tr", "it", "id", "ur", "ar"};

}  // namespace

// Details ----------------------------------------------------------------------------------------

Widget GiftPurchasePageState::_details() {
  // The three fields differ only in limit, counter and number of lines, so one lambda builds them
  // all. The limits come from the same catalog that _validate reads.
  const GiftCatalog& catalog = _args().catalog;
  const auto field = [](TextEditingController* controller, const char* key, const char* label,
                        const char* hint, int64_t limit, bool counter, bool multiLine) {
    // The decoration is used twice: apply puts its settings into the field's options and wrap goes
    // around the finished field. Both must come from the same object.
    const auto look = giftInputDecoration(
        tr(label),
        {.hint = tr(hint), .counter = counter ? std::nullopt : std::optional<std::string>("")});
    // The limit is in graphemes, so a family emoji counts as one typed character. A negative limit
    // becomes 0 before the conversion to int. In the message field the enter key starts a new
    // line, in the name fields it moves on.
    TextFieldOptions o{.key = Key(key),
                       .controller = controller,
                       .keyboard = multiLine ? KeyboardKind::multiline : KeyboardKind::text,
                       .action = multiLine ? TextInputAction::newline : TextInputAction::next,
                       .maxLength = static_cast<int>(std::max<int64_t>(limit, 0)),
                       .lengthUnit = LengthUnit::graphemes,
                       .showCounter = counter};
    // The message box is two lines high when empty and grows to four; longer text scrolls inside
    // it, so the form below does not keep moving down.
    if (multiLine) {
      o.minLines = 2;
      o.maxLines = 4;
    }
    return look.wrap(TextField(look.apply(std::move(o))));
  };
  // Each field writes straight into its controller. _preview, _validate and _pay read the text
  // from there, so no separate copy has to be kept in step.
  return Column({field(&_recipientName, "gift-recipient", "gift_field_recipient",
                       "gift_field_recipient_hint", catalog.maxName, false, false),
                 field(&_message, "gift-message", "gift_field_message", "gift_field_message_hint",
                       catalog.maxMessage, true, true),
                 field(&_senderName, "gift-sender", "gift_field_sender", "gift_field_sender_hint",
                       catalog.maxName, false, false)},
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 12});
}

// Look -------------------------------------------------------------------------------------------

Widget GiftPurchasePageState::_look() {
  // The picker offers the fixed list above, in that order, whatever language the application
  // itself uses.
  std::vector<MenuEntry> languages;
  for (const char* code : kGiftCardLanguages) {
    // A language is shown by its own name, so a reader finds it without knowing the current
    // interface language. A code the lookup does not know still gets an entry, labelled with the
    // bare code.
    const AppLanguage* known = findAppLanguage(code);
    languages.push_back({.value = code,
                         .label = known ? std::string(known->nativeName) : std::string(code),
                         .key = Key(std::string("gift-lang-") + code)});
  }
  const std::string languageLabel = tr("gift_field_card_language");
  const TextStyle labelStyle{.size = 13.0, .color = gift_palette::muted};
  Widgets chips;
  // The chips follow the order of giftDesignLooks, so a design added there appears here without a
  // change; it does need a translation under its gift_design_ key.
  for (const auto& look : giftDesignLooks()) chips.push_back(_designChip(look.design));
  return Column({Text(languageLabel, {.style = labelStyle}),
                 Semantics({.label = languageLabel,
                            .child = Dropdown({.key = Key("gift-lang"),
                                               .items = std::move(languages),
                                               .value = _lang.value_or(Translations::language()),
                                               .onChanged =
                                                   [this](const std::string& code) {
                                                     setState([&] { _lang = code; });
                                                   }})}),
                 SizedBox(0, 4), Text(tr("gift_field_design"), {.style = labelStyle}),
                 Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8})},
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 8});
}

// One design as a small swatch with its name. The design string ties it together: it finds the
// look, forms the translation and widget keys, and is what a tap stores in _design.
Widget GiftPurchasePageState::_designChip(const std::string& design) {
  const GiftDesignLook& look = giftDesignLook(design);
  const bool lit = _design == design;
  const std::string label = tr("gift_design_" + design);
  // The swatch uses the look's own three colours, placed at the left edge, the middle and the
  // right edge, together with its badge.
  Widget swatch = IconMark(
      26.0,
      BoxDecoration{.gradient = Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                                                 {{0.0, look.c1}, {0.5, look.c2}, {1.0, look.c3}}),
                    .circle = true},
      Icon(look.badge, {.size = 15, .color = Colors::white}));
  // The left padding is 6 and the right one 12, because the round swatch fits into the rounded end
  // while the text needs more room.
  Widget face = Container(
      {.padding = EdgeInsets::only(6, 6, 12, 6),
       .decoration =
           BoxDecoration{
               .color = lit ? gift_palette::accent.withOpacity(0.22) : gift_palette::input,
               .border = {lit ? 2.0 : 1.0, lit ? gift_palette::accent : gift_palette::outline},
               .stadium = true},
       .child = Row({swatch, Text(label, {.style = {.size = 13.5, .color = Colors::white}})},
                    {.mainAxisSize = MainAxisSize::min, .spacing = 8})});
  // The selected flag tells assistive technology what the border and fill tell the eye. The tap
  // handler holds its own copy of the design name, since the parameter is a reference that does
  // not outlive the build.
  return Semantics(
      {.selected = lit,
       .child = Pressable({.key = Key("gift-design-" + design),
                           .onPressed = [this, design] { setState([&] { _design = design; }); },
                           .focusRadius = 20,
                           .label = label,
                           .child = std::move(face)})});
}

// Preview ----------------------------------------------------------------------------------------

Widget GiftPurchasePageState::_preview(double maxWidth) {
  // Reads the current state on each build, so a setState that changes the term, language or design
  // shows on the card at once. Callers choose the width: 360 inside the narrow form, 380 beside
  // the wide one and 260 while waiting. The key is the same in all of them, so one build should
  // place the card only once.
  return ConstrainedBox(
      {.maxWidth = maxWidth,
       .child = MakeGiftCardView({.key = Key("gift-purchase-preview"),
                                  .termMonths = _term,
                                  .lang = _lang.value_or(Translations::language()),
                                  .design = _design,
                                  .recipientName = _recipientName.text(),
                                  .message = _message.text(),
                                  .senderName = _senderName.text(),
                                  .animate = true,
                                  .preview = true})});
}

Widget GiftPurchasePageState::_previewTitle() {
  return Text(tr("gift_preview_title"), {.key = Key("gift-preview-title"),
                                         .style = {.size = 13.0, .color = gift_palette::muted},
                                         .align = TextAlign::center});
}

// Delivery ---------------------------------------------------------------------------------------

Widget GiftPurchasePageState::_delivery() {
  // The title also serves as the switch's label, so a screen reader announces the switch by the
  // text beside it.
  const std::string title = tr("gift_delivery_toggle");
  Widgets column{Row(
      {Icon(Icons::email, {.size = 22, .color = gift_palette::muted}),
       Expanded(Column(
           {Text(title,
                 {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
            Text(tr("gift_delivery_toggle_hint"),
                 {.style = {.size = 12.5, .color = gift_palette::muted, .height = 1.3}})},
           {.crossAxisAlignment = CrossAxisAlignment::start,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 2})),
       Switch({.key = Key("gift-delivery-switch"),
               .value = _emailDelivery,
               .onChanged = [this](bool on) { setState([&] { _emailDelivery = on; }); },
               .activeColor = gift_palette::accent,
               .label = title})},
      {.spacing = 12})};
  // Turning delivery off only hides these controls. The address, the date and the copy choice stay
  // in the state and return when it is turned on again, while _pay leaves them out of the request
  // as long as it is off.
  if (_emailDelivery) {
    // The address is not checked while typing; _validate judges it once the user tries to pay.
    const auto look = giftInputDecoration(tr("gift_field_recipient_email"));
    column.push_back(look.wrap(TextField(look.apply(
        {.key = Key("gift-email"), .controller = &_email, .keyboard = KeyboardKind::email}))));
    // The chip shows the chosen day and time in the interface language, for example a date
    // followed by 18:30, and the invitation to pick one while nothing is chosen.
    const std::string dateLabel =
        _sendAt ? formatDateTimeSkeleton(*_sendAt, "yMMMd", Translations::language()) + " " +
                      formatDateTimeSkeleton(*_sendAt, "Hm", Translations::language())
                : tr("gift_delivery_pick_date");
    // Both chips are views of the single field _sendAt: empty means send now, a value means that
    // moment. Therefore exactly one of them is selected at any time.
    column.push_back(
        Wrap({Chip({.key = Key("gift-delivery-now"),
                    .label = tr("gift_delivery_now"),
                    .selected = !_sendAt,
                    .onSelected = [this] { setState([&] { _sendAt.reset(); }); }}),
              Chip({.key = Key("gift-delivery-date"),
                    .label = dateLabel,
                    .selected = _sendAt.has_value(),
                    .onSelected = [this] { spawn(_pickDate(), "gift delivery date"); }})},
             {.spacing = 8, .runSpacing = 8}));
    // The tile only reports the new value; the choice itself is kept here and goes out with the
    // delivery data.
    column.push_back(
        GiftCopyToMeTile(_copyToMe, [this](bool on) { setState([&] { _copyToMe = on; }); }));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 12});
}

Task<void> GiftPurchasePageState::_pickDate() {
  // Two dialogs follow each other, and the page may close during either. The token taken here is
  // therefore tested after each wait, before this object is touched again.
  const Alive alive = this->alive();
  // Today comes from the scheduler's clock and is turned into a local calendar day, so the range
  // follows the user's date and not the UTC one.
  const CivilDate today = giftLocalDay(scheduler().wallNow());
  // Without an earlier choice the picker opens on tomorrow at 9:00. With one it opens on that day
  // and time, so changing only the hour takes little effort.
  const CivilDate initial = _sendAt ? giftLocalDay(*_sendAt) : today.addDays(1);
  const TimeOfDay initialTime = _sendAt ? giftLocalTimeOfDay(*_sendAt) : TimeOfDay{9, 0};
  // The range runs from today to 365 days ahead, so a past day cannot be picked.
  auto choosingDay =
      showDatePicker(context(), {.first = today, .last = today.addDays(365), .initial = initial});
  const std::optional<CivilDate> day = co_await choosingDay;
  // Dismissing the day picker ends the whole step and leaves _sendAt as it was. The mounted test
  // is also needed because the next line uses the page's context again.
  if (!day || !alive || !mounted()) co_return;
  auto choosingTime = showTimePicker(context(), {.initial = initialTime});
  const std::optional<TimeOfDay> time = co_await choosingTime;
  if (!alive || !mounted()) co_return;
  // The moment is written only after both dialogs, so a half-made choice never reaches the state.
  // Dismissing the time picker still accepts the day and uses 9:00, even if the earlier choice had
  // another time: from 18:30 on one day it becomes 9:00 on the new one.
  setState([&] { _sendAt = giftLocalMoment(*day, time.value_or(TimeOfDay{9, 0})); });
}

// Payment ----------------------------------------------------------------------------------------

Widget GiftPurchasePageState::_payment() {
  // The native path has its own payment section; the method grid and the promo field below belong
  // to the gateway path only.
  if (_native()) return _storePayment();
  // With no methods the promo field is left out as well, since a quote is asked for a particular
  // method. The pay button has no handler in this state.
  if (_methods.empty()) {
    return Text(tr("gift_no_methods"), {.key = Key("gift-no-methods"),
                                        .style = {.size = 14.0, .color = gift_palette::muted}});
  }
  // The grid is locked while the gift is being created, so the method on screen stays the one that
  // was sent.
  Widgets column{MakeCheckoutMethodGrid(
      {.key = Key("gift-methods"),
       .methods = _methods,
       .selected = _method,
       .onSelect = [this](const std::string& id) { setState([&] { _method = id; }); },
       .disabled = _busy})};
  const std::optional<GiftTerm> selected = _selected();
  // A quote needs a price to apply to, so the promo field waits for a selected term.
  if (selected) {
    const Alive alive = this->alive();
    // Answers to a quote request can arrive after the page has closed or the account has changed.
    // The token is tested first because the other two tests read this object.
    const std::function<bool()> current = [this, alive] {
      return alive && mounted() && _sameAccount();
    };
    // A snapshot of the cart as it is in this build. A change of method, term or billing triggers
    // a new build and so a new snapshot, and the cart key marks which cart a quote was made for.
    GiftQuoteArgs quote{.billing = _sentBilling(),
                        .cartKey = _promoCartKey(),
                        .isCurrent = [current]() -> std::optional<bool> { return current(); },
                        .paymentMethod = _method,
                        .pricingId = selected->pricingId,
                        .termMonths = _term};
    // _validate stores this same translation in _error, so comparing the texts shows whether the
    // visible error is the one about the promo code. Only that one is cleared by the callbacks; an
    // error about the address, for instance, stays.
    const std::string applyFirst = tr("promo_apply_first");
    column.push_back(
        MakePromoCodeField({.key = Key("gift-promo"),
                            .code = _promoText,
                            .cartKey = _promoCartKey(),
                            .quote = _validPromo(),
                            .onCodeChanged =
                                [this, applyFirst](const std::string& text) {
                                  // The stored quote is not touched here. Whether it still counts
                                  // is left to _validPromo, which the field, _validate and _pay
                                  // all ask.
                                  setState([&] {
                                    _promoText = text;
                                    if (_error == applyFirst) _error.reset();
                                  });
                                },
                            .onQuote =
                                [this, alive, applyFirst](const std::optional<PromoQuote>& result) {
                                  // A late result must not reach a closed page or another
                                  // account's form, so it is dropped before any state changes.
                                  if (!alive || !mounted() || !_sameAccount()) return;
                                  setState([&] {
                                    // An empty result is stored too and so removes the previous
                                    // quote. The reminder to apply the code goes away only when a
                                    // real quote has arrived.
                                    _promoQuote = result;
                                    if (result && _error == applyFirst) _error.reset();
                                  });
                                },
                            .requestQuote =
                                [quote](std::string code) {
                                  // The snapshot is copied for each request because the user may
                                  // try several codes in one build; each request then carries only
                                  // its own code.
                                  GiftQuoteArgs args = quote;
                                  args.promoCode = std::move(code);
                                  return GiftApi::quotePromo(std::move(args));
                                },
                            .locked = _busy,
                            .isCurrent = current,
                            .autoApply = false,
                            .hideOffers = true}));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 14});
}

}  // namespace quelvo
