/*
 * Builds the free plan's home prompts: a one-line upgrade strip, a pair of continue buttons and a
 * speed-cap banner. Nothing here keeps state; each call makes widgets from its options, and taps
 * go straight to the callbacks in them. The longer sentences are put together by plain functions
 * that take the language code as an argument, and the widgets pass in the current interface
 * language. Shorter labels come from the translation table instead.
 */
#include "widgets/home/status/free_home_strips.h"

#include "localization/interface_language.h"
#include "localization/translations.h"
#include "models/free_vpn_capabilities.h"
#include "widgets/animation.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/free/free_elements.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Fixed colours, used whatever the platform brightness is.
constexpr Color kStripText = Color::rgb(0xD7E3FC), kStripFill = Color::rgb(0x162447),
                kViolet = Color::rgb(0x8E7EFF), kBannerFill = Color::rgb(0x2B1C3D),
                kAmberText = Color::rgb(0xFDE68A);

}  // namespace

std::optional<std::string> FreeUpsellView::sharedMonthSum() const {
  // Only the currency and the shared price are copied over, the rest staying at its defaults, so
  // the sum is written by the same model code that serves a full upsell.
  FreeUpsell upsell;
  upsell.currency = currency;
  upsell.sharedMonth = sharedMonth;
  return upsell.sharedMonthSum();
}

// The line is made of an optional day count, the cap and an optional offer in brackets. With 12
// days left, no period given, a cap of 10 and no offer, English reads "12 of 30d FREE left · FREE
// cap: 10 Mbps · Unlock up to 400 Mbps →".
std::string freeUpgradeStripText(const FreeHomeUpgradeStripOptions& o, const std::string& lang) {
  const bool ru = lang == "ru";
  std::string days;
  // The day count needs a known number and a free period not already unlocked by a paid plan. Zero
  // days left is still a known number and is shown.
  if (o.limits && o.limits->freeDaysLeft && !o.limits->freeUnlockedByPaid) {
    const std::string left = std::to_string(*o.limits->freeDaysLeft);
    const std::string total = std::to_string(o.limits->periodDays.value_or(30));
    days = ru ? "Осталось " + left + " из " + total + " дн. FREE · "
              : left + " of " + total + "d FREE left · ";
  }
  // A missing limits record and a record without a rate both fall back to the default cap, so the
  // sentence always names a number.
  const int cap = o.limits && o.limits->rateMbps ? *o.limits->rateMbps : kFreeDefaultCapMbps;
  const std::optional<std::string> price = o.upsell ? o.upsell->sharedMonthSum() : std::nullopt;
  const std::string code = o.promoCode.value_or("");
  const std::string discount = std::to_string(o.discount.value_or(kFreeDefaultDiscountPct));
  // The discount appears only together with a code; without one, even a discount set by the caller
  // is left out.
  const std::string promo = code.empty() ? "" : " · −" + discount + "% (" + code + ")";
  std::string tail;
  // The offers are tried in order and one bracket at most is added. A trial hides both price and
  // promo. A price carries the promo after it, as in " · −20% (SAVE)" for code SAVE and 20
  // percent. A promo without a price stands alone as " (SAVE −20%)".
  if (o.trialOffered)
    tail = " (" + tr("free_upsell_trial_short") + ")";
  else if (price)
    tail = " (" + tr("free_upsell_shared_short", {{"price", *price}}) + promo + ")";
  else if (!promo.empty())
    tail = " (" + code + " −" + discount + "%)";
  const std::string c = std::to_string(cap);
  return ru ? days + "Лимит FREE: " + c + " Мбит/с · Включить до 400 Мбит/с" + tail + " →"
            : days + "FREE cap: " + c + " Mbps · Unlock up to 400 Mbps" + tail + " →";
}

Widget FreeHomeUpgradeStrip(FreeHomeUpgradeStripOptions o) {
  const std::string text = freeUpgradeStripText(o, interfaceLanguageCode());
  // The spoken label is the same text that is drawn. A caller's key wins over the default one,
  // which is used when the caller leaves it empty.
  return GestureDetector(
      {.key = o.key.empty() ? Key("free-home-upgrade-strip") : o.key,
       .onTap = o.onTap,
       .label = text,
       .child = Container(
           {.padding = EdgeInsets::symmetric(12, 8),
            .decoration = BoxDecoration{.color = kStripFill,
                                        .border = {1, kViolet.withAlpha(0.4)},
                                        .radius = BorderRadius::circular(12)},
            .child =
                Text(text, {.style = {.size = 12, .weight = FontWeight::bold, .color = kStripText},
                            .maxLines = 1,
                            .align = TextAlign::center,
                            .scaleDown = true})})});
}

