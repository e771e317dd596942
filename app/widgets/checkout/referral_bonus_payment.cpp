/*
 * Works out how much of a checkout the referral balance pays and shows it as a check-box card. The
 * card holds no state: its options carry the tick, the balance and the total, and a tap goes out
 * through onChanged, so the owner must pass the new value back before the breakdown appears or
 * goes. The breakdown takes its amount from referralBonusAmount and prints each figure through
 * referralBonusMoney.
 */
#include "widgets/checkout/referral_bonus_payment.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "localization/translations.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Whole cents, halves away from zero, at least 0.
double referralCents(double dollars) { return std::max(0.0, std::round(dollars * 100)); }

Widget referralBreakdownRow(const std::string& key, const std::string& label, double value) {
  return Row(
      {Expanded(Text(label, {.style = {.size = 13, .color = checkout_colors::muted},
                             .maxLines = 1,
                             .overflow = TextOverflow::ellipsis})),
       Text(referralBonusMoney(value),
            {.key = Key(key),
             .style = {.size = 13, .weight = FontWeight::semiBold, .color = Colors::white}})});
}

}  // namespace

double referralBonusAmount(bool use, double balance, double total) {
  if (!use || !std::isfinite(balance) || !std::isfinite(total)) return 0;
  const double b = referralCents(balance);
  const double t = referralCents(total);
  if (b >= t) return t / 100;
  // The balance falls short of the total here, so 1.00 is kept back for the gateway. 30.00 against
  // 30.50 gives min(3000, 2950), or 29.50. 0.50 against 0.80 gives min(50, -20), which is raised
  // to 0.
  return std::max(0.0, std::min(b, t - 100)) / 100;
}

std::string referralBonusMoney(double amount) {
  if (!std::isfinite(amount)) amount = 0;
  std::string digits = fmt::format("{:.2f}", amount);
  // The breakdown passes -amount, which is -0.0 when nothing is taken from the balance and would
  // print with a minus.
  if (digits == "-0.00") digits = "0.00";
  return "$" + digits;
}

Widget ReferralBonusPayment::build(BuildContext&) const {
  // The negated tests also hide the card for NaN, which a plain "<= 0" would let through.
  if (!(o.balance > 0) || !(o.total > 0)) return SizedBox(0, 0);
  namespace c = checkout_colors;
  std::function<void(bool)> changed;
  if (!o.disabled && o.onChanged) changed = o.onChanged;
  const std::string title = tr("bonus_use");
  Widgets rows{Row(
      {Checkbox({.key = Key("bonus-use"), .value = o.use, .onChanged = changed, .label = title}),
       SizedBox(10, 0),
       Expanded(Column(
           {Text(title,
                 {.style = {.size = 14, .weight = FontWeight::semiBold, .color = Colors::white}}),
            Text(tr("bonus_available", {{"amount", referralBonusMoney(o.balance)}}),
                 {.key = Key("bonus-available"), .style = {.size = 12, .color = c::muted}})},
           {.crossAxisAlignment = CrossAxisAlignment::start,
            .mainAxisSize = MainAxisSize::min}))})};
  if (o.use) {
    const double amount = referralBonusAmount(o.use, o.balance, o.total);
    // Rounded because the total may carry fractions of a cent: 10.004 less 10.00 becomes 0, so the
    // full hint below is chosen.
    const double cash = std::round((o.total - amount) * 100) / 100;
    rows.push_back(SizedBox(0, 10));
    rows.push_back(referralBreakdownRow("bonus-from-balance", tr("bonus_from_balance"), -amount));
    rows.push_back(SizedBox(0, 4));
    rows.push_back(referralBreakdownRow("bonus-cash", tr("bonus_cash"), cash));
    rows.push_back(SizedBox(0, 4));
    rows.push_back(referralBreakdownRow("bonus-after", tr("bonus_after"), o.balance - amount));
    rows.push_back(SizedBox(0, 8));
    const bool full = std::fabs(cash) < 0.005;
    rows.push_back(Text(tr(full ? "bonus_full_hint" : "bonus_partial_hint"),
                        {.key = Key(full ? "bonus-full-hint" : "bonus-partial-hint"),
                         .style = {.size = 12, .color = c::muted}}));
  }
  return CheckoutCard(std::move(rows), {.padding = EdgeInsets::all(14),
                                        .radius = BorderRadius::circular(14),
                                        .border = {1, o.use ? c::accent : c::border}});
}

Widget MakeReferralBonusPayment(ReferralBonusPaymentOptions options) {
  return widgetWithOptions<ReferralBonusPayment>(std::move(options));
}

}  // namespace quelvo
