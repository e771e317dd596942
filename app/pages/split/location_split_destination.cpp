// The destination field of the location split page and its two bottom sheets.
#include "pages/split/location_split_destination.h"

#include <algorithm>

#include "localization/locale_tag.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/service_flag_code.h"
#include "models/service_location_label.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/text_field.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Search text lower-cased: ASCII first, so that no locale turns "I" into a dotless "ı", then the
// rest of Unicode, since place and preset names come in every script.
std::string searchFolded(std::string_view text) { return unicodeLower(lowerAscii(text)); }

constexpr const char* kGearImage = "images/buttons/home/settings.png";

// The order of the tests decides the sign: a warning wins over the service, so a service whose
// exit is down shows the amber warning and not its flag. An option with neither falls back to its
// own icon, red for a dangerous choice and in the accent colour otherwise.
Widget leadingSign(const Destination& d, double size) {
  if (d.warning) return Icon(Icons::warning, {.size = size, .color = SplitColors::amber});
  if (d.service) {
    return ServicePlaceFlag(
        {.countryCode = serviceFlagCode(*d.service), .name = d.label, .size = size});
  }
  return Icon(d.icon, {.size = size, .color = d.danger ? SplitColors::red : SplitColors::accent});
}

// Stands in for the value while nothing is chosen. The border, icon, text and the caption below
// share one tone, so showRequired turns the whole field from amber to the required colour at once.
Widget placeholderBox(const DestinationFieldOptions& o) {
  const Color tone = o.showRequired ? SplitColors::required : SplitColors::amber;
  Widget box =
      Container({.padding = EdgeInsets::symmetric(12, 12),
                 .decoration = BoxDecoration{.color = tone.withAlpha(0.08),
                                             .border = {1.6, tone},
                                             .radius = BorderRadius::circular(12)},
                 .child = Row({Icon(app_icons::touch, {.size = 18, .color = tone}), SizedBox(10, 0),
                               Expanded(Text(tr("location_split_choose_destination"),
                                             {.style = {.weight = FontWeight::bold, .color = tone},
                                              .maxLines = 1,
                                              .overflow = TextOverflow::ellipsis})),
                               Icon(Icons::expandMore, {.size = 20, .color = tone})})});
  return Column(
      {box, SizedBox(0, 4),
       Text(tr("location_split_not_chosen"), {.style = {.size = 12, .color = tone}})},
      {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
}

// Shows the chosen option in the closed field. Its hint is left out here and appears only in the
// picker rows, while a warning stays visible. The texts are cut at one and two lines to keep the
// field's height bounded, which the picker rows do not do.
Widget valueBox(const Destination& d) {
  Widgets text;
  text.push_back(
      Text(d.label, {.style = {.weight = d.danger ? FontWeight::bold : FontWeight::medium,
                               .color = d.danger ? SplitColors::red : Colors::white},
                     .maxLines = 1,
                     .overflow = TextOverflow::ellipsis}));
  if (d.warning) {
    text.push_back(Text(*d.warning, {.style = {.size = 12, .color = SplitColors::amber},
                                     .maxLines = 2,
                                     .overflow = TextOverflow::ellipsis}));
  }
  return Container(
      {.padding = EdgeInsets::symmetric(12, 12),
       .decoration = BoxDecoration{.color = SplitColors::fieldFill,
                                   .border = {1, SplitColors::outline},
                                   .radius = BorderRadius::circular(12)},
       .child =
           Row({leadingSign(d, 18), SizedBox(10, 0),
                Expanded(Column(std::move(text), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .mainAxisSize = MainAxisSize::min})),
                Icon(Icons::expandMore, {.size = 20, .color = SplitColors::muted})})});
}

// The sheet's body height: the share of the window inside the safe area.
double sheetHeight(BuildContext& context) {
  // For a window 800 high with insets of 24 and 16 the body is (800 - 40) * 0.75 = 570 high. The
  // clamp keeps the height from going negative when the insets exceed the window.
  const auto& media = mediaOf(context);
  return std::max(0.0, media.size.height - media.padding.top - media.padding.bottom) *
         kSplitSheetHeightFraction;
}

// The full height fraction leaves the real height to the body, which sizes itself with
// sheetHeight.
SheetStyle splitSheetStyle() {
  SheetStyle style;
  style.scrollControlled = true;
  style.maxHeightFraction = 1.0;
  style.background = SplitColors::sheet;
  style.topRadius = kSplitSheetRadius;
  return style;
}

// Passes the typed text on as it is; both pickers fold it with searchFolded before they store it.
Widget searchField(Key key, std::string hint, bool autofocus,
                   std::function<void(const std::string&)> onChanged) {
  return Padding(EdgeInsets::only(16, 0, 16, 8), TextField({.key = std::move(key),
                                                            .hint = std::move(hint),
                                                            .action = TextInputAction::search,
                                                            .autofocus = autofocus,
                                                            .prefixIcon = Icons::search,
                                                            .style = {.color = Colors::white},
                                                            .onChanged = std::move(onChanged)}));
}

// The picker sheet: its head over the list of rows, which scrolls.
Widget pickerSheetBody(BuildContext& context, Widgets head, Widgets rows) {
  // The list goes in last and takes the height the head leaves over. Expanded needs a bounded
  // column for that, which the fixed height of the box below provides.
  head.push_back(
      Expanded(ListViewChildren(std::move(rows), {.padding = EdgeInsets::only(8, 0, 8, 16)})));
  return SizedBox(
      {.height = sheetHeight(context),
       .child = Column(std::move(head), {.crossAxisAlignment = CrossAxisAlignment::stretch})});
}

// The part of the field's options the sheet needs, copied so that the sheet does not depend on a
// field that may be rebuilt while it is open. The change handler is not among them: the sheet only
// returns a value, and pickDestination passes it on.
struct DestinationPickerArgs {
  std::vector<Destination> destinations;
  std::string value;
  std::function<void(ActiveServicePtr)> onOpenSettings;
  std::optional<std::string> currentServiceId;
};

class DestinationPickerState;

class DestinationPicker : public StatefulOf<DestinationPicker, DestinationPickerState> {
 public:
  explicit DestinationPicker(DestinationPickerArgs a) : a(std::move(a)) {}
  DestinationPickerArgs a;
  std::string typeName() const override { return "DestinationPicker"; }
};

// Keeps nothing but the query. Each change of the text rebuilds the rows from the full list in the
// widget, so deleting letters brings options back.
class DestinationPickerState : public State<DestinationPicker> {
 public:
  Widget build(BuildContext& context) override {
    const auto& a = widget().a;
    // The tap handlers run after build has returned, so they hold the context's address and look
    // up the navigator at the moment of the tap.
    BuildContext* at = &context;
    Widgets column;
    column.push_back(Padding(
        EdgeInsets::only(20, 4, 8, 8),
        Row({Expanded(
                 Text(tr("location_split_pick_destination"),
                      {.style = {.size = 17, .weight = FontWeight::bold, .color = Colors::white}})),
             IconButton({.key = Key("location-split-picker-close"),
                         .icon = Icons::close,
                         .onPressed =
                             [at] {
                               // Closes without a value, so pickDestination sees no pick and
                               // leaves the choice as it was.
                               if (auto* n = navigatorOf(*at)) n->pop();
                             },
                         .tooltip = tr("location_split_close"),
                         .foreground = Colors::white})})));
    // Counts the full list and not the matches. Otherwise, with nine options and a query that
    // leaves two, the search field would vanish while the user types in it.
    if (a.destinations.size() >= kDestinationSearchFrom) {
      column.push_back(searchField(
          Key("location-split-destination-search"), tr("location_split_search_destination"), false,
          [this](const std::string& text) { setState([&] { query_ = searchFolded(text); }); }));
    }
    Widgets rows;
    for (const auto& d : destinationsMatching(a.destinations, query_)) rows.push_back(_row(d, at));
    return pickerSheetBody(context, std::move(column), std::move(rows));
  }

 private:
  // Builds one option: a leading sign, the label with at most one line of explanation, a check
  // mark when selected, and the gear beside it where the service's settings can be opened.
  Widget _row(const Destination& d, BuildContext* at) {
    const auto& a = widget().a;
    // Compared by value and not by label, since two services in the same place can have the same
    // label.
    const bool selected = d.value == a.value;
    Widget leading;
    // Warning comes first as in leadingSign, but here danger has its own mark on a dark red ground
    // and is tested before the service.
    if (d.warning) {
      leading = Icon(Icons::warning, {.size = 22, .color = SplitColors::amber});
    } else if (d.danger) {
      leading = IconMark(36, {.color = SplitColors::darkRed, .radius = BorderRadius::circular(11)},
                         Icon(d.icon, {.size = 20, .color = SplitColors::red}));
    } else if (d.service) {
      leading = ServicePlaceFlag(
          {.countryCode = serviceFlagCode(*d.service), .name = d.label, .size = 22});
    } else {
      leading = Icon(d.icon, {.size = 22, .color = SplitColors::accent});
    }
    Widgets text;
    text.push_back(
        Text(d.label, {.style = {.weight = d.danger ? FontWeight::bold : FontWeight::medium,
                                 .color = d.danger ? SplitColors::red : Colors::white}}));
    // A warning takes the place of the hint, so a service whose exit is down explains the failure
    // and not its usual use.
    if (d.warning) {
      text.push_back(Text(*d.warning, {.style = {.size = 12, .color = SplitColors::amber}}));
    } else if (d.hint) {
      text.push_back(Text(*d.hint, {.style = {.size = 12, .color = SplitColors::muted}}));
    }
    Widgets line{leading, SizedBox(12, 0),
                 Expanded(Column(std::move(text), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min}))};
    if (selected) line.push_back(Icon(Icons::check, {.size = 20, .color = SplitColors::accent}));
    // Stays empty for a disabled option, which is still listed, dimmed, so that its hint or
    // warning can tell why it cannot be picked.
    std::function<void()> onTap;
    // The value is copied into the handler because d refers to an element of the filtered list,
    // which is gone once build has made its rows.
    if (d.enabled)
      onTap = [at, value = d.value] {
        if (auto* n = navigatorOf(*at)) n->pop(value);
      };
    Widget row = GestureDetector(
        {.key = Key("destination-option-" + d.value),
         .onTap = onTap,
         .enabled = d.enabled,
         .child = Opacity(d.enabled ? 1.0 : 0.45,
                          Padding(EdgeInsets::symmetric(12, 10), Row(std::move(line))))});
    // The gear gets its own detector and focus ring next to the row, not inside it, so a tap on it
    // does not also pick the destination and a remote control can reach each of them.
    Widgets withGear{Expanded(MakeTvFocusRing(row, 12))};
    if (destinationHasGear(d, a.currentServiceId)) {
      auto open = a.onOpenSettings;
      ActiveServicePtr service = d.service;
      withGear.push_back(MakeTvFocusRing(
          GestureDetector(
              {.key = Key("split-exit-gear-" + d.service->id),
               .onTap =
                   [open, service] {
                     // Opens the settings without popping the sheet or picking the option. Without
                     // a handler the tap does nothing.
                     if (open) open(service);
                   },
               .tooltip = tr("vpn_sheet_settings"),
               .child = SizedBox(44, 44,
                                 Center(Image({.asset = kGearImage, .width = 22, .height = 22})))}),
          12));
    }
    // With its gear, an option is a group: "Settings" then says whose settings it opens.
    const bool gear = withGear.size() > 1;
    // The selected colour lies on the outer container, so it covers the gear as well as the row.
    Widget option = Container({.margin = EdgeInsets::symmetric(0, 2),
                               .decoration = BoxDecoration{.color = selected ? SplitColors::selected
                                                                             : Colors::transparent,
                                                           .radius = BorderRadius::circular(12)},
                               .child = Row(std::move(withGear))});
    if (!gear) return option;
    return Semantics({.role = SemanticsRole::group, .label = d.label, .child = std::move(option)});
  }

  // Already folded by searchFolded. The matching functions fold only the names they search, so a
  // raw "Paris" would not be found in "paris".
  std::string query_;
};

