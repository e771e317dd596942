// The best-location page's measuring, download-progress, results and failure views, and the
// pieces every view shares: names, flags, the latency colour, the badge, the buttons.
#include <algorithm>
#include <cstdio>

#include "features/best_location/best_location_theme.h"
#include "features/best_location/download_stage_text.h"
#include "features/best_location/screens/best_location_page.h"
#include "localization/catalog_names.h"
#include "localization/fixed_point.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "models/vpn_name_entries.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/notice_impression.h"

namespace quelvo {
namespace {

// Caps how many locations the measuring view lists at once; the rest still count in the progress
// figures.
constexpr size_t kMeasuringRows = 7;
// Both latency bounds are inclusive: 60 ms is green, 61 ms is amber, 150 ms is amber and 151 ms is
// muted.
constexpr int64_t kGreenUpToMs = 60;
constexpr int64_t kAmberUpToMs = 150;
// Bounds, in milliseconds, for how much slower than the top pick an owned location may be and
// still be offered. The upper one is so large that in practice only the lower one changes the
// margin.
constexpr double kOwnedMarginMinMs = 40;
constexpr double kOwnedMarginMaxMs = 1073741824;
constexpr double kFullDownloadBytes = 65011712;  // 62 MiB
constexpr double kMiB = 1048576;

// The status key and the notice reason of a measurement.
std::pair<std::string, std::string> downloadStatus(const DownloadMeasurement& m) {
  if (m.valid()) return {"", "speed_measured"};
  const std::string reason = m.reason.value_or("");
  static const std::vector<std::pair<std::string, std::string>> kTexts = {
      {"busy", std::string(TrKey("speed_point_busy"))},
      {"rate_limited", std::string(TrKey("speed_try_later"))},
      {"connection_failed", std::string(TrKey("speed_connection_failed"))},
      {"short_sample", std::string(TrKey("speed_short_sample"))}};
  // The general failure text stands unless the reason has a text of its own in the table above.
  std::string text(TrKey("speed_measurement_failed"));
  for (const auto& [code, key] : kTexts)
    if (code == reason) text = key;
  // More reasons are reported than have their own text. For example "cancelled" shows the general
  // failure text but reports "speed_cancelled", while a reason missing from this list reports
  // "speed_measurement_failed".
  static const std::vector<std::string> kReported = {
      "busy",      "rate_limited", "connection_failed", "short_sample", "release_pending",
      "cancelled", "unavailable"};
  const bool named = std::find(kReported.begin(), kReported.end(), reason) != kReported.end();
  return {text, named ? "speed_" + reason : "speed_measurement_failed"};
}

// Builds an identity for one measurement of one run. The controller and run token addresses are
// part of it, so the same package with the same figures counts as a new notice under another run
// token. The location must already have a download, since it is read without a check.
std::string measurementKey(const BestLocationController& c, const LocationLatency& l) {
  const auto& m = *l.download;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%p|%p|", static_cast<const void*>(&c),
                static_cast<const void*>(c.runToken.get()));
  return std::string(buf) + l.package.id + "|" + std::to_string(m.bytes) + "|" +
         std::to_string(m.elapsed.count()) + "|" + m.reason.value_or("");
}

}  // namespace

std::string BestLocationPageState::_countryName(const VpnCountry& country) {
  // The lower-cased flag code is also handed to the name lookup. When no localized name comes
  // back, the country id is shown so that the label is never left out.
  const std::string code = lowerAscii(country.flag);
  auto name = localizedCatalogName(vpnNameEntries(country.names), Translations::language(), code);
  return name ? *name : country.id;
}

std::string BestLocationPageState::_cityName(const VpnPackage& package) {
  auto name = localizedCatalogName(vpnNameEntries(package.cityNames), Translations::language());
  // Falls back to the package's location text, and to an empty string if that is unset too.
  if (name) return *name;
  return package.location.value_or("");
}

std::string BestLocationPageState::_label(const LocationLatency& l) {
  return _countryName(l.country) + " · " + _cityName(l.package);
}

