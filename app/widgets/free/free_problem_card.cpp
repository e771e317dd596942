/*
 * Builds two widget trees from a free-tariff error or a set of capabilities. The card derives its
 * buttons from the error's predicates and the callbacks it was given, while the panel switches
 * between an expired and a plain unavailable look on one flag read from the capabilities. Nothing
 * is kept between calls, so a change of error, capabilities or interface language shows only once
 * the owner builds the widget again.
 */
#include "widgets/free/free_problem_card.h"

#include <utility>

#include "localization/interface_language.h"
#include "localization/translations.h"
#include "services/free_vpn/free_personal_offer.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/free/free_elements.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr Color kFreeProblemBorder = Color::rgb(0xF28B82);
constexpr Color kFreeProblemText = Color::rgb(0xFFE4E1);
constexpr Color kFreeExpiredTint = Color::rgb(0x1E1B4B);

}  // namespace

// The match is on the whole string: "ru" gives Russian, while "ru-RU" would fall through to
// English.
std::string freeEnableNotificationsLabel(const std::string& languageCode) {
  if (languageCode == "ru") return "Включить Push и Email для FREE";
  if (languageCode == "zh") return "开启 Push 与邮件通知以启用 FREE";
  return "Enable Push & Email for FREE";
}

// The actions are tested one by one, not as an else chain, so one error can yield several buttons,
// in this order. Each needs both its predicate and a callback. Without an error the card is the
// message alone, even when onRetry is set.
Widget FreeProblemCard(FreeProblemCardOptions o) {
  Widgets actions;
  if (const auto& e = o.error) {
    if (e->notificationsRequired() && o.onEnableNotifications)
      actions.push_back(
          FreePrimaryAction({.key = Key("free-enable-notifications"),
                             .label = freeEnableNotificationsLabel(interfaceLanguageCode()),
                             .onPressed = o.onEnableNotifications,
                             .icon = app_icons::bell}));
    if (e->otherDevice() && o.onTakeover)
      actions.push_back(FreeOutlineAction({.key = Key("free-takeover"),
                                           .label = tr("free_action_connect_here"),
                                           .onPressed = o.onTakeover,
                                           .icon = app_icons::devices}));
    if (e->needsSignIn() && o.onSignIn)
      actions.push_back(FreeOutlineAction({.key = Key("free-sign-in"),
                                           .label = tr("free_action_sign_in"),
                                           .onPressed = o.onSignIn,
                                           .icon = app_icons::login}));
    if (e->suggestsUpgrade() && o.onTryShared)
      actions.push_back(FreeOutlineAction({.key = Key("free-problem-shared"),
                                           .label = tr("free_action_try_shared"),
                                           .onPressed = o.onTryShared}));
    // One test for two cases, so an error that meets both still adds a single button under this
    // key.
    if ((e->suggestsUpgrade() || e->otherDevice()) && o.onCompare)
      actions.push_back(FreeOutlineAction({.key = Key("free-problem-compare"),
                                           .label = tr("free_action_compare"),
                                           .onPressed = o.onCompare}));
    // Retry appears only when none of these three conditions holds. An upgrade suggestion does not
    // exclude it, so shared, compare and retry can stand together. The test ignores the other
    // callbacks: an error that needs sign-in gets no retry even when onSignIn is empty.
    if (!e->otherDevice() && !e->needsSignIn() && !e->notificationsRequired() && o.onRetry)
      actions.push_back(FreeOutlineAction({.key = Key("free-problem-retry"),
                                           .label = tr("free_action_retry"),
                                           .onPressed = o.onRetry}));
  }
  Widgets column{
      Row({Icon(Icons::info, {.size = 20, .color = kFreeProblemBorder}),
           // The live region is the message alone: around the whole card it would read the actions
           // as one text and hide them as controls.
           Expanded(Semantics(
               {.liveRegion = true,
                .child = Text(
                    o.text, {.key = Key("free-problem-text"),
                             .style = {.size = 14, .color = kFreeProblemText, .height = 1.35}})}))},
          {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10})};
  // With no actions the gap is left out too, so the card does not end in 12 px of blank space.
  if (!actions.empty()) {
    column.push_back(SizedBox(0, 12));
    column.push_back(FreeActions(std::move(actions)));
  }
  return Container(
      {.key = Key("free-problem"),
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = signal_colors::failureGround,
                                   .border = {1, kFreeProblemBorder},
                                   .radius = BorderRadius::circular(14)},
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch})});
}