class PresetPickerState;

class PresetPicker : public StatefulOf<PresetPicker, PresetPickerState> {
 public:
  explicit PresetPicker(std::vector<TrafficPreset> p) : presets(std::move(p)) {}
  std::vector<TrafficPreset> presets;
  std::string typeName() const override { return "PresetPicker"; }
};

// Works like the destination picker, but returns a preset's id and shows its search field whatever
// the number of presets.
class PresetPickerState : public State<PresetPicker> {
 public:
  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    const std::string language = canonicalLanguageCode(localeOf(context).locale);
    Widgets rows;
    for (const auto& p : presetsMatching(widget().presets, query_)) {
      // A search backwards from position 0 can only match at the start, so this is a prefix test:
      // "custom:7" passes, "my-custom:7" does not.
      const bool custom = p.id.rfind("custom:", 0) == 0;
      const bool pickable = presetPickable(p);
      // A composed preset counts its own entries, so 3 networks and 2 domains show as 5 targets. A
      // catalogue preset shows its networkCount instead.
      const std::string subtitle =
          custom ? std::to_string(p.networks.size() + p.domains.size()) + " " +
                       tr("location_split_targets")
                 : std::to_string(p.networkCount) + " " + tr("location_split_prefixes");
      // Left empty for a preset that cannot be picked; its row stays in the list, dimmed, with its
      // count as the explanation.
      std::function<void()> onTap;
      if (pickable)
        onTap = [at, id = p.id] {
          if (auto* n = navigatorOf(*at)) n->pop(id);
        };
      rows.push_back(MakeTvFocusRing(
          GestureDetector(
              {.key = Key("preset-option-" + p.id),
               .onTap = onTap,
               .enabled = pickable,
               .child = Opacity(
                   pickable ? 1.0 : 0.45,
                   Padding(EdgeInsets::symmetric(12, 10),
                           Row({Icon(custom ? app_icons::bookmark : Icons::public_,
                                     {.size = 22, .color = SplitColors::accent}),
                                SizedBox(12, 0),
                                Expanded(Column(
                                    {Text(p.localizedName(language),
                                          {.style = {.weight = FontWeight::medium,
                                                     .color = Colors::white}}),
                                     Text(subtitle,
                                          {.style = {.size = 12, .color = SplitColors::muted}})},
                                    {.crossAxisAlignment = CrossAxisAlignment::start,
                                     .mainAxisSize = MainAxisSize::min}))})))}),
          12));
    }
    Widgets column;
    column.push_back(SizedBox(0, 8));
    // Takes the focus as soon as the sheet opens, unlike the destination search, so typing can
    // start at once.
    column.push_back(searchField(
        Key("location-split-preset-search"), tr("location_split_search"), true,
        [this](const std::string& text) { setState([&] { query_ = searchFolded(text); }); }));
    return pickerSheetBody(context, std::move(column), std::move(rows));
  }

 private:
  std::string query_;
};

}  // namespace

