/*
 * Shows a modal sheet for requesting a referral payout and tells the caller whether the request
 * was accepted. showReferralPayoutSheet opens it and waits; the sheet's state rebuilds its column
 * from _method, _busy and _error. _submit checks the input, calls ReferralApi and pops the sheet
 * with true on success. Input refused here and failures from the backend both end up in _error, so
 * the sheet stays open for another attempt.
 */
#include "pages/settings/referral_payout_sheet.h"

#include <any>

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/settings/referral_page.h"
#include "services/my_api/referral_api.h"
#include "widgets/app_colors.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/primary_loading.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo::referral_page {
namespace {

class ReferralPayoutSheetState;

// Carries its own copy of the summary; the state reads the proposed balance and the minimum payout
// from it through widget().
class ReferralPayoutSheet : public StatefulOf<ReferralPayoutSheet, ReferralPayoutSheetState> {
 public:
  explicit ReferralPayoutSheet(ReferralSummary s) : summary(std::move(s)) {}
  ReferralSummary summary;
  std::string typeName() const override { return "ReferralPayoutSheet"; }
};

class ReferralPayoutSheetState : public State<ReferralPayoutSheet> {
 public:
  // substr(1) drops the first character of the formatted balance, leaving the rest as editable
  // text. referralMoney must return at least one character here, because substr(1) throws on an
  // empty string.
  void initState() override { _amount.setText(referralMoney(widget().summary.balance).substr(1)); }

