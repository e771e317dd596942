/*
 * Shows the current source as a button and lets the user pick another from a modal sheet. The
 * button and the sheet both group the services and pass the stored source through
 * effectiveVpnSource, so the label and the checked row come from the same calculation. The state
 * keeps no choice of its own: a picked key is popped from the sheet, recorded, then handed to
 * onChanged, and the button changes once its owner rebuilds it with a new source.
 */
#include "widgets/home/sheet/vpn_source_filter.h"

#include "features/business/vpn_source_groups.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/home/sheet/vpn_list_business.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kChoiceSheetShare = 0.75;

// Company keys are matched by prefix because the rest of the key varies; "all" and unknown keys
// fall through to the filter icon.
IconData iconOf(const std::string& key) {
  if (key == "personal") return app_icons::personAlt;
  if (key == "friends") return app_icons::peopleAlt;
  if (key == "shared") return app_icons::groups;
  if (key == "free") return app_icons::gift;
  if (key.starts_with("company:")) return app_icons::business;
  return app_icons::filter;
}

// The company name comes from the group's own services and stays empty when no group has this key;
// vpnSourceLabel uses it only for "company:" keys, so its value for other groups does not matter.
std::string labelOf(const std::string& key, const VpnSourceGroups& groups) {
  std::string company;
  for (const auto& [k, list] : groups)
    if (k == key) company = vpnListCompany(list);
  return vpnSourceLabel(key, Translations::language(), company);
}

class VpnSourceFilterState : public State<VpnSourceFilter> {
 public:
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    const auto groups = vpnSourceGroups(o.services, o.includeFree, businessOrganizationLookup());
    // With fewer than two groups there is nothing to narrow, so the button takes no space.
    if (groups.size() < 2) return SizedBox(0, 0);
    const std::string current =
        effectiveVpnSource(o.services, o.source, o.includeFree, businessOrganizationLookup());
    // Compact mode swaps only the "all" label for a translated text; a specific source keeps its
    // full label.
    const std::string label =
        o.compact && current == "all" ? tr("vpn_sheet_filter_all") : labelOf(current, groups);
    const Color fg = Color::argb(0xFFC9D6EE);
    return Padding(
        EdgeInsets::only(16, o.compact ? 0 : 4, 16, o.compact ? 0 : 4),
        Pressable({.key = Key("vpn-source-filter"),
                   .onPressed = [this] { spawn(_open(), "vpn source filter"); },
                   .focusRadius = 12,
                   .child = ConstrainedBox(
                       {.minHeight = 44.0,
                        .child = Row(
                            {Icon(iconOf(current), {.size = 18, .color = fg}), SizedBox(8, 0),
                             Flexible(Text(label, {.style = sheetText(fg, 14, FontWeight::semiBold),
                                                   .maxLines = 2,
                                                   .overflow = TextOverflow::ellipsis})),
                             SizedBox(4, 0), Icon(Icons::expandMore, {.size = 20, .color = fg})},
                            {.mainAxisSize = MainAxisSize::min})})}));
  }

 private:
  Task<void> _open() {
    // What the sheet shows is copied before the first suspension, as the widget may be rebuilt or
    // removed while the sheet is open. The reference o points into the current widget, so it must
    // not be used after the co_await. The open sheet keeps the list as it was at the tap.
    const auto alive = this->alive();
    const auto& o = widget().o;
    const ActiveServiceList services = o.services;
    const bool includeFree = o.includeFree;
    const auto groups = vpnSourceGroups(services, includeFree, businessOrganizationLookup());
    const std::string current =
        effectiveVpnSource(services, o.source, includeFree, businessOrganizationLookup());
    BottomSheetOptions options;
    options.builder = [services, includeFree, groups, current](BuildContext& c) {
      return choiceSheet(c, services, includeFree, groups, current);
    };
    options.name = "vpn-source-filter-sheet";
    options.style.scrollControlled = true;
    options.style.maxHeightFraction = kChoiceSheetShare;
    auto sheet = showModalBottomSheet<std::string>(context(), std::move(options));
    auto choice = co_await sheet;
    // The close button pops without a value, which arrives as an empty choice and leaves the
    // source as it was. The state may also have gone away during the wait, so that is tested
    // before widget() is touched.
    if (!alive || !mounted() || !choice) co_return;
    const std::string key = *choice;
    // Company keys are recorded as plain "company", which keeps the rest of the key out of the
    // event; onChanged below still gets the full key.
    if (auto& record = vpnSourceRecorder())
      record("vpn_source_filter", key.starts_with("company:") ? "company" : key);
    // The callback is read from the widget again, as a rebuild during the wait may have replaced
    // it. Picking the current source again also reaches it.
    if (auto fn = widget().o.onChanged) fn(key);
  }

  static Widget choiceSheet(BuildContext& context, const ActiveServiceList& services,
                            bool includeFree, const VpnSourceGroups& groups,
                            const std::string& current) {
    const bool ru = Translations::language() == "ru";
    const Color fg = Color::argb(0xFFC9D6EE);
    Widgets rows{Row({Expanded(Text(ru ? "Показывать VPN" : "Show VPNs",
                                    {.style = sheetText(Colors::white, 20, FontWeight::semiBold)})),
                      IconButton({.key = Key("vpn-source-close"),
                                  .icon = Icons::close,
                                  .onPressed = [&context] { navigatorOf(context)->pop(); },
                                  .tooltip = ru ? "Закрыть" : "Close",
                                  .foreground = fg})}),
                 Padding(EdgeInsets::only(0, 4, 0, 12),
                         Text(ru ? "Фильтр меняет только список. Подключение сохраняется."
                                 : "Only the list changes. Your connection stays the same.",
                              {.style = sheetText(Color::argb(sheet_colors::kGreyBlue), 13)}))};
    // "all" is not a group, so it is put in front by hand; the groups follow in their own order.
    std::vector<std::string> keys{"all"};
    for (const auto& [k, _] : groups) keys.push_back(k);
    for (const auto& key : keys) {
      const bool chosen = key == current;
      Widgets row{Icon(iconOf(key), {.size = 20, .color = fg}), SizedBox(12, 0),
                  Expanded(Text(labelOf(key, groups),
                                {.style = sheetText(Colors::white, 15, FontWeight::semiBold),
                                 .maxLines = 2,
                                 .overflow = TextOverflow::ellipsis})),
                  Text(std::to_string(vpnSourceCount(key, services, includeFree)),
                       {.key = Key("vpn-source-count-" + key),
                        .style = sheetText(Color::argb(sheet_colors::kGreyBlue), 13)})};
      if (chosen) {
        row.push_back(SizedBox(8, 0));
        row.push_back(Icon(Icons::check, {.size = 18, .color = Color::argb(sheet_colors::kGreen)}));
      }
      rows.push_back(Pressable(
          {.key = Key("vpn-source-option-" + key),
           .onPressed = [&context, key] { navigatorOf(context)->pop(std::string(key)); },
           .focusRadius = 12,
           .child =
               Container({.padding = EdgeInsets::symmetric(12, 12),
                          .margin = EdgeInsets::only(0, 0, 0, 6),
                          .decoration = BoxDecoration{.color = chosen ? Color::argb(0xFF1A2F52)
                                                                      : Color::argb(0xFF111F38),
                                                      .radius = BorderRadius::circular(12)},
                          .child = Row(row)})}));
    }
    return Container({.padding = EdgeInsets::only(20, 8, 20, 20),
                      .decoration = BoxDecoration{.color = Color::argb(0xFF0E1A30),
                                                  .radius = BorderRadius::vertical(24, 0)},
                      .child = ScrollView(
                          {.child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min})})});
  }
};

}  // namespace