// Copies the matches in their given order, so the picker keeps the order in which the page built
// its options. Only the label is searched, not the hint, the warning or the value.
std::vector<Destination> destinationsMatching(const std::vector<Destination>& all,
                                              std::string_view query) {
  std::vector<Destination> out;
  for (const auto& d : all)
    if (query.empty() || searchFolded(d.label).find(query) != std::string::npos) out.push_back(d);
  return out;
}

// Keeps the order of the input. An empty query is found at position 0 of any text, so it needs no
// case of its own.
std::vector<TrafficPreset> presetsMatching(const std::vector<TrafficPreset>& all,
                                           std::string_view query) {
  std::vector<TrafficPreset> out;
  for (const auto& p : all) {
    // Joins the names in all languages, so a preset is found by its name in a language other than
    // the one on screen. The spaces keep neighbouring names from running into one word: name
    // "News", names "Noticias" and "Nachrichten" and id "news" give "news noticias nachrichten
    // news".
    std::string names;
    for (const auto& [lang, text] : p.names) names += (names.empty() ? "" : " ") + text;
    const std::string haystack = searchFolded(p.name + " " + names + " " + p.id);
    if (haystack.find(query) != std::string::npos) out.push_back(p);
  }
  return out;
}

// For a composed preset networkCount is not looked at, so one that holds only domains can still be
// picked.
bool presetPickable(const TrafficPreset& preset) {
  return preset.id.rfind("custom:", 0) == 0 || preset.networkCount > 0;
}

