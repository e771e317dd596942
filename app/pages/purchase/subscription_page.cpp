#include "pages/purchase/subscription_page.h"

#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

const Color kMuted = Color::argb(0xB3FFFFFF);

Task<bool> pushPlaceholder(BuildContext* context, SubscriptionPageInputs inputs) {
  auto pushed = MyNavigator::pushToRight<bool>(
      *context, kSubscriptionPageRoute, make<SubscriptionPlaceholderPage>(std::move(inputs)));
  const std::optional<bool> answer = co_await pushed;
  co_return answer == true;
}

std::string legText(const RouteLeg& leg) {
  return leg.flag.empty() ? leg.country + " · " + leg.city
                          : upperCase(leg.flag, "en") + "  " + leg.country + " · " + leg.city;
}

}  // namespace

SubscriptionPageSeams& subscriptionPageSeams() {
  static SubscriptionPageSeams seams{{"SubscriptionPage", pushPlaceholder}};
  return seams;
}

Widget SubscriptionPlaceholderPage::build(BuildContext& context) const {
  BuildContext* at = &context;
  Widgets rows;
  rows.push_back(Text(inputs.selectedLocationLabel, {.key = Key("subscription-page-location"),
                                                     .style = {.family = std::string("Raleway"),
                                                               .size = 18.0,
                                                               .weight = FontWeight::semiBold,
                                                               .color = Colors::white},
                                                     .align = TextAlign::center}));
  for (size_t i = 0; i < inputs.selectedRoute.size(); ++i)
    rows.push_back(Text(legText(inputs.selectedRoute[i]),
                        {.key = Key("subscription-page-leg-" + std::to_string(i)),
                         .style = {.size = 14.0, .color = kMuted},
                         .align = TextAlign::center}));
  if (inputs.quantity)
    rows.push_back(
        Text("× " + std::to_string(*inputs.quantity), {.key = Key("subscription-page-quantity"),
                                                       .style = {.size = 14.0, .color = kMuted},
                                                       .align = TextAlign::center}));
  return PrimaryBackground(
      Column(
          {
              QuelvoAppBar(
                  {.title = Text(tr("subscription"), {.style = {.family = std::string("Raleway"),
                                                                .size = 18.0,
                                                                .weight = FontWeight::semiBold,
                                                                .color = Colors::white}}),
                   .leading = GestureDetector(
                       {.key = Key("subscription-page-back"),
                        .onTap = [at] { MyNavigator::pop(*at, std::any(false)); },
                        .label = tr("back"),
                        .child = Icon(Icons::arrowBack, {.color = Colors::white})})}),
              Expanded(Padding(EdgeInsets::all(24),
                               Center(Column(std::move(rows),
                                             {.mainAxisSize = MainAxisSize::min, .spacing = 8})))),
          },
          {.crossAxisAlignment = CrossAxisAlignment::stretch}),
      BgType::simple, Key("subscription-page"));
}

}  // namespace quelvo