Widget BestLocationPageState::_codeFlag(const std::string& code, double size) {
  // A code that is not exactly two characters gets an empty box of the same size, so names in
  // neighbouring rows stay aligned.
  if (place_text::characters(code) != 2) return SizedBox(size, size);
  return ServicePlaceFlag({.countryCode = code, .name = code, .size = size});
}

Widget BestLocationPageState::_flag(const VpnCountry& country, double size) {
  return _codeFlag(lowerAscii(country.flag), size);
}

Widget BestLocationPageState::_badge(const std::string& text) {
  return Container(
      {.padding = EdgeInsets::symmetric(7, 2),
       .decoration = BoxDecoration{.color = BestLocationColors::green.withAlpha(0.18),
                                   .radius = BorderRadius::circular(6)},
       .child = Text(text, {.style = _t(10.5, BestLocationColors::green, 1.2, FontWeight::bold)})});
}

Widget BestLocationPageState::_primaryButton(Key key, const std::string& label,
                                             std::function<void()> action) {
  return FilledButton(
      {.key = std::move(key),
       .child = Center(Text(label, {.style = _t(16, Colors::white, 1.2, FontWeight::bold),
                                    .align = TextAlign::center})),
       .onPressed = std::move(action),
       .background = BestLocationColors::blue,
       .foreground = Colors::white,
       .height = 52.0,
       .expand = true,
       .radius = BorderRadius::circular(14)});
}

std::string BestLocationPageState::_buyLabel(int count) {
  return trPlural("best_location_buy_n", count, {{"count", std::to_string(count)}});
}

// No measurement and a slow one share the muted colour, so the colour alone does not tell them
// apart.
Color BestLocationPageState::_latencyColor(std::optional<int64_t> ms) {
  if (!ms) return BestLocationColors::muted;
  if (*ms <= kGreenUpToMs) return BestLocationColors::green;
  if (*ms <= kAmberUpToMs) return BestLocationColors::amber;
  return BestLocationColors::muted;
}

// Prints ms() without looking at rtt, so callers pass a location that has answered, as the check
// in _row does.
Widget BestLocationPageState::_msFigure(const LocationLatency& l) {
  return Text(tr("best_location_ms", {{"ms", std::to_string(l.ms())}}),
              {.style = _t(13, _latencyColor(l.ms()), 1.2, FontWeight::bold)});
}

std::set<std::string> BestLocationPageState::_owned() const {
  // With ownership ignored or no setup present, the set is empty, and the owned badge and the
  // owned card disappear together.
  if (_ignoreOwned || !_setup) return {};
  return _setup->ownedPackageIds;
}

bool BestLocationPageState::_isOwned(const LocationLatency& pick) const {
  return _owned().contains(pick.package.id);
}

// Finds one owned location worth offering beside the top picks, or nothing. It needs at least one
// top pick, because the margin is worked out from the first one.
std::optional<LocationLatency> BestLocationPageState::_ownedFit(
    const BestLocationResult& outcome, const std::vector<LocationLatency>& top) const {
  const auto owned = _owned();
  if (owned.empty() || top.empty()) return std::nullopt;
  const LocationLatency* fit = nullptr;
  for (const auto& e : outcome.ranked) {
    // Locations that did not answer have no latency to compare, so they are passed over before
    // ms() is ever read.
    if (!e.rtt || !owned.contains(e.package.id)) continue;
    // The client's own country is skipped, but only when it is known.
    if (outcome.clientCountryId && e.country.id == *outcome.clientCountryId) continue;
    // The first match in ranked order is final. If it fails a later test, no other owned location
    // is tried.
    fit = &e;
    break;
  }
  if (!fit) return std::nullopt;
  // An owned location already among the top picks carries the badge on its own choice card, so a
  // second card for it would be a repeat.
  for (const auto& t : top)
    if (t.package.id == fit->package.id) return std::nullopt;
  // The allowed gap is half the top pick's latency, but at least 40 ms. With a top pick of 30 ms,
  // half is 15, raised to 40, so an owned location fits up to 70 ms. With 200 ms, half is 100 and
  // the limit is 300 ms.
  const double f = static_cast<double>(top.front().ms());
  const double margin = std::clamp(f / 2, kOwnedMarginMinMs, kOwnedMarginMaxMs);
  if (static_cast<double>(fit->ms()) > f + margin) return std::nullopt;
  return *fit;
}