// The service given as current gets no gear. With no current id the comparison is against an empty
// string, which no service with a non-empty id equals. Disabled options are left out even when
// they carry a service.
bool destinationHasGear(const Destination& d, const std::optional<std::string>& currentServiceId) {
  return d.service && d.enabled && d.value != currentServiceId.value_or("");
}

// A label with name "Germany" and city "Berlin" becomes "Germany · Berlin". A missing or empty
// city gives the name alone, with no separator left hanging.
std::string _placeName(const ActiveService& service, std::string_view languageCode) {
  const ServiceLocationLabel label = serviceLocationLabel(service, languageCode);
  if (label.city && !label.city->empty()) return label.name + " · " + *label.city;
  return label.name;
}

// The result refers into this widget's own list and lives no longer than it. The list must not be
// empty, since the fallback takes its first element.
const Destination& DestinationField::current() const {
  for (const auto& d : o.destinations)
    if (d.value == o.value) return d;
  return o.destinations.front();
}

Widget DestinationField::build(BuildContext& context) const {
  // The placeholder is tested before current() is asked. For an empty value without a matching
  // option, current() would return the first option and show a choice nobody made.
  Widget box = o.placeholder ? placeholderBox(o) : valueBox(current());
  BuildContext* at = &context;
  std::function<void()> onTap;
  if (o.enabled) {
    // The handler takes a copy of the options, so an open picker keeps working with the list and
    // handlers of the build it was opened from.
    onTap = [at, options = o] { spawn(pickDestination(*at, options), "split destination pick"); };
  }
  return MakeTvFocusRing(GestureDetector({.key = o.key,
                                          .onTap = onTap,
                                          .enabled = o.enabled,
                                          .child = Opacity(o.enabled ? 1.0 : 0.5, box)}),
                         12);
}

