/*
 * Turns the free plan's limits into text and lays that text out as chips, notes and a comparison
 * of three tariffs. The limits may be absent, and the helpers then fall back to fixed values, so
 * the widgets can still be built. Chips, notes and table share the same text and period helpers,
 * which keeps their figures in agreement. The comparison prepares its rows once and picks a layout
 * from the width it is given. The terms link runs as a spawned task whose failures end in the log.
 */
#include "widgets/free/free_facts.h"

#include <array>
#include <exception>
#include <utility>

#include "foundation/log.h"
#include "localization/app_languages.h"
#include "localization/interface_language.h"
#include "localization/translations.h"
#include "services/my_api/site_endpoint.h"
#include "services/quelvo_outbound_links.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/free/free_elements.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

constexpr Logger kFreeFactsLog("FreeFacts");
constexpr Color kFreeFactsLine = Color::rgb(0x24345A);
constexpr Color kFreeFactsLink = Color::rgb(0x93C5FD);

// The one place for the 30-day fallback, used by the chip, the note and the comparison alike.
int64_t freeFactsPeriod(const FreeVpnLimits* l) { return l ? l->periodDays : 30; }

Widget freeFactsNote(const std::string& text) {
  return Text(text, {.style = {.size = 13, .color = kFreeMuted, .height = 1.35}});
}

// One compared property. The values stand in the order free, shared, personal, which both layouts
// repeat in their header cells; changing it here means changing it there.
struct FreeComparisonRow {
  std::string label;
  std::array<std::string, 3> values;
};

// Returns rows that own their strings, so they can outlive the options and the pointer into them.
// Without limits the rate and client figures are 0 and the period is 30.
std::vector<FreeComparisonRow> freeComparisonRows(const FreeTariffComparisonOptions& o) {
  const FreeVpnLimits* l = o.limits ? &*o.limits : nullptr;
  const std::string rate = std::to_string(l ? l->rateMbps : 0);
  const std::string clients = std::to_string(l ? l->maxClients : 0);
  const std::string days = std::to_string(freeFactsPeriod(l));
  // A known price goes into the monthly text; an absent one gives the general "paid" wording
  // instead.
  auto price = [](const std::optional<std::string>& p) {
    return p ? tr("free_compare_price_month", {{"price", *p}}) : tr("free_compare_paid");
  };
  return {
      {tr("free_compare_speed"),
       {freeRateText(l), tr("free_compare_shared_speed", {{"rate", rate}}),
        tr("free_compare_personal_speed")}},
      {tr("free_compare_clients"),
       {tr("free_compare_free_clients", {{"clients", clients}}), tr("free_compare_shared_clients"),
        tr("free_compare_personal_clients")}},
      {tr("free_compare_ip"),
       {tr("free_compare_ip_shared"), tr("free_compare_ip_shared"), tr("free_compare_ip_own")}},
      {tr("free_compare_protocols"), {"KESTRIX", "KESTRIX", tr("free_compare_protocols_any")}},
      {tr("free_compare_period"),
       {trPlural("free_compare_period_free", static_cast<double>(freeFactsPeriod(l)),
                 {{"days", days}}),
        tr("free_compare_period_paid"), tr("free_compare_period_personal")}},
      {tr("free_compare_price"),
       {tr("free_no_payment"), price(o.sharedPrice), price(o.personalPrice)}},
  };
}

Widget freeComparisonCell(const std::string& text, bool label, bool header = false) {
  return Text(text,
              {.style = {.size = 13,
                         .weight = label || header ? FontWeight::semiBold : FontWeight::regular,
                         .color = label || header ? Colors::white : kFreeMuted}});
}

Widget freeComparisonLine() { return Container({.height = 1.0, .color = kFreeFactsLine}); }