Widget FreeUnavailablePanel(FreeUnavailablePanelOptions o) {
  // Borrowed from o, which keeps the object alive until the return. It may be null, and expired
  // can be true only when it is not.
  const FreeVpnCapabilities* caps = o.capabilities.get();
  const bool expired = caps && caps->blockedReason == "free_period_expired";
  // Falls back to 30 when the capabilities or their limits are absent; the one number fills the
  // badge and the title and picks the title's plural form.
  const int64_t days = caps && caps->limits ? caps->limits->periodDays : 30;
  const TrNamedArgs dayArgs{{"days", std::to_string(days)}};
  // An upsell given by the owner wins over the capabilities' own; with neither, the label helpers
  // below receive null.
  const FreeUpsell* upsell = o.upsell ? o.upsell.get() : caps ? caps->upsell.get() : nullptr;
  Widgets children;
  if (expired) children.push_back(FreeChip(tr("free_period_expired_badge", dayArgs)));
  children.push_back(Row(
      {Icon(expired ? app_icons::autoAwesome : app_icons::publicOff,
            {.size = 22, .color = kFreeLilac}),
       Expanded(Text(expired
                         ? trPlural("free_period_expired_title", static_cast<double>(days), dayArgs)
                         : tr("free_unavailable_title"),
                     {.key = Key("free-unavailable"),
                      .style = {.size = 17, .weight = FontWeight::bold, .color = Colors::white}}))},
      {.spacing = 10}));
  std::string reason;
  if (expired) {
    // The dereference relies on expired implying non-null caps. value_or() takes a ready argument,
    // so the hint is looked up even when the capabilities have a message.
    reason = caps->messageFor("free_period_expired", interfaceLanguageCode())
                 .value_or(tr("free_period_expired_hint"));
  } else {
    reason = FreeVpnError::describeBlocked(caps).display();
  }
  children.push_back(Text(reason, {.key = Key("free-unavailable-reason"),
                                   .style = {.size = 14, .color = kFreeMuted, .height = 1.35}}));
  // An absent route and an empty one are treated alike: no box is drawn.
  if (expired && o.route && !o.route->empty()) {
    children.push_back(
        Container({.padding = EdgeInsets::all(10),
                   .decoration = BoxDecoration{.border = {1, kFreeGreen.withOpacity(0.5)},
                                               .radius = BorderRadius::circular(10)},
                   .child = Row({Icon(Icons::checkCircle, {.size = 18, .color = kFreeGreen}),
                                 Expanded(Text(tr("free_period_route_saved", {{"route", *o.route}}),
                                               {.style = {.size = 13, .color = Colors::white}}))},
                                {.spacing = 8})}));
  }
  if (!expired)
    children.push_back(
        Text(tr("free_unavailable_hint"), {.style = {.size = 13, .color = kFreeMuted}}));
  Widgets actions;
  // After expiry the shared offer comes first and the second button carries the personal offer's
  // label; otherwise the second button stands alone with a general label. Unlike the card, this
  // panel adds its buttons without testing the callbacks.
  if (expired)
    actions.push_back(FreePrimaryAction({.key = Key("free-expired-shared"),
                                         .label = sharedOfferLabel(upsell),
                                         .onPressed = o.onShared}));
  actions.push_back(FreeOutlineAction(
      {.key = Key("free-see-paid"),
       .label = expired ? personalOfferFor(upsell).label : tr("free_action_see_paid"),
       .onPressed = o.onSeePaid}));
  children.push_back(FreeActions(std::move(actions)));
  return FreePanel(std::move(children),
                   expired ? std::optional<Color>(kFreeExpiredTint) : std::nullopt);
}

}  // namespace quelvo
