#include "widgets/store_trial_notice.h"

#include "foundation/task.h"
#include "localization/translations.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/quelvo_outbound_links.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {}  // namespace

std::string StoreTrialNotice::periodLabel(const std::string& period) {
  if (period == "P1M") return tr("store_period_month");
  if (period == "P3M") return tr("store_period_3months");
  if (period == "P6M") return tr("store_period_6months");
  if (period == "P1Y" || period == "P12M") return tr("store_period_year");
  return period;
}

Widget StoreTrialNotice::build(BuildContext&) const {
  namespace c = checkout_colors;
  const bool trial = offer->trial && TrialAtCheckout::allowed();
  const TrNamedArgs args{{"price", offer->price}, {"period", periodLabel(offer->period)}};
  const std::string line = tr(trial ? "store_trial_then" : "store_recurring_price", args);
  Widgets rows;
  if (trial) {
    rows.push_back(
        Row({Icon(app_icons::gift, {.size = 20, .color = c::accent}), SizedBox(8, 0),
             Expanded(Text(
                 tr("store_trial_title"),
                 {.style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white}}))}));
    rows.push_back(SizedBox(0, 8));
  }
  rows.push_back(Text(line, {.style = {.size = 14, .color = Colors::white}}));
  rows.push_back(SizedBox(0, 6));
  rows.push_back(Text(tr(trial ? "store_renewal_disclosure" : "store_paid_renewal_disclosure"),
                      {.style = {.size = 12, .color = c::muted}}));
  rows.push_back(SizedBox(0, 4));
  rows.push_back(MakeTvFocusRing(TextButton({.key = Key("store-manage-subscription"),
                                             .label = tr("store_manage_subscription"),
                                             .onPressed =
                                                 [] {
                                                   spawn(launchUrl(kStoreSubscriptionsUrl,
                                                                   LaunchMode::externalApplication),
                                                         "store_manage");
                                                 },
                                             .tooltip = tr("store_manage_subscription")}),
                                 8));
  return Semantics(
      {.key = Key("store-trial-notice-card"),
       .role = SemanticsRole::group,
       .label = trial ? tr("store_trial_title") : line,
       .child = Container({.padding = EdgeInsets::all(14),
                           .decoration = BoxDecoration{.border = {1, c::accent},
                                                       .radius = BorderRadius::circular(14)},
                           .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .mainAxisSize = MainAxisSize::min})})});
}

Widget MakeStoreTrialNotice(StoreOfferRef offer, Key key) {
  auto w = std::make_shared<StoreTrialNotice>(std::move(offer));
  w->key = std::move(key);
  return w;
}

}  // namespace quelvo