Widget BestLocationPageState::_measuring() {
  // Once a download stage is set, the latency list gives way to the download view, which relies on
  // the stage being there.
  if (controller().stage) return _downloadProgress();
  const auto& c = controller();
  Widgets list;
  list.push_back(Text(tr("best_location_measuring"),
                      {.style = _t(22, Colors::white, 1.25, FontWeight::bold)}));
  list.push_back(Text((mode() == BestLocationMode::single ? tr("best_location_measuring_single")
                                                          : tr("best_location_measuring_pair")),
                      {.style = _t(13, BestLocationColors::muted, 1.35)}));
  // Guards against dividing by zero before the number of locations is known. The cast keeps the
  // fraction: 3 of 12 gives 0.25, where integer division would give 0.
  const double value = c.locations > 0 ? static_cast<double>(c.completed) / c.locations : 0.0;
  list.push_back(ProgressBar({.key = Key("best-location-progress"),
                              .value = std::clamp(value, 0.0, 1.0),
                              .color = BestLocationColors::blue,
                              .trackColor = BestLocationColors::outline}));
  list.push_back(Text(
      trPlural("best_location_progress", static_cast<double>(c.locations),
               {{"done", std::to_string(c.completed)}, {"total", std::to_string(c.locations)}}),
      {.style = _t(12, BestLocationColors::muted, 1.3)}));
  // Sorts a copy, so the controller's own results keep their order.
  std::vector<LocationLatency> rows = c.results;
  // Answered locations come first, fastest at the top; the unanswered compare as equal and keep
  // their arrival order. Results of none, 80 and 30 ms are shown as 30, 80, none. The first test
  // also ensures that ms() is compared only when both sides have answered.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.rtt.has_value() != b.rtt.has_value()) return a.rtt.has_value();
    return a.rtt && a.ms() < b.ms();
  });
  // Cutting after the sort keeps the fastest rows; cutting before it would keep the earliest ones.
  if (rows.size() > kMeasuringRows) rows.resize(kMeasuringRows);
  Widgets lines;
  for (const auto& r : rows) lines.push_back(_row(r));
  if (!lines.empty()) list.push_back(bestLocationCard(std::move(lines), Key("best-location-rows")));
  return bestLocationColumn(std::move(list));
}

Widget BestLocationPageState::_row(const LocationLatency& l) {
  // The latency figure is built only when there is an answer; otherwise a short text takes its
  // place.
  Widget right = l.rtt ? _msFigure(l)
                       : Text(tr("best_location_no_answer"),
                              {.style = _t(12.5, BestLocationColors::muted, 1.2)});
  return Row(
      {_flag(l.country), SizedBox(10, 0),
       Expanded(
           Text(_label(l), {.style = _t(13.5), .maxLines = 1, .overflow = TextOverflow::ellipsis})),
       SizedBox(8, 0), right},
      {.key = Key("best-location-row-" + l.package.id)});
}