std::string vpnSourceLabel(const std::string& key, const std::string& language,
                           const std::string& company) {
  const bool ru = language == "ru";
  if (key == "personal") return ru ? "Личные VPN" : "Personal VPNs";
  if (key == "friends") return ru ? "VPN от друзей" : "VPNs from friends";
  if (key == "shared") return "SHARED VPN";
  if (key == "free") return "FREE VPN";
  if (key.starts_with("company:")) return (ru ? "VPN от " : "VPNs from ") + company;
  return ru ? "Все VPN" : "All VPNs";
}

int vpnSourceCount(const std::string& key, const ActiveServiceList& services, bool includeFree) {
  const auto groups = vpnSourceGroups(services, includeFree, businessOrganizationLookup());
  if (key == "all") {
    // The free VPN on offer adds one unless a free service is already listed: three services, none
    // of them free, count 4 with includeFree, but 3 if one is free.
    bool anyFree = false;
    for (const auto& s : services)
      anyFree = anyFree || (s && vpnGroupSourceKey(*s, businessOrganizationLookup()) == "free");
    return static_cast<int>(services.size()) + (includeFree && !anyFree ? 1 : 0);
  }
  // An offered free VPN can leave the free group with an empty list, which counts as 1, not 0. A
  // key without a group counts 0.
  for (const auto& [k, list] : groups)
    if (k == key)
      return key == "free" && list.empty() && includeFree ? 1 : static_cast<int>(list.size());
  return 0;
}

// Returns a reference to one function-local recorder, so assigning through it changes the recorder
// for every later choice. An empty function turns recording off, as _open tests it before the
// call.
VpnSourceRecorder& vpnSourceRecorder() {
  static VpnSourceRecorder recorder = [](const std::string& setting, const std::string& value) {
    AppActionEvents::setting(setting, value);
  };
  return recorder;
}

std::unique_ptr<StateBase> VpnSourceFilter::createState() const {
  return std::make_unique<VpnSourceFilterState>();
}

Widget MakeVpnSourceFilter(VpnSourceFilterOptions options) {
  return widgetWithOptions<VpnSourceFilter>(std::move(options));
}

}  // namespace quelvo