// The wide layout, with the row label in a first column of its own. At a width of 440 the three
// gaps of 8 leave 416 to share over 41 parts, about 112 for the label and 101 for each tariff.
Widget freeComparisonTable(const std::vector<FreeComparisonRow>& rows) {
  auto row = [](Widget first, std::array<Widget, 3> rest) {
    // Weights 1.1 : 1 : 1 : 1.
    return Row({Expanded(std::move(first), 11), Expanded(std::move(rest[0]), 10),
                Expanded(std::move(rest[1]), 10), Expanded(std::move(rest[2]), 10)},
               {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 8});
  };
  // The empty box holds the place of the label column, so the tariff names line up with their
  // values.
  Widgets lines{row(SizedBox(0, 0), {freeComparisonCell("FREE", false, true),
                                     freeComparisonCell("SHARED", false, true),
                                     freeComparisonCell("PERSONAL", false, true)})};
  for (const auto& r : rows) {
    lines.push_back(Padding(EdgeInsets::symmetric(0, 6), freeComparisonLine()));
    lines.push_back(
        row(freeComparisonCell(r.label, true),
            {freeComparisonCell(r.values[0], false), freeComparisonCell(r.values[1], false),
             freeComparisonCell(r.values[2], false)}));
  }
  return Column(std::move(lines), {.key = Key("free-compare-table"),
                                   .crossAxisAlignment = CrossAxisAlignment::stretch});
}

// The narrow layout: each label takes a full line above its three values, so the tariffs split the
// whole width. At 360, two gaps of 8 leave 344, about 115 for each, where a fourth column would
// leave far less.
Widget freeComparisonStacked(const std::vector<FreeComparisonRow>& rows) {
  auto three = [](std::array<Widget, 3> cells) {
    return Row({Expanded(std::move(cells[0])), Expanded(std::move(cells[1])),
                Expanded(std::move(cells[2]))},
               {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 8});
  };
  Widgets lines{
      three({freeComparisonCell("FREE", false, true), freeComparisonCell("SHARED", false, true),
             freeComparisonCell("PERSONAL", false, true)})};
  for (const auto& r : rows) {
    lines.push_back(Padding(EdgeInsets::symmetric(0, 6), freeComparisonLine()));
    lines.push_back(freeComparisonCell(r.label, true));
    lines.push_back(SizedBox(0, 4));
    lines.push_back(
        three({freeComparisonCell(r.values[0], false), freeComparisonCell(r.values[1], false),
               freeComparisonCell(r.values[2], false)}));
  }
  return Column(std::move(lines), {.key = Key("free-compare-stacked"),
                                   .crossAxisAlignment = CrossAxisAlignment::stretch});
}

}  // namespace

std::string freeRateText(const FreeVpnLimits* limits) {
  return tr("free_chip_speed", {{"rate", std::to_string(limits ? limits->rateMbps : 0)}});
}

// One device has a text of its own and does not go through the plural rules; absent limits also
// count as one device.
std::string freeDevicesText(const FreeVpnLimits* limits) {
  const int64_t n = limits ? limits->devices : 1;
  return n == 1 ? tr("free_chip_one_device")
                : trPlural("free_chip_devices", double(n), {{"devices", std::to_string(n)}});
}

// Builds the chips in display order. Absent limits give six; a traffic limit drops the traffic
// chip and leaves five.
std::vector<std::string> freeFactChips(const FreeVpnLimits* limits) {
  std::vector<std::string> chips{tr("shared_vpn_kestrix_only"), freeRateText(limits)};
  if (!limits || !limits->trafficLimitBytes) chips.push_back(tr("free_chip_traffic"));
  chips.push_back(freeDevicesText(limits));
  chips.push_back(tr("free_chip_shared_ip"));
  // A paid plan that unlocks the free one replaces the period chip, so no number of days is shown
  // then.
  if (limits && limits->freeUnlockedByPaid)
    chips.push_back(tr("free_chip_period_unlocked"));
  else
    chips.push_back(trPlural("free_chip_period", static_cast<double>(freeFactsPeriod(limits)),
                             {{"days", std::to_string(freeFactsPeriod(limits))}}));
  return chips;
}