  Widget build(BuildContext&) override {
    const ReferralSummary& s = widget().summary;
    Widgets methods;
    for (const char* method : kReferralPayoutMethods) {
      // The tap handler runs after build has returned, so it captures this string by value. The
      // same text completes the translation keys: "card" gives referral_payout_method_card here
      // and referral_payout_destination_card below, so a new method needs both keys.
      const std::string m(method);
      const bool on = m == _method;
      const std::string label = tr("referral_payout_method_" + m);
      methods.push_back(Expanded(Semantics(
          {.role = SemanticsRole::button,
           .label = label,
           .selected = on,
           .child = MakeTvFocusable(
               {.key = Key("referral-payout-method-" + m),
                .child = Container(
                    {.padding = EdgeInsets::symmetric(8, 10),
                     .decoration = BoxDecoration{.color = on ? signal_colors::referralViolet
                                                             : Color::argb(0x14FFFFFF),
                                                 .radius = BorderRadius::circular(12)},
                     .alignment = Alignment::center(),
                     .child = Text(
                         label, {.style = {.size = 14.0, .color = Colors::white}, .maxLines = 1})}),
                .onTap = [this, m] { setState([&] { _method = m; }); },
                .radius = 12,
                .semanticLabel = label})})));
    }
    // The label and hint of the destination field follow _method on each rebuild. Its controller
    // is shared by the methods, so switching method leaves the typed text in place.
    Widgets column{
        Text(tr("referral_payout_title"),
             {.style = {.size = 19.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
        Text(tr("referral_payout_available", {{"amount", referralMoney(s.balance)}}),
             {.key = Key("referral-payout-available"),
              .style = {.size = 14.0, .color = app_colors::cardText}}),
        Semantics({.label = tr("referral_payout_amount"),
                   .child = TextField({.key = Key("referral-payout-amount"),
                                       .controller = &_amount,
                                       .hint = tr("referral_payout_amount"),
                                       .keyboard = KeyboardKind::number})}),
        Row(std::move(methods), {.spacing = 8}),
        Semantics({.label = tr("referral_payout_destination_" + _method),
                   .child = TextField({.key = Key("referral-payout-destination"),
                                       .controller = &_destination,
                                       .hint = tr("referral_payout_destination_" + _method)})})};
    if (_error)
      column.push_back(Text(*_error, {.key = Key("referral-payout-error"),
                                      .style = {.size = 14.0, .color = signal_colors::failure}}));
    // onPressed stays set while a request runs; only the label gives way to the ring. The guard at
    // the top of _submit is what makes a second tap do nothing.
    column.push_back(Semantics(
        {.role = SemanticsRole::button,
         .label = tr("referral_payout_submit"),
         .child = FilledButton(
             {.key = Key("referral-payout-submit"),
              .label = _busy ? std::string() : tr("referral_payout_submit"),
              .child = _busy ? Center(PrimaryLoading(22, Key("referral-payout-busy"))) : Widget(),
              .onPressed = [this] { spawn(_submit(), "referral payout"); },
              .height = 48,
              .expand = true})}));
    column.push_back(Text(tr("referral_payout_manual_hint"),
                          {.style = {.size = 12.0, .color = app_colors::cardText}}));
    return Padding(EdgeInsets::only(20, 8, 20, 20),
                   Column(std::move(column), {.key = Key("referral-payout-sheet"),
                                              .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 12}));
  }

  // Validates, sends, then either closes the sheet or shows the failure. The early exits come
  // before _busy is set, so they have nothing to undo.
  Task<void> _submit() {
    if (_busy) co_return;
    const ReferralSummary& s = widget().summary;
    const double amount = referralPayoutAmount(_amount.text());
    // An amount equal to the minimum passes: with a minimum of 10, 9.99 is refused and 10 goes on.
    if (amount < s.minPayout) {
      setState([&] {
        _error = tr("referral_payout_too_small", {{"min", referralMoney(s.minPayout)}});
      });
      co_return;
    }
    // Trimming comes first, so a destination of nothing but spaces counts as missing, and the
    // trimmed text is what gets sent.
    const std::string destination = trimText(_destination.text());
    if (destination.empty()) {
      setState([&] { _error = tr("referral_payout_destination_required"); });
      co_return;
    }
    setState([&] {
      _busy = true;
      _error.reset();
    });
    // Taken before the wait and kept in the coroutine's own frame, so it can still be read if the
    // state is destroyed meanwhile. It has to be tested before mounted(), which is a call on the
    // state itself.
    const Alive alive = this->alive();
    Task<DataOrFailure<ReferralPayout>> sending =
        ReferralApi::requestReferralPayout(destination, _method, amount);
    const DataOrFailure<ReferralPayout> answer = co_await sending;
    if (!alive || !mounted()) co_return;  // a late reply is dropped
    // _busy stays true on this path, so the button can't send a second request while the sheet
    // closes. The popped true becomes the result awaited in showReferralPayoutSheet.
    if (answer.isSuccess()) {
      if (NavigatorState* nav = navigatorOf(context())) nav->pop(std::any(true));
      co_return;
    }
    // Clearing _busy along with setting the error makes the button usable again; the typed amount,
    // destination and method are kept for the retry.
    setState([&] {
      _busy = false;
      _error = answer.message()->display();
    });
  }

  TextEditingController _amount;
  TextEditingController _destination;
  // Must be one of kReferralPayoutMethods, or no method button would appear selected at first.
  std::string _method = "card";
  bool _busy = false;
  std::optional<std::string> _error;
};

}  // namespace

Task<bool> showReferralPayoutSheet(BuildContext& context, ReferralSummary summary) {
  BottomSheetOptions o;
  o.name = "referral-payout";
  o.style.scrollControlled = true;
  o.style.background = Colors::transparent;
  // The builder owns a copy of the summary, so it doesn't depend on this coroutine's parameter and
  // can build the sheet more than once.
  o.builder = [summary](BuildContext&) -> Widget {
    return Container({.decoration = BoxDecoration{.color = Color::argb(0xFF1B1D2A),
                                                  .radius = BorderRadius::vertical(28, 0)},
                      .child = make<ReferralPayoutSheet>(summary)});
  };
  Task<std::optional<bool>> showing = showModalBottomSheet<bool>(context, std::move(o));
  const std::optional<bool> result = co_await showing;
  // A sheet dismissed without a popped value yields an empty optional, which counts as not
  // requested.
  co_return result.value_or(false);
}

}  // namespace quelvo::referral_page