// Shows the download under way. The stage is read without a check here, so this may be called only
// while one is set, as _measuring does.
Widget BestLocationPageState::_downloadProgress() {
  const auto& c = controller();
  // Elapsed time is in microseconds, and bits per microsecond equal megabits per second.
  // 12,500,000 bytes in 1,000,000 µs is 100,000,000 bits over 1,000,000, so 100. With no time
  // elapsed the speed stays unset, which avoids a division by zero and shows a dash.
  std::optional<double> speed;
  if (c.stageElapsed.count() > 0)
    speed = static_cast<double>(c.stageBytes) * 8 / static_cast<double>(c.stageElapsed.count());
  Widgets list;
  list.push_back(Text(tr("speed_title"), {.style = _t(22, Colors::white, 1.25, FontWeight::bold)}));
  list.push_back(Text(tr("speed_scope"), {.style = _t(13, BestLocationColors::muted, 1.35)}));
  if (c.speedTarget) list.push_back(_row(*c.speedTarget));
  Widgets card{Text(tr(downloadStageTextKey(*c.stage)),
                    {.style = _t(14, Colors::white, 1.3, FontWeight::semiBold)})};
  // Outside the downloading stage there is no byte count worth showing, so the bar gets no value
  // and a spinner stands beside it. Both branches use the same bar key.
  if (*c.stage != DownloadStage::downloading) {
    card.push_back(Row({Spinner({.color = BestLocationColors::blue, .thickness = 2, .size = 16})}));
    card.push_back(ProgressBar({.key = Key("best-location-speed-progress"),
                                .color = BestLocationColors::blue,
                                .trackColor = BestLocationColors::outline}));
  } else {
    const std::string figure = speed ? fixedPoint(*speed, 1) + " " + tr("speed_unit") : "—";
    card.push_back(Text(figure, {.key = Key("best-location-speed-now"),
                                 .style = _t(26, Colors::white, 1.2, FontWeight::bold)}));
    // Seconds are whole and cut off, not rounded: 1,900,000 µs reads as 1 s.
    card.push_back(Text(fixedPoint(static_cast<double>(c.stageBytes) / kMiB, 1) + " MiB · " +
                            std::to_string(c.stageElapsed.count() / 1000000) + " s",
                        {.key = Key("best-location-speed-amount"),
                         .style = _t(12, BestLocationColors::muted, 1.3)}));
    // Progress is measured against the full download size, so 31 MiB fills half the bar. The clamp
    // keeps the bar full if more bytes than that arrive.
    card.push_back(ProgressBar(
        {.key = Key("best-location-speed-progress"),
         .value = std::clamp(static_cast<double>(c.stageBytes) / kFullDownloadBytes, 0.0, 1.0),
         .color = BestLocationColors::blue,
         .trackColor = BestLocationColors::outline}));
  }
  list.push_back(bestLocationCard(std::move(card), Key("best-location-speed-card")));
  list.push_back(Text(
      trPlural("speed_locations", static_cast<double>(c.speedTotal),
               {{"done", std::to_string(c.speedDone)}, {"total", std::to_string(c.speedTotal)}}),
      {.style = _t(12, BestLocationColors::muted, 1.3)}));
  // The controller is looked up when the button is pressed, not when the view is built.
  list.push_back(Center(TextButton({.key = Key("best-location-cancel-speed"),
                                    .label = tr("speed_cancel"),
                                    .onPressed = [this] { controller().cancel(); }})));
  return bestLocationColumn(std::move(list));
}

// Lists the ranked locations that have a download measurement, valid or not, each with a notice
// that can later tell whether it still describes what the page holds.
Widget BestLocationPageState::_downloadSummary() {
  const auto outcome = controller().outcome();
  Widgets lines{Text(tr("speed_title"), {.style = _t(15, Colors::white, 1.25, FontWeight::bold)})};
  bool anyValid = false;
  // These three values pin down the page, controller and run that the notices below belong to. The
  // controller pointer is kept for comparison only and is not followed.
  const Alive alive = this->alive();
  const BestLocationController* ctl = &controller();
  const std::shared_ptr<const int> token = controller().runToken;
  for (const auto& l : outcome.ranked) {
    if (!l.download) continue;
    // A copy, because the notice callback below can run after the local outcome is gone.
    const DownloadMeasurement m = *l.download;
    const bool valid = m.valid();
    anyValid = anyValid || valid;
    const auto [textKey, reason] = downloadStatus(m);
    const std::string text =
        valid ? fixedPoint(m.mbps().value_or(0), 1) + " " + tr("speed_unit") : tr(textKey);
    // Serves as both widget key and notice identity, so a changed measurement gives a new notice
    // rather than an update of the old one.
    const std::string key = measurementKey(controller(), l);
    auto* self = this;
    const std::string packageId = l.package.id;
    Widget status = NoticeImpression(
        {.key = Key("best-location-speed-notice-" + key),
         .reason = reason,
         .severity = valid ? "info" : "warning",
         .presentation = "inline",
         .screen = std::string("BestLocationPage"),
         .identity = key,
         .stillCurrent = [alive, self, ctl, token, packageId, m]() -> std::optional<bool> {
           // The order matters: the page's liveness is tested before anything is read through the
           // page pointer, and only then is the controller compared with the one captured.
           if (!alive || !self->mounted() || &self->controller() != ctl) return false;
           const auto& c = self->controller();
           // A retry replaces the run, so a notice from an earlier run must not count as current
           // even if the controller is the same.
           if (!c.isCurrent() || c.runToken != token) return false;
           // Only a finished run counts, whether it succeeded or failed; in any other phase the
           // notice is stale.
           if (c.phase != BestLocationPhase::done && c.phase != BestLocationPhase::failed)
             return false;
           // The results may have changed since the view was built, so the same package must still
           // hold an equal measurement.
           return std::any_of(c.results.begin(), c.results.end(), [&](const auto& r) {
             return r.package.id == packageId && r.download && *r.download == m;
           });
         },
         .child = Text(
             text, {.style = _t(13, valid ? BestLocationColors::green : BestLocationColors::muted,
                                1.2, FontWeight::semiBold)})});
    lines.push_back(
        Row({_flag(l.country), SizedBox(10, 0),
             Expanded(Text(_label(l),
                           {.style = _t(13.5), .maxLines = 1, .overflow = TextOverflow::ellipsis})),
             SizedBox(8, 0), status},
            {.key = Key("best-location-speed-" + l.package.id)}));
  }
  // Also applies when no location has a download at all, since the flag is then never set.
  if (!anyValid) {
    lines.push_back(Text(tr("speed_fallback"), {.key = Key("best-location-speed-fallback"),
                                                .style = _t(12, BestLocationColors::muted, 1.35)}));
  }
  lines.push_back(Text(tr("speed_scope"), {.style = _t(12, BestLocationColors::muted, 1.35)}));
  return bestLocationCard(std::move(lines), Key("best-location-speed-summary"));
}