Widget MakeDestinationField(DestinationFieldOptions options) {
  return make<DestinationField>(std::move(options));
}

// The options are taken by value so that they live in the coroutine until the sheet closes. The
// context is used only before the wait.
Task<void> pickDestination(BuildContext& context, DestinationFieldOptions options) {
  DestinationPickerArgs a{options.destinations, options.value, options.onOpenSettings,
                          options.currentServiceId};
  auto shown = showModalBottomSheet<std::string>(
      context, {.builder = [a](BuildContext&) { return SplitTheme(make<DestinationPicker>(a)); },
                .name = "location-split-destination-picker",
                .style = splitSheetStyle()});
  // Closing the sheet gives no value, while an empty string is a real pick, the "off" of the entry
  // list. So the test below asks whether there is a value, not whether it is empty.
  const std::optional<std::string> picked = co_await shown;
  // The field is gone with its build; the handler is a copy and decides itself what it reaches.
  if (picked && options.onChanged) options.onChanged(*picked);
}

// Only returns the id and changes nothing itself; a sheet closed without a pick returns no value.
Task<std::optional<std::string>> pickPreset(BuildContext& context,
                                            std::vector<TrafficPreset> presets) {
  auto shown = showModalBottomSheet<std::string>(
      context,
      {.builder = [presets](BuildContext&) { return SplitTheme(make<PresetPicker>(presets)); },
       .name = "location-split-preset-picker",
       .style = splitSheetStyle()});
  co_return co_await shown;
}

}  // namespace quelvo