Widget FreeHomeContinueButton(FreeHomeContinueButtonOptions o) {
  // Shared by both buttons so that their captions keep the same size, weight and one-line fit and
  // differ only in colour.
  auto oneLine = [](const std::string& text, Color color) {
    return Text(text, {.style = {.size = 14, .weight = FontWeight::semiBold, .color = color},
                       .maxLines = 1,
                       .align = TextAlign::center,
                       .scaleDown = true});
  };
  // Both buttons are expanded, so they split the width left by the 10 px gap evenly whatever the
  // length of their captions. Each focus ring is given 22, half of the 44 px button height.
  return Row({Expanded(MakeTvFocusRing(
                  FilledButton({.key = Key("free-home-continue-shared"),
                                .child = oneLine(tr("free_home_ended_cta"), Colors::white),
                                .onPressed = o.onContinueShared,
                                .background = kViolet,
                                .foreground = Colors::white,
                                .height = 44,
                                .expand = true}),
                  22)),
              Expanded(MakeTvFocusRing(
                  OutlinedButton({.key = Key("free-home-continue-personal"),
                                  .child = oneLine(tr("free_action_try_personal"), kFreeLilac),
                                  .onPressed = o.onTryPersonal,
                                  .background = Colors::transparent,
                                  .foreground = kFreeLilac.withAlpha(0.5),
                                  .height = 44,
                                  .expand = true}),
                  22))},
             {.key = o.key, .spacing = 10});
}

FreeSpeedCapTexts freeSpeedCapTexts(int cap, int unlocked, const std::string& lang) {
  const std::string c = std::to_string(cap), u = std::to_string(unlocked);
  // The code is compared exactly, and any language other than these two gets the English pair.
  // Both numbers come from the caller, unlike the strip's fixed 400.
  if (lang == "ru")
    return {"Скорость ограничена " + c + " Мбит/с — включите до " + u + " Мбит/с",
            "Ускорить до " + u + " Мбит/с →"};
  if (lang == "zh")
    return {"速度受限于 " + c + " Mbps — 解锁高达 " + u + " Mbps", "解锁 " + u + " Mbps →"};
  return {"Speed is capped at " + c + " Mbps — unlock up to " + u + " Mbps",
          "Unlock " + u + " Mbps →"};
}

Widget FreeSpeedCapBanner(FreeSpeedCapBannerOptions o) {
  const FreeSpeedCapTexts texts =
      freeSpeedCapTexts(o.capMbps, o.unlockedMbps, interfaceLanguageCode());
  // The text column is expanded, so long titles wrap between the speed icon and the close icon
  // instead of pushing the latter out. The close icon is its own tap target of 26 px: 18 px of
  // icon and 4 px of padding on each side.
  Widget body = Row(
      {Icon(app_icons::speed, {.size = 22, .color = signal_colors::warning}),
       Expanded(Column(
           {Text(texts.title,
                 {.style = {.size = 13, .weight = FontWeight::bold, .color = Colors::white}}),
            Text(texts.action,
                 {.style = {.size = 12, .weight = FontWeight::semiBold, .color = kAmberText}})},
           {.crossAxisAlignment = CrossAxisAlignment::start,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 2})),
       GestureDetector({.key = Key("free-speed-cap-dismiss"),
                        .onTap = o.onDismiss,
                        .label = tr("close"),
                        .child = Padding(EdgeInsets::all(4),
                                         Icon(Icons::close, {.size = 18, .color = kAmberText}))})},
      {.spacing = 10});
  // The whole banner is the target for the upgrade tap, so the action line is plain text and not a
  // button of its own.
  return GestureDetector({.key = o.key.empty() ? Key("free-speed-cap-banner") : o.key,
                          .onTap = o.onTap,
                          .child = AnimatedContainer(
                              {.duration = Duration(200),
                               .decoration = BoxDecoration{.color = kBannerFill,
                                                           .border = {1, kFreeAmber},
                                                           .radius = BorderRadius::circular(14)},
                               .padding = EdgeInsets::symmetric(12, 10),
                               .child = body})});
}

}  // namespace quelvo
