/*
 * Draws the location picker's badges and decides which of them a place gets. countryBadgeFacts and
 * cityBadgeFacts reduce catalogue data to plain facts, and locationBadges applies the display rule
 * to those facts and the text scale. The rule touches no widgets, so its result can be compared by
 * value.
 */
#include "widgets/split/location_badges.h"

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

const Color kBlue = Color::rgb(0x8FB4FF);

TextStyle badgeStyle(Color c) {
  return {
      .family = std::string("Raleway"), .size = 11.0, .weight = FontWeight::semiBold, .color = c};
}

Widget Pill(Key key, Widget child, BoxDecoration decoration) {
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::symmetric(7, 2),
                    .decoration = std::move(decoration),
                    .child = std::move(child)});
}

}  // namespace

Widget RecommendedBadge(bool compact) {
  Widget text = Text(tr("location_recommended"),
                     {.style = badgeStyle(kBlue),
                      .maxLines = compact ? 1 : 0,
                      .overflow = compact ? TextOverflow::ellipsis : TextOverflow::clip,
                      .scaleDown = compact});
  return Pill(
      Key("location-recommended"),
      // Only the compact badge may shrink: at full size it keeps its own width, which
      // a row that lays it out without a bound could otherwise squeeze to a letter.
      Row({Icon(Icons::star, {.size = 12, .color = kBlue}), compact ? Flexible(text) : text},
          {.mainAxisSize = MainAxisSize::min, .spacing = 3}),
      BoxDecoration{.color = kBlue.withAlpha(0.16), .stadium = true});
}

Widget RuWarningBadge() {
  return Pill(Key("location-ru-warning"),
              Text(tr("location_ru_warning"), {.style = badgeStyle(signal_colors::locationWarn)}),
              BoxDecoration{.color = signal_colors::locationWarn.withAlpha(0.16),
                            .radius = BorderRadius::circular(8)});
}

Widget RuOkBadge() {
  return Pill(
      Key("location-ru-ok"),
      Row({Icon(Icons::check, {.size = 12, .color = signal_colors::locationGood}),
           Flexible(Text(tr("location_ru_ok"),
                         {.style = badgeStyle(signal_colors::locationGood), .scaleDown = true}))},
          {.mainAxisSize = MainAxisSize::min, .spacing = 3}),
      BoxDecoration{.border = BorderSide{.width = 1, .color = signal_colors::locationGood},
                    .radius = BorderRadius::circular(8)});
}

LocationBadges locationBadges(const LocationBadgeFacts& f, double textScale) {
  LocationBadges out;
  if (f.place == LocationBadgePlace::country) {
    if (f.recommended) {
      // Having a value means the badge is shown, and the value says whether it is compact: a scale
      // of 1.15 gives false, 1.3 gives true.
      out.recommended = textScale > kRecommendedCompactAbove;
      return out;  // a recommended country never carries an RU badge
    }
    out.ruWarning = f.ruWarning;
    // A warning rules out the ok badge, so a country never shows both, and Russia itself never
    // gets the ok badge.
    out.ruOk = !f.ruWarning && !f.russia && f.reachesFromRussia;
    return out;
  }
  const bool works = !f.russia && f.hasPackage && !f.ruWarning && f.reachesFromRussia;
  // Only a city row can show the warning. A chosen city whose package has ruWarning gets no badge
  // at all, since the same flag also makes works false.
  if (f.place == LocationBadgePlace::city) out.ruWarning = f.hasPackage && f.ruWarning;
  out.ruOk = works;
  return out;
}

LocationBadgeFacts countryBadgeFacts(const VpnCountry& country) {
  // An unset ruReach, or any value besides these two, counts as not reachable.
  const bool reach = country.ruReach && (*country.ruReach == "ok" || *country.ruReach == "partial");
  return {.place = LocationBadgePlace::country,
          .recommended = country.recommended,
          .russia = country.isRussia(),
          .ruWarning = country.ruWarning,
          .reachesFromRussia = reach};
}

// Without a package all three package facts are false, so locationBadges returns no badge.
// recommended keeps its default of false, because only the country branch reads it.
LocationBadgeFacts cityBadgeFacts(const VpnCountry& country,
                                  const std::optional<VpnPackage>& package, bool chosen) {
  return {.place = chosen ? LocationBadgePlace::chosenCity : LocationBadgePlace::city,
          .russia = country.isRussia(),
          .ruWarning = package && package->ruWarning,
          .reachesFromRussia = package && package->worksFromRussia(),
          .hasPackage = package.has_value()};
}

}  // namespace quelvo