// The prefix is joined straight to the path, so an empty one gives plain "/terms-of-use" and one
// ending in a slash would double it.
std::string freeTermsUrl(const std::string& languageCode) {
  return SiteEndpoint::url(websiteLocalePrefix(languageCode) + "/terms-of-use");
}

Task<void> openFreeTerms() {
  try {
    const auto opening =
        launchUrl(freeTermsUrl(interfaceLanguageCode()), LaunchMode::externalApplication);
    // Awaiting inside the try lets an exception from the launch reach the handler below; a plain
    // refusal comes back as false and is only logged.
    if (!co_await opening) kFreeFactsLog.info("the terms of use were not opened");
  } catch (const std::exception& e) {
    kFreeFactsLog.warn("the terms of use failed to open: {}", e.what());
  }
}

Widget FreeFairUseLine(std::optional<FreeVpnLimits> limits) {
  // Both parts are needed: absent limits and limits without a traffic cap use the same unlimited
  // wording.
  const bool limited = limits && limits->trafficLimitBytes;
  const std::string link = tr("free_fair_use_link");
  return Wrap(
      {freeFactsNote(tr(limited ? "free_fair_use_limited" : "free_fair_use")),
       MakeTvFocusRing(Semantics({.role = SemanticsRole::link,
                                  .label = link,
                                  .onPress = [] { spawn(openFreeTerms(), "free terms"); },
                                  .child = GestureDetector(
                                      {.key = Key("free-fair-use-link"),
                                       .onTap = [] { spawn(openFreeTerms(), "free terms"); },
                                       .child = Text(link, {.style = {.size = 13,
                                                                      .color = kFreeFactsLink,
                                                                      .underline = true}})})}),
                       4)},
      {.spacing = 6, .runSpacing = 4});
}

Widget FreeFactsBlock(std::optional<FreeVpnLimits> limits, bool showChips) {
  // Points into the limits parameter, so that parameter may be moved away only after the last use
  // of this pointer, as the final FreeFairUseLine call does.
  const FreeVpnLimits* l = limits ? &*limits : nullptr;
  Widgets column;
  // The notes and the fair-use line appear either way; a caller that shows the chips elsewhere can
  // leave them out here.
  if (showChips) {
    Widgets chips;
    for (const auto& c : freeFactChips(l)) chips.push_back(FreeChip(c));
    column.push_back(Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6}));
    column.push_back(SizedBox(0, 8));
  }
  column.push_back(freeFactsNote(tr("free_speed_note")));
  column.push_back(SizedBox(0, 4));
  column.push_back(
      freeFactsNote(trPlural("free_period_note", static_cast<double>(freeFactsPeriod(l)),
                             {{"days", std::to_string(freeFactsPeriod(l))}})));
  column.push_back(SizedBox(0, 4));
  column.push_back(FreeFairUseLine(std::move(limits)));
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::start});
}

Widget FreeTariffComparison(FreeTariffComparisonOptions o) {
  const std::string title = tr("free_compare_title");
  const auto rows = freeComparisonRows(o);
  // The builder runs later, when the width is known, so it captures the rows by value; a reference
  // would dangle once this function returns. At exactly 440 the table is chosen, and at 439 the
  // stacked form.
  Widget body = LayoutBuilder([rows](BuildContext&, const Constraints& c) {
    return c.maxWidth >= kFreeComparisonTableWidth ? freeComparisonTable(rows)
                                                   : freeComparisonStacked(rows);
  });
  return Semantics(
      {.role = SemanticsRole::group,
       .label = title,
       .child = Column(
           {Text(title,
                 {.style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white}}),
            SizedBox(0, 10), std::move(body)},
           {.key = Key("free-compare"), .crossAxisAlignment = CrossAxisAlignment::stretch})});
}

}  // namespace quelvo