// Chooses among three layouts: setup in progress, an entry and exit pair, or a ranked list of
// single locations. The setup test comes first, so while setup is running neither choices nor the
// retry button appear.
Widget BestLocationPageState::_results() {
  Widgets list;
  const bool full = controller().fullCheck;
  if (_preparing()) {
    if (full) list.push_back(_downloadSummary());
    list.push_back(
        Text(tr("best_location_ready"), {.style = _t(22, Colors::white, 1.25, FontWeight::bold)}));
    list.push_back(_setupStatus());
    if (auto home = _home()) list.push_back(_homeDirectCard(*home));
    return bestLocationColumn(std::move(list));
  }
  const BestLocationResult outcome = controller().outcome();
  if (mode() == BestLocationMode::entryAndExit) return _pair(outcome);
  const auto top = outcome.topAbroad();
  // With no pick abroad, single mode would show an empty list, so the pair view is used if an
  // entry can be found. If none can, the list layout still appears with its notes and retry
  // button.
  if (top.empty() && _entryFor(outcome)) return _pair(outcome);
  // Added only after both pair returns, since anything put in the list before them would be
  // dropped.
  if (full) list.push_back(_downloadSummary());
  list.push_back(
      Text(tr("best_location_ready"), {.style = _t(22, Colors::white, 1.25, FontWeight::bold)}));
  list.push_back(
      Text(tr("best_location_ready_body"), {.style = _t(13, BestLocationColors::muted, 1.35)}));
  // Placed above the choices, so a good enough location the user already has is seen before the
  // new ones.
  if (auto fit = _ownedFit(outcome, top)) list.push_back(_ownedCard(*fit));
  // Ranks start at 1, and _choice gives rank 1 its special look.
  for (size_t i = 0; i < top.size(); ++i) list.push_back(_choice(top[i], static_cast<int>(i) + 1));
  list.push_back(_homeDirectNote());
  list.push_back(_upsellToPair());
  list.push_back(_retry());
  return bestLocationColumn(std::move(list));
}

