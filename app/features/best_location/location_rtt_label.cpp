/*
 * Decides what a picker row says about latency and draws it. The packages of a country or city
 * lead to the best cached value and to the refresher's status, and the two together select a value
 * label, a status note or no widget. Freshness weighs most in that choice: a fresh value is shown
 * whatever the status says, while an old one can give way to a note.
 */
#include "features/best_location/location_rtt_label.h"

#include "features/best_location/best_location_theme.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr double kMainSize = 13;
constexpr double kSecondSize = 11;

// Gives the note a key different from the value's: "location-rtt-x" becomes
// "location-rtt-status-x". Just the first "-rtt-" is replaced, and a text without it stays as it
// is.
std::string statusKey(std::string keyText) {
  if (auto at = keyText.find("-rtt-"); at != std::string::npos)
    keyText.replace(at, 5, "-rtt-status-");
  return keyText;
}

}  // namespace

LocationRttLabel::LocationRttLabel(LocationRtt r, bool refresh, Key k)
    : rtt(std::move(r)), refreshing(refresh) {
  key = std::move(k);
}

LocationRttStatusNote::LocationRttStatusNote(std::string text, Key k) : textKey(std::move(text)) {
  key = std::move(k);
}

Color LocationRttLabel::speedColor(int64_t ms) {
  if (ms <= 60) return BestLocationColors::green;
  if (ms <= 150) return signal_colors::locationWarn;
  return signal_colors::quietBlue;
}

// Nothing up to and including 600 s. Beyond that, units are cut and not rounded: 601 s shows 10
// minutes, 3599 s shows 59 minutes, and 7199 s shows 1 hour.
std::optional<std::string> LocationRttLabel::ageText(const LocationRtt& row) {
  const Duration age = row.age();
  if (age <= Duration(kRttAgeShownAfter)) return std::nullopt;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
  if (minutes > 59) {
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
    return tr("location_rtt_age_h", {{"n", std::to_string(hours)}});
  }
  return tr("location_rtt_age_min", {{"n", std::to_string(minutes)}});
}

// Packages without a location are skipped; with none left, the cache is asked about an empty list.
std::optional<LocationRtt> LocationRttLabel::ofPackages(const std::vector<VpnPackage>& packages) {
  std::vector<std::string> regions;
  for (const auto& p : packages)
    if (p.location && !p.location->empty()) regions.push_back(*p.location);
  return LocationRttCache::bestOf(regions);
}

Widget LocationRttLabel::noteOf(const std::vector<VpnPackage>& packages,
                                const std::optional<LocationRtt>& row, const std::string& keyText) {
  const auto status = PickerRttRefresher::statusOf(packages);
  const bool fresh = row && row->age() <= Duration(kRttFreshAge);
  // An old value is dropped for a note when the location is unavailable or unmeasured. An old
  // value with no status, or one being measured, stays on show.
  if (!row || (!fresh &&
               (status == PickerRttStatus::unavailable || status == PickerRttStatus::unmeasured))) {
    // Reached without a status just when there is no value either, and then the row gets no
    // widget.
    if (!status) return nullptr;
    const char* text = *status == PickerRttStatus::measuring     ? "location_rtt_measuring"
                       : *status == PickerRttStatus::unavailable ? "location_rtt_unavailable"
                                                                 : "location_rtt_unmeasured";
    return make<LocationRttStatusNote>(TrKey(text).data(), Key(statusKey(keyText)));
  }
  // Marked as refreshing only when the value is no longer fresh, so a fresh one is not dimmed
  // during a new measurement.
  return make<LocationRttLabel>(*row, !fresh && status == PickerRttStatus::measuring, Key(keyText));
}

Widget LocationRttLabel::forLocation(const VpnCountry& country,
                                     const std::optional<VpnCity>& city) {
  // A city narrows the choice to its own packages and adds its id to the key, so city rows and the
  // country row stay distinct.
  const auto& packages = city ? city->packages : country.packages;
  std::string keyText = "location-rtt-" + country.id;
  if (city) keyText += "-" + city->cityId;
  return noteOf(packages, ofPackages(packages), keyText);
}

Widget LocationRttLabel::build(BuildContext&) const {
  Widget main = Text(
      tr("best_location_ms", {{"ms", std::to_string(rtt.ms)}}),
      {.style = {.size = kMainSize, .weight = FontWeight::semiBold, .color = speedColor(rtt.ms)},
       .maxLines = 1});
  // The measuring text takes the place of the age. With neither, the value is drawn alone at full
  // opacity.
  const std::optional<std::string> second =
      refreshing ? std::optional<std::string>(tr("location_rtt_measuring")) : ageText(rtt);
  if (!second) return main;
  return Opacity(
      kRttDimmedOpacity,
      Column(
          {main, Text(*second, {.style = {.size = kSecondSize, .color = signal_colors::quietBlue},
                                .maxLines = 1,
                                .align = TextAlign::end})},
          {.crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min}));
}

Widget LocationRttStatusNote::build(BuildContext&) const {
  return ConstrainedBox({.maxWidth = kRttNoteMaxWidth,
                         .child = Text(tr(textKey), {.style = {.size = kSecondSize,
                                                               .color = signal_colors::quietBlue},
                                                     .maxLines = 2,
                                                     .overflow = TextOverflow::ellipsis,
                                                     .align = TextAlign::end})});
}

}  // namespace quelvo