Widget BestLocationPageState::_choice(const LocationLatency& pick, int rank) {
  const bool owned = _isOwned(pick);
  Widgets nameRow{Flexible(
      Text(_countryName(pick.country), {.style = _t(15, Colors::white, 1.25, FontWeight::semiBold),
                                        .maxLines = 1,
                                        .overflow = TextOverflow::ellipsis}))};
  // The owned badge wins over the "fastest" label, so an owned top pick shows only the badge. Its
  // green, thicker border depends on rank alone and stays.
  if (owned) {
    nameRow.push_back(SizedBox(8, 0));
    nameRow.push_back(_badge(tr("best_location_already_yours")));
  } else if (rank == 1) {
    nameRow.push_back(SizedBox(8, 0));
    nameRow.push_back(Text(tr("best_location_fastest"),
                           {.key = Key("best-location-fastest"),
                            .style = _t(11, BestLocationColors::green, 1.2, FontWeight::bold)}));
  }
  Widget texts =
      Column({Row(std::move(nameRow)),
              Text(_cityName(pick.package), {.style = _t(12.5, BestLocationColors::muted, 1.3),
                                             .maxLines = 1,
                                             .overflow = TextOverflow::ellipsis})},
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 2});
  Widget card = Container(
      {.padding = EdgeInsets::all(14),
       .decoration =
           BoxDecoration{.color = BestLocationColors::card,
                         .border = {rank == 1 ? 1.6 : 1.0, rank == 1 ? BestLocationColors::green
                                                                     : BestLocationColors::outline},
                         .radius = BorderRadius::circular(16)},
       .child =
           Row({_flag(pick.country, 28), SizedBox(12, 0), Expanded(texts), SizedBox(8, 0),
                _msFigure(pick),
                Icon(Icons::chevronRight, {.size = 20, .color = BestLocationColors::muted})})});
  // The tap handler outlives this call, so it holds its own copy of the pick rather than the
  // reference.
  LocationLatency taken = pick;
  return GestureDetector({.key = Key("best-location-choice-" + pick.package.location.value_or("")),
                          .onTap =
                              [this, taken, owned] {
                                // The home-direct choice is read at the moment of the tap, so a
                                // switch flipped after the card was built still counts. Ownership,
                                // by contrast, is the value from when the card was built.
                                const bool direct = _homeDirectOn();
                                // An owned pick is reused and any other is treated as new. Either
                                // handler may be unset, in which case the tap does nothing.
                                if (owned) {
                                  if (args().onUseOwned) args().onUseOwned(taken, direct);
                                } else if (args().onPickNew) {
                                  args().onPickNew(taken, direct);
                                }
                              },
                          .child = std::move(card)});
}

// Expects a location that passed _ownedFit, so a latency is present. Its button ends in the same
// handler as tapping an owned choice card.
Widget BestLocationPageState::_ownedCard(const LocationLatency& owned) {
  LocationLatency taken = owned;
  return bestLocationCard(
      {Text(tr("best_location_owned_fits"),
            {.style = _t(13, Colors::white, 1.35, FontWeight::semiBold)}),
       Row({_flag(owned.country), SizedBox(10, 0),
            Expanded(Text(_label(owned),
                          {.style = _t(13.5), .maxLines = 1, .overflow = TextOverflow::ellipsis})),
            SizedBox(8, 0), _msFigure(owned)}),
       OutlinedButton({.key = Key("best-location-use-owned"),
                       .label = tr("best_location_use_mine"),
                       .onPressed =
                           [this, taken] {
                             // As with the choice cards, the home-direct state is read on press
                             // and an unset handler is ignored.
                             if (args().onUseOwned) args().onUseOwned(taken, _homeDirectOn());
                           },
                       .foreground = Colors::white,
                       .expand = true})},
      Key("best-location-owned-fit"), BestLocationColors::green.withAlpha(0.5));
}

// Offers nothing but the explanation and a retry, because there are no results to choose from.
Widget BestLocationPageState::_failed() {
  return bestLocationColumn(
      {Text(tr("best_location_failed"), {.style = _t(22, Colors::white, 1.25, FontWeight::bold)}),
       Text(tr("best_location_failed_body"), {.style = _t(13, BestLocationColors::muted, 1.35)}),
       _retry()});
}

// Shared by the results and failure views, so a change here affects both.
Widget BestLocationPageState::_retry() {
  TextStyle style = _t(13.5, BestLocationColors::muted, 1.2, FontWeight::semiBold);
  style.underline = true;
  return Center(
      TextButton({.key = Key("best-location-retry"),
                  .label = tr("best_location_retry"),
                  .onPressed = [this] { spawn(controller().start(false), "best location retry"); },
                  .textStyle = style}));
}

}  // namespace quelvo
